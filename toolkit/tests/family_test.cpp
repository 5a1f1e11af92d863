// The family's other controls: progress bars, the tab control, the
// splitter, the object list, the up-down, the colour picker and its pop-up,
// the factory's refusals, tips asked from the parent and access keys.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/headless_message_loop.h"
#include "support/fake_timers.h"
#include "support/test_host.h"
#include "toolkit/base_dialog.h"
#include "toolkit/button.h"
#include "toolkit/controls/colour_picker.h"
#include "toolkit/controls/list_view.h"
#include "toolkit/controls/object_list.h"
#include "toolkit/controls/progress.h"
#include "toolkit/controls/skin_pieces.h"
#include "toolkit/controls/splitter.h"
#include "toolkit/controls/status_bar.h"
#include "toolkit/controls/slider.h"
#include "toolkit/controls/tab_ctrl.h"
#include "toolkit/controls/tree_view.h"
#include "toolkit/controls/up_down.h"
#include "toolkit/flags.h"
#include "toolkit/messages.h"
#include "toolkit/mnemonic.h"
#include "toolkit/text.h"
#include "toolkit/tooltip.h"

namespace toolkit {
namespace {

using platform::Point;
using platform::Rect;
using testing::Element;
using testing::Key;
using testing::List;
using testing::Mouse;
using testing::Pump;

// gtest owns the environment object and runs its set-up before the first test; the pointer is kept
// only so that the registration runs during static initialisation.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new testing::QtEnvironment);

// Test host that hands out an optional shared tooltip and keeps every toolkit log line, so tests
// can read back what the factory refused.
class Host final : public testing::LoopHost {
 public:
  // Null unless a test sets it, so only the ask-tip test has a shared tooltip.
  CSharedToolTipTS* GetToolTip() override { return tip; }
  // The view may not outlive the call, so each line is copied into its own string.
  void LogToolkit(std::string_view line) override { log.emplace_back(line); }
  CSharedToolTipTS* tip = nullptr;
  std::vector<std::string> log;
};

// Records what reaches the window: commands and the family's messages.
class Window final : public CBaseDlgTS {
 public:
  using CBaseDlgTS::CBaseDlgTS;
  // One message of the family's range, kept with its raw parameters; the defaulted equality lets
  // tests compare whole notes and whole vectors of them.
  struct Note {
    platform::MessageId id;
    std::uintptr_t wparam;
    std::intptr_t lparam;
    bool operator==(const Note&) const = default;
  };
  std::vector<std::int32_t> commands;
  std::vector<Note> notes;
  // Answers the button's ask-tip message with the tip text for a control id; while empty, that
  // message falls through to the base dialog.
  std::function<std::wstring(std::int32_t)> tip_for;

  // Family messages are recorded before any handling, in arrival order. For an ask-tip message the
  // sender's lparam points to a std::wstring it owns; the answer is written through that pointer
  // and 1 is returned without reaching the base class.
  std::intptr_t OnMessage(const platform::Message& m) override {
    if (m.id >= kMsgFamilyFirst && m.id <= kMsgFamilyLast) notes.push_back(Note{m.id, m.wparam, m.lparam});
    if (m.id == kMsgButtonAskTip && tip_for) {
      *reinterpret_cast<std::wstring*>(m.lparam) = tip_for(static_cast<std::int32_t>(m.wparam));
      return 1;
    }
    return CBaseDlgTS::OnMessage(m);
  }

