// The settings window's value controls and the two window factories, built
// from layout records inside a window and driven by control name.
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

#include "console/controls/factories.h"
#include "console/controls/value_controls.h"
#include "platform/headless_text_edit.h"
#include "support/test_host.h"
#include "toolkit/controls/tree_view.h"
#include "toolkit/dialog.h"

namespace server_controls {
namespace {

using toolkit::testing::Element;
using toolkit::testing::List;

// Registered during static initialisation so that gtest sets up the toolkit's environment before
// any test in this file runs. The returned pointer is not read anywhere here.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new toolkit::testing::QtEnvironment);

// A dialog that gets the test host and a native window as soon as it is constructed. Children
// loaded into it later therefore already have a host to ask for texts and images, and a window to
// live in.
class Root final : public toolkit::CDialogTS {
 public:
  explicit Root(toolkit::IToolkitHost& host) {
    SetEngine(&host);
    Create(platform::WindowOptions{});
  }
};

// The text table holds only the three audio keys. Any other key, such as no_such_key, is not in
// it, and the tests expect such a key to be shown unchanged as the item text.
class Host final : public toolkit::testing::LoopHost {
 public:
  Host() {
    strings[L"audio_mode_low"] = L"Low quality";
    strings[L"audio_mode_high"] = L"High quality";
    strings[L"audio_mode_high_plus"] = L"High quality, stereo";
  }
};

// Builds a parameter combo record whose item list alternates key, value, key, value. Entry i is
// stored at index i + 1, so the list is 1-based: {L"a", L"0"} puts "a" at 1 and "0" at 2. The
// tests read keys as item texts and values as what GetValue returns.
skin::__packet ParamCombo(const std::wstring& name, const std::vector<std::wstring>& keys_and_values) {
  skin::__packet combo = Element(skin::kParamComboType, name, 0x3, {10, 10, 200, 22}, 0x8);
  skin::__packet items(skin::kListType);
  for (std::size_t i = 0; i < keys_and_values.size(); ++i) {
    items.SetText(static_cast<std::int32_t>(i + 1), keys_and_values[i]);
  }
  combo.SetRecord(skin::field::param_combo::kItems, items);
  return combo;
}

// The factory is set before Load because Load is where the child records become controls. The
// fixed 320x200 geometry gives child layouts a known size to measure against.
std::unique_ptr<Root> Window(Host& host, toolkit::ObjectFactory factory, const std::vector<skin::__packet>& children) {
  skin::__packet record(skin::kDialogType);
  record.SetRecord(skin::field::container::kChildren, List(children));
  auto root = std::make_unique<Root>(host);
  root->SetFactory(std::move(factory));
  root->Load(record, toolkit::WithPlacement::kNo);
  root->SetVisible(true);
  root->GetWindow()->SetGeometry(platform::Rect::FromSize(0, 0, 320, 200));
  return root;
}

class ValueComboTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Four key/value pairs; the last key is missing from the host's strings.
    root_ = Window(host_, SettingsWindowFactory(),
                   {ParamCombo(L"audio_combo", {L"audio_mode_low", L"0", L"audio_mode_high", L"1",
                                                L"audio_mode_high_plus", L"2", L"no_such_key", L"3"})});
    // dynamic_cast gives null if the factory made another class or nothing, so this checks that
    // the settings factory produced the value combo.
    combo_ = dynamic_cast<CComboBoxParamTS*>(root_->FindChild(L"audio_combo"));
    ASSERT_NE(combo_, nullptr);
  }
  Host host_;
  std::unique_ptr<Root> root_;
  CComboBoxParamTS* combo_ = nullptr;
};

TEST_F(ValueComboTest, ShowsLocalisedTextsAndReportsValues) {
  ASSERT_EQ(combo_->GetItemCount(), 4);
  EXPECT_EQ(combo_->GetItemText(0), L"Low quality");
  EXPECT_EQ(combo_->GetItemText(2), L"High quality, stereo");
  EXPECT_EQ(combo_->GetItemText(3), L"no_such_key");
  // GetValue returns an empty string when no item is selected.
  EXPECT_EQ(combo_->GetValue(), L"");  // nothing selected yet
  combo_->SetSelection(2);
  EXPECT_EQ(combo_->GetValue(), L"2");
  combo_->SetSelection(3);
  EXPECT_EQ(combo_->GetValue(), L"3");
}

