// Combo boxes: the history's fixed item, items from string keys, selection
// and value, the commands and focus messages the dialog gets, and the
// keyboard through a real Qt combo box on the offscreen platform.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFont>
#include <QVariant>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>

#include "platform/headless_combo_box.h"
#include "platform/headless_message_loop.h"
#include "platform/qt/qt_combo_box.h"
#include "platform/qt/qt_window.h"
#include "platform/qt/test_input.h"
#include "platform/system_colours.h"
#include "support/test_host.h"
#include "toolkit/base_dialog.h"
#include "toolkit/combo_box.h"
#include "toolkit/combo_frame.h"
#include "toolkit/flags.h"
#include "toolkit/messages.h"

namespace toolkit {
namespace {

using platform::ComboPart;
using testing::Element;
using testing::List;
using testing::Pump;
using Items = std::vector<std::wstring>;

// Checks the toolkit's combo boxes by loading dialog records built here, then reading what the
// native combo box and the owning dialog see. Most tests use the headless combo box: they drive
// user actions through its User calls and drain the host's message loop with Pump before checking
// the commands and focus messages that RecordingDialog stored. The frame tests also compose the
// window tree into pixels and compare the results. The last group swaps in the Qt window system
// through QtHost and sends real key events to the QComboBox. Each test builds its own host and
// dialog, so no state carries from one case to the next, and gtest sets up the global environment
// registered here before any test runs.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new testing::QtEnvironment);

// Builds a visible combo box element at a fixed rectangle, adds the given flags, and stores the
// command id in field 7. Field 17 holds either a list of item keys in the given order or the
// number 0 when there are no keys, which the load test reads as a combo without items. Example:
// keys {k_red, k_green} give texts 1 = k_red and 2 = k_green.
skin::__packet ComboRecord(std::int32_t type, const std::wstring& name, std::int32_t id, std::int32_t flags,
                           const Items& keys = {}) {
  skin::__packet c = Element(type, name, 0x3, {8, 8, 160, 22}, kFlagVisible | flags);
  c.SetNumber(7, id);
  if (keys.empty()) {
    c.SetNumber(17, 0);
  } else {
    skin::__packet list(skin::kListType);
    // List fields are numbered from 1, so key index i goes into field i + 1.
    for (std::size_t i = 0; i < keys.size(); ++i) list.SetText(static_cast<std::int32_t>(i + 1), keys[i]);
    c.SetRecord(17, list);
  }
  return c;
}

// Wraps the children in a dialog record using the single dialog type code that every test here
// shares.
skin::__packet DialogRecord(const std::vector<skin::__packet>& children) {
  return testing::DialogRecord(0x10900, children);
}

// Keeps what reaches the dialog: commands as (id, code), focus messages.
class RecordingDialog final : public CBaseDlgTS {
 public:
  using CBaseDlgTS::CBaseDlgTS;
  // One entry per command message, in arrival order, with wparam split into control id and
  // notification code. The tests compare the whole vector, so a missing, extra or reordered
  // command fails.
  std::vector<std::pair<std::int32_t, unsigned>> commands;
  // The wparam of each edit-focus message. The tests expect 1 when the focus enters a combo box
  // and 0 when it leaves.
  std::vector<std::uintptr_t> focus;
  // Records the message first, then always hands it to the base class, so the dialog's normal
  // handling still runs.
  std::intptr_t OnMessage(const platform::Message& message) override {
    if (message.id == platform::kMsgCommand) commands.emplace_back(CommandId(message.wparam), CommandCode(message.wparam));
    if (message.id == kMsgEditFocus) focus.push_back(message.wparam);
    return CBaseDlgTS::OnMessage(message);
  }
  // Every key code the pre-filter saw. The Qt keyboard test expects exactly one Tab here.
  std::vector<int> keys;