 protected:
  // Commands are kept in order because tests compare the whole vector, for example {1, 3, 5} in
  // the mnemonic test.
  void OnCommand(std::int32_t id) override { commands.push_back(id); }
};

// Field 7 is the control id that later shows as the wparam of the window's notes, e.g. 46 for the
// tab control; the packet is taken by value, so the caller's copy is left as it was.
skin::__packet WithId(skin::__packet p, std::int32_t id) {
  p.SetNumber(7, id);
  return p;
}

// Children are written as a list into record 16 only when there are any. An id of 0 leaves field 7
// unset.
skin::__packet Container(std::int32_t type, const std::wstring& name, skin::LayoutRect rect,
                         const std::vector<skin::__packet>& children, std::int32_t id = 0) {
  skin::__packet p = Element(type, name, 0x3, rect, kFlagVisible);
  if (!children.empty()) p.SetRecord(16, List(children));
  if (id != 0) p.SetNumber(7, id);
  return p;
}

// Used for tab pages and splitter panes; the zero rect and alignment default serve pages that are
// laid out by their parent.
skin::__packet Pane(const std::wstring& name, skin::LayoutRect rect = {0, 0, 0, 0}, std::int32_t align = 0x30) {
  return Element(skin::kPaneType, name, align, rect, kFlagVisible);
}

// With a caption, a text child goes into record 16 whose key is the caption as written, "&"
// markers included, which the mnemonic tests rely on.
skin::__packet Button(const std::wstring& name, std::int32_t id, std::int32_t flags, skin::LayoutRect rect,
                      const std::wstring& caption = {}) {
  skin::__packet b = WithId(Element(skin::kButtonType, name, 0x3, rect, kFlagVisible | flags), id);
  if (!caption.empty()) {
    skin::TextRecord t;
    t.key = caption;
    t.format = 0x24;
    t.face = L"Tahoma";
    t.size = 8;
    b.SetRecord(16, testing::TextElement(L"caption", 0x30, {0, 0, 0, 0}, 0x40A, t));
  }
  return b;
}

// Builds a 400×300 dialog record holding the given children, loads it without placement, then
// places the window at (100, 100). host is declared before window, so it is constructed first and
// is ready when window(host) takes it.
struct Fixture {
  explicit Fixture(const std::vector<skin::__packet>& children, std::int32_t dialog_flags = 0x800) : window(host) {
    skin::__packet d(skin::kDialogType);
    d.SetText(1, L"window");
    d.SetNumber(4, dialog_flags);
    d.SetSize(24, {400, 300});
    d.SetRecord(16, List(children));
    window.Load(d, WithPlacement::kNo);
    window.GetWindow()->SetGeometry(Rect::FromSize(100, 100, 400, 300));
  }
  template <typename T>
  T* Find(const std::wstring& name, CContainerBaseTS* in = nullptr) {
    return dynamic_cast<T*>((in != nullptr ? in : &window)->FindChild(name));
  }
  Host host;
  Window window;
};

// Both bars are driven through the same value interface: a leading number is read ("7 of 9" gives
// 7, "  63%" gives 63), values are clamped to 0..100, and "none" with access 0x1 reads 0 and
// disables the bar.
TEST(ProgressTest, PositionIsClampedToTheRangeAndIsTheValue) {
  Fixture f({WithId(Element(skin::kProgressBarType, L"plain", 0x3, {10, 10, 200, 12}), 1),
             Container(skin::kProgressBarExType, L"pictured", {10, 40, 200, 16}, {}, 2)});
  auto* plain = f.Find<CProgressBarTS>(L"plain");
  auto* pictured = f.Find<CProgressBarExTS>(L"pictured");
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(pictured, nullptr);
  struct Case {
    const wchar_t* value;
    int access;
    const wchar_t* read_back;
    bool enabled;
  };
  const Case cases[] = {
      {L"40", 0, L"40", true},   {L"-5", 0, L"0", true},    {L"250", 0, L"100", true},
      {L"7 of 9", 0, L"7", true}, {L"none", 0x1, L"0", false}, {L"  63%", 0, L"63", true},
  };
  // The same case table runs against both bars; the trace says which bar and which input failed.
  for (IObjectValueTS* bar : {static_cast<IObjectValueTS*>(plain), static_cast<IObjectValueTS*>(pictured)}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << (bar == plain ? "plain " : "pictured ") << c.value);
      bar->SetValue(c.value, c.access);
      EXPECT_EQ(bar->GetValue(), c.read_back);
      EXPECT_EQ(dynamic_cast<CObjectTS*>(bar)->IsEnabled(), c.enabled);
    }
  }
  // A narrower range pulls the position into it.
  plain->SetPos(90);
  // With position 90, the range 10..50 pulls it down to 50. The inverted range 60..20 collapses to
  // its minimum, so both the maximum and the position become 60.
  plain->SetRange(10, 50);
  EXPECT_EQ(plain->GetPos(), 50);
  plain->SetRange(60, 20);
  EXPECT_EQ(plain->Model().Maximum(), 60) << "an inverted range is empty at its minimum";
  EXPECT_EQ(plain->GetPos(), 60);

  // The accent reaches as far as the position and no further.
  plain->SetRange(0, 100);
  plain->SetPos(25);
  // At 25 of 0..100, the fill covers 50 of 200 pixels, so x = 40 lies in the accent and x = 60 on
  // the track. The same rule on a rect starting at 10 gives 10 + 50 = 60 as the right edge.
  const platform::Surface* shown = plain->OnPaint(Rect{0, 0, 200, 12});
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->Pixel(40, 6), pieces::kAccent);
  EXPECT_EQ(shown->Pixel(60, 6), pieces::kTrack);
  EXPECT_EQ(ProgressFillRect(plain->Model(), Rect{10, 0, 210, 8}), (Rect{10, 0, 60, 8}));
}