// Each step calls SetValue with a value and access bits, then checks the value read back and
// whether the combo is enabled. Steps within a case build on the selection and access left by the
// previous step.
TEST_F(ValueComboTest, SetValueSequences) {
  struct Step {
    std::wstring value;
    std::int32_t access;
    std::wstring read_back;
    bool enabled;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  // "7" and "high" match no item, so item 2 stays selected even with read-only access. After
  // hidden access disables the combo, an empty value moves the selection to item 0 but the combo
  // stays disabled.
  const std::vector<Case> cases = {
      {"a known value selects its text", {{L"1", 0, L"1", true}, {L"0", 0, L"0", true}}},
      // "High quality" is also the start of item 2's text: the first item from the top wins.
      {"the first item starting with the text", {{L"2", 0, L"2", true}, {L"1", 0, L"1", true}}},
      {"an unknown value keeps the selection and the access",
       {{L"2", 0, L"2", true}, {L"7", toolkit::kAccessReadOnly, L"2", true}, {L"high", 0, L"2", true}}},
      {"an empty value selects item 0 and leaves the access",
       {{L"1", toolkit::kAccessHidden, L"1", false}, {L"", 0, L"0", false}}},
      {"access bits disable, none enables",
       {{L"1", toolkit::kAccessReadOnly, L"1", false}, {L"1", 0, L"1", true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the selection and re-enables the combo so that each case starts from the same state,
    // whatever the previous case left behind.
    combo_->SetSelection(-1);
    combo_->Enable(true);
    for (const Step& s : c.steps) {
      combo_->SetValue(s.value, s.access);
      EXPECT_EQ(combo_->GetValue(), s.read_back) << "after " << std::string(s.value.begin(), s.value.end());
      EXPECT_EQ(combo_->IsEnabled(), s.enabled);
    }
  }
}

// A range splits its value at the first dash into a min edit and a max edit, and reads back min +
// "-" + max. With no dash both edits are empty and the read-back is "-". Spaces are kept as they
// are, and "1-2-3" puts "2-3" in the max edit.
TEST(RangeTest, SplitsAtTheFirstDashAndReadsBack) {
  struct Case {
    std::wstring value;
    std::wstring min, max, read_back;
  };
  const std::vector<Case> cases = {
      {L"5-10", L"5", L"10", L"5-10"},
      {L"7", L"", L"", L"-"},
      {L"", L"", L"", L"-"},
      {L"-3", L"", L"3", L"-3"},
      {L"4-", L"4", L"", L"4-"},
      {L"1-2-3", L"1", L"2-3", L"1-2-3"},
      {L" 18 - 99 ", L" 18 ", L" 99 ", L" 18 - 99 "},
  };
  Host host;
  auto root = Window(host, SettingsWindowFactory(),
                     {Element(skin::kRangeType, L"set_room_age_range", 0x3, {10, 10, 160, 22}, 0x8)});
  auto* range = dynamic_cast<CRangeTS*>(root->FindChild(L"set_room_age_range"));
  ASSERT_NE(range, nullptr);
  ASSERT_NE(range->MinEdit(), nullptr);
  ASSERT_NE(range->MaxEdit(), nullptr);
  // The min edit is named after the range with "_min" appended.
  EXPECT_EQ(root->FindChild(L"set_room_age_range")->GetName() + L"_min", range->MinEdit()->GetName());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.value.begin(), c.value.end()));
    range->SetValue(c.value, 0);
    EXPECT_EQ(range->MinEdit()->GetEditText(), c.min);
    EXPECT_EQ(range->MaxEdit()->GetEditText(), c.max);
    EXPECT_EQ(range->GetValue(), c.read_back);
  }
  // The two edits side by side inside the range, not over each other.
  const platform::Rect low = range->MinEdit()->GetWindowRect();
  const platform::Rect high = range->MaxEdit()->GetWindowRect();
  // A width above 20 shows that the edits were given real space, not a zero-size rectangle.
  EXPECT_GT(low.Width(), 20);
  EXPECT_LE(low.right, high.left);
}

TEST(RangeTest, AccessBitsMakeTheEditsReadOnly) {
  Host host;
  auto root = Window(host, RoomWindowFactory(), {Element(skin::kRangeType, L"r", 0x3, {0, 0, 120, 22}, 0x8)});
  auto* range = dynamic_cast<CRangeTS*>(root->FindChild(L"r"));
  ASSERT_NE(range, nullptr);
  // The reference dynamic_cast throws std::bad_cast if the native edit is not a headless edit.
  auto read_only = [](toolkit::CEditTS* edit) {
    return dynamic_cast<platform::HeadlessTextEdit&>(*edit->NativeEdit()).Options().read_only;
  };
  // Access 0 comes last, so the loop also checks that read-only is cleared after being set by a
  // nonzero access.
  for (std::int32_t access : {toolkit::kAccessReadOnly, toolkit::kAccessHidden, 0}) {
    SCOPED_TRACE(access);
    range->SetValue(L"1-2", access);
    EXPECT_EQ(read_only(range->MinEdit()), access != 0);
    EXPECT_EQ(read_only(range->MaxEdit()), access != 0);
  }
}

// When the layout already lists r_min and r_max, the range keeps them instead of adding its own.
// The child count stays at 2 and the max edit keeps its left edge of 120.
TEST(RangeTest, EditsListedByTheLayoutAreKept) {
  Host host;
  skin::__packet range = Element(skin::kRangeType, L"r", 0x3, {0, 0, 200, 22}, 0x8);
  range.SetRecord(skin::field::container::kChildren,
                  List({Element(skin::kEditType, L"r_min", 0x3, {0, 0, 50, 22}, 0x8),
                        Element(skin::kEditType, L"r_max", 0x3, {120, 0, 50, 22}, 0x8)}));
  auto root = Window(host, SettingsWindowFactory(), {range});
  auto* r = dynamic_cast<CRangeTS*>(root->FindChild(L"r"));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->GetChildCount(), 2u);
  EXPECT_EQ(r->MaxEdit()->GetWindowRect().left, 120);
  r->SetValue(L"2-9", 0);
  EXPECT_EQ(r->GetValue(), L"2-9");
}

