// Lists, trees and sliders built from layout records inside a window, and
// driven through their windows' input calls as the platform delivers them.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/headless_window.h"
#include "platform/qt/qt_window.h"
#include "platform/qt/test_input.h"
#include "platform/system_colours.h"
#include "support/test_host.h"
#include "toolkit/controls/list_view.h"
#include "toolkit/controls/skin_pieces.h"
#include "toolkit/controls/slider.h"
#include "toolkit/controls/tree_view.h"
#include "toolkit/dialog.h"
#include "toolkit/flags.h"
#include "toolkit/messages.h"
#include "toolkit/window_object.h"

namespace toolkit {
namespace {

using platform::MouseButton;
using platform::Point;
using platform::Rect;
using testing::Element;
using testing::Key;
using testing::List;
using testing::Mouse;

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new testing::QtEnvironment);

constexpr int kRow = 20;        // item height
constexpr int kHeader = 24;     // a list's column header
constexpr int kListHeight = kHeader + 10 * kRow;  // ten whole rows

class WindowRoot : public CContainerWndTS {
 public:
  explicit WindowRoot(IToolkitHost& host) {
    SetEngine(&host);
    Create(platform::WindowOptions{});
  }
};

// The dialog the fixture's controls tell: it keeps what the list (101) and
// the slider (103) send.
class NoticeRoot final : public CDialogTS {
 public:
  NoticeRoot(IToolkitHost& host, std::vector<ListNotification>& lists, std::vector<SliderNotification>& sliders)
      : lists_(lists), sliders_(sliders) {
    SetEngine(&host);
    Create(platform::WindowOptions{});
  }
  std::intptr_t OnMessage(const platform::Message& m) override {
    if (m.id == kMsgListNotify && m.wparam == 101) {
      lists_.push_back(*reinterpret_cast<const ListNotification*>(m.lparam));
    }
    if (m.id == kMsgSliderNotify && m.wparam == 103) {
      sliders_.push_back(*reinterpret_cast<const SliderNotification*>(m.lparam));
    }
    return CDialogTS::OnMessage(m);
  }

 private:
  std::vector<ListNotification>& lists_;
  std::vector<SliderNotification>& sliders_;
};

std::wstring Name(int i) {
  std::wstring s = std::to_wstring(i);
  return L"item" + std::wstring(5 - s.size(), L'0') + s;
}

class ListsTest : public ::testing::Test {
 protected:
  // A window holding a list, a tree and a slider, laid out and shown.
  void Build(std::int32_t list_flags = kFlagVisible) {
    // The list's layout record: a 200-pixel-wide box whose height, kListHeight = 24 + 10 * 20 =
    // 224, leaves room for the header and exactly ten rows, which later tests rely on when they
    // count drawn rows or page sizes.
    skin::__packet list = Element(skin::kListViewType, L"list", 0x3, {10, 10, 200, kListHeight}, list_flags);
    // Number field 7 carries the control id: GetId() later reads back 101, and NoticeRoot only
    // records notifications whose wparam is 101 or 103.
    list.SetNumber(7, 101);
    skin::__packet tree = Element(skin::kTreeViewType, L"tree", 0x3, {220, 10, 200, 10 * kRow}, kFlagVisible);
    tree.SetNumber(7, 102);
    tree.SetNumber(16, 0x00F0E0D0);
    tree.SetNumber(17, 0x00112233);
    skin::__packet slider = Element(skin::kSliderType, L"slider", 0x3, {10, 260, 216, 24}, kFlagVisible);
    slider.SetNumber(7, 103);
    skin::__packet record(skin::kDialogType);
    // The dialog's number-16 record holds the child element records, which Load turns into
    // controls that FindChild then looks up by name.
    record.SetRecord(16, List({list, tree, slider}));
    // The vectors are fixture members declared before root_, so they outlive the dialog that holds
    // references to them.
    root_ = std::make_unique<NoticeRoot>(host_, list_events_, slider_events_);
    root_->Load(record, WithPlacement::kNo);
    root_->SetVisible(true);
    // The 440 x 300 window contains the list at x 10-210, the tree at x 220-420 and the slider at
    // y 260-284.
    root_->GetWindow()->SetGeometry(Rect::FromSize(0, 0, 440, 300));
    list_ = dynamic_cast<CListViewTS*>(root_->FindChild(L"list"));
    tree_ = dynamic_cast<CTreeViewTS*>(root_->FindChild(L"tree"));
    slider_ = dynamic_cast<CSliderTS*>(root_->FindChild(L"slider"));
    // ASSERT_ in a void helper only returns from Build, so a missing control still leaves the test
    // to fail on this assertion.
    ASSERT_NE(list_, nullptr);
    ASSERT_NE(tree_, nullptr);
    ASSERT_NE(slider_, nullptr);
    // Both views read time from now_ms_ rather than the real clock, so the type-ahead test decides
    // the pauses between keys by adding to it.
    list_->SetClock([this] { return now_ms_; });
    tree_->SetClock([this] { return now_ms_; });
  }

  // Columns are 120 pixels wide each; items get only their first-column text from Name, so with
  // count 5 the rows read item00000 to item00004.
  void FillList(int count, int columns = 1) {
    for (int c = 0; c < columns; ++c) list_->InsertColumn(c, L"Column " + std::to_wstring(c), 120);
    for (int i = 0; i < count; ++i) list_->AppendItem(nullptr, Name(i));
  }