 protected:
  // Returns false so the key is not consumed here and the base dialog's own processing still sees
  // it.
  bool PreFilterKey(const platform::KeyEvent& event) override {
    keys.push_back(event.key);
    return false;
  }
};

// A fixed string table so item keys resolve. k_green maps to lower-case text, which lets the
// sorted cases show that ordering ignores case.
class HeadlessHost : public testing::LoopHost {
 public:
  HeadlessHost() {
    strings[L"k_red"] = L"Red";
    strings[L"k_green"] = L"green";
    strings[L"k_blue"] = L"Blue";
    strings[L"k_clear"] = L"Forget all";
  }
};

// Finds a named child and casts it to the wanted combo type. The result is null when the name is
// absent or the child is another type, which the tests catch with ASSERT_NE.
template <typename Combo = CComboBoxTS>
Combo* ComboIn(CContainerBaseTS& c, const wchar_t* name) {
  return dynamic_cast<Combo*>(c.FindChild(name));
}

// Meant for hosts whose window system makes headless combo boxes. The Qt tests reach the native
// widget through QtCombo instead.
platform::HeadlessComboBox& Headless(CComboBoxTS& combo) {
  return *dynamic_cast<platform::HeadlessComboBox*>(combo.Native());
}

// Reads every native item, the history's fixed item included, which is why it can differ from
// GetItemCount.
Items NativeItems(const CComboBoxTS& combo) {
  Items out;
  for (int i = 0; i < combo.Native()->Count(); ++i) out.push_back(combo.Native()->ItemText(i));
  return out;
}

TEST(ComboHistoryTest, TheFixedItemStaysLastAndGoesWithTheLastEntry) {
  // Each step on a fresh history: the native items afterwards (the fixed
  // item is "X") and the count the owners see.
  using Step = std::function<void(CComboBoxHistoryTS&)>;
  // Each helper wraps one call in a Step, so a case can list its calls as plain data and run them
  // in order.
  const auto add = [](const wchar_t* t) { return Step([t](CComboBoxHistoryTS& c) { c.AddItem(t); }); };
  const auto insert = [](int i, const wchar_t* t) { return Step([i, t](CComboBoxHistoryTS& c) { c.InsertItem(i, t); }); };
  const auto remove = [](int i) { return Step([i](CComboBoxHistoryTS& c) { c.RemoveItem(i); }); };
  // items is the expected native list. The expected history is that list without its last element,
  // since the fixed item is last whenever the list is non-empty.
  const struct Case {
    const char* what;
    bool sorted;
    std::vector<Step> steps;
    Items items;
  } cases[] = {
      {"the first entry brings the fixed item", false, {add(L"b")}, {L"b", L"X"}},
      {"unsorted entries go before the fixed item", false, {add(L"b"), add(L"a")}, {L"b", L"a", L"X"}},
      {"sorted without regard to case", true, {add(L"b"), add(L"C"), add(L"a"), add(L"B2")},
       {L"a", L"b", L"B2", L"C", L"X"}},
      {"a sorted entry equal but for case goes after", true, {add(L"abc"), add(L"ABC")}, {L"abc", L"ABC", L"X"}},
      {"removing the only entry empties the combo box", false, {add(L"b"), remove(0)}, {}},
      {"the fixed item cannot be removed", false, {add(L"b"), remove(1), remove(7), remove(-1)}, {L"b", L"X"}},
      {"removing one of two keeps the fixed item", false, {add(L"a"), add(L"b"), remove(0)}, {L"b", L"X"}},
      {"insert beyond the fixed item is at its place", false, {add(L"a"), insert(5, L"z"), insert(-1, L"y")},
       {L"a", L"z", L"y", L"X"}},
      {"insert before an entry", false, {add(L"a"), insert(0, L"z")}, {L"z", L"a", L"X"}},
      {"insert into an empty history brings the fixed item", false, {insert(3, L"z")}, {L"z", L"X"}},
      {"clear", false, {add(L"a"), add(L"b"), Step([](CComboBoxHistoryTS& c) { c.ClearItems(); })}, {}},
      {"an entry after a clear brings the fixed item again", false,
       {add(L"a"), Step([](CComboBoxHistoryTS& c) { c.ClearItems(); }), add(L"q")}, {L"q", L"X"}},
  };
  // Each case starts from a fresh host and dialog, so items never carry over between cases.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HeadlessHost host;
    // The fixed item's text comes from the key in field 18, which resolves here to X.
    host.strings[L"k_x"] = L"X";
    RecordingDialog d(host);
    // Only the sorted flag differs between the cases' records.
    skin::__packet record = ComboRecord(skin::kComboBoxHistoryType, L"h", 3, c.sorted ? CComboBoxTS::kFlagSorted : 0);
    record.SetText(18, L"k_x");
    d.Load(DialogRecord({record}), WithPlacement::kNo);
    auto* combo = ComboIn<CComboBoxHistoryTS>(d, L"h");
    ASSERT_NE(combo, nullptr);
    for (const Step& step : c.steps) step(*combo);
    EXPECT_EQ(NativeItems(*combo), c.items);
    Items history = c.items;
    // An empty combo box has no fixed item to drop, so its history is empty too.
    if (!history.empty()) history.pop_back();
    EXPECT_EQ(combo->History(), history) << "the list beside the items";
    EXPECT_EQ(combo->GetItemCount(), static_cast<int>(history.size())) << "the count leaves the fixed item out";
    // The fixed item alone is underlined.
    const auto& native = Headless(*combo);
    for (int i = 0; i < native.Count(); ++i) {
      // The fixed item is the last native item; an empty list runs no iterations at all.
      const bool fixed = i == native.Count() - 1;
      const platform::IFont* font = native.ItemFont(i);
      EXPECT_EQ(font != nullptr && (font->Style() & platform::kFontUnderline) != 0, fixed) << "item " << i;
    }
  }
}

TEST(ComboHistoryTest, SelectionIsRememberedAndFollowsInsertsAndRemovals) {
  HeadlessHost host;
  RecordingDialog d(host);
  d.Load(DialogRecord({ComboRecord(skin::kComboBoxHistoryType, L"h", 3, 0)}), WithPlacement::kNo);
  auto* combo = ComboIn<CComboBoxHistoryTS>(d, L"h");
  // Field 18 is not set here, so the default fixed text applies.
  EXPECT_EQ(combo->FixedText(), L"Clear History") << "without field 18";
  combo->AddItem(L"a");
  combo->AddItem(L"b");
  // Selects b at index 1. Inserting z at 0 moves b to index 2, and the remembered selection
  // follows it, so GetValue still gives b.
  combo->SetSelection(1);
  EXPECT_EQ(combo->RememberedSelection(), 1);
  combo->InsertItem(0, L"z");
  EXPECT_EQ(combo->RememberedSelection(), 2);
  EXPECT_EQ(combo->GetValue(), L"b");
  // Removing the selected entry sets both the remembered and the native selection to -1 rather
  // than moving to a neighbour.
  combo->RemoveItem(2);
  EXPECT_EQ(combo->RememberedSelection(), -1);
  EXPECT_EQ(combo->GetSelection(), -1);
}

TEST(ComboLoadTest, ItemKeysAreLookedUpAndFlagsChooseEditingAndOrder) {
  const struct Case {
    const char* what;
    std::int32_t flags;
    Items keys;
    Items items;
    bool editable;
  } cases[] = {
      {"keys in order, an unknown key as it stands", 0, {L"k_red", L"k_green", L"nokey"}, {L"Red", L"green", L"nokey"},
       false},
      {"sorted without regard to case", CComboBoxTS::kFlagSorted, {L"k_red", L"k_green", L"k_blue"},
       {L"Blue", L"green", L"Red"}, false},
      {"a number: no items; editable", CComboBoxTS::kFlagEditable, {}, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HeadlessHost host;
    RecordingDialog d(host);
    d.Load(DialogRecord({ComboRecord(skin::kComboBoxType, L"c", 4, c.flags, c.keys)}), WithPlacement::kNo);
    CComboBoxTS* combo = ComboIn(d, L"c");
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(NativeItems(*combo), c.items);
    EXPECT_EQ(combo->GetItemCount(), static_cast<int>(c.items.size()));
    // Whether the combo box is editable depends only on the editable flag.
    EXPECT_EQ(combo->Native()->Options().editable, c.editable);
    // Loading never selects an item, whatever the items are.
    EXPECT_EQ(combo->GetSelection(), -1);
    const platform::IFont* font = Headless(*combo).Font();
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->PixelSize(), platform::PointsToPixels(8)) << "Tahoma 8";
    EXPECT_EQ(combo->Balloon(), nullptr) << "no tooltip record";
  }
}

TEST(ComboLoadTest, TheTooltipRecordMakesABalloonThatALostFocusHides) {
  HeadlessHost host;
  host.strings[L"tt_title"] = L"Not here";
  host.strings[L"tt_text"] = L"Choose from the list";
  skin::__packet record = ComboRecord(skin::kComboBoxType, L"c", 4, 0, {L"k_red"});
  // The tooltip is its own element nested in the combo record's field 16. Its fields 17 and 18
  // hold title and text keys, which resolve through the host's strings.
  skin::__packet tip = Element(skin::kToolTipType, L"tooltip_edit", 0, {0, 0, 0, 0}, 0x40);
  tip.SetText(17, L"tt_title");
  tip.SetText(18, L"tt_text");
  tip.SetNumber(19, 0x20);
  tip.SetNumber(20, 1);
  record.SetRecord(16, tip);
  RecordingDialog d(host);
  d.Load(DialogRecord({record}), WithPlacement::kNo);
  CComboBoxTS* combo = ComboIn(d, L"c");
  ASSERT_NE(combo->Balloon(), nullptr);
  EXPECT_EQ(combo->Balloon()->Title(), L"Not here");
  EXPECT_EQ(combo->Balloon()->Text(), L"Choose from the list");
  // The balloon is shown while the combo part holds the focus. Losing the focus must hide it with
  // no pump in between.
  Headless(*combo).UserFocus(ComboPart::kCombo, true);
  combo->Balloon()->ShowAt(-1, 10, 10);
  EXPECT_TRUE(combo->Balloon()->IsShown());
  Headless(*combo).UserFocus(ComboPart::kCombo, false);
  EXPECT_FALSE(combo->Balloon()->IsShown());
}

TEST(ComboValueTest, SelectedOrTypedTextAndTheCommandsTheDialogGets) {
  HeadlessHost host;
  RecordingDialog d(host);
  d.Load(DialogRecord({ComboRecord(skin::kComboBoxType, L"list", 4, 0, {L"k_red", L"k_green"}),
                       ComboRecord(skin::kComboBoxType, L"edit", 5, CComboBoxTS::kFlagEditable, {L"k_red"})}),
         WithPlacement::kNo);
  CComboBoxTS* list = ComboIn(d, L"list");
  CComboBoxTS* edit = ComboIn(d, L"edit");

  // SetValue selects the item of exactly that text; anything else none.
  const struct {
    const wchar_t* value;
    int selection;
    const wchar_t* read_back;
  } values[] = {{L"green", 1, L"green"}, {L"Green", -1, L""}, {L"Red", 0, L"Red"}, {L"", -1, L""}};
  for (const auto& v : values) {
    list->SetValue(v.value, 0);
    EXPECT_EQ(list->GetSelection(), v.selection);
    EXPECT_EQ(list->GetValue(), v.read_back);
  }
  // The kAccessReadOnly access argument disables the combo box, and a later SetValue with 0
  // enables it again.
  list->SetValue(L"Red", kAccessReadOnly);
  EXPECT_FALSE(list->IsEnabled());
  EXPECT_FALSE(Headless(*list).IsEnabled()) << "the native combo box follows";
  EXPECT_EQ(Headless(*list).TextColour(), platform::GetSystemColour(platform::SystemColour::kGrayText))
      << "greyed when it stands alone";
  list->SetValue(L"Red", 0);
  EXPECT_TRUE(Headless(*list).IsEnabled());
  EXPECT_EQ(Headless(*list).TextColour(), platform::GetSystemColour(platform::SystemColour::kWindowText));

  // An editable one gives what was typed, whether or not it is an item.
  edit->SetValue(L"Red", 0);
  EXPECT_EQ(edit->GetSelection(), 0);
  Headless(*edit).UserType(L"dish");
  EXPECT_EQ(edit->GetValue(), L"Reddish");

  // The user's choices reach the dialog as commands with the codes.
  Headless(*list).UserSelect(1);
  Headless(*list).UserDropDown(true);
  Headless(*list).UserDropDown(false);
  Pump(host.loop);
  EXPECT_EQ(d.commands, (std::vector<std::pair<std::int32_t, unsigned>>{
                            {5, kComboEditChange}, {4, kComboSelectionChange}, {4, kComboDropDown}, {4, kComboCloseUp}}));
  // Own calls notify nobody.
  d.commands.clear();
  list->SetSelection(0);
  list->AddItem(L"x");
  edit->SetValue(L"y", 0);
  // Pumps first, so anything queued would have arrived before the check.
  Pump(host.loop);
  EXPECT_TRUE(d.commands.empty());
}

TEST(ComboFocusTest, OneMessageWhenTheFocusEntersOrLeavesComboEditAndList) {
  HeadlessHost host;
  RecordingDialog d(host);
  d.Load(DialogRecord({ComboRecord(skin::kComboBoxType, L"c", 4, CComboBoxTS::kFlagEditable, {L"k_red"})}),
         WithPlacement::kNo);
  CComboBoxTS* combo = ComboIn(d, L"c");
  auto& native = Headless(*combo);
  // The hint becomes the native placeholder, which shows only while no part of the combo box holds
  // the focus.
  combo->SetHint(L"Pick one");
  EXPECT_EQ(native.Placeholder(), L"Pick one");
  native.UserFocus(ComboPart::kEdit, true);
  EXPECT_EQ(native.Placeholder(), L"") << "no hint while focused";
  native.UserDropDown(true);
  // Once the list is down it can take the focus.
  native.UserFocus(ComboPart::kList, true);  // the edit loses it on the way
  EXPECT_TRUE(combo->HasFocusInside()) << "the list holds it";
  // Moving from the list back to the edit keeps the focus inside the combo box, so no message is
  // sent.
  native.UserFocus(ComboPart::kEdit, true);
  native.UserFocus(ComboPart::kEdit, false);
  EXPECT_FALSE(combo->HasFocusInside());
  EXPECT_EQ(native.Placeholder(), L"Pick one");
  native.UserFocus(ComboPart::kCombo, true);
  Pump(host.loop);
  // Edit gains focus: 1. Edit to list and list back to edit: nothing. Edit loses focus: 0. Combo
  // part gains focus: 1.
  EXPECT_EQ(d.focus, (std::vector<std::uintptr_t>{1, 0, 1}));
}

TEST(ComboFocusTest, TabMovesTheFocusThroughCombosAndItLeavesTheOneBefore) {
  HeadlessHost host;
  RecordingDialog d(host);
  skin::__packet second = ComboRecord(skin::kComboBoxType, L"second", 5, 0, {L"k_red"});
  // Field 3 takes a rectangle lower down, so the two combo boxes do not overlap.
  second.SetRect(3, {8, 40, 160, 22});
  d.Load(DialogRecord({ComboRecord(skin::kComboBoxType, L"first", 4, CComboBoxTS::kFlagEditable), second}),
         WithPlacement::kNo);
  CComboBoxTS* first = ComboIn(d, L"first");
  CComboBoxTS* other = ComboIn(d, L"second");
  // Both combo boxes are tab stops, the first before the second.
  EXPECT_EQ(d.TabStops(), (std::vector<CObjectTS*>{first, other}));
  // The first move lands on the first combo box. Since it is editable, its edit part takes the
  // focus.
  ASSERT_TRUE(d.MoveFocus(true));
  EXPECT_TRUE(Headless(*first).HasFocus(ComboPart::kEdit)) << "an editable one's edit takes it";
  // The first combo box's list is down when the focus moves on, and the move must close it.
  Headless(*first).UserDropDown(true);
  ASSERT_TRUE(d.MoveFocus(true));
  EXPECT_FALSE(first->HasFocusInside());
  EXPECT_FALSE(Headless(*first).IsPopupShown()) << "the list goes up with the focus";
  EXPECT_TRUE(other->HasFocusInside());
  EXPECT_TRUE(Headless(*other).HasFocus(ComboPart::kCombo));
  Pump(host.loop);
  // 1 when entering first, 0 when leaving it, 1 when entering second.
  EXPECT_EQ(d.focus, (std::vector<std::uintptr_t>{1, 0, 1}));
}

// Frames

skin::__packet FrameRecord(const std::wstring& name, std::int32_t combo_flags) {
  // A combo frame element that holds four pictures and the combo box as children, plus a state
  // table, colours and arrow pictures.
  skin::__packet frame = Element(skin::kComboBackType, name, 0x3, {8, 8, 200, 24}, kFlagVisible);
  std::vector<skin::__packet> children;
  // The pictures are named 1 to 4 for the normal, active, disabled and error looks. Only picture 1
  // starts visible.
  for (int i = 1; i <= 4; ++i) {
    skin::__packet picture = Element(skin::kPictureType, std::to_wstring(i), 0x30, {0, 0, 0, 0}, i == 1 ? kFlagVisible : 0);
    const wchar_t* looks[] = {L"normal", L"active", L"disabled", L"error"};
    picture.SetText(16, std::wstring(L"skin:main\\combo_") + looks[i - 1] + L".png");
    picture.SetNumber(20, 0x00040004);
    children.push_back(picture);
  }
  // The inner combo box has command id 21 and two item keys. Commands reaching the dialog must
  // keep this id.
  skin::__packet combo = Element(skin::kComboBoxType, L"combo", 0x30, {2, 2, 2, 2}, kFlagVisible | combo_flags);
  combo.SetNumber(7, 21);
  skin::__packet keys(skin::kListType);
  keys.SetText(1, L"k_red");
  keys.SetText(2, L"k_green");
  combo.SetRecord(17, keys);
  children.push_back(combo);
  // Field 16 of the frame holds its children, and field 17 holds the states built below.
  frame.SetRecord(16, List(children));
  // One state per name, each showing its own picture.
  const wchar_t* names[] = {L"normal", L"active", L"disable", L"error"};
  std::vector<skin::__packet> states;
  // State s has one entry per picture, naming the picture and giving it a state record. Field 4 of
  // that record is visible only for picture s + 1, so state 2, named disable, shows only picture
  // 3.
  for (int s = 0; s < 4; ++s) {
    std::vector<skin::__packet> entries;
    for (int i = 1; i <= 4; ++i) {
      skin::__packet state(skin::kListType);
      state.SetNumber(4, i == s + 1 ? kFlagVisible : 0);
      state.SetNumber(19, kFlagVisible);
      state.SetNumber(16, 1);
      skin::__packet entry(skin::kListType);
      entry.SetText(1, std::to_wstring(i));
      entry.SetRecord(2, state);
      entries.push_back(entry);
    }
    skin::__packet set(skin::kListType);
    set.SetText(1, names[s]);
    set.SetRecord(16, List(entries));
    states.push_back(set);
  }
  frame.SetRecord(17, List(states));
  skin::__packet colours(skin::kListType);
  // Normal and active alike: only the frame's pictures tell them apart.
  const std::uint32_t text[] = {0x202020, 0x202020, 0x333333, 0x444444};
  const std::uint32_t ground[] = {0xFFFFFF, 0xFFFFFF, 0xF0F0F0, 0xE6E6FF};
  // Colour pair s + 1 holds the text colour in field 1 and the background in field 2, in the same
  // state order as the names. The frame test expects these exact values on the native combo box.
  for (int s = 0; s < 4; ++s) {
    skin::__packet pair(skin::kListType);
    pair.SetNumber(1, static_cast<std::int32_t>(text[s]));
    pair.SetNumber(2, static_cast<std::int32_t>(ground[s]));
    colours.SetRecord(s + 1, pair);
  }
  frame.SetRecord(28, colours);
  // Four arrow pictures in fields 1 to 4, one for each arrow look.
  skin::__packet arrows(skin::kListType);
  arrows.SetText(1, L"skin:buttons\\arrow_combo_normal.png");
  arrows.SetText(2, L"skin:buttons\\arrow_combo_over.png");
  arrows.SetText(3, L"skin:buttons\\arrow_combo_pres.png");
  arrows.SetText(4, L"skin:buttons\\arrow_combo_disable.png");
  frame.SetRecord(31, arrows);
  return frame;
}

// The skin's own frame and arrow pictures, from the source tree.
void AddSkinPictures(testing::TestHost& host) {
  // Each name is the path under the skin's folder that matches one of the skin: pictures named in
  // FrameRecord, so frames draw real pictures rather than nothing.
  for (const char* name : {"main/combo_normal", "main/combo_active", "main/combo_disabled", "main/combo_error",
                           "buttons/arrow_combo_normal", "buttons/arrow_combo_over", "buttons/arrow_combo_pres",
                           "buttons/arrow_combo_disable"}) {
    testing::AddSkinPicture(host, name);
  }
}

// Surfaces of different sizes never match. Otherwise only the low 24 bits of each pixel are
// compared, so alpha is ignored.
bool SamePixels(const platform::Surface& a, const platform::Surface& b) {
  if (a.width() != b.width() || a.height() != b.height()) return false;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      if ((a.Pixel(x, y) & 0xFFFFFF) != (b.Pixel(x, y) & 0xFFFFFF)) return false;
    }
  }
  return true;
}