// Captions come from record 18: "tab_general" is found in the host's strings and shows "General";
// "Audio" has no entry and shows as written; the third page has no key and shows its name "video".
TEST(TabCtrlTest, OnePageShowsAndTheKeysAndClicksSwitch) {
  skin::__packet tabs = Container(skin::kTabCtrlType, L"tabs", {10, 10, 360, 200},
                                  {Pane(L"general"), Pane(L"audio"), Pane(L"video")}, 46);
  skin::__packet captions(skin::kListType);
  captions.SetText(1, L"tab_general");
  captions.SetText(2, L"Audio");
  tabs.SetRecord(18, captions);
  Fixture f({tabs});
  f.host.strings[L"tab_general"] = L"General";
  auto* tab = f.Find<CTabCtrlExTS>(L"tabs");
  ASSERT_NE(tab, nullptr);
  ASSERT_EQ(tab->TabCount(), 3u) << "the strip is no page";
  EXPECT_EQ(tab->Caption(1), L"Audio") << "a key without a text shows as it stands";
  EXPECT_EQ(tab->Caption(2), L"video") << "no key: the page's name";
  tab->GetWindow()->SetGeometry(Rect::FromSize(10, 10, 360, 200));

  // One character per page, X when it is visible; "X.." means that only the first page shows.
  const auto shown = [&] {
    std::wstring s;
    for (std::size_t i = 0; i < tab->TabCount(); ++i) s += tab->Page(i)->Self().IsVisible() ? L"X" : L".";
    return s;
  };
  EXPECT_EQ(shown(), L"X..");
  EXPECT_EQ(tab->Page(0)->Self().GetRect().top, CTabCtrlExTS::kStripHeight) << "pages lie below the strip";

  CTabStripTS* strip = tab->Strip();
  ASSERT_NE(strip, nullptr);
  ASSERT_NE(strip->GetWindow(), nullptr);
  // The strip, not the tab control, is what the window's tab order holds.
  EXPECT_NE(std::find(f.window.TabStops().begin(), f.window.TabStops().end(), strip), f.window.TabStops().end());
  struct Step {
    std::function<bool()> act;
    const wchar_t* pages;
  };
  // Right moves 0 to 1; End goes to 2; Right on the last tab stays there but is still consumed.
  // Ctrl+Tab wraps 2 to 0, Ctrl+Shift+Tab wraps 0 to 2, Ctrl+Next wraps 2 to 0, and Left on the
  // first tab stays.
  const std::vector<Step> steps = {
      {[&] { return strip->OnKeyPress(Key(platform::kKeyRight)); }, L".X."},
      {[&] { return strip->OnKeyPress(Key(platform::kKeyEnd)); }, L"..X"},
      {[&] { return strip->OnKeyPress(Key(platform::kKeyRight)); }, L"..X"},
      {[&] { return tab->OnKeyPress(Key(platform::kKeyTab, platform::kModControl)); }, L"X.."},
      {[&] { return tab->OnKeyPress(Key(platform::kKeyTab, platform::kModControl | platform::kModShift)); }, L"..X"},
      {[&] { return tab->OnKeyPress(Key(platform::kKeyNext, platform::kModControl)); }, L"X.."},
      {[&] { return strip->OnKeyPress(Key(platform::kKeyLeft)); }, L"X.."},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "step " << i);
    EXPECT_TRUE(steps[i].act());
    EXPECT_EQ(shown(), steps[i].pages);
  }
  // A click on the second tab.
  const std::vector<Rect> rects = strip->TabRects();
  // The point is 3 pixels in and 10 down from the second tab's corner, well inside the tab; the
  // click selects it and focuses the strip.
  strip->OnMousePress(Mouse(rects[1].left + 3, rects[1].top + 10));
  EXPECT_EQ(shown(), L".X.");
  EXPECT_TRUE(strip->GetWindow()->HasFocus());
  Pump(f.host.loop);
  // One notice per change the user made, with the new tab.
  const std::vector<std::intptr_t> expected = {1, 2, 0, 2, 0, 1};
  ASSERT_EQ(f.window.notes.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(f.window.notes[i], (Window::Note{kMsgTabSelected, 46, expected[i]}));
  }
}

TEST(SplitterTest, TheBarFollowsTheMouseWithinTheLimits) {
  // The pane names are the ones the splitter looks up; the centre pane's 8-pixel size is the bar's
  // thickness, and fields 18 and 19 hold the two minimums, 30 and 40.
  const auto build = [](skin::LayoutRect rect, skin::LayoutRect first) {
    skin::__packet s =
        Container(skin::kSplitterType, L"split", rect,
                  {Pane(L"splitter_pane_lt", first, 0x3), Pane(L"splitter_pane_center", {0, 0, 8, 8}, 0x3),
                   Pane(L"splitter_pane_rb", {0, 0, 10, 10}, 0x3)},
                  42);
    s.SetNumber(18, 30);
    s.SetNumber(19, 40);
    return s;
  };
  Fixture f({build({0, 0, 300, 100}, {0, 0, 120, 50}), build({0, 0, 100, 300}, {0, 0, 50, 90})});
  struct Case {
    const wchar_t* name;
    int start;       // the first pane's record size
    int drag_to;     // along the split
    int expected;    // the split after the drag
  };
  // Length 300, bar 8, minimums 30 and 40: the split stays in [30, 252].
  const Case cases[] = {
      {L"wide", 120, 200, 200}, {L"wide", 120, 5, 30}, {L"wide", 120, 299, 252},
      {L"tall", 90, 150, 150},  {L"tall", 90, -50, 30}, {L"tall", 90, 400, 252},
  };
  // The first splitter child is the wide one and the second the tall one; its geometry is reset
  // each time, so the length along the split is always 300.
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.name[0] == L'w' ? "wide " : "tall ") << c.drag_to);
    CSplitterCtrlsTS* split = nullptr;
    for (std::size_t i = 0; i < f.window.GetChildCount(); ++i) {
      auto* s = dynamic_cast<CSplitterCtrlsTS*>(f.window.GetChildAt(i));
      if (s != nullptr && (c.name[0] == L'w') == (i == 0)) split = s;
    }
    ASSERT_NE(split, nullptr);
    const bool wide = c.name[0] == L'w';
    split->GetWindow()->SetGeometry(wide ? Rect{0, 0, 300, 100} : Rect{0, 0, 100, 300});
    split->SetSplit(c.start);
    ASSERT_EQ(split->GetSplit(), c.start);
    EXPECT_EQ(split->GetOrientation(),
              wide ? CSplitterCtrlsTS::Orientation::kSideBySide : CSplitterCtrlsTS::Orientation::kStacked);
    const auto at = [wide](int along) { return wide ? Mouse(along, 50) : Mouse(50, along); };
    // The press at start + 3 lands on the bar, which spans start..start + 8. The move and release
    // keep the same 3-pixel grab offset, so the split becomes drag_to clamped to [30, 300 − 8 − 40
    // = 252].
    split->OnMousePress(at(c.start + 3));
    split->OnMouseMove(at(c.drag_to + 3));
    split->OnMouseRelease(at(c.drag_to + 3));
    EXPECT_EQ(split->GetSplit(), c.expected);
    const Rect first = split->FindChild(L"splitter_pane_lt")->GetRect();
    const Rect second = split->FindChild(L"splitter_pane_rb")->GetRect();
    EXPECT_EQ(wide ? first.Width() : first.Height(), c.expected);
    // The second pane starts right after the 8-pixel bar and runs to the far edge at 300.
    EXPECT_EQ(wide ? second.left : second.top, c.expected + 8) << "the bar keeps its record's thickness";
    EXPECT_EQ(wide ? second.right : second.bottom, 300);
  }
  // A press beside the bar drags nothing.
  auto* wide = dynamic_cast<CSplitterCtrlsTS*>(f.window.GetChildAt(0));
  const int before = wide->GetSplit();
  // The split is 252 here, so the bar spans 252..260; a press at 242 misses it, and the following
  // move changes nothing.
  wide->OnMousePress(Mouse(before - 10, 50));
  wide->OnMouseMove(Mouse(before + 40, 50));
  EXPECT_EQ(wide->GetSplit(), before);
  Pump(f.host.loop);
  // Both splitters share id 42, and the last drag, tall to 400, ended at 252.
  EXPECT_EQ(f.window.notes.back(), (Window::Note{kMsgSplitterMoved, 42, 252}));
}