  // The rows the hook saw drawn by the next render.
  std::vector<std::wstring> DrawnRows(CRowViewTS& view) {
    std::vector<std::wstring> drawn;
    // The hook captures the local vector by reference, so it is removed right after the render to
    // leave no hook pointing at a dead local.
    view.SetDrawItemHook([&drawn](ItemPaint& p) {
      drawn.push_back(p.item.text);
      return false;
    });
    view.Render();
    // Rows are those the view decided to repaint, not every visible row: an empty result means the
    // render drew no item at all.
    view.SetDrawItemHook({});
    return drawn;
  }

  std::vector<int> SelectedRows(const CRowViewTS& view) const {
    std::vector<int> rows;
    // Rows come from RowOf at the moment of the call, so they follow items that have moved since
    // they were selected.
    for (RowItem* s : view.SelectedItems()) rows.push_back(view.Items().RowOf(s));
    return rows;
  }

  testing::LoopHost host_;
  std::vector<ListNotification> list_events_;
  std::vector<SliderNotification> slider_events_;
  std::unique_ptr<NoticeRoot> root_;
  CListViewTS* list_ = nullptr;
  CTreeViewTS* tree_ = nullptr;
  CSliderTS* slider_ = nullptr;
  // Starts at a nonzero time so that any elapsed-time arithmetic in the views works from an
  // ordinary timestamp; tests move it only forward.
  std::int64_t now_ms_ = 1'000'000;
};

TEST_F(ListsTest, TheFactoryMakesWindowControlsOfTheLayoutTypes) {
  Build(kFlagVisible | kListMultipleSelection);
  EXPECT_TRUE(list_->HasWindow());
  EXPECT_TRUE(tree_->HasWindow());
  EXPECT_TRUE(slider_->HasWindow());
  EXPECT_EQ(list_->GetId(), 101);
  EXPECT_EQ(list_->GetWindow()->Geometry(), Rect::FromSize(10, 10, 200, kListHeight));
  // Number field 17 is stored and read back unchanged.
  EXPECT_EQ(tree_->GetField17(), 0x00112233);
  // Field 16 is the tree's background.
  tree_->Render();
  EXPECT_EQ(tree_->Picture().Pixel(100, 100), platform::ColourRefToArgb(0x00F0E0D0));
  // Flag 0x200: a click with Control adds to the selection.
  FillList(5);
  // y = 24 + 5 hits row 0 just below the header; the second press at 24 + 40 + 5 hits row 2.
  list_->OnMousePress(Mouse(20, kHeader + 5));
  list_->OnMousePress(Mouse(20, kHeader + 2 * kRow + 5, MouseButton::kLeft, platform::kModControl));
  EXPECT_EQ(SelectedRows(*list_), (std::vector<int>{0, 2}));
}

TEST(ListsFactoryTest, RolesWithoutStoredLayoutsGetTheSameControls) {
  testing::TestHost host;
  WindowRoot root(host);
  skin::__packet record(skin::kDialogType);
  // These three layout types still produce controls, derived from the list, tree and slider
  // classes the casts below check for.
  record.SetRecord(16, List({Element(skin::kListBoxType, L"box", 0x3, {0, 0, 100, 100}, kFlagVisible),
                             Element(skin::kTreeViewExType, L"tree_ex", 0x3, {0, 0, 100, 100}, kFlagVisible),
                             Element(skin::kSliderExType, L"slider_ex", 0x3, {0, 0, 100, 24}, kFlagVisible)}));
  root.Load(record, WithPlacement::kNo);
  auto* box = dynamic_cast<CListBoxTS*>(root.FindChild(L"box"));
  ASSERT_NE(box, nullptr);
  EXPECT_NE(box->GetFlags() & kListNoHeader, 0) << "a list box has no header";
  // Two spaces in the value collapse into one separator, so reading it back gives single-spaced
  // text.
  box->SetValue(L"a  b", 0);
  EXPECT_EQ(box->GetValue(), L"a b");
  EXPECT_NE(dynamic_cast<CTreeViewExTS*>(root.FindChild(L"tree_ex")), nullptr);
  EXPECT_NE(dynamic_cast<CSliderExTS*>(root.FindChild(L"slider_ex")), nullptr);
}

TEST_F(ListsTest, FiftyThousandRowsKeepSelectionAndDrawOnlyWhatIsShown) {
  Build();
  FillList(50'000);
  ASSERT_EQ(list_->RowCount(), 50'000);
  // Only rows 25000 to 25009 are on screen, so the render draws ten rows out of fifty thousand.
  list_->SetTopRow(25'000);
  RowItem* chosen = list_->Items().ItemAtRow(25'003);
  list_->Select(chosen);
  EXPECT_EQ(DrawnRows(*list_).size(), 10u) << "the ten rows shown";

  // The row under a point.
  EXPECT_EQ(list_->ItemAt(Point{30, kHeader + 3 * kRow + 7}), chosen);
  EXPECT_EQ(list_->ItemAt(Point{30, kHeader - 1}), nullptr) << "the header is no row";
  // The item's rectangle spans the list's width less the vertical scroll bar, which fifty thousand
  // rows make visible.
  EXPECT_EQ(list_->ItemRect(chosen), Rect::FromSize(0, kHeader + 3 * kRow, 200 - CScrollBarTS::kWidth, kRow));

  // A change far below the view draws nothing; one above moves no shown row
  // (the view keeps its items) and redraws only the scroll bar.
  list_->InsertItemAt(40'000, L"below");
  list_->DeleteItem(list_->ItemAtIndex(45'000));
  EXPECT_TRUE(DrawnRows(*list_).empty());
  // Below the view: one insert and one delete leave the rows on screen unchanged. Above it: two
  // inserts and one delete make a net gain of one row, so the top moves from 25000 to 25001 and
  // chosen moves from index 25003 to 25004 while keeping its place on screen.
  list_->InsertItemAt(10, L"above");
  list_->InsertItemAt(11, L"above too");
  list_->DeleteItem(list_->ItemAtIndex(3));
  EXPECT_TRUE(DrawnRows(*list_).empty());
  EXPECT_EQ(list_->TopRow(), 25'001);
  EXPECT_EQ(list_->ItemAt(Point{30, kHeader + 3 * kRow + 7}), chosen);

  // Selection belongs to the item, not to its row.
  EXPECT_EQ(list_->GetSelection(), chosen);
  EXPECT_EQ(list_->IndexOf(chosen), 25'004);
  EXPECT_EQ(list_->SelectedCount(), 1u);

  // Changing one shown item redraws its row alone.
  list_->SetItemText(chosen, L"renamed");
  EXPECT_EQ(DrawnRows(*list_), (std::vector<std::wstring>{L"renamed"}));

  // Removing the selected item clears the selection and says so.
  list_events_.clear();
  list_->DeleteItem(chosen);
  EXPECT_EQ(list_->GetSelection(), nullptr);
  ASSERT_FALSE(list_events_.empty());
  EXPECT_EQ(list_events_.back().event, ListEvent::kSelectionChanged);
  // 50000 + 1 - 1 + 2 - 1 = 50001 rows before chosen was deleted, and 50000 after.
  EXPECT_EQ(list_->RowCount(), 50'000);
  EXPECT_TRUE(list_->Items().CheckInvariants());
}

TEST_F(ListsTest, TreeOfFiftyThousandRowsKeepsSelectionThroughExpandAndCollapse) {
  Build();
  std::vector<RowItem*> groups;
  // Each group has 99 children, so 500 collapsed groups give 500 rows, and once they are all
  // expanded, 500 * 100 = 50000.
  for (int g = 0; g < 500; ++g) {
    RowItem* group = tree_->AppendItem(nullptr, L"group" + std::to_wstring(g));
    groups.push_back(group);
    for (int c = 0; c < 99; ++c) tree_->AppendItem(group, Name(c));
  }
  EXPECT_EQ(tree_->RowCount(), 500);
  for (RowItem* g : groups) tree_->Expand(g, true);
  ASSERT_EQ(tree_->RowCount(), 50'000);

  // Group 300 sits on row 30000 and its children on rows 30001 to 30099, so row 30042 is the child
  // named item00041.
  RowItem* chosen = tree_->Items().ItemAtRow(300 * 100 + 42);  // a child of group 300
  ASSERT_EQ(chosen->Parent(), groups[300]);
  tree_->Select(chosen);
  // Selecting scrolled the view just enough to contain row 30042, which the two checks below bound
  // from either side.
  const int top = tree_->TopRow();
  EXPECT_LE(top, 30'042);
  EXPECT_GT(top + tree_->PageRows(), 30'042);

  // Collapsing a group above the view keeps the view on the same items.
  tree_->Expand(groups[10], false);
  // Group 10 lies above the view, and collapsing it removes its 99 child rows, so the top row
  // drops by exactly 99.
  EXPECT_EQ(tree_->TopRow(), top - 99);
  EXPECT_EQ(tree_->GetSelection(), chosen);
  const Rect r = tree_->ItemRect(chosen);
  EXPECT_EQ(tree_->ItemAt(Point{100, r.top + 1}), chosen);

  // Collapsing its own group moves the selection there; expanding again
  // keeps it on the group.
  tree_->Expand(groups[300], false);
  EXPECT_EQ(tree_->GetSelection(), groups[300]);
  EXPECT_FALSE(chosen->selected);
  tree_->Expand(groups[300], true);
  EXPECT_EQ(tree_->GetSelection(), groups[300]);

  // Inserting and removing children of a shown group.
  RowItem* added = tree_->InsertItem(groups[300], chosen, L"new");
  EXPECT_EQ(tree_->Items().RowOf(added), tree_->Items().RowOf(chosen) + 1);
  tree_->DeleteItem(groups[299]);
  // Deleting group 299 removes its own row and its 99 children, 100 rows; with group 10's 99 rows
  // still collapsed and the one new row: 50000 - 99 - 100 + 1.
  EXPECT_EQ(tree_->RowCount(), 50'000 - 99 - 100 + 1);
  EXPECT_EQ(tree_->GetSelection(), groups[300]);
  EXPECT_TRUE(tree_->Items().CheckInvariants());
}

// What a view shows after changes painted one by one is what a full paint
// shows: no row that a change moved, or whose lines it changed, is missed.
TEST_F(ListsTest, PaintingOnlyChangedRowsMatchesAFullPaint) {
  Build();
  std::mt19937 random(3);
  std::vector<RowItem*> items;
  // Forty groups of three children, with only the even ones expanded: 20 * 4 + 20 = 100 rows at
  // the start.
  for (int g = 0; g < 40; ++g) {
    RowItem* group = tree_->AppendItem(nullptr, L"g" + std::to_wstring(g));
    items.push_back(group);
    for (int c = 0; c < 3; ++c) items.push_back(tree_->AppendItem(group, L"c" + std::to_wstring(c)));
    tree_->Expand(group, g % 2 == 0);
  }
  // This render is the baseline the first step's incremental paint starts from.
  tree_->SetTopRow(30);
  tree_->Render();
  for (int step = 0; step < 150; ++step) {
    SCOPED_TRACE(step);
    // Changes around the view: its rows and a page above and below.
    const int top = tree_->TopRow();
    const int low = std::max(top - 10, 0);
    const int high = std::min(top + 20, tree_->RowCount() - 1);
    // The changed row is taken from [top - 10, top + 20], clipped to the tree, so it covers the
    // shown rows and rows just outside them.
    RowItem* at = tree_->Items().ItemAtRow(low + static_cast<int>(random() % static_cast<unsigned>(high - low + 1)));
    switch (random() % 4) {
      case 0: items.push_back(tree_->InsertItem(at->Parent(), at, L"new" + std::to_wstring(step))); break;
      case 1: items.push_back(tree_->AppendItem(at->Parent(), L"last" + std::to_wstring(step))); break;
      case 2:
        // Deletion is skipped once twenty or fewer items remain, so the tree never runs out of
        // rows to pick from.
        if (tree_->Items().ItemCount() > 20) {
          // The item and its direct children are dropped from the local list before DeleteItem, so
          // items never keeps pointers to deleted rows.
          std::erase(items, at);
          if (at->HasChildren()) {
            std::erase_if(items, [&](RowItem* i) { return i->Parent() == at; });
          }
          tree_->DeleteItem(at);
        }
        break;
      case 3: tree_->Expand(at, !at->IsExpanded()); break;
    }
    tree_->Render();
    const platform::Surface& shown = tree_->Picture();
    std::vector<std::uint32_t> incremental;
    // Copies the incrementally painted pixels row by row before the full repaint overwrites the
    // surface.
    for (int y = 0; y < shown.height(); ++y) incremental.insert(incremental.end(), shown.Row(y), shown.Row(y) + shown.width());
    // Setting the current item height again makes the next render repaint everything; shown is
    // read again afterwards as the reference, so each pixel left stale by the incremental paint
    // counts as one wrong pixel.
    tree_->SetItemHeight(tree_->GetItemHeight());  // everything again
    tree_->Render();
    int wrong = 0;
    for (int y = 0; y < shown.height(); ++y) {
      const std::uint32_t* row = shown.Row(y);
      const std::uint32_t* before = incremental.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(shown.width());
      for (int x = 0; x < shown.width(); ++x) wrong += row[x] != before[x];
    }
    ASSERT_EQ(wrong, 0) << "pixels that differ from a full paint";
  }
}

TEST_F(ListsTest, AppendingALastSiblingDrawsTheLinesAboveIt) {
  Build();
  RowItem* a = tree_->AppendItem(nullptr, L"a");
  RowItem* a1 = tree_->AppendItem(a, L"a1");
  tree_->Expand(a, true);
  tree_->Render();
  // The top level's vertical line runs down the middle of the first indent, starting 4 pixels in.
  const int x = 4 + tree_->GetIndent() / 2;  // the top level's line
  const Rect child = tree_->ItemRect(a1);
  // Before b exists, a is the last top-level item, so no line is drawn down its column beside a1.
  EXPECT_NE(tree_->Picture().Pixel(x, child.top), pieces::kLines);
  tree_->AppendItem(nullptr, L"b");  // a now has a next sibling: its line runs past a1
  tree_->AppendItem(a, L"a2");       // a1 now has one too
  tree_->Render();
  EXPECT_EQ(tree_->Picture().Pixel(x, child.top), pieces::kLines);
  // At a1's bottom pixel, one indent further right, a1's own level line now continues down toward
  // a2.
  EXPECT_EQ(tree_->Picture().Pixel(x + tree_->GetIndent(), child.bottom - 1), pieces::kLines);
}

TEST_F(ListsTest, KeyboardNavigation) {
  struct Case {
    const char* what;
    int start;  // caret row, -1 for none
    int key;
    unsigned modifiers;
    int caret;
    std::vector<int> selected;
  };
  // Page size here is ten rows and a page key moves nine: 5 + 9 = 14, 50 - 9 = 41; near either end
  // the caret stops at row 0 or row 99.
  const std::vector<Case> cases = {
      {"down", 5, platform::kKeyDown, 0, 6, {6}},
      {"up", 5, platform::kKeyUp, 0, 4, {4}},
      {"up at the top stays", 0, platform::kKeyUp, 0, 0, {0}},
      {"down at the end stays", 99, platform::kKeyDown, 0, 99, {99}},
      {"down with nothing selected takes the first", -1, platform::kKeyDown, 0, 0, {0}},
      {"page down moves a page less one", 5, platform::kKeyNext, 0, 14, {14}},
      {"page up", 50, platform::kKeyPrior, 0, 41, {41}},
      {"page up near the top", 3, platform::kKeyPrior, 0, 0, {0}},
      {"page down near the end", 95, platform::kKeyNext, 0, 99, {99}},
      {"home", 50, platform::kKeyHome, 0, 0, {0}},
      {"end", 50, platform::kKeyEnd, 0, 99, {99}},
      {"shift+down extends", 5, platform::kKeyDown, platform::kModShift, 6, {5, 6}},
      {"shift+page down extends", 5, platform::kKeyNext, platform::kModShift, 14, {5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
      {"shift+home extends upward", 2, platform::kKeyHome, platform::kModShift, 0, {0, 1, 2}},
      {"control+down moves the caret only", 5, platform::kKeyDown, platform::kModControl, 6, {5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Build runs again for each case, replacing the previous root_, so every case starts from a
    // fresh list of 100 rows.
    Build(kFlagVisible | kListMultipleSelection);
    FillList(100);
    // Select also sets the caret and the selection anchor that Shift cases extend from.
    if (c.start >= 0) list_->Select(list_->ItemAtIndex(c.start));
    EXPECT_TRUE(list_->OnKeyPress(Key(c.key, c.modifiers)));
    EXPECT_EQ(list_->IndexOf(list_->GetCaret()), c.caret);
    EXPECT_EQ(SelectedRows(*list_), c.selected);
    // The caret is always shown.
    EXPECT_FALSE(list_->ItemRect(list_->GetCaret()).IsEmpty());
  }
}

TEST_F(ListsTest, TypeAheadFindsByPrefixAndForgetsAfterAPause) {
  Build();
  for (const wchar_t* name : {L"anna", L"Bob", L"bella", L"berta", L"carl", L"Bernd"}) list_->AppendItem(nullptr, name);
  struct Step {
    const wchar_t* typed;
    std::int64_t pause_ms;
    const wchar_t* expected;
  };
  // Only 100 ms between keys continues the typed prefix; a 1500 ms pause starts a new search.
  const std::vector<Step> steps = {
      {L"b", 0, L"Bob"},        // case is ignored
      {L"e", 100, L"bella"},    // "be"
      {L"r", 100, L"berta"},    // "ber"
      {L"n", 100, L"Bernd"},    // "bern"
      {L"b", 1500, L"Bob"},     // after a pause a new search starts below the caret, wrapping
      {L"b", 100, L"bella"},    // the same letter again steps on
      {L"b", 100, L"berta"},
      {L"x", 1500, L"berta"},   // nothing matches: the caret stays
      {L"c", 1500, L"carl"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(::testing::PrintToString(std::wstring(s.typed)));
    now_ms_ += s.pause_ms;
    // Maps the lowercase typed letter to its uppercase key code and passes the typed text beside
    // it, as the platform would for a letter key; this works only for the letters a to z.
    EXPECT_TRUE(list_->OnKeyPress(Key('A' + (s.typed[0] - L'a'), 0, s.typed)));
    ASSERT_NE(list_->GetSelection(), nullptr);
    EXPECT_EQ(list_->GetSelection()->text, s.expected);
  }
}

TEST_F(ListsTest, TreeKeysExpandCollapseAndWalkLevels) {
  Build();
  RowItem* a = tree_->AppendItem(nullptr, L"a");
  RowItem* a1 = tree_->AppendItem(a, L"a1");
  tree_->AppendItem(a1, L"a1x");
  RowItem* b = tree_->AppendItem(nullptr, L"b");
  // Selecting a makes it the caret the first step starts from.
  tree_->Select(a);
  struct Step {
    int key;
    const RowItem* caret;
    bool a_expanded;
  };
  const std::vector<Step> steps = {
      {platform::kKeyRight, a, true},    // expands
      {platform::kKeyRight, a1, true},   // then goes to the first child
      {platform::kKeyLeft, a, true},     // a collapsed child: to the parent
      {platform::kKeyLeft, a, false},    // an expanded item collapses
      {platform::kKeyDown, b, false},    // the collapsed children are skipped
      {platform::kKeyRight, b, false},   // no children: nothing happens
  };
  for (const Step& s : steps) {
    EXPECT_TRUE(tree_->OnKeyPress(Key(s.key)));
    EXPECT_EQ(tree_->GetCaret(), s.caret);
    EXPECT_EQ(a->IsExpanded(), s.a_expanded);
  }
}

TEST_F(ListsTest, MouseSelectsExpandsAndScrolls) {
  Build(kFlagVisible | kListMultipleSelection);
  FillList(1000);
  // Clicks land 5 pixels into the given row, below the 24-pixel header.
  const auto click = [&](int row, unsigned modifiers = 0) {
    list_->OnMousePress(Mouse(40, kHeader + row * kRow + 5, MouseButton::kLeft, modifiers));
    list_->OnMouseRelease(Mouse(40, kHeader + row * kRow + 5, MouseButton::kLeft, modifiers));
  };
  click(2);
  EXPECT_TRUE(list_->GetWindow()->HasFocus()) << "a click takes the focus";
  // Shift extends from the anchor set by the click on row 2, selecting 2 through 5; the Control
  // click then removes row 3 alone.
  click(5, platform::kModShift);
  EXPECT_EQ(SelectedRows(*list_), (std::vector<int>{2, 3, 4, 5}));
  click(3, platform::kModControl);
  EXPECT_EQ(SelectedRows(*list_), (std::vector<int>{2, 4, 5}));
  list_events_.clear();
  // A right click on a row that is already selected sends only the menu request, with that row's
  // item and the list's id, and no selection change.
  list_->OnMousePress(Mouse(40, kHeader + 4 * kRow + 5, MouseButton::kRight));
  ASSERT_EQ(list_events_.size(), 1u) << "a right click on a selected row keeps the selection";
  EXPECT_EQ(list_events_[0].event, ListEvent::kMenuRequest);
  EXPECT_EQ(list_events_[0].item, list_->ItemAtIndex(4));
  EXPECT_EQ(list_events_[0].control_id, 101);

  // The scroll bar: a click below the thumb pages, dragging the thumb to the
  // bottom shows the last rows.
  const CScrollBarTS& bar = list_->ScrollBar();
  ASSERT_TRUE(bar.IsNeeded());
  const Rect track = bar.GetRect();
  // A click on the track below the thumb scrolls by a full page of ten rows, one more than the
  // page keys move.
  list_->OnMousePress(Mouse(track.left + 4, track.bottom - 3));
  list_->OnMouseRelease(Mouse(track.left + 4, track.bottom - 3));
  EXPECT_EQ(list_->TopRow(), 10);
  const Rect thumb = bar.ThumbRect();
  list_->OnMousePress(Mouse(thumb.left + 4, thumb.top + 2));
  // The drag runs past the track's end; the top row is clamped at 1000 - 10 = 990, so the last row
  // shows at the bottom.
  list_->OnMouseMove(Mouse(thumb.left + 4, track.bottom + 50));
  list_->OnMouseRelease(Mouse(thumb.left + 4, track.bottom + 50));
  EXPECT_EQ(list_->TopRow(), 990);
  EXPECT_EQ(list_->ItemAt(Point{40, kHeader + 9 * kRow + 5}), list_->ItemAtIndex(999));
  // One wheel notch of 120 scrolls up three rows: 990 - 3 = 987.
  list_->OnMouseWheel(Mouse(40, 40), 120);
  EXPECT_EQ(list_->TopRow(), 987);
  EXPECT_EQ(SelectedRows(*list_), (std::vector<int>{2, 4, 5})) << "scrolling leaves the selection alone";

  // The tree's expand button toggles without selecting; a double click on the
  // row toggles too.
  RowItem* group = tree_->AppendItem(nullptr, L"group");
  tree_->AppendItem(group, L"child");
  const Rect row = tree_->ItemRect(group);
  // The expand button sits on the same column as the level line, 4 + indent / 2 from the row's
  // left edge.
  tree_->OnMousePress(Mouse(row.left + 4 + tree_->GetIndent() / 2, row.top + kRow / 2));
  EXPECT_TRUE(group->IsExpanded());
  EXPECT_EQ(tree_->GetSelection(), nullptr);
  tree_->OnMouseDoubleClick(Mouse(row.left + 60, row.top + kRow / 2));
  EXPECT_FALSE(group->IsExpanded());
}

TEST_F(ListsTest, ListValueSplitsAtWhiteSpaceAndAccessDisables) {
  Build();
  struct Case {
    const wchar_t* value;
    std::int32_t access;
    std::vector<std::wstring> items;
    const wchar_t* read_back;
    bool enabled;
  };
  // Both access values 0x1 and 0x2 disable the list; the items come from splitting at spaces, tabs
  // and newlines, and reading the value back joins them with single spaces; an all-blank value
  // gives no items.
  const std::vector<Case> cases = {
      {L"alpha    beta \t gamma", 0, {L"alpha", L"beta", L"gamma"}, L"alpha beta gamma", true},
      {L"   ", 0, {}, L"", true},
      {L"one", 0x1, {L"one"}, L"one", false},
      {L"x\ny", 0x2, {L"x", L"y"}, L"x y", false},
  };
  for (const Case& c : cases) {
    list_->SetValue(c.value, c.access);
    std::vector<std::wstring> items;
    for (int i = 0; i < list_->RowCount(); ++i) items.push_back(list_->ItemAtIndex(i)->text);
    EXPECT_EQ(items, c.items);
    EXPECT_EQ(list_->GetValue(), c.read_back);
    EXPECT_EQ(list_->IsEnabled(), c.enabled);
  }
  // The tree takes no items from the value and reads back empty, yet still applies the access to
  // its enabled state.
  tree_->SetValue(L"ignored", 0x1);
  EXPECT_FALSE(tree_->IsEnabled());
  EXPECT_EQ(tree_->GetValue(), L"");
}

TEST_F(ListsTest, SliderValueTakesTheLeadingDigits) {
  Build();
  const struct {
    const wchar_t* value;
    int position;
  } cases[] = {
      {L"42", 42},        {L"17px", 17}, {L"  8 and 9", 8}, {L"abc", 0},     {L"", 0},
      {L"+7", 7},         {L"-5", 0},    {L"250", 100},     {L"007", 7},     {L"99999999999", 100},
      {L"3.9", 3},
  };
  for (const auto& c : cases) {
    // Each case starts at 50, so a result of 0 shows that the parse gave zero, not that the
    // position stayed.
    slider_->SetPos(50);
    slider_->SetValue(c.value, 0);
    EXPECT_EQ(slider_->GetPos(), c.position) << ::testing::PrintToString(std::wstring(c.value));
    EXPECT_EQ(slider_->GetValue(), std::to_wstring(c.position));
  }
  // With a range that allows negatives, a leading minus is kept: "-15 dB" gives -15.
  slider_->SetRange(-20, 20);
  slider_->SetValue(L"-15 dB", 0x2);
  EXPECT_EQ(slider_->GetValue(), L"-15");
  EXPECT_FALSE(slider_->IsEnabled());
  EXPECT_TRUE(slider_events_.empty()) << "values set by the owner are not reported back";
}

TEST_F(ListsTest, SliderKeysAndMouseReportEachStep) {
  Build();
  struct Step {
    int key;
    int position;
    SliderEvent event;
  };
  // A line step is 1 and a page step 10: 1 + 10 = 11. Right at 100 stays at 100 yet still reports
  // a line step.
  const std::vector<Step> steps = {
      {platform::kKeyRight, 1, SliderEvent::kLineDown}, {platform::kKeyDown, 2, SliderEvent::kLineDown},
      {platform::kKeyLeft, 1, SliderEvent::kLineUp},    {platform::kKeyNext, 11, SliderEvent::kPageDown},
      {platform::kKeyPrior, 1, SliderEvent::kPageUp},   {platform::kKeyEnd, 100, SliderEvent::kBottom},
      {platform::kKeyRight, 100, SliderEvent::kLineDown}, {platform::kKeyHome, 0, SliderEvent::kTop},
  };
  for (const Step& s : steps) {
    slider_events_.clear();
    // Each key sends two notifications: the step with the new position on press, and kEndTrack on
    // release.
    EXPECT_TRUE(slider_->OnKeyPress(Key(s.key)));
    EXPECT_TRUE(slider_->OnKeyRelease(Key(s.key)));
    EXPECT_EQ(slider_->GetPos(), s.position);
    ASSERT_EQ(slider_events_.size(), 2u);
    EXPECT_EQ(slider_events_[0].event, s.event);
    EXPECT_EQ(slider_events_[0].position, s.position);
    EXPECT_EQ(slider_events_[0].control_id, 103);
    EXPECT_EQ(slider_events_[1].event, SliderEvent::kEndTrack);
  }
  EXPECT_FALSE(slider_->OnKeyPress(Key(platform::kKeyReturn))) << "other keys go on to the dialog";

  // Dragging the thumb to the middle of the 200-pixel travel, then past the end.
  slider_events_.clear();
  const Rect thumb = slider_->ThumbRect();
  slider_->OnMousePress(Mouse(thumb.left + 8, thumb.top + 8));
  EXPECT_TRUE(slider_->GetWindow()->HasFocus());
  // The travel is 200 pixels for the 0 to 100 range, so a 100-pixel move gives 50; the y of 0
  // shows vertical movement does not matter.
  slider_->OnMouseMove(Mouse(thumb.left + 8 + 100, 0));
  EXPECT_EQ(slider_->GetPos(), 50);
  slider_->OnMouseMove(Mouse(1000, 0));
  slider_->OnMouseRelease(Mouse(1000, 0));
  EXPECT_EQ(slider_->GetPos(), 100);
  std::vector<SliderEvent> events;
  for (const auto& n : slider_events_) events.push_back(n.event);
  // Each move reports kThumbTrack, and the release reports kThumbPosition and then kEndTrack.
  EXPECT_EQ(events, (std::vector<SliderEvent>{SliderEvent::kThumbTrack, SliderEvent::kThumbTrack,
                                              SliderEvent::kThumbPosition, SliderEvent::kEndTrack}));
  // A click on the track left of the thumb pages toward it.
  slider_->OnMousePress(Mouse(20, 12));
  slider_->OnMouseRelease(Mouse(20, 12));
  EXPECT_EQ(slider_->GetPos(), 90);
}

TEST_F(ListsTest, SelectionLooksFollowTheFocus) {
  Build();
  // Two 120-pixel columns, so x = 150 lies in the second column's sub-item area of each row.
  FillList(30, 2);
  for (int i = 0; i < 30; ++i) list_->SetSubItemText(list_->ItemAtIndex(i), 1, L"role " + std::to_wstring(i % 4));
  list_->Select(list_->ItemAtIndex(1));
  // The middle of row 1, the selected row.
  const int y = kHeader + kRow + kRow / 2;
  list_->Render();
  // Without the keyboard focus, the selected row uses the inactive selection colour; with the
  // focus it takes the accent, while the unselected row below stays white.
  EXPECT_EQ(list_->Picture().Pixel(150, y), pieces::kSelectionInactive);
  list_->GetWindow()->SetFocus();
  list_->Render();
  EXPECT_EQ(list_->Picture().Pixel(150, y), pieces::kAccent);
  EXPECT_EQ(list_->Picture().Pixel(150, y + kRow), pieces::kWhite);

  RowItem* group = tree_->AppendItem(nullptr, L"Operators");
  for (const wchar_t* n : {L"alice", L"bob"}) tree_->AppendItem(group, n);
  tree_->AppendItem(nullptr, L"Guests");
  tree_->Expand(group, true);
  tree_->Select(tree_->Items().ItemAtRow(2));
  platform::Surface window;
  // Composes every window of the dialog into one surface and saves it as a screenshot; nothing
  // here checks the result.
  ComposeWindowTree(*root_, window);
  testing::SaveScreenshot(window, Rect{0, 0, window.width(), window.height()}, "lists_window");
}

// Disabling a list or tree greys its rows at once, and a forced focused
// look draws the selection as the focused view does, without the focus.
TEST_F(ListsTest, DisablingAndForcedFocusRepaintTheRows) {
  Build();
  FillList(5);
  list_->Select(list_->ItemAtIndex(1));
  list_->Render();
  // The darkest green channel in the first row: the text's ink.
  const auto ink = [&] {
    int darkest = 255;
    for (int y = kHeader; y < kHeader + kRow; ++y) {
      // Reads the green channel, bits 8 to 15 of each ARGB pixel, over the first row's left 100
      // pixels.
      for (int x = 0; x < 100; ++x) darkest = std::min(darkest, static_cast<int>((list_->Picture().Pixel(x, y) >> 8) & 0xFF));
    }
    return darkest;
  };
  ASSERT_LT(ink(), 0x40) << "the text colour, #1F2328";
  list_->Enable(false);
  list_->Render();
  EXPECT_GE(ink(), 0x60) << "disabled rows are drawn again in grey, #687073";
  list_->Enable(true);

  const int selected_y = kHeader + kRow + kRow / 2;
  // The forced look paints the selection with the accent although the list has no keyboard focus;
  // forcing kLive returns it to the unfocused colour.
  ASSERT_TRUE(list_->ForceLook(ControlLook::kFocused));
  list_->Render();
  EXPECT_EQ(list_->Picture().Pixel(150, selected_y), pieces::kAccent);
  EXPECT_FALSE(list_->HasKeyboardFocus());
  ASSERT_TRUE(list_->ForceLook(ControlLook::kLive));
  list_->Render();
  EXPECT_EQ(list_->Picture().Pixel(150, selected_y), pieces::kSelectionInactive);
}

// The same controls in real Qt windows (offscreen): clicks and keys go
// through the backend's event mapping and focus handling.
class QtHost : public testing::TestHost {
 public:
  // Returns the Qt window system instead of the base host's, so the same controls get Qt-backed
  // windows.
  platform::IWindowSystem& GetWindowSystem() override { return qt_windows; }
  platform::qt::QtWindowSystem qt_windows;
};

// The window's owner fills and selects before the window has its size (a
// Qt child widget starts at 100 x 30, a headless one at nothing).
void SelectBeforeTheFirstLayout(IToolkitHost& host) {
  WindowRoot root(host);
  skin::__packet record(skin::kDialogType);
  // The list starts with a zero-sized rectangle, so items and selection arrive before the control
  // has any height.
  record.SetRecord(16, List({Element(skin::kListViewType, L"list", 0x30, {0, 0, 0, 0}, kFlagVisible)}));
  root.Load(record, WithPlacement::kNo);
  auto* list = dynamic_cast<CListViewTS*>(root.FindChild(L"list"));
  ASSERT_NE(list, nullptr);
  for (int i = 0; i < 50; ++i) list->AppendItem(nullptr, Name(i));
  list->Select(list->ItemAtIndex(3));
  root.GetWindow()->SetGeometry(Rect::FromSize(0, 0, 200, 10 * kRow));
  // Selecting row 3 before the layout leaves the top at 0, and row 3 sits at y 60 to 80 in this
  // header-less list.
  EXPECT_EQ(list->TopRow(), 0);
  EXPECT_EQ(list->ItemAt(Point{10, 3 * kRow + 1}), list->GetSelection());
  // Selected far down before the layout: shown once laid out.
  list->Select(list->ItemAtIndex(40));
  EXPECT_FALSE(list->ItemRect(list->GetSelection()).IsEmpty());
}

TEST(ListsLayoutTest, SelectingBeforeTheFirstLayoutDoesNotScroll) {
  testing::TestHost headless;
  SelectBeforeTheFirstLayout(headless);
}

TEST(ListsInQtWindowsTest, SelectingBeforeTheFirstLayoutDoesNotScroll) {
  QtHost qt;
  SelectBeforeTheFirstLayout(qt);
}

TEST(ListsInQtWindowsTest, ClickTypeAndDrag) {
  QtHost host;
  skin::__packet list = Element(skin::kListViewType, L"list", 0x3, {10, 10, 200, 10 * kRow}, kFlagVisible | 0x100);
  skin::__packet slider = Element(skin::kSliderType, L"slider", 0x3, {10, 230, 216, 24}, kFlagVisible);
  skin::__packet record(skin::kDialogType);
  record.SetRecord(16, List({list, slider}));
  WindowRoot root(host);
  root.Load(record, WithPlacement::kNo);
  root.GetWindow()->SetGeometry(Rect::FromSize(40, 40, 300, 280));
  root.SetVisible(true);
  root.GetWindow()->Activate();
  // Lets Qt deliver pending show, resize and activation events before the test sends input.
  platform::qt::ProcessPendingEvents();
  auto* view = dynamic_cast<CListViewTS*>(root.FindChild(L"list"));
  auto* volume = dynamic_cast<CSliderTS*>(root.FindChild(L"slider"));
  ASSERT_NE(view, nullptr);
  ASSERT_NE(volume, nullptr);
  for (int i = 0; i < 100; ++i) view->AppendItem(nullptr, Name(i));
  platform::IPlatformWindow& list_window = *view->GetWindow();

  // Rows start at the top here, so y = 2 * 20 + 4 hits item00002.
  ASSERT_TRUE(platform::qt::Click(list_window, Point{50, 2 * kRow + 4}));
  ASSERT_NE(view->GetSelection(), nullptr);
  EXPECT_EQ(view->GetSelection()->text, L"item00002");
  EXPECT_TRUE(view->HasKeyboardFocus()) << "the click gave the list the focus";
  // Page down moves nine rows: 2 + 9 = 11.
  platform::qt::SendKey(list_window, platform::kKeyNext);
  EXPECT_EQ(view->GetSelection()->text, L"item00011");
  // Typing a prefix quickly selects the first match, item00070.
  platform::qt::Type(list_window, L"item0007");
  EXPECT_EQ(view->GetSelection()->text, L"item00070");
  EXPECT_EQ(view->ItemAt(Point{50, view->ItemRect(view->GetSelection()).top + 1}), view->GetSelection());

  platform::IPlatformWindow& slider_window = *volume->GetWindow();
  const Rect thumb = volume->ThumbRect();
  const Point grab{thumb.left + 8, thumb.top + 8};
  platform::qt::SendMouse(slider_window, platform::qt::MouseAction::kPress, grab);
  // A 50-pixel drag over the 200-pixel travel moves the position by a quarter of 100, to 25.
  platform::qt::SendMouse(slider_window, platform::qt::MouseAction::kMove, Point{grab.x + 50, grab.y});
  platform::qt::SendMouse(slider_window, platform::qt::MouseAction::kRelease, Point{grab.x + 50, grab.y});
  EXPECT_EQ(volume->GetPos(), 25);
  EXPECT_TRUE(volume->HasKeyboardFocus());
  platform::qt::SendKey(slider_window, platform::kKeyEnd);
  EXPECT_EQ(volume->GetValue(), L"100");
}

}  // namespace
}  // namespace toolkit