// Joins the names of the visible pictures. Exactly one visible picture gives a single digit; any
// other count gives an empty or longer string.
std::wstring VisiblePicture(CContainerBaseTS& frame) {
  std::wstring shown;
  for (const wchar_t* n : {L"1", L"2", L"3", L"4"}) {
    if (frame.FindChild(n)->IsVisible()) shown += n;
  }
  return shown;
}

TEST(ComboFrameTest, StatesByPrecedenceWithTheFocusInTheComboBoxItsEditOrItsList) {
  // Where the focus is put before the state is read. kList also drops the list down between the
  // edit and list steps.
  enum Focus { kNone, kCombo, kEdit, kList };
  const struct Case {
    const char* what;
    bool error;
    bool disabled;
    Focus focus;
    CFieldFrameTS::State state;
    const wchar_t* picture;
    std::uint32_t text;
    std::uint32_t ground;
  } cases[] = {
      {"normal", false, false, kNone, CFieldFrameTS::kNormal, L"1", 0x202020, 0xFFFFFF},
      {"the combo box focused", false, false, kCombo, CFieldFrameTS::kActive, L"2", 0x202020, 0xFFFFFF},
      {"its edit focused", false, false, kEdit, CFieldFrameTS::kActive, L"2", 0x202020, 0xFFFFFF},
      {"its list dropped down", false, false, kList, CFieldFrameTS::kActive, L"2", 0x202020, 0xFFFFFF},
      {"disabled", false, true, kNone, CFieldFrameTS::kDisabled, L"3", 0x333333, 0xF0F0F0},
      {"error over active", true, false, kList, CFieldFrameTS::kError, L"4", 0x444444, 0xE6E6FF},
      {"error over disabled", true, true, kNone, CFieldFrameTS::kError, L"4", 0x444444, 0xE6E6FF},
  };
  // Each case's picture of the frame: alike exactly when state and arrow
  // look are.
  std::vector<std::pair<platform::Surface, int>> pictures;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HeadlessHost host;
    AddSkinPictures(host);
    RecordingDialog d(host);
    d.Load(DialogRecord({FrameRecord(L"frame", CComboBoxTS::kFlagEditable)}), WithPlacement::kNo);
    auto* frame = dynamic_cast<CComboBackTS*>(d.FindChild(L"frame"));
    ASSERT_NE(frame, nullptr);
    CComboBoxTS* combo = frame->Combo();
    ASSERT_NE(combo, nullptr);
    auto& native = Headless(*combo);
    // Disabling comes before the focus steps and the error after them, so the error cases show
    // that error takes precedence over both active and disabled.
    if (c.disabled) frame->Enable(false);
    switch (c.focus) {
      case kNone: break;
      case kCombo: native.UserFocus(ComboPart::kCombo, true); break;
      case kEdit: native.UserFocus(ComboPart::kEdit, true); break;
      case kList:
        native.UserFocus(ComboPart::kEdit, true);
        native.UserDropDown(true);
        native.UserFocus(ComboPart::kList, true);
        break;
    }
    if (c.error) frame->SetError(true);
    Pump(host.loop);
    Pump(host.loop);  // the frame's pass to its dialog
    EXPECT_EQ(frame->CurrentState(), c.state);
    EXPECT_EQ(VisiblePicture(*frame), c.picture);
    EXPECT_EQ(native.TextColour(), c.text);
    EXPECT_EQ(native.Background(), c.ground);
    // Expected arrow: disabled wins, then pressed while the list is down, and normal otherwise.
    // Hover is never set in these cases.
    const CComboBoxTS::ArrowLook arrow = c.disabled         ? CComboBoxTS::kArrowDisabled
                                         : c.focus == kList ? CComboBoxTS::kArrowPressed
                                                            : CComboBoxTS::kArrowNormal;
    EXPECT_EQ(combo->CurrentArrowLook(), arrow);
    platform::Surface shown;
    ComposeWindowTree(d, shown);
    const platform::Rect r = frame->GetWindowRect();
    platform::Surface picture(r.Width(), r.Height());
    // Crops the frame's rectangle out of the whole composed dialog.
    for (int y = 0; y < r.Height(); ++y) {
      for (int x = 0; x < r.Width(); ++x) picture.SetPixel(x, y, shown.Pixel(r.left + x, r.top + y));
    }
    // Pairs the cropped picture with a key made from state and arrow look. The loop below expects
    // equal pixels exactly for equal keys, so normal and active must differ in pixels even though
    // their colours match.
    pictures.emplace_back(std::move(picture), c.state * 10 + arrow);
    // The frame passes the combo box's focus messages on.
    EXPECT_EQ(d.focus, c.focus == kNone ? std::vector<std::uintptr_t>{} : std::vector<std::uintptr_t>{1});
  }
  // Each pair of cases is compared once, i before j.
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    for (std::size_t j = i + 1; j < pictures.size(); ++j) {
      EXPECT_EQ(SamePixels(pictures[i].first, pictures[j].first), pictures[i].second == pictures[j].second)
          << cases[i].what << " / " << cases[j].what;
    }
  }
}