// Rows come from the template in record 18: 25 high in a 100-high list, so 4 show at once. Items
// are named after the list, e.g. "people_list_item9".
TEST(ObjectListTest, ScrollButtonsMoveOneItemAndStopAtTheEnds) {
  skin::__packet item = Container(skin::kPaneType, L"row", {0, 0, 200, 25},
                                  {Button(L"action", 77, 0, {4, 2, 60, 20})});
  skin::__packet list = Container(skin::kObjectListType, L"people", {10, 10, 260, 100},
                                  {Button(L"up_button", 501, CButtonTS::kFlagAutoRepeat, {230, 0, 24, 24}),
                                   Button(L"down_button", 502, CButtonTS::kFlagAutoRepeat, {230, 76, 24, 24})},
                                  44);
  list.SetRecord(18, item);
  Fixture f({list});
  auto* objects = f.Find<CListObjectsTS>(L"people");
  ASSERT_NE(objects, nullptr);
  objects->GetWindow()->SetGeometry(Rect::FromSize(10, 10, 260, 100));
  objects->SetItemCount(10);
  ASSERT_EQ(objects->ItemCount(), 10);
  ASSERT_NE(objects->Item(9), nullptr);
  EXPECT_EQ(objects->Item(9)->GetName(), L"people_list_item9");
  EXPECT_EQ(objects->VisibleCount(), 4);
  auto* up = f.Find<CButtonTS>(L"up_button", objects);
  auto* down = f.Find<CButtonTS>(L"down_button", objects);
  const auto visible = [&] {
    std::wstring s;
    for (int i = 0; i < objects->ItemCount(); ++i) s += objects->Item(i)->IsVisible() ? L"X" : L".";
    return s;
  };
  EXPECT_EQ(visible(), L"XXXX......");
  EXPECT_FALSE(up->IsEnabled());
  EXPECT_EQ(objects->Item(1)->GetRect().top, 25);

  // The buttons' commands reach the list through the message layer.
  const auto click = [&](CButtonTS* b, int times) {
    for (int i = 0; i < times; ++i) {
      b->Click();
      Pump(f.host.loop);
    }
  };
  // Two clicks down make item 2 the first shown; the next ten stop at 6 = 10 − 4, which disables
  // the down button; one click up gives 5.
  click(down, 2);
  EXPECT_EQ(visible(), L"..XXXX....");
  EXPECT_EQ(objects->Item(2)->GetRect().top, 0) << "the first shown item is at the top";
  EXPECT_TRUE(up->IsEnabled());
  click(down, 10);
  EXPECT_EQ(visible(), L"......XXXX");
  EXPECT_FALSE(down->IsEnabled());
  click(up, 1);
  EXPECT_EQ(visible(), L".....XXXX.");
  // The scroll buttons' ids 501 and 502 never reach the window's commands.
  EXPECT_TRUE(f.window.commands.empty()) << "the scroll commands stay with the list";

  // The items' own commands go on to the window; fewer items pull the view back.
  dynamic_cast<CButtonTS*>(dynamic_cast<CContainerBaseTS*>(objects->Item(5))->FindChild(L"action"))->Click();
  Pump(f.host.loop);
  EXPECT_EQ(f.window.commands, (std::vector<std::int32_t>{77}));
  // An item's own button command, 77, passes on to the window. Cutting the count to 6 while item 5
  // was first would show a single row, so the view is pulled back to 6 − 4 = 2, and item 6 no
  // longer exists.
  objects->SetItemCount(6);
  EXPECT_EQ(visible(), L"..XXXX");
  EXPECT_EQ(objects->Item(6), nullptr);
}