// The room factory makes a user tree only for the exact tree name (the match is case-sensitive),
// plus ranges, and makes nothing for a value combo. The settings factory makes ranges and value
// combos, and a plain tree even for the user tree's name.
TEST(WindowFactories, MakeTheConsolesControlsAndLeaveTheRestToTheToolkit) {
  enum class Made { kUserTree, kPlainTree, kRange, kValueCombo, kNothing };
  struct Case {
    const char* what;
    bool room;
    std::int32_t type;
    std::wstring name;
    Made made;
  };
  const std::vector<Case> cases = {
      {"room: the named tree", true, skin::kTreeViewType, kUserTreeName, Made::kUserTree},
      {"room: another tree", true, skin::kTreeViewType, L"other_tree", Made::kPlainTree},
      {"room: the name in another case", true, skin::kTreeViewType, L"Contact_List_Users_Tree", Made::kPlainTree},
      {"room: a range", true, skin::kRangeType, L"r", Made::kRange},
      {"room: no value combo", true, skin::kParamComboType, L"c", Made::kNothing},
      {"settings: a range", false, skin::kRangeType, L"r", Made::kRange},
      {"settings: a value combo", false, skin::kParamComboType, L"c", Made::kValueCombo},
      {"settings: the tree's name makes a plain tree", false, skin::kTreeViewType, kUserTreeName, Made::kPlainTree},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Host host;
    auto root = Window(host, c.room ? RoomWindowFactory() : SettingsWindowFactory(),
                       {Element(c.type, c.name, 0x3, {0, 0, 100, 60}, 0x8)});
    toolkit::CObjectTS* made = root->FindChild(c.name);
    switch (c.made) {
      case Made::kUserTree: EXPECT_NE(dynamic_cast<TreeUserList*>(made), nullptr); break;
      case Made::kPlainTree:
        ASSERT_NE(made, nullptr);
        // typeid compares the exact dynamic type, so a TreeUserList, being a subclass, would fail
        // here. This is what tells a plain tree apart from the user tree.
        EXPECT_EQ(typeid(*made), typeid(toolkit::CTreeViewTS));
        break;
      case Made::kRange: EXPECT_NE(dynamic_cast<CRangeTS*>(made), nullptr); break;
      case Made::kValueCombo: EXPECT_NE(dynamic_cast<CComboBoxParamTS*>(made), nullptr); break;
      // The room factory's param combo yields no control at all; the toolkit does not substitute a
      // fallback.
      case Made::kNothing: EXPECT_EQ(made, nullptr); break;
    }
  }
  // A standard control still comes from the toolkit.
  Host host;
  // A type that neither console factory handles falls through to the toolkit, which gives exactly
  // a CComboBoxTS.
  auto root = Window(host, SettingsWindowFactory(), {Element(skin::kComboBoxType, L"plain", 0x3, {0, 0, 100, 22}, 0x8)});
  toolkit::CObjectTS* plain = root->FindChild(L"plain");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(typeid(*plain), typeid(toolkit::CComboBoxTS));
}

}  // namespace
}  // namespace server_controls