TEST(ComboFrameTest, TheArrowLookIsDisabledOverDroppedDownOverHover) {
  // The rows check precedence: disabled beats dropped down and hover, and dropped down beats
  // hover.
  const struct {
    bool enabled, dropped, hover;
    CComboBoxTS::ArrowLook look;
  } cases[] = {
      {true, false, false, CComboBoxTS::kArrowNormal},   {true, false, true, CComboBoxTS::kArrowHover},
      {true, true, true, CComboBoxTS::kArrowPressed},    {true, true, false, CComboBoxTS::kArrowPressed},
      {false, false, true, CComboBoxTS::kArrowDisabled}, {false, true, true, CComboBoxTS::kArrowDisabled},
  };
  for (const auto& c : cases) {
    HeadlessHost host;
    RecordingDialog d(host);
    d.Load(DialogRecord({FrameRecord(L"frame", 0)}), WithPlacement::kNo);
    auto* frame = dynamic_cast<CComboBackTS*>(d.FindChild(L"frame"));
    auto& native = Headless(*frame->Combo());
    // Hover and drop-down are set before Enable, so the final look depends on all three inputs
    // together.
    native.UserHover(c.hover);
    native.UserDropDown(c.dropped);
    frame->Enable(c.enabled);
    EXPECT_EQ(frame->Combo()->CurrentArrowLook(), c.look)
        << "enabled " << c.enabled << " dropped " << c.dropped << " hover " << c.hover;
  }
}