using testing::FakeTimers;

TEST(UpDownTest, HeldArrowRepeatsAfter500MsThenEvery200Ms) {
  Fixture f({WithId(Element(skin::kUpDownType, L"spin", 0x3, {10, 10, 18, 40}), 20)});
  auto* spin = f.Find<CUpDownTS>(L"spin");
  ASSERT_NE(spin, nullptr);
  spin->GetWindow()->SetGeometry(Rect::FromSize(10, 10, 18, 40));
  // Fake timer ticks are routed to the control's OnTimer, so AdvanceTo runs the repeats
  // synchronously at exact times.
  FakeTimers clock([spin](std::uintptr_t id) { spin->OnTimer(id); });
  spin->SetTimers(&clock);
  spin->SetRange(0, 10);
  spin->SetValue(L"3", 0);

  const auto at = [&](std::uint64_t t) {
    clock.AdvanceTo(t);
    return spin->GetPos();
  };
  // The press steps 3 to 4 at once. The first repeat comes after 500 ms (5), then every 200 ms: 6
  // at 700, 7 at 900, 8 at 1100.
  spin->OnMousePress(Mouse(9, 5));  // the upper arrow
  EXPECT_EQ(spin->GetPos(), 4) << "a press steps at once";
  EXPECT_EQ(at(499), 4);
  EXPECT_EQ(at(500), 5);
  EXPECT_EQ(at(699), 5);
  EXPECT_EQ(at(700), 6);
  EXPECT_EQ(at(1100), 8);
  // Off the arrow it pauses; back on it goes on.
  spin->OnMouseMove(Mouse(9, 30));
  EXPECT_EQ(at(1500), 8);
  spin->OnMouseMove(Mouse(9, 5));
  EXPECT_EQ(at(1700), 9);
  EXPECT_EQ(at(3000), 10) << "clamped to the range";
  spin->OnMouseRelease(Mouse(9, 5));
  EXPECT_FALSE(clock.Running(CButtonTS::kTimerRepeat));
  EXPECT_FALSE(clock.Running(CButtonTS::kTimerRepeatDelay));

  // The lower arrow and the keys step down.
  spin->OnMousePress(Mouse(9, 35));
  spin->OnMouseRelease(Mouse(9, 35));
  EXPECT_EQ(spin->GetValue(), L"9");
  EXPECT_TRUE(spin->OnKeyPress(Key(platform::kKeyDown)));
  EXPECT_EQ(spin->GetValue(), L"8");
  Pump(f.host.loop);
  ASSERT_FALSE(f.window.notes.empty());
  EXPECT_EQ(f.window.notes.back(), (Window::Note{kMsgUpDownChanged, 20, 8}));
  // 4..10 up (7 changes), 9 and 8 down; the clamped ticks told nothing.
  EXPECT_EQ(f.window.notes.size(), 9u);
}

TEST(ColourPickerTest, ValueRoundTripAndChoiceByKeyboardAndMouse) {
  Fixture f({WithId(Element(skin::kColourPickerType, L"colour", 0x3, {10, 10, 60, 24}), 13)});
  auto* picker = f.Find<CColourPickerTS>(L"colour");
  ASSERT_NE(picker, nullptr);
  picker->GetWindow()->SetGeometry(Rect::FromSize(10, 10, 60, 24));
  struct Case {
    const wchar_t* value;
    const wchar_t* read_back;
  };
  // "ff8000" is taken without "#" and read back in upper case. A five-digit value, non-hex digits
  // and the empty string are refused, so #FF8000 stays. "#00000a" reads back as "#00000A".
  const Case cases[] = {
      {L"#1A2B3C", L"#1A2B3C"}, {L"ff8000", L"#FF8000"}, {L"#12345", L"#FF8000"},
      {L"#GG0000", L"#FF8000"}, {L"", L"#FF8000"},       {L"#00000a", L"#00000A"},
  };
  for (const Case& c : cases) {
    picker->SetValue(c.value, 0);
    EXPECT_EQ(picker->GetValue(), c.read_back) << "value " << ::testing::PrintToString(std::wstring(c.value));
  }

  // Space opens the grid on the current colour's swatch (the first when it
  // has none); arrows move, Return picks.
  const auto& palette = CColourPopupTS::Palette();
  picker->SetValue(CColourPickerTS::FormatColour(palette[3]), 0);
  // The grid opens on swatch 3. Down gives 11, Right 12, Up 4, and the second Up stays at 4 on the
  // top row; Down gives 12 again, so a row is 8 swatches wide, and Return picks 12 and closes.
  EXPECT_TRUE(picker->OnKeyPress(Key(platform::kKeySpace)));
  CColourPopupTS& popup = picker->Popup();
  ASSERT_TRUE(popup.IsOpen());
  EXPECT_EQ(popup.Highlighted(), 3);
  // The pop-up's top is 2 pixels below the picker's bottom edge, in global coordinates.
  EXPECT_EQ(popup.Window()->Geometry().top, picker->GetWindow()->MapToGlobal(Point{0, 24}).y + 2) << "below";
  popup.OnKeyPress(Key(platform::kKeyDown));
  popup.OnKeyPress(Key(platform::kKeyRight));
  popup.OnKeyPress(Key(platform::kKeyUp));
  popup.OnKeyPress(Key(platform::kKeyUp));
  EXPECT_EQ(popup.Highlighted(), 4) << "the top row stops Up";
  popup.OnKeyPress(Key(platform::kKeyDown));
  popup.OnKeyPress(Key(platform::kKeyReturn));
  EXPECT_FALSE(popup.IsOpen());
  EXPECT_EQ(picker->GetColour(), palette[12]);
  EXPECT_EQ(picker->GetValue(), CColourPickerTS::FormatColour(palette[12]));

  // Escape closes without a choice; a click on a swatch picks it.
  picker->OnMousePress(Mouse(5, 5));
  ASSERT_TRUE(popup.IsOpen());
  popup.OnKeyPress(Key(platform::kKeyEscape));
  EXPECT_FALSE(popup.IsOpen());
  EXPECT_EQ(picker->GetColour(), palette[12]);
  picker->OnMousePress(Mouse(5, 5));
  // Hovering highlights swatch 37 and the release on it picks it.
  const Rect swatch = popup.SwatchRect(37);
  popup.OnMouseMove(Mouse(swatch.left + 3, swatch.top + 3));
  EXPECT_EQ(popup.Highlighted(), 37);
  popup.OnMouseRelease(Mouse(swatch.left + 3, swatch.top + 3));
  EXPECT_EQ(picker->GetColour(), palette[37]);
  // Losing activation closes it like Escape.
  picker->OnMousePress(Mouse(5, 5));
  popup.OnActivationChange(false);
  EXPECT_FALSE(popup.IsOpen());

  Pump(f.host.loop);
  // Only the two real choices send a notice and a command, each with id 13; Escape and the
  // activation loss sent none.
  EXPECT_EQ(f.window.notes, (std::vector<Window::Note>{{kMsgColourChosen, 13, static_cast<std::intptr_t>(palette[12])},
                                                       {kMsgColourChosen, 13, static_cast<std::intptr_t>(palette[37])}}));
  EXPECT_EQ(f.window.commands, (std::vector<std::int32_t>{13, 13}));
}

// The skin's own pictures of the controls folder, read from the source tree.
void AddControlPictures(testing::TestHost& host, const std::vector<std::string>& names) {
  for (const std::string& name : names) testing::AddSkinPicture(host, "controls/" + name);
}

TEST(ColourPickerTest, ThePopUpRingsTheHighlightedSwatchOnTheSkinsPictures) {
  Fixture f({WithId(Element(skin::kColourPickerType, L"colour", 0x3, {10, 10, 60, 24}), 13)});
  AddControlPictures(f.host, {"swatch_frame", "swatch_frame_over", "popup_sheet"});
  auto* picker = f.Find<CColourPickerTS>(L"colour");
  picker->GetWindow()->SetGeometry(Rect::FromSize(10, 10, 60, 24));
  picker->SetValue(CColourPickerTS::FormatColour(CColourPopupTS::Palette()[29]), 0);
  picker->OpenPopup();
  CColourPopupTS& popup = picker->Popup();
  const platform::Surface* shown = popup.OnPaint(Rect{0, 0, 400, 400});
  ASSERT_NE(shown, nullptr);
  const platform::Size size = CColourPopupTS::GridSize();
  testing::SaveScreenshot(*shown, Rect{0, 0, size.width, size.height}, "colour_popup");
  // Left of a swatch, in the gap: the accent ring only at the highlighted one.
  const auto bluish = [&](int index) {
    const Rect r = popup.SwatchRect(index);
    const std::uint32_t p = shown->Pixel(r.left - 2, (r.top + r.bottom) / 2);
    return (p & 0xFFu) > ((p >> 16) & 0xFFu) + 60;
  };
  // Swatch 29 is highlighted; 28 is its left neighbour and 21 the one above (29 − 8), and neither
  // is ringed.
  EXPECT_EQ(popup.Highlighted(), 29);
  EXPECT_TRUE(bluish(29));
  EXPECT_FALSE(bluish(28));
  EXPECT_FALSE(bluish(21));
  // The swatch itself shows its colour inside the frame.
  const Rect r = popup.SwatchRect(5);
  // The alpha byte is masked off before comparing with the palette entry.
  EXPECT_EQ(shown->Pixel(r.left + 8, r.top + 8) & 0x00FFFFFFu, CColourPopupTS::Palette()[5]);
  popup.Close();
}