TEST(ComboFrameTest, TheNicknameFrameHoldsAHistoryAndPassesCommandsOn) {
  // Only the exact name nickname_main_combo makes the frame hold a history combo box;
  // nickname_combo gets a plain one.
  for (const bool history : {false, true}) {
    SCOPED_TRACE(history ? "nickname_main_combo" : "another name");
    HeadlessHost host;
    RecordingDialog d(host);
    const std::wstring name = history ? L"nickname_main_combo" : L"nickname_combo";
    d.Load(DialogRecord({FrameRecord(name, 0)}), WithPlacement::kNo);
    auto* frame = dynamic_cast<CComboBackTS*>(d.FindChild(name));
    ASSERT_NE(frame, nullptr);
    CComboBoxTS* combo = frame->Combo();
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(dynamic_cast<CComboBoxHistoryTS*>(combo) != nullptr, history);
    // The frame record has no field 18, so the history's fixed item shows the default text.
    // GetItemCount leaves that item out and is 2 either way.
    const Items items = history ? Items{L"Red", L"green", L"Clear History"} : Items{L"Red", L"green"};
    EXPECT_EQ(NativeItems(*combo), items);
    EXPECT_EQ(combo->GetItemCount(), 2);
    // The user's choice reaches the frame first and is passed on to the dialog on a later pump,
    // hence two pumps. The command keeps the inner combo box's id 21.
    Headless(*combo).UserSelect(1);
    Pump(host.loop);
    Pump(host.loop);  // the frame's pass to its dialog
    EXPECT_EQ(d.commands, (std::vector<std::pair<std::int32_t, unsigned>>{{21, kComboSelectionChange}}));
  }
}