TEST(FactoryTest, TypesNotBuiltAreRefusedInTheLog) {
  // The factory refuses the first six and writes one log line for each, in record order, naming
  // the element in quotes and the type; only the status bar is made.
  Fixture f({Element(3, L"hdc", 0x3, {0, 0, 10, 10}), Element(8, L"notes", 0x3, {0, 0, 10, 10}),
             Element(14, L"spinner", 0x3, {0, 0, 10, 10}), Element(16, L"browser", 0x3, {0, 0, 10, 10}),
             Element(21, L"address", 0x3, {0, 0, 10, 10}), Element(999, L"mystery", 0x3, {0, 0, 10, 10}),
             Element(skin::kStatusBarType, L"status", 0x3, {0, 0, 10, 10})});
  const struct {
    const char* element;
    const char* says;
  } expected[] = {
      {"\"hdc\"", "type 3"},       {"\"notes\"", "rich edit (type 8)"}, {"\"spinner\"", "animation control (type 14)"},
      {"\"browser\"", "default browser"}, {"\"address\"", "type 21"},      {"\"mystery\"", "unknown element type 999"},
  };
  ASSERT_EQ(f.host.log.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_NE(f.host.log[i].find(expected[i].element), std::string::npos) << f.host.log[i];
    EXPECT_NE(f.host.log[i].find(expected[i].says), std::string::npos) << f.host.log[i];
  }
  EXPECT_EQ(f.window.GetChildCount(), 1u) << "only the status bar was made";

  // The status bar takes the window's bottom strip, whatever its record says.
  auto* status = f.Find<CStatusBarTS>(L"status");
  ASSERT_NE(status, nullptr);
  // The 10×10 record is ignored: the status bar spans the full 400 width at the bottom, and the
  // client area ends where it begins.
  EXPECT_EQ(status->GetWindow()->Geometry(), (Rect{0, 300 - CStatusBarTS::kHeight, 400, 300}));
  EXPECT_EQ(f.window.GetClientRect().bottom, 300 - CStatusBarTS::kHeight);
  // A part of -1 runs to the right edge, so part 1 covers x from 120 to 400.
  status->SetParts({120, -1});
  status->SetText(1, L"Connected");
  EXPECT_EQ(status->PartRects()[1], (Rect{120, 0, 400, CStatusBarTS::kHeight}));
  EXPECT_EQ(status->GetText(1), L"Connected");
}

TEST(ButtonAskTipTest, TheParentGivesTheTextEachTimeTheTipShows) {
  testing::IdleTipTimer timer;
  // Built without the fixture so that the host already carries the shared tip when the window and
  // its button are made.
  Host host;
  CSharedToolTipTS shared(host, timer);
  host.tip = &shared;
  Window window(host);
  skin::__packet d(skin::kDialogType);
  d.SetNumber(4, 0x800);
  d.SetRecord(16, List({Button(L"ask", 31, CButtonTS::kFlagAskTip, {10, 10, 80, 24})}));
  window.Load(d, WithPlacement::kNo);
  auto* ask = dynamic_cast<CButtonTS*>(window.FindChild(L"ask"));
  ASSERT_NE(ask, nullptr);
  int asked = 0;
  // Answers only for id 31 and only for the first two asks; the third ask returns empty text.
  window.tip_for = [&](std::int32_t id) {
    ++asked;
    return id == 31 && asked < 3 ? L"Asked " + std::to_wstring(asked) : std::wstring();
  };
  // One hover: move in, fire the tip timer, read what is shown, then leave, so that every hover
  // starts with the tip hidden.
  const auto hover = [&] {
    ask->OnMouseMove(Mouse(5, 5));
    shared.OnTimer();
    std::wstring text = shared.IsShown() ? shared.ShownText() : L"(none)";
    ask->OnMouseLeave();
    return text;
  };
  EXPECT_EQ(asked, 0) << "nothing is asked before the tip shows";
  EXPECT_EQ(hover(), L"Asked 1");
  EXPECT_EQ(hover(), L"Asked 2") << "asked again each time";
  EXPECT_EQ(hover(), L"(none)") << "an empty answer shows no tip";
  shared.Hide();
}

TEST(TabStopTest, EveryControlThatTakesInputIsATabStopInWindowOrder) {
  Fixture f(
      {Button(L"ok", 1, 0, {10, 10, 80, 24}), WithId(Element(skin::kListViewType, L"list", 0x3, {10, 40, 100, 60}), 2),
       WithId(Element(skin::kSliderType, L"slider", 0x3, {10, 110, 100, 24}), 3),
       WithId(Element(skin::kTreeViewType, L"tree", 0x3, {120, 40, 100, 60}), 4),
       WithId(Element(skin::kUpDownType, L"spin", 0x3, {120, 110, 18, 28}), 5),
       WithId(Element(skin::kColourPickerType, L"colour", 0x3, {150, 110, 60, 24}), 6),
       WithId(Element(skin::kProgressBarType, L"progress", 0x3, {10, 150, 100, 10}), 7)},
      0x800 | CDialogTS::kFlagFocusCues);
  std::vector<std::wstring> names;
  for (CObjectTS* stop : f.window.TabStops()) names.push_back(stop->GetName());
  // Stops follow the order of the records; the progress bar is left out.
  EXPECT_EQ(names, (std::vector<std::wstring>{L"ok", L"list", L"slider", L"tree", L"spin", L"colour"}))
      << "a progress bar takes no input";
  // Tab walks them and the slider shows its focus ring once Tab was used.
  f.window.OnKeyPress(Key(platform::kKeyTab));
  f.window.OnKeyPress(Key(platform::kKeyTab));
  f.window.OnKeyPress(Key(platform::kKeyTab));
  auto* slider = f.Find<CSliderTS>(L"slider");
  ASSERT_TRUE(slider->GetWindow()->HasFocus());
  slider->GetWindow()->SetGeometry(Rect::FromSize(10, 110, 100, 24));
  slider->SetPos(50);
  const platform::Surface* shown = slider->OnPaint(Rect{0, 0, 100, 24});
  const Rect thumb = slider->ThumbRect();
  // With focus cues on and the slider focused, the pixel just above the thumb's middle is the
  // accent of the focus ring.
  EXPECT_EQ(shown->Pixel((thumb.left + thumb.right) / 2, thumb.top - 1), pieces::kAccent)
      << "the focus ring above the thumb";
}

// "&" marks the next character, read in upper case; "&&" is a literal "&" and marks nothing; a
// trailing "&" marks nothing and stays; after "&&x" the later "&y" gives Y; "ñ" becomes "Ñ".
TEST(MnemonicTest, CaptionsMarkTheirAccessKeys) {
  const struct {
    const wchar_t* caption;
    wchar_t key;
    const wchar_t* shown;
  } cases[] = {
      {L"&Save", L'S', L"Save"},       {L"Save &as", L'A', L"Save as"}, {L"A && B", 0, L"A & B"},
      {L"&&x &yes", L'Y', L"&x yes"}, {L"trailing &", 0, L"trailing &"}, {L"&ñu", L'Ñ', L"ñu"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MnemonicOf(c.caption), c.key) << ::testing::PrintToString(std::wstring(c.caption));
    EXPECT_EQ(StripMnemonic(c.caption), c.shown);
  }
}

TEST(MnemonicTest, AltLetterPressesTheButtonAndSkipsDisabledOnes) {
  Fixture f({Button(L"save", 1, 0, {10, 10, 80, 24}, L"&Save"),
             Button(L"saveas", 2, kFlagDisabled, {10, 40, 80, 24}, L"Save &as"),
             Button(L"mute", 3, CButtonTS::kFlagCheckBox, {10, 70, 80, 24}, L"&Mute"),
             Button(L"both", 4, 0, {10, 100, 80, 24}, L"A && B"),
             Button(L"sound", 5, 0, {10, 130, 80, 24}, L"&Sound")},
            0x800 | CDialogTS::kFlagFocusCues);
  auto* save = f.Find<CButtonTS>(L"save");
  auto* mute = f.Find<CButtonTS>(L"mute");
  ASSERT_NE(save, nullptr);
  ASSERT_NE(mute, nullptr);

  const auto press = [&](int key, unsigned mods, std::wstring text = {}) {
    const bool used = f.window.OnKeyPress(Key(key, mods, std::move(text)));
    Pump(f.host.loop);
    return used;
  };
  // Nothing has focus yet, so a plain letter is passed on.
  EXPECT_FALSE(press('S', 0, L"s")) << "without a button in focus a letter is only a letter";
  // Alt+S presses "save" (command 1). Alt+A matches nothing, because "Save &as" is disabled and "A
  // && B" marks no key. Alt+M checks "mute", sends command 3 and moves the focus there.
  EXPECT_TRUE(press('S', platform::kModAlt));
  EXPECT_EQ(f.window.commands, (std::vector<std::int32_t>{1}));
  EXPECT_FALSE(press('A', platform::kModAlt)) << "the disabled one is skipped; \"&&\" marks nothing";
  EXPECT_TRUE(press('M', platform::kModAlt));
  EXPECT_TRUE(mute->IsChecked());
  EXPECT_TRUE(mute->GetWindow()->HasFocus()) << "a check box takes the focus";
  // With the focus on a button the letter alone will do, from the next
  // control on: two buttons share "S".
  EXPECT_TRUE(press('S', 0, L"s"));
  EXPECT_EQ(f.window.commands, (std::vector<std::int32_t>{1, 3, 5}));
  EXPECT_FALSE(press('Q', 0, L"q"));
}

TEST(MnemonicTest, TheUnderlineShowsWithTheKeyboardCues) {
  Fixture f({Button(L"save", 1, 0, {10, 10, 80, 24}, L"&Save")}, 0x800 | CDialogTS::kFlagFocusCues);
  auto* save = f.Find<CButtonTS>(L"save");
  ASSERT_NE(save, nullptr);
  platform::Surface before(80, 24);
  before.FillRect(Rect{0, 0, 80, 24}, pieces::kWhite);
  save->DrawButton(before, Rect{0, 0, 80, 24});
  // Alt turns the underline on but is not consumed.
  EXPECT_FALSE(f.window.OnKeyPress(Key(platform::kKeyMenu, platform::kModAlt))) << "Alt goes on";
  platform::Surface after(80, 24);
  after.FillRect(Rect{0, 0, 80, 24}, pieces::kWhite);
  save->DrawButton(after, Rect{0, 0, 80, 24});
  // The underline adds ink below the letters; the markers never show as "&".
  const Rect ink_before = testing::InkBox(before, Rect{0, 0, 80, 24}, before.Pixel(0, 0));
  const Rect ink_after = testing::InkBox(after, Rect{0, 0, 80, 24}, after.Pixel(0, 0));
  EXPECT_GT(ink_after.bottom, ink_before.bottom);
  EXPECT_EQ(ink_after.left, ink_before.left) << "the same text, not \"&Save\"";
}

}  // namespace
}  // namespace toolkit