// Qt

class QtHost final : public HeadlessHost {
 public:
  // Only the window system changes, so the HeadlessHost strings still resolve item keys.
  platform::IWindowSystem& GetWindowSystem() override { return qt_windows; }
  platform::qt::QtWindowSystem qt_windows;
};

QComboBox* QtCombo(CComboBoxTS& combo) {
  // static_cast does no type check, so this is meant only for combo boxes made by QtHost's window
  // system.
  return static_cast<QComboBox*>(static_cast<platform::qt::QtComboBox*>(combo.Native())->widget());
}

void Key(QWidget* target, int key, const QString& text = {}) {
  // Sends a press and then a release straight to the widget. QApplication::sendEvent delivers each
  // synchronously, bypassing the event queue.
  QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(target, &down);
  QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QApplication::sendEvent(target, &up);
}

// For looking at: the window with the dropped-down list over it.
void SaveWithList(platform::IPlatformWindow& window, QComboBox& combo, const std::string& name) {
  // The dropped-down list is its own top-level window, so grabbing the window misses it. It is
  // grabbed separately and pasted at its offset from the window's origin, clipped to the sheet's
  // bounds.
  const platform::Surface shown = window.Grab();
  QWidget* list = combo.view()->window();
  const QImage popup = list->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  const QPoint offset =
      list->mapToGlobal(QPoint(0, 0)) - static_cast<platform::qt::QtWindow&>(window).widget()->mapToGlobal(QPoint(0, 0));
  platform::Surface sheet(shown.width(), shown.height());
  for (int y = 0; y < shown.height(); ++y) {
    for (int x = 0; x < shown.width(); ++x) sheet.SetPixel(x, y, shown.Pixel(x, y));
  }
  for (int y = 0; y < popup.height(); ++y) {
    for (int x = 0; x < popup.width(); ++x) {
      const int sx = offset.x() + x;
      const int sy = offset.y() + y;
      if (sx >= 0 && sy >= 0 && sx < sheet.width() && sy < sheet.height()) sheet.SetPixel(sx, sy, popup.pixel(x, y));
    }
  }
  testing::SaveScreenshot(sheet, platform::Rect{0, 0, sheet.width(), sheet.height()}, name);
}

TEST(ComboOnQtTest, KeyboardSelectsTypingEditsAndTabLeaves) {
  QtHost host;
  RecordingDialog d(host);
  skin::__packet editable = ComboRecord(skin::kComboBoxType, L"edit", 5, CComboBoxTS::kFlagEditable, {L"k_red"});
  editable.SetRect(3, {8, 40, 160, 22});
  d.Load(DialogRecord({ComboRecord(skin::kComboBoxType, L"list", 4, 0, {L"k_red", L"k_green", L"k_blue"}), editable}),
         WithPlacement::kNo);
  d.SetVisible(true);
  d.GetWindow()->Activate();
  // Real key handling needs an active window, so the test waits until the window reports it is
  // active.
  ASSERT_TRUE(testing::WaitFor([&] { return d.GetWindow()->IsActive(); }));
  CComboBoxTS* list = ComboIn(d, L"list");
  CComboBoxTS* edit = ComboIn(d, L"edit");

  // The window's focus is the native combo box's.
  list->GetWindow()->SetFocus();
  // Focus on the toolkit window must land on the QComboBox itself.
  ASSERT_TRUE(testing::WaitFor([&] { return QApplication::focusWidget() == QtCombo(*list); }));
  EXPECT_TRUE(list->GetWindow()->HasFocus());
  // Starting with nothing selected, two Down keys select index 0 and then index 1, each sending a
  // selection change for id 4.
  Key(QApplication::focusWidget(), Qt::Key_Down);
  Key(QApplication::focusWidget(), Qt::Key_Down);
  EXPECT_EQ(list->GetSelection(), 1);
  EXPECT_EQ(list->GetValue(), L"green");

  // Tab goes on to the editable one through the toolkit, not Qt's chain.
  Key(QApplication::focusWidget(), Qt::Key_Tab);
  ASSERT_TRUE(testing::WaitFor([&] { return QApplication::focusWidget() == QtCombo(*edit); }));
  EXPECT_EQ(d.keys, std::vector<int>{platform::kKeyTab}) << "the dialog moved the focus";
  EXPECT_TRUE(edit->HasFocusInside());
  EXPECT_FALSE(list->HasFocusInside());
  // Each character is sent as its upper-case key code with the character as text. Every character
  // is one edit change, so Rose gives four.
  for (const QChar c : QStringLiteral("Rose")) Key(QApplication::focusWidget(), c.toUpper().unicode(), QString(c));
  EXPECT_EQ(edit->GetValue(), L"Rose");
  EXPECT_EQ(edit->GetSelection(), -1) << "typed text is not an item";
  Pump(host.loop);
  using Command = std::pair<std::int32_t, unsigned>;
  EXPECT_EQ(d.commands, (std::vector<Command>{{4, kComboSelectionChange}, {4, kComboSelectionChange},
                                              {5, kComboEditChange}, {5, kComboEditChange}, {5, kComboEditChange},
                                              {5, kComboEditChange}}));
  // 1 entering list, 0 leaving it, 1 entering edit.
  EXPECT_EQ(d.focus, (std::vector<std::uintptr_t>{1, 0, 1}));
}

TEST(ComboOnQtTest, APictureOfAHiddenWindowShowsTheChosenTextAndTheArrow) {
  QtHost host;
  RecordingDialog d(host);
  d.Load(DialogRecord({ComboRecord(skin::kComboBoxType, L"list", 4, 0, {L"k_red", L"k_green"})}), WithPlacement::kNo);
  // The window is never shown, so ComposeWindowTree must still draw the native combo box into the
  // picture.
  d.GetWindow()->SetGeometry(platform::Rect::FromSize(0, 0, 300, 200));
  CComboBoxTS* list = ComboIn(d, L"list");
  const platform::Rect at = list->GetWindowRect();
  const auto picture = [&] {
    platform::Surface shown;
    ComposeWindowTree(d, shown);
    return shown;
  };
  // The test reads an empty InkBox as an area holding only the white background colour.
  const std::uint32_t ground = platform::ColourRefToArgb(0xFFFFFF);
  // Both areas keep 2 pixels inside the border, and the text area stops one pixel short of where
  // the arrow area begins.
  const platform::Rect text_area{at.left + 2, at.top + 2, at.right - CComboBoxTS::kArrowWidth - 1, at.bottom - 2};
  const platform::Rect arrow_area{at.right - CComboBoxTS::kArrowWidth, at.top + 2, at.right - 2, at.bottom - 2};
  EXPECT_TRUE(testing::InkBox(picture(), text_area, ground).IsEmpty()) << "nothing chosen yet";
  EXPECT_FALSE(testing::InkBox(picture(), arrow_area, ground).IsEmpty());
  list->SetSelection(1);
  const platform::Surface chosen = picture();
  const platform::Rect ink = testing::InkBox(chosen, text_area, ground);
  EXPECT_FALSE(ink.IsEmpty()) << "the native combo box's text is in the picture";
  EXPECT_LT(ink.left, text_area.left + 8) << "at the left";
  testing::SaveScreenshot(chosen, at, "combo_plain");
}

TEST(ComboOnQtTest, TheDroppedDownListTakesTheKeyboardAndChoosesWithReturn) {
  QtHost host;
  RecordingDialog d(host);
  d.Load(DialogRecord({ComboRecord(skin::kComboBoxType, L"list", 4, 0, {L"k_red", L"k_green", L"k_blue"})}),
         WithPlacement::kNo);
  d.SetVisible(true);
  d.GetWindow()->Activate();
  ASSERT_TRUE(testing::WaitFor([&] { return d.GetWindow()->IsActive(); }));
  CComboBoxTS* list = ComboIn(d, L"list");
  QComboBox* native = QtCombo(*list);
  list->GetWindow()->SetFocus();
  ASSERT_TRUE(testing::WaitFor([&] { return native->hasFocus(); }));
  // A selection made in code sends no command, so the commands checked below come only from the
  // keyboard.
  list->SetSelection(0);

  Key(native, Qt::Key_F4);  // the desktop's key for dropping the list down
  ASSERT_TRUE(testing::WaitFor([&] { return native->view()->isVisible(); }));
  EXPECT_TRUE(list->Native()->IsPopupShown());
  EXPECT_EQ(list->CurrentArrowLook(), CComboBoxTS::kArrowPressed);
  EXPECT_TRUE(list->Native()->HasFocus(ComboPart::kList));
  EXPECT_TRUE(list->HasFocusInside()) << "the list's focus is the combo box's";
  SaveWithList(*d.GetWindow(), *native, "combo_dropped");

  // Keys go to whatever widget Qt made the focus, falling back on the list view when there is
  // none.
  QWidget* keys = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : native->view();
  Key(keys, Qt::Key_Down);
  // Down then Return moves from Red to green and closes the list. The expected commands put the
  // close-up before the selection change.
  Key(keys, Qt::Key_Return);
  ASSERT_TRUE(testing::WaitFor([&] { return !native->view()->isVisible(); }));
  EXPECT_FALSE(list->Native()->IsPopupShown());
  EXPECT_EQ(list->GetValue(), L"green");
  EXPECT_TRUE(list->HasFocusInside());
  Pump(host.loop);
  using Command = std::pair<std::int32_t, unsigned>;
  EXPECT_EQ(d.commands,
            (std::vector<Command>{{4, kComboDropDown}, {4, kComboCloseUp}, {4, kComboSelectionChange}}));
  EXPECT_EQ(d.focus, (std::vector<std::uintptr_t>{1})) << "the focus never left the combo box";
}

TEST(ComboOnQtTest, TheHistoryFrameStaysActiveWhileItsListIsDown) {
  QtHost host;
  AddSkinPictures(host);
  RecordingDialog d(host);
  d.Load(DialogRecord({FrameRecord(L"nickname_main_combo", CComboBoxTS::kFlagEditable)}), WithPlacement::kNo);
  auto* frame = dynamic_cast<CComboBackTS*>(d.FindChild(L"nickname_main_combo"));
  auto* history = dynamic_cast<CComboBoxHistoryTS*>(frame->Combo());
  ASSERT_NE(history, nullptr);
  history->AddItem(L"anna");
  history->AddItem(L"Boris");
  QComboBox* native = QtCombo(*history);
  // Two loaded items, two added entries and the fixed item give five native items, and only the
  // last is underlined.
  ASSERT_EQ(native->count(), 5);
  for (int i = 0; i < native->count(); ++i) {
    const QVariant font = native->itemData(i, Qt::FontRole);
    EXPECT_EQ(font.isValid() && font.value<QFont>().underline(), i == native->count() - 1) << "item " << i;
  }
  d.SetVisible(true);
  d.GetWindow()->Activate();
  ASSERT_TRUE(testing::WaitFor([&] { return d.GetWindow()->IsActive(); }));
  history->GetWindow()->SetFocus();
  // Pumps inside the wait, because the frame's state changes only after the loop passes the focus
  // message on.
  ASSERT_TRUE(testing::WaitFor([&] {
    Pump(host.loop);
    return frame->CurrentState() == CFieldFrameTS::kActive;
  }));
  Key(native, Qt::Key_F4);
  ASSERT_TRUE(testing::WaitFor([&] { return native->view()->isVisible(); }));
  Pump(host.loop);
  EXPECT_EQ(frame->CurrentState(), CFieldFrameTS::kActive) << "the list's focus is the frame's";
  SaveWithList(*d.GetWindow(), *native, "combo_history_dropped");
  // Escape closes the list without choosing anything. The focus stays inside, so the frame stays
  // active.
  Key(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : native->view(), Qt::Key_Escape);
  ASSERT_TRUE(testing::WaitFor([&] { return !native->view()->isVisible(); }));
  Pump(host.loop);
  EXPECT_EQ(frame->CurrentState(), CFieldFrameTS::kActive);
  EXPECT_EQ(history->GetSelection(), -1) << "Escape chooses nothing";

  // For looking at: active, error and disabled under one another.
  history->SetSelection(1);
  const platform::Rect at = frame->GetWindowRect();
  // Room for three frame pictures stacked in rows, each followed by an 8-pixel gap, with 8 pixels
  // of margin at the top, left and right.
  platform::Surface sheet(at.Width() + 16, 3 * (at.Height() + 8) + 8);
  sheet.FillRect(platform::Rect{0, 0, sheet.width(), sheet.height()}, 0xFFF3F3F3u);
  int row = 0;
  // Handles pending Qt events before each grab so the widget has repainted in its new state. Each
  // call pastes into the next row down.
  const auto shoot = [&] {
    platform::qt::ProcessPendingEvents();
    const platform::Surface shown = frame->GetWindow()->Grab();
    for (int y = 0; y < shown.height(); ++y) {
      for (int x = 0; x < shown.width(); ++x) sheet.SetPixel(8 + x, 8 + row * (at.Height() + 8) + y, shown.Pixel(x, y));
    }
    ++row;
  };
  shoot();
  frame->SetError(true);
  EXPECT_EQ(frame->CurrentState(), CFieldFrameTS::kError);
  shoot();
  // The error is cleared before disabling, because error takes precedence over disabled and would
  // hide the disabled look.
  frame->SetError(false);
  frame->Enable(false);
  EXPECT_EQ(frame->CurrentState(), CFieldFrameTS::kDisabled);
  shoot();
  testing::SaveScreenshot(sheet, platform::Rect{0, 0, sheet.width(), sheet.height()}, "combo_frame_states");
}

}  // namespace
}  // namespace toolkit
