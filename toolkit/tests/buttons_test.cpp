// Buttons and radio groups: value formats, the radio group's selection,
// auto-repeat on an injected clock, the focus rectangle by flags, and the
// keyboard and mouse through real windows on the offscreen platform.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <algorithm>
#include <map>
#include <memory>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include "platform/headless_message_loop.h"
#include "platform/qt/qt_window.h"
#include "platform/system_colours.h"
#include "support/fake_timers.h"
#include "support/test_host.h"
#include "toolkit/base_dialog.h"
#include "toolkit/button.h"
#include "toolkit/controls/list_view.h"
#include "toolkit/controls/skin_pieces.h"
#include "toolkit/controls/slider.h"
#include "toolkit/controls/tree_view.h"
#include "toolkit/flags.h"
#include "toolkit/group_box.h"
#include "toolkit/image_set.h"
#include "toolkit/messages.h"
#include "toolkit/text_link.h"

namespace toolkit {
namespace {

using platform::Rect;
using testing::Element;
using testing::List;
using testing::Pump;

// Registers the Qt environment with gtest, which owns it, once at static initialisation for every
// test in this file; the pointer only exists to make that call run.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new testing::QtEnvironment);
using testing::WaitFor;

skin::__packet ButtonRecord(const std::wstring& name, std::int32_t id, std::int32_t flags, std::int32_t y = 0) {
  // The id goes in field 7; the tests expect it back as the command id, e.g. button id 7 produces
  // commands of 7.
  skin::__packet b = Element(skin::kButtonType, name, 0x3, {8, y, 80, 24}, kFlagVisible | flags);
  b.SetNumber(7, id);
  return b;
}

skin::__packet DialogRecord(std::int32_t flags, const std::vector<skin::__packet>& children) {
  // Every dialog in these tests is 300 by 260.
  return testing::DialogRecord(flags, children, {300, 260});
}

// Records commands and the button messages that reach the dialog.
class RecordingDialog final : public CBaseDlgTS {
 public:
  using CBaseDlgTS::CBaseDlgTS;
  std::vector<std::int32_t> commands;
  std::vector<platform::MessageId> messages;
  std::intptr_t OnMessage(const platform::Message& message) override {
    // Only button notifications and mouse-leave are recorded, and every message still goes on to
    // the base dialog so its normal handling runs.
    if (message.id >= kMsgButtonLeftDown && message.id <= kMsgButtonMenu) messages.push_back(message.id);
    if (message.id == kMsgMouseLeave) messages.push_back(message.id);
    return CBaseDlgTS::OnMessage(message);
  }

 protected:
  // Commands are recorded instead of being handed to the base dialog.
  void OnCommand(std::int32_t id) override { commands.push_back(id); }
};

using HeadlessHost = testing::LoopHost;

// Returns null when no child has that name or the child is not a button.
CButtonTS* ButtonIn(CContainerBaseTS& c, const wchar_t* name) { return dynamic_cast<CButtonTS*>(c.FindChild(name)); }

TEST(ButtonValueTest, FormatsAndAccessFlags) {
  HeadlessHost host;
  RecordingDialog d(host);
  d.Load(DialogRecord(0x800, {ButtonRecord(L"check", 1, CButtonTS::kFlagCheckBox),
                              ButtonRecord(L"push", 2, 0, 30), ButtonRecord(L"radio", 3, CButtonTS::kFlagRadio, 60)}),
         WithPlacement::kNo);
  CButtonTS* check = ButtonIn(d, L"check");
  CButtonTS* push = ButtonIn(d, L"push");
  CButtonTS* radio = ButtonIn(d, L"radio");
  ASSERT_NE(check, nullptr) << "type 6 comes from the default factory";
  ASSERT_NE(push, nullptr);
  ASSERT_NE(radio, nullptr);
  ASSERT_NE(check->GetWindow(), nullptr);

  struct Case {
    const wchar_t* value;
    int access;
    bool checked;
    bool enabled;
  };
  // The table shows that only the exact lower-case "on" checks the box, and it reads back as "on"
  // or "off". Access bit 0x1 or 0x2 disables the button, 0x3 sets both, and 0x4 leaves it enabled.
  const Case cases[] = {
      {L"on", 0, true, true},     {L"On", 0, false, true},   {L"ON", 0, false, true},
      {L"on", 0x1, true, false},  {L" on", 0, false, true},  {L"on ", 0x2, false, false},
      {L"on", 0, true, true},     {L"off", 0, false, true},  {L"", 0x4, false, true},
      {L"1", 0, false, true},     {L"true", 0x3, false, false},
  };
  // Every case reuses the same check box, so each one also proves the previous state is replaced:
  // " on" with access 0 re-enables a box that "on" with 0x1 had disabled.
  for (const Case& c : cases) {
    // The wide value is narrowed one character at a time, which is enough for these ASCII values.
    SCOPED_TRACE(::testing::Message() << "value \"" << std::string(c.value, c.value + std::wcslen(c.value))
                                      << "\" access " << c.access);
    check->SetValue(c.value, c.access);
    EXPECT_EQ(check->IsChecked(), c.checked);
    EXPECT_EQ(check->GetValue(), c.checked ? L"on" : L"off");
    EXPECT_EQ(check->IsEnabled(), c.enabled);
    EXPECT_EQ(check->GetWindow()->IsEnabled(), c.enabled) << "the window follows";
  }

  // Other buttons take only the access flags and read "off".
  for (CButtonTS* b : {push, radio}) {
    // A push button and a radio button still obey the access bits, but "on" does not check them.
    b->SetValue(L"on", 0);
    EXPECT_FALSE(b->IsChecked());
    EXPECT_EQ(b->GetValue(), L"off");
    b->SetValue(L"on", 0x1);
    EXPECT_FALSE(b->IsEnabled());
  }
  radio->SetChecked(true);
  // Checking a radio button does not give it a value either.
  EXPECT_EQ(radio->GetValue(), L"off") << "only check boxes carry a value";
}

// Splitting uses runs of spaces, tabs and line breaks as one separator, and a blank value gives no
// items. LeadingInteger reads an optional sign and the digits before the first other character,
// gives 0 when there are none, and caps overflow at 2147483647.
TEST(ControlValueTest, ListsAndLeadingIntegers) {
  const struct {
    const wchar_t* value;
    std::vector<std::wstring> items;
    const wchar_t* joined;
  } lists[] = {
      {L"alpha   beta\t\tgamma", {L"alpha", L"beta", L"gamma"}, L"alpha beta gamma"},
      {L"  lead and trail  ", {L"lead", L"and", L"trail"}, L"lead and trail"},
      {L"one\r\ntwo", {L"one", L"two"}, L"one two"},
      {L"   ", {}, L""},
      {L"", {}, L""},
  };
  for (const auto& c : lists) {
    const std::vector<std::wstring> items = SplitAtWhiteSpace(c.value);
    EXPECT_EQ(items, c.items);
    EXPECT_EQ(JoinListValue(items), c.joined);
  }
  const struct {
    const wchar_t* value;
    int n;
  } numbers[] = {
      {L"42", 42}, {L"42px", 42}, {L"  7 8", 7}, {L"-15", -15}, {L"+3", 3},
      {L"abc", 0}, {L"", 0},      {L"-", 0},     {L"99999999999999", 2147483647},
  };
  for (const auto& c : numbers) EXPECT_EQ(LeadingInteger(c.value), c.n) << std::wstring(c.value).size();
}

skin::__packet RadioGroup(const std::wstring& selected, std::vector<skin::__packet> buttons) {
  // Field 16 holds the group's buttons and field 32 the name selected at load.
  skin::__packet g = Element(skin::kRadioGroupType, L"group", 0x30, {0, 0, 0, 0}, kFlagVisible);
  g.SetRecord(16, List(buttons));
  g.SetText(32, selected);
  return g;
}

TEST(RadioGroupTest, SelectChecksOneAndAnUnknownNameLeavesTheTabStopOnTheFirst) {
  HeadlessHost host;
  RecordingDialog d(host);
  d.Load(DialogRecord(0x800, {RadioGroup(L"b", {ButtonRecord(L"a", 1, CButtonTS::kFlagRadio),
                                                ButtonRecord(L"plain", 9, 0, 30),
                                                ButtonRecord(L"b", 2, CButtonTS::kFlagRadio, 60),
                                                ButtonRecord(L"c", 3, CButtonTS::kFlagRadio, 90)})}),
         WithPlacement::kNo);
  auto* group = dynamic_cast<CRadioGroupTS*>(d.FindChild(L"group"));
  ASSERT_NE(group, nullptr);
  // Two characters per radio, a, b and c: X or . for checked, t or - for tab stop. ".-Xt.-" means
  // b is checked and holds the group's only tab stop.
  const auto state = [&] {
    std::wstring s;
    for (const wchar_t* n : {L"a", L"b", L"c"}) {
      CButtonTS* b = ButtonIn(*group, n);
      s += b->IsChecked() ? L'X' : L'.';
      s += b->IsTabStop() ? L't' : L'-';
    }
    return s;
  };
  EXPECT_EQ(state(), L".-Xt.-") << "field 32 selects at load";
  EXPECT_TRUE(ButtonIn(*group, L"plain")->IsTabStop()) << "push buttons are not the group's";

  // The second argument false leaves the focus where it is; the call at the end of the test passes
  // true.
  group->Select(L"c", false);
  EXPECT_EQ(state(), L".-.-Xt");
  // An unknown name unchecks all three and hands the tab stop to the first radio.
  group->Select(L"nobody", false);
  EXPECT_EQ(state(), L".t.-.-") << "all unchecked, the first keeps the tab stop";
  group->Select(L"B", false);
  EXPECT_EQ(state(), L".t.-.-") << "names compare exactly";

  // A click on an unchecked radio selects it through the group; a click on
  // the checked one changes nothing, but the command still goes out.
  ButtonIn(*group, L"a")->Click();
  // Clicking an unchecked radio selects it through the group, so the tab stop moves along with it.
  EXPECT_EQ(state(), L"Xt.-.-");
  ButtonIn(*group, L"a")->Click();
  EXPECT_EQ(state(), L"Xt.-.-");
  // Commands arrive through the message loop, so the loop is pumped before they are counted.
  Pump(host.loop);
  EXPECT_EQ(d.commands, (std::vector<std::int32_t>{1, 1}));

  // The focus moves with the selection when the group had it.
  ButtonIn(*group, L"a")->GetWindow()->SetFocus();
  group->Select(L"c", true);
  EXPECT_TRUE(ButtonIn(*group, L"c")->GetWindow()->HasFocus());
}

using testing::FakeTimers;

TEST(ButtonAutoRepeatTest, FirstCommandAfter700MsThenEvery200UntilTheMouseLeaves) {
  HeadlessHost host;
  RecordingDialog d(host);
  d.Load(DialogRecord(0x800, {ButtonRecord(L"up", 7, CButtonTS::kFlagAutoRepeat),
                              ButtonRecord(L"plain", 8, 0, 30)}),
         WithPlacement::kNo);
  CButtonTS* up = ButtonIn(d, L"up");
  // The fake clock is bound to the button and injected, so time passes only when AdvanceTo is
  // called.
  FakeTimers clock(*up);
  up->SetTimers(&clock);

  // Advances the fake clock to t and pumps, so every command posted up to t is counted.
  const auto commands_at = [&](std::uint64_t t) {
    clock.AdvanceTo(t);
    Pump(host.loop);
    return d.commands.size();
  };
  up->SetHover(true);
  EXPECT_EQ(commands_at(699), 0u);
  // First command at 700 ms, then one every 200 ms: 900, 1100, 1300 and 1500 make 5 by 1500.
  EXPECT_EQ(commands_at(700), 1u);
  EXPECT_EQ(commands_at(899), 1u);
  EXPECT_EQ(commands_at(900), 2u);
  EXPECT_EQ(commands_at(1500), 5u);
  EXPECT_FALSE(clock.Running(CButtonTS::kTimerRepeatDelay)) << "the delay ran once";
  up->SetHover(false);
  EXPECT_FALSE(clock.Running(CButtonTS::kTimerRepeat));
  // With the mouse gone, no command arrives even 3500 ms later.
  EXPECT_EQ(commands_at(5000), 5u);
  EXPECT_EQ(d.commands, (std::vector<std::int32_t>(5, 7)));

  // Entering again starts over from the delay.
  up->SetHover(true);
  // Hover begins again at 5000, so the first command is due at 5000 + 700 = 5700.
  EXPECT_EQ(commands_at(5699), 5u);
  EXPECT_EQ(commands_at(5700), 6u);

  Pump(host.loop);
  // Clearing after a pump keeps earlier queued messages out of the check below.
  d.messages.clear();
  // Without the flag hovering repeats nothing.
  CButtonTS* plain = ButtonIn(d, L"plain");
  FakeTimers other(*plain);
  plain->SetTimers(&other);
  // Without the auto-repeat flag, hovering starts no delay timer.
  plain->SetHover(true);
  EXPECT_FALSE(other.Running(CButtonTS::kTimerRepeatDelay));
  // Hover changes are posted both ways, once per change.
  plain->SetHover(true);
  // The second SetHover(true) above changes nothing, so only this change and the first post a
  // message, which makes two.
  plain->SetHover(false);
  Pump(host.loop);
  EXPECT_EQ(d.messages, (std::vector<platform::MessageId>{kMsgButtonHover, kMsgButtonHover}));
}

// Pixels of the focus rectangle's colour in `area`.
int FocusDots(const platform::Surface& s, const Rect& area) {
  // Alpha is forced on both sides, so a pixel counts as a dot when its colour matches the
  // window-text colour, whatever its alpha.
  const std::uint32_t dot = platform::ColourRefToArgb(platform::GetSystemColour(platform::SystemColour::kWindowText));
  int n = 0;
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) n += (s.Pixel(x, y) | 0xFF000000u) == (dot | 0xFF000000u) ? 1 : 0;
  }
  return n;
}

TEST(ButtonFocusTest, FrameKindHasNoTabStopAndTheFocusRectangleFollowsTheFlags) {
  struct Case {
    const char* what;
    std::int32_t flags;
    bool tab_stop;
    // Row 0 tests the edge ring, row 2 from x 2 to 77 the inner ring, and the middle block must
    // stay clean for every case.
    int ring;  // 0 none, 2 inside by 2 pixels, 1 on the edge (grown by 1, clipped)
  };
  const Case cases[] = {
      {"push", 0, true, 2},
      {"check box", CButtonTS::kFlagCheckBox, true, 2},
      {"frame kind", CButtonTS::kFlagFrame, false, 0},
      {"frame kind handing focus back", CButtonTS::kFlagFrame | CButtonTS::kFlagNoKeepFocus, false, 2},
      {"no focus rectangle", CButtonTS::kFlagNoFocusRect, true, 0},
      {"hover look when focused", CButtonTS::kFlagHoverWhenFocused, true, 0},
      {"outside", CButtonTS::kFlagFocusRectOutside, true, 1},
      {"themed check box", CButtonTS::kFlagCheckBox | CButtonTS::kFlagTheme, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HeadlessHost host;
    RecordingDialog d(host);
    d.Load(DialogRecord(0x10800, {ButtonRecord(L"first", 1, 0), ButtonRecord(L"b", 2, c.flags, 30)}),
           WithPlacement::kNo);
    CButtonTS* b = ButtonIn(d, L"b");
    const std::vector<CObjectTS*> stops = d.TabStops();
    EXPECT_EQ(std::find(stops.begin(), stops.end(), b) != stops.end(), c.tab_stop);
    // Focus cues are switched on first, so only the flags decide whether a rectangle appears.
    b->ShowFocusCues(true);
    b->GetWindow()->SetFocus();
    // A plain white ground shows the dots.
    platform::Surface s(80, 24);
    s.FillRect(Rect{0, 0, 80, 24}, 0xFFFFFFFF);
    b->DrawButton(s, Rect{0, 0, 80, 24});
    const int edge = FocusDots(s, Rect{0, 0, 80, 1});
    const int inside = FocusDots(s, Rect{2, 2, 78, 3});
    EXPECT_EQ(c.ring == 1, edge > 0) << edge;
    EXPECT_EQ(c.ring == 2, inside > 0) << inside;
    EXPECT_EQ(FocusDots(s, Rect{10, 8, 70, 16}), 0) << "only the outline";
  }
}

// Lists, trees and sliders are dialog controls too: Tab reaches them in
// window order (a disabled one is passed over) and, once Tab was used, the
// slider shows its focus ring.
TEST(ButtonFocusTest, TabReachesListsTreesAndSliders) {
  // Two sliders are loaded: the disabled one must be left out of the tab order and the enabled one
  // must be reached.
  HeadlessHost host;
  RecordingDialog d(host);
  skin::__packet list = Element(skin::kListViewType, L"list", 0x3, {8, 30, 120, 60}, kFlagVisible);
  skin::__packet tree = Element(skin::kTreeViewType, L"tree", 0x3, {140, 30, 120, 60}, kFlagVisible);
  skin::__packet off = Element(skin::kSliderType, L"off", 0x3, {8, 100, 160, 24}, kFlagVisible | kFlagDisabled);
  skin::__packet slider = Element(skin::kSliderType, L"slider", 0x3, {8, 130, 160, 24}, kFlagVisible);
  d.Load(DialogRecord(0x10800, {ButtonRecord(L"first", 1, 0), list, tree, off, slider, ButtonRecord(L"last", 2, 0, 160)}),
         WithPlacement::kNo);
  const std::vector<CObjectTS*> stops = d.TabStops();
  std::vector<std::wstring> names;
  for (CObjectTS* c : stops) names.push_back(c->GetName());
  // The disabled slider "off" is missing; the rest follow load order.
  EXPECT_EQ(names, (std::vector<std::wstring>{L"first", L"list", L"tree", L"slider", L"last"}));

  auto* volume = dynamic_cast<CSliderTS*>(d.FindChild(L"slider"));
  ASSERT_NE(volume, nullptr);
  // The slider's window needs a size before OnPaint can return a picture.
  volume->GetWindow()->SetGeometry(Rect::FromSize(8, 130, 160, 24));
  const auto ring_shown = [&] {
    const platform::Surface* picture = volume->OnPaint(Rect{0, 0, 160, 24});
    const Rect thumb = volume->ThumbRect();
    // The ring is found by one pixel just above the thumb, 8 pixels in from its left, matching the
    // accent colour.
    return picture != nullptr && (picture->Pixel(thumb.left + 8, thumb.top - 1) | 0xFF000000u) == pieces::kAccent;
  };
  d.FindChild(L"tree")->GetWindow()->SetFocus();
  platform::KeyEvent tab;
  tab.key = platform::kKeyTab;
  // Tab from the tree skips "off" and lands on the enabled slider; Shift+Tab below goes back to
  // the tree.
  ASSERT_TRUE(d.OnKeyPress(tab));
  EXPECT_TRUE(volume->HasKeyboardFocus()) << "Tab from the tree passes the disabled slider";
  EXPECT_TRUE(ring_shown());
  tab.modifiers = platform::kModShift;
  ASSERT_TRUE(d.OnKeyPress(tab));
  EXPECT_TRUE(d.FindChild(L"tree")->GetWindow()->HasFocus());
}

// One picture record filling the button in a colour of its own.
skin::__packet Fill(const std::wstring& image) {
  // The image reference goes in field 16.
  skin::__packet p = Element(skin::kPictureType, L"p", 0x30, {0, 0, 0, 0});
  p.SetText(16, image);
  return p;
}

constexpr std::uint32_t kRed = 0xFFC00000u, kGreen = 0xFF00C000u, kBlue = 0xFF0000C0u, kGrey = 0xFF808080u,
                        kYellow = 0xFFC0C000u, kCyan = 0xFF00C0C0u;

class LooksTest : public ::testing::Test {
 protected:
  LooksTest() {
    // One 1x1 picture of its own colour for each look, so the pixel at a button's centre shows
    // which look was drawn.
    for (const auto& [name, colour] : std::map<std::wstring, std::uint32_t>{{L"n", kRed},
                                                                           {L"h", kGreen},
                                                                           {L"p", kBlue},
                                                                           {L"d", kGrey},
                                                                           {L"f", kYellow},
                                                                           {L"c", kCyan}}) {
      host_.source->entries[L"b\\" + name + L".PNG"] = testing::Png(1, 1, {colour});
    }
  }
  skin::__packet WithLooks(std::int32_t flags, bool focused_list) {
    // Fields 18 to 21 carry the normal, hover, pressed and disabled lists, 22 the optional focused
    // list and 25 the checked set's normal list; their colours are red, green, blue, grey, yellow
    // and cyan.
    skin::__packet b = ButtonRecord(L"b", 4, flags);
    b.SetRecord(18, List({Fill(L"skin:b\\n.png")}));
    b.SetRecord(19, List({Fill(L"skin:b\\h.png")}));
    b.SetRecord(20, List({Fill(L"skin:b\\p.png")}));
    b.SetRecord(21, List({Fill(L"skin:b\\d.png")}));
    if (focused_list) b.SetRecord(22, List({Fill(L"skin:b\\f.png")}));
    b.SetRecord(25, List({Fill(L"skin:b\\c.png")}));
    return b;
  }
  HeadlessHost host_;
};

TEST_F(LooksTest, TheFirstLookThatAppliesIsDrawn) {
  struct Case {
    const char* what;
    std::int32_t flags;
    bool focused_list, enabled, hover, pressed, focused, checked;
    std::uint32_t shown;
  };
  const std::int32_t check = CButtonTS::kFlagCheckBox;
  // From the table: disabled beats everything; pressed shows only while hovered, except on a menu
  // button; hover beats focus; focus needs a focused list or falls back to normal. A checked box
  // uses its own set, which has only a normal list, so it stays cyan when hovered.
  const Case cases[] = {
      {"normal", 0, true, true, false, false, false, false, kRed},
      {"focused", 0, true, true, false, false, true, false, kYellow},
      {"focused without a focused list", 0, false, true, false, false, true, false, kRed},
      {"hover over focus", 0, true, true, true, false, true, false, kGreen},
      {"pressed and hovered", 0, true, true, true, true, false, false, kBlue},
      {"pressed but dragged off", 0, true, true, false, true, false, false, kRed},
      {"pressed menu button off it", CButtonTS::kFlagMenu, true, true, false, true, false, false, kBlue},
      {"disabled over everything", 0, true, false, true, true, false, false, kGrey},
      {"hover look while focused", CButtonTS::kFlagHoverWhenFocused, true, true, false, false, true, false, kGreen},
      {"checked set", check, true, true, false, false, false, true, kCyan},
      {"checked set has no hover list: its normal one", check, true, true, true, false, false, true, kCyan},
      {"unchecked check box", check, true, true, true, false, false, false, kGreen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingDialog d(host_);
    d.Load(DialogRecord(0x800, {ButtonRecord(L"other", 1, 0, 100), WithLooks(c.flags, c.focused_list)}),
           WithPlacement::kNo);
    CButtonTS* b = ButtonIn(d, L"b");
    b->Enable(c.enabled);
    b->SetHover(c.hover);
    b->SetPressed(c.pressed);
    b->SetChecked(c.checked);
    (c.focused ? b : ButtonIn(d, L"other"))->GetWindow()->SetFocus();
    platform::Surface s(20, 10);
    b->DrawButton(s, Rect{0, 0, 20, 10});
    EXPECT_EQ(s.Pixel(10, 5) | 0xFF000000u, c.shown);
    // The window's own picture is the same look, drawn off-screen.
    b->GetWindow()->SetGeometry(Rect::FromSize(0, 0, 20, 10));
    // The geometry gives the window a size, so its off-screen picture can be compared at the same
    // centre pixel.
    const platform::Surface* own = b->OnPaint(Rect{0, 0, 20, 10});
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->Pixel(10, 5) | 0xFF000000u, c.shown);
  }
}

// A forced look is drawn without the input that makes it, beats the live
// look, and leaves disabled and checked to the button's own state.
TEST_F(LooksTest, ForcedLooksShowWithoutInput) {
  // Every case uses the check-box flag, so a checked button switches to the cyan set.
  struct Case {
    const char* what;
    ControlLook look;
    bool enabled, checked, focused_list;
    std::uint32_t shown;
  };
  const Case cases[] = {
      {"hover", ControlLook::kHover, true, false, true, kGreen},
      {"pressed", ControlLook::kPressed, true, false, true, kBlue},
      {"focused", ControlLook::kFocused, true, false, true, kYellow},
      {"live again", ControlLook::kLive, true, false, true, kRed},
      {"disabled stays disabled", ControlLook::kPressed, false, false, true, kGrey},
      {"checked keeps its set", ControlLook::kFocused, true, true, true, kCyan},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingDialog d(host_);
    d.Load(DialogRecord(0x800, {ButtonRecord(L"other", 1, 0, 100), WithLooks(CButtonTS::kFlagCheckBox, c.focused_list)}),
           WithPlacement::kNo);
    CButtonTS* b = ButtonIn(d, L"b");
    b->Enable(c.enabled);
    b->SetChecked(c.checked);
    ButtonIn(d, L"other")->GetWindow()->SetFocus();
    // Forced once, then the look under test: the last call wins.
    ASSERT_TRUE(b->ForceLook(ControlLook::kHover));
    // ForceLook(kHover) is called first, so each case also shows that a later call replaces an
    // earlier forced look.
    ASSERT_TRUE(b->ForceLook(c.look));
    platform::Surface s(20, 10);
    b->DrawButton(s, Rect{0, 0, 20, 10});
    EXPECT_EQ(s.Pixel(10, 5) | 0xFF000000u, c.shown);
    // The forced hover look does not set the hover state.
    EXPECT_FALSE(b->IsHover()) << "forcing is a look, not input";
  }
  // The forced focus shows the rectangle the keyboard would; a frame-kind
  // button never has the focus and refuses the look.
  RecordingDialog d(host_);
  d.Load(DialogRecord(0x800, {ButtonRecord(L"push", 1, 0), ButtonRecord(L"frame", 2, CButtonTS::kFlagFrame, 30)}),
         WithPlacement::kNo);
  // A forced focus draws the same dots in row 2 that a real keyboard focus does.
  ASSERT_TRUE(ButtonIn(d, L"push")->ForceLook(ControlLook::kFocused));
  platform::Surface s(80, 24);
  s.FillRect(Rect{0, 0, 80, 24}, 0xFFFFFFFF);
  ButtonIn(d, L"push")->DrawButton(s, Rect{0, 0, 80, 24});
  EXPECT_GT(FocusDots(s, Rect{2, 2, 78, 3}), 0);
  // The frame kind refuses a forced focus, and the call returns false.
  EXPECT_FALSE(ButtonIn(d, L"frame")->ForceLook(ControlLook::kFocused));
}

// A tracker that chooses one command and notes what it saw.
class FakeTracker final : public platform::IMenuTracker {
 public:
  explicit FakeTracker(std::function<void()> seen) : seen_(std::move(seen)) {}
  // Records the item count and position, then calls the callback while tracking is still open, so
  // the test can see the button's state during the modal loop.
  std::int32_t Track(platform::IMenuContent& menu, const platform::MenuTrackOptions& options) override {
    items = menu.ItemCount();
    at = options.at;
    seen_();
    return choice;
  }
  std::int32_t choice = 0;
  int items = 0;
  platform::Point at;

 private:
  std::function<void()> seen_;
};

class RichHost final : public testing::LoopHost {
 public:
  platform::IMenuTracker* GetMenuTracker() override { return tracker; }
  CSharedToolTipTS* GetToolTip() override { return tip; }
  // Modal begin and end go into the same log as the dialog's menu notices, so their order can be
  // checked.
  void OnModalLoop(bool begins) override { log.push_back(begins ? L"modal on" : L"modal off"); }
  platform::IMenuTracker* tracker = nullptr;
  CSharedToolTipTS* tip = nullptr;
  std::vector<std::wstring> log;
};

class LoggingDialog final : public CBaseDlgTS {
 public:
  LoggingDialog(RichHost& host) : CBaseDlgTS(host), host_(host) {}
  std::vector<std::int32_t> commands;
  std::intptr_t OnMessage(const platform::Message& message) override {
    // A non-zero wparam logs the menu opening and zero logs it closing.
    if (message.id == kMsgButtonMenu) host_.log.push_back(message.wparam != 0 ? L"1532 menu" : L"1532 closed");
    return CBaseDlgTS::OnMessage(message);
  }

 protected:
  void OnCommand(std::int32_t id) override { commands.push_back(id); }

 private:
  RichHost& host_;
};

skin::__packet MenuItem(std::int32_t id, const std::wstring& text, const skin::__packet* submenu = nullptr) {
  skin::__packet p(skin::kListType);
  // Field 7 holds either a submenu record or 0 when the item has none.
  p.SetNumber(1, id);
  p.SetNumber(2, 0);
  p.SetText(3, text);
  if (submenu != nullptr) {
    p.SetRecord(7, *submenu);
  } else {
    p.SetNumber(7, 0);
  }
  return p;
}

skin::__packet MenuOf(const std::vector<skin::__packet>& items) {
  skin::__packet m(skin::kPopupMenuType);
  m.SetText(1, L"menu");
  m.SetNumber(2, 0);
  m.SetNumber(3, 0);
  m.SetRecord(4, List(items));
  return m;
}

TEST(MenuButtonTest, OpensThePopUpBetweenModalNoticesAndForwardsTheChoice) {
  RichHost host;
  CButtonTS* button = nullptr;
  FakeTracker tracker([&] {
    host.log.push_back(std::wstring(L"track, pressed ") + (button->IsPressed() ? L"yes" : L"no"));
  });
  host.tracker = &tracker;
  LoggingDialog d(host);
  const skin::__packet popup = MenuOf({MenuItem(31, L"One"), MenuItem(32, L"Two")});
  skin::__packet b = ButtonRecord(L"more", 9, CButtonTS::kFlagMenu, 40);
  // Field 30 holds a menu whose only root item carries a two-item submenu; the tracker seeing 2
  // items shows that the submenu is what pops up.
  b.SetRecord(30, MenuOf({MenuItem(0, L"root", &popup)}));
  d.Load(DialogRecord(0x800, {b}), WithPlacement::kNo);
  button = ButtonIn(d, L"more");
  ASSERT_NE(button->PopupMenu(), nullptr);
  d.GetWindow()->SetGeometry(Rect::FromSize(100, 50, 300, 200));
  button->GetWindow()->SetGeometry(Rect::FromSize(8, 40, 80, 24));

  tracker.choice = 32;
  button->Click();
  // Order checked: menu notice, modal on, tracking with the button still pressed, modal off,
  // closed notice.
  EXPECT_EQ(host.log, (std::vector<std::wstring>{L"1532 menu", L"modal on", L"track, pressed yes", L"modal off",
                                                 L"1532 closed"}));
  EXPECT_EQ(tracker.items, 2) << "the first item's submenu";
  // 24 is the button's height, so the menu opens at its bottom-left corner.
  EXPECT_EQ(tracker.at, button->GetWindow()->MapToGlobal(platform::Point{0, 24})) << "below the bottom-left corner";
  EXPECT_FALSE(button->IsPressed());
  Pump(host.loop);
  Pump(host.loop);
  // The loop is pumped twice and the commands are sorted, so the test fixes neither how many turns
  // delivery takes nor the order of the two commands.
  std::sort(d.commands.begin(), d.commands.end());
  EXPECT_EQ(d.commands, (std::vector<std::int32_t>{9, 32})) << "the click and the chosen command";
}

TEST(ButtonTipTest, TheSetInForceGivesTheSharedTooltipItsText) {
  RichHost host;
  testing::IdleTipTimer timer;
  CSharedToolTipTS tip(host, timer);
  host.tip = &tip;
  host.strings[L"tip_off"] = L"Turn it on";
  host.strings[L"tip_on"] = L"Turn it off";
  {
    LoggingDialog d(host);
    skin::__packet b = ButtonRecord(L"mic", 3, CButtonTS::kFlagCheckBox);
    // Field 17 holds the tip key for the unchecked state and field 24 the one for the checked
    // state; both go through host.strings.
    b.SetText(17, L"tip_off");
    b.SetText(24, L"tip_on");
    d.Load(DialogRecord(0x800, {b}), WithPlacement::kNo);
    CButtonTS* mic = ButtonIn(d, L"mic");
    mic->GetWindow()->SetGeometry(Rect::FromSize(8, 0, 80, 24));
    // Moves the mouse inside the button and fires the tip's timer directly, returning "(none)"
    // when no tip shows.
    const auto hover = [&] {
      platform::MouseEvent e;
      e.pos = platform::Point{5, 5};
      e.global = mic->GetWindow()->MapToGlobal(e.pos);
      mic->OnMouseMove(e);
      tip.OnTimer();
      return tip.IsShown() ? tip.ShownText() : std::wstring(L"(none)");
    };
    EXPECT_EQ(hover(), L"Turn it on");
    mic->OnMouseLeave();
    EXPECT_FALSE(tip.IsShown());
    // Checking the box switches the tip to the checked key's text.
    mic->SetValue(L"on", 0);
    EXPECT_EQ(hover(), L"Turn it off");
    tip.Hide();
  }
  // The dialog has been destroyed at the closing brace, and the tip must hold no tool after it.
  EXPECT_FALSE(tip.HasTool(nullptr));
  // The host stops pointing at the tip, which is destroyed at the end of the test.
  host.tip = nullptr;
}

skin::__packet GroupBox(const std::wstring& caption_key, std::int32_t object_flags = kFlagVisible,
                        std::int32_t box_flags = 0) {
  skin::__packet g = Element(skin::kGroupBoxType, L"group", 0x3, {0, 0, 100, 60}, object_flags);
  if (!caption_key.empty()) g.SetText(16, caption_key);
  g.SetNumber(17, box_flags);
  // Colours are stored as 0x00BBGGRR: the frame's 0x00FF0000 is read back below as ARGB
  // 0xFF0000FF.
  g.SetNumber(18, 0x000000FF);  // caption red
  g.SetNumber(19, 0x00FF0000);  // frame blue
  g.SetText(20, L"Tahoma");
  g.SetNumber(21, 9);
  return g;
}

TEST(GroupBoxTest, CutCornersAndATopLineBrokenByTheCaption) {
  testing::TestHost host;
  const std::uint32_t frame = 0xFF0000FFu;
  const auto frame_at = [&](const platform::Surface& s, int x, int y) { return (s.Pixel(x, y) | 0xFF000000u) == frame; };

  {
    testing::TestRoot root(host, 120, 80);
    skin::__packet holder(skin::kPaneType);
    holder.SetRecord(16, List({GroupBox(L"")}));
    root.CreateChildren(holder);
    root.LayoutAndRender();
    const platform::Surface& s = root.GetBackDC();
    const int top = CGroupBoxTS::kTopWithoutCaption;
    // The four corners are cut: the corner pixel is empty, the diagonal and
    // the lines after it are drawn.
    const struct {
      // On each corner the corner pixel is left out and a short diagonal joins the two lines; the
      // frame is 100 by 60, so its far sides are x 99 and y 59.
      int x, y;
      bool drawn;
    } pixels[] = {
        {0, top, false},  {1, top + 2, true},  {2, top + 1, true},  {3, top, true},   {0, top + 3, true},
        {99, top, false}, {98, top + 2, true}, {96, top, true},     {99, top + 3, true},
        {0, 59, false},   {1, 57, true},       {3, 59, true},       {99, 59, false},  {98, 57, true},
        {50, top, true},  {50, 59, true},      {50, top - 1, false}, {50, 30, false},
    };
    for (const auto& p : pixels) EXPECT_EQ(frame_at(s, p.x, p.y), p.drawn) << p.x << "," << p.y;
  }

  host.strings[L"grp"] = L"Audio";
  testing::TestRoot root(host, 120, 80);
  skin::__packet holder(skin::kPaneType);
  holder.SetRecord(16, List({GroupBox(L"grp")}));
  root.CreateChildren(holder);
  root.LayoutAndRender();
  const platform::Surface& s = root.GetBackDC();
  const platform::Size text = host.text.Measure(host.text.GetFont(L"Tahoma", 9, 0), L"Audio");
  ASSERT_GT(text.width, 0);
  // The top line runs through the caption's middle: a text height of 14 puts it at y 8.
  const int top = text.height / 2 + 1;
  const int start = CGroupBoxTS::kCaptionIndent;
  // The line leaves a gap from two pixels before the caption to one pixel after its measured
  // width.
  EXPECT_TRUE(frame_at(s, start - 3, top)) << "the line stops 2 pixels before the caption";
  EXPECT_FALSE(frame_at(s, start - 2, top));
  EXPECT_FALSE(frame_at(s, start + text.width, top));
  EXPECT_TRUE(frame_at(s, start + text.width + 1, top)) << "and goes on 1 pixel after it";
  EXPECT_TRUE(frame_at(s, 0, top + 3));
  EXPECT_FALSE(frame_at(s, 0, top));
  // The background colour is read at (50, 30), inside the box, so InkBox finds the caption's
  // pixels against it.
  EXPECT_NE(testing::InkBox(s, Rect{start, 0, start + text.width, text.height}, s.Pixel(50, 30)), Rect{})
      << "the caption is drawn";

  // Flag 0x400 shows the key itself, as texts do.
  testing::TestRoot literal(host, 120, 80);
  skin::__packet keyed(skin::kPaneType);
  keyed.SetRecord(16, List({GroupBox(L"grp", 0x408)}));
  literal.CreateChildren(keyed);
  // With flag 0x400 the caption is the key "grp" itself; the other box looks the key up and shows
  // "Audio".
  EXPECT_EQ(dynamic_cast<CGroupBoxTS*>(literal.FindChild(L"group"))->GetCaption(), L"grp");
  EXPECT_EQ(dynamic_cast<CGroupBoxTS*>(root.FindChild(L"group"))->GetCaption(), L"Audio");
}

TEST(TextWithLinkTest, MarkersInAnyCaseMakeALinkButton) {
  const struct {
    const wchar_t* label;
    const wchar_t* plain;
    const wchar_t* link;
    const wchar_t* part;
  } cases[] = {
      {L"Read <a>the terms</a> now", L"Read the terms now", L"the terms", L""},
      {L"Read <A>the <U>terms</U></A> now", L"Read the terms now", L"the terms", L"terms"},
      {L"<a>all</A>", L"all", L"all", L""},
      {L"no link here", L"no link here", L"", L""},
      {L"open <a>but never closed", L"open <a>but never closed", L"", L""},
      {L"<a>one</a> and <a>two</a>", L"one and <a>two</a>", L"one", L""},
  };
  for (const auto& c : cases) {
    // From the table: markers match in any case, an inner <U> names the part, an unclosed <a>
    // leaves the text unchanged, and only the first link is taken while a second stays as literal
    // text.
    const CTextWithLinkTS::Parsed p = CTextWithLinkTS::Parse(c.label);
    EXPECT_EQ(p.plain, c.plain);
    EXPECT_EQ(p.link, c.link);
    EXPECT_EQ(p.part, c.part);
    EXPECT_EQ(p.has_link, *c.link != L'\0');
  }

  HeadlessHost host;
  RecordingDialog d(host);
  skin::TextRecord t;
  t.key = L"Read <A>the <U>terms</U></A> now";
  t.format = 0x24;
  t.size = 9;
  t.face = L"Tahoma";
  t.link_color = 0x00FF0000;
  t.with_link = true;
  t.id = 77;
  skin::__packet text = testing::TextElement(L"legal", 0x3, {10, 20, 240, 20}, 0x408, t);
  // The element is built as a plain text and then retyped as text with link.
  text.SetType(skin::kTextWithLinkType);
  d.Load(DialogRecord(0x800, {text}), WithPlacement::kNo);
  d.GetWindow()->SetGeometry(Rect::FromSize(0, 0, 300, 260));
  auto* legal = dynamic_cast<CTextWithLinkTS*>(d.FindChild(L"legal"));
  ASSERT_NE(legal, nullptr);
  EXPECT_EQ(legal->GetLabel(), L"Read the terms now");
  EXPECT_EQ(legal->GetLinkPart(), L"terms");
  CButtonTS* link = legal->GetLinkButton();
  ASSERT_NE(link, nullptr) << "capital markers still make the link";
  EXPECT_EQ(link->GetName(), L"legal_button");
  d.Relayout();
  const platform::IFont& font = host.text.GetFont(L"Tahoma", 9, 0);
  const Rect r = link->GetRect();
  // The button starts at the text's left, 10, plus the measured width of "Read ", and is as wide
  // as "the terms".
  EXPECT_EQ(r.left, 10 + host.text.Measure(font, L"Read ").width) << "over the link's place";
  EXPECT_EQ(r.Width(), host.text.Measure(font, L"the terms").width);
  EXPECT_EQ(link->GetWindowRect(), r) << "the window follows";

  // A click on the link is a button click with the text's id.
  link->Click();
  // The click posts a command with the text's id, 77, which arrives once the loop is pumped.
  Pump(host.loop);
  EXPECT_EQ(d.commands, (std::vector<std::int32_t>{77}));

  // A new label rebuilds the button; one without a link has none.
  legal->SetLabel(L"<a>Elsewhere</a> entirely");
  // The new label builds a new button; the relayout moves it to the text's left, since the link
  // now comes first.
  link = legal->GetLinkButton();
  ASSERT_NE(link, nullptr);
  d.Relayout();
  EXPECT_EQ(link->GetRect().left, 10);
  EXPECT_EQ(legal->GetLabel(), L"Elsewhere entirely");
  legal->SetLabel(L"Plain words");
  EXPECT_EQ(legal->GetLinkButton(), nullptr);
  // A label with no link removes the button from the dialog as well.
  EXPECT_EQ(d.FindChild(L"legal_button"), nullptr);
}

TEST(ButtonAnimationTest, Timer113StepsTheFramesAtTheirOwnPlace) {
  testing::TestHost host;
  host.source->entries[L"a\\r.PNG"] = testing::Png(2, 2, {kRed, kRed, kRed, kRed});
  host.source->entries[L"a\\g.PNG"] = testing::Png(2, 2, {kGreen, kGreen, kGreen, kGreen});
  skin::__packet frames(skin::kListType);
  for (const wchar_t* image : {L"skin:a\\r.png", L"skin:a\\g.png"}) {
    skin::__packet f(skin::kListType);
    f.SetText(16, image);
    // Frames are numbered 1 and 2 in the order they are added.
    frames.SetRecord(static_cast<std::int32_t>(frames.ItemCount() + 1), f);
  }
  skin::__packet animation(skin::kListType);
  animation.SetNumber(2, 0x3);
  // Width and height of -1 keep each frame's own size, 2x2, at (4, 3), so its ink box is (4,
  // 3)-(6, 5).
  animation.SetRect(3, {4, 3, -1, -1});
  animation.SetRecord(16, frames);
  animation.SetNumber(17, 80);
  skin::__packet b = ButtonRecord(L"busy", 5, 0);
  b.SetRecord(31, animation);
  RecordingDialog d(host);
  d.Load(DialogRecord(0x800, {b}), WithPlacement::kNo);
  CButtonTS* busy = ButtonIn(d, L"busy");
  FakeTimers clock(*busy);
  busy->SetTimers(&clock);
  // The animation timer is already running once timers are injected, with no hover or press.
  ASSERT_TRUE(clock.Running(CButtonTS::kTimerAnimation));

  const auto drawn = [&](std::uint64_t t) {
    clock.AdvanceTo(t);
    platform::Surface s(20, 10);
    s.FillRect(Rect{0, 0, 20, 10}, 0xFFFFFFFF);
    busy->DrawButton(s, Rect{0, 0, 20, 10});
    EXPECT_EQ(testing::InkBox(s, Rect{0, 0, 20, 10}, 0xFFFFFFFF), (Rect{4, 3, 6, 5})) << "natural size, own place";
    return s.Pixel(4, 3) | 0xFF000000u;
  };
  EXPECT_EQ(drawn(0), kRed);
  EXPECT_EQ(drawn(80), kGreen);
  // With an 80 ms interval and two frames, 160 ms is two steps, back on frame 0.
  EXPECT_EQ(drawn(160), kRed) << "cyclic";
  EXPECT_EQ(busy->AnimationFrame(), 0u);
}

TEST(ImageSetTest, StepsCyclicallyWhileShownAndPaintsTheFrameStretched) {
  testing::TestHost host;
  host.source->entries[L"a\\r.PNG"] = testing::Png(1, 1, {kRed});
  host.source->entries[L"a\\g.PNG"] = testing::Png(1, 1, {kGreen});
  host.source->entries[L"a\\b.PNG"] = testing::Png(2, 2, {kBlue, kBlue, kBlue, kBlue});
  const auto frame = [](const std::wstring& image) {
    skin::__packet p(skin::kPictureType);
    p.SetText(16, image);
    return p;
  };
  const auto make = [&](std::int32_t interval) {
    skin::__packet set = Element(skin::kImageSetType, L"spinner", 0x3, {10, 10, 30, 20});
    set.SetRecord(16, List({frame(L"skin:a\\r.png"), frame(L"skin:a\\g.png"), frame(L"skin:a\\b.png")}));
    set.SetNumber(17, interval);
    return set;
  };
  RecordingDialog d(host);
  d.Load(DialogRecord(0x800, {make(100)}), WithPlacement::kNo);
  auto* spinner = dynamic_cast<CImageSetTS*>(d.FindChild(L"spinner"));
  ASSERT_NE(spinner, nullptr);
  ASSERT_EQ(spinner->FrameCount(), 3u);
  // The fake clock delivers each timer straight to the image set's OnTimer.
  FakeTimers clock([&](std::uintptr_t id) { spinner->OnTimer(id); });
  spinner->SetTimers(&clock);
  // Hiding the image set must stop its timer and showing it must start it again.
  spinner->SetVisible(false);
  EXPECT_FALSE(clock.Running(CImageSetTS::kTimerFrame)) << "not while hidden";
  spinner->SetVisible(true);
  ASSERT_TRUE(clock.Running(CImageSetTS::kTimerFrame));

  const auto shown = [&](std::uint64_t t) {
    clock.AdvanceTo(t);
    const platform::Surface* s = spinner->OnPaint(Rect{0, 0, 30, 20});
    // Stretched: the corners and the middle all show the frame.
    const std::uint32_t middle = s->Pixel(15, 10) | 0xFF000000u;
    // Each frame fills the whole 30 by 20 area, so the corners match the middle pixel.
    EXPECT_EQ(s->Pixel(0, 0) | 0xFF000000u, middle);
    EXPECT_EQ(s->Pixel(29, 19) | 0xFF000000u, middle);
    return middle;
  };
  EXPECT_EQ(shown(0), kRed);
  EXPECT_EQ(shown(100), kGreen);
  // At 250 ms two 100 ms steps have passed, reaching the third frame, blue.
  EXPECT_EQ(shown(250), kBlue);
  EXPECT_EQ(shown(300), kRed) << "after the last comes the first";
  spinner->SetVisible(false);
  EXPECT_FALSE(clock.Running(CImageSetTS::kTimerFrame));
  // At 300 the third step wrapped back to frame 0, and hiding leaves it there.
  EXPECT_EQ(spinner->CurrentFrame(), 0u);

  // Without an interval it stays on its first frame.
  RecordingDialog still(host);
  still.Load(DialogRecord(0x800, {make(0)}), WithPlacement::kNo);
  auto* idle = dynamic_cast<CImageSetTS*>(still.FindChild(L"spinner"));
  FakeTimers idle_clock([&](std::uintptr_t id) { idle->OnTimer(id); });
  idle->SetTimers(&idle_clock);
  idle->SetVisible(false);
  idle->SetVisible(true);
  // With an interval of 0, showing the image set again starts no timer.
  EXPECT_FALSE(idle_clock.Running(CImageSetTS::kTimerFrame));
}

// The skin's own pictures, read from the source tree.
void AddSkinPictures(testing::TestHost& host, const std::vector<std::string>& names) {
  // Every name is read from the skin's buttons folder.
  for (const std::string& name : names) testing::AddSkinPicture(host, "buttons/" + name);
}

TEST(SkinButtonLooksTest, EveryStateOfPushCheckAndRadioLooksDifferent) {
  HeadlessHost host;
  struct Kind {
    const char* what;
    std::int32_t flags;
    std::string prefix;
    bool sliced;
  };
  const Kind kinds[] = {{"push", 0, "button", true},
                        {"check", CButtonTS::kFlagCheckBox, "check", false},
                        {"radio", CButtonTS::kFlagRadio, "radio", false}};
  const char* looks[] = {"normal", "over", "pressed", "disabled", "focused"};
  // One row of 34 pixels per kind and a 100-pixel column per state; the five states use five of
  // the six columns.
  platform::Surface sheet(6 * 100, 3 * 34);
  sheet.FillRect(Rect{0, 0, sheet.width(), sheet.height()}, 0xFFF3F3F3u);
  int row = 0;
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.what);
    std::vector<std::string> names;
    for (const char* l : looks) {
      // Check boxes and radio buttons have no focused pictures; they get a checked variant of each
      // other look instead.
      if (!k.sliced && std::string(l) == "focused") continue;
      names.push_back(k.prefix + "_" + l);
      if (!k.sliced) names.push_back(k.prefix + "_checked_" + l);
    }
    AddSkinPictures(host, names);
    const auto picture = [&](const std::string& name) {
      const std::wstring ref = L"skin:buttons\\" + std::wstring(name.begin(), name.end()) + L".png";
      // Field 20 packs the slice values in two 16-bit halves, 4 each; only the push button's
      // pictures are sliced.
      skin::__packet p = Element(skin::kPictureType, L"p", k.sliced ? 0x30 : 0x81, {0, 0, k.sliced ? 0 : 13, k.sliced ? 0 : 13});
      p.SetText(16, ref);
      if (k.sliced) p.SetNumber(20, 0x00040004);
      return List({p});
    };
    skin::__packet b = ButtonRecord(L"b", 1, k.flags);
    // Looks go into fields 18 to 22 and checked variants into 25 to 28, matching the states below.
    for (int i = 0; i < 5; ++i) {
      if (!k.sliced && i == 4) continue;
      b.SetRecord(18 + i, picture(k.prefix + "_" + looks[i]));
      if (!k.sliced) b.SetRecord(25 + i, picture(k.prefix + "_checked_" + looks[i]));
    }
    RecordingDialog d(host);
    d.Load(DialogRecord(0x800, {ButtonRecord(L"other", 2, 0, 100), b}), WithPlacement::kNo);
    CButtonTS* button = ButtonIn(d, L"b");
    // normal, hover, pressed, disabled, focused (push) or checked (check, radio).
    std::vector<std::vector<std::uint32_t>> seen;
    // States 0 to 4: normal, hover, pressed (also hovered), disabled, then focused for the push
    // button or checked for the others.
    for (int state = 0; state < 5; ++state) {
      button->Enable(state != 3);
      button->SetHover(state == 1 || state == 2);
      button->SetPressed(state == 2);
      button->SetChecked(!k.sliced && state == 4);
      (k.sliced && state == 4 ? button : ButtonIn(d, L"other"))->GetWindow()->SetFocus();
      const Rect at = Rect::FromSize(8 + state * 100, 4 + row * 34, 88, 26);
      button->DrawButton(sheet, at);
      std::vector<std::uint32_t> pixels;
      for (int y = at.top; y < at.bottom; ++y) {
        for (int x = at.left; x < at.right; ++x) pixels.push_back(sheet.Pixel(x, y) | 0xFF000000u);
      }
      // Each state is compared with every earlier one, so all five must differ pair by pair.
      for (std::size_t other = 0; other < seen.size(); ++other) {
        EXPECT_NE(pixels, seen[other]) << "state " << state << " looks like state " << other;
      }
      seen.push_back(pixels);
    }
    ++row;
  }
  // The sheet is saved so the looks can be checked by eye.
  testing::SaveScreenshot(sheet, Rect{0, 0, sheet.width(), sheet.height()}, "buttons_states");
}

using QtHost = testing::QtLoopHost;

// The cast assumes a window made by the Qt platform, as every window in the Qt test is.
QWidget* WidgetOf(platform::IPlatformWindow* window) { return static_cast<platform::qt::QtWindow*>(window)->widget(); }

TEST(ButtonOnQtTest, KeyboardAndMouseThroughRealWindows) {
  QtHost host;
  RecordingDialog d(host);
  d.Load(DialogRecord(0x10900, {ButtonRecord(L"frame", 5, CButtonTS::kFlagFrame, 0),
                                ButtonRecord(L"check", 6, CButtonTS::kFlagCheckBox, 30),
                                ButtonRecord(L"ok", 10, kFlagDefaultButton, 60),
                                ButtonRecord(L"cancel", 11, 0, 90)}),
         WithPlacement::kNo);
  d.SetVisible(true);
  d.GetWindow()->Activate();
  ASSERT_TRUE(WaitFor([&] { return d.GetWindow()->IsActive(); }));
  CButtonTS* check = ButtonIn(d, L"check");
  const auto press = [&](int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // Keys go to the focused widget, or to the dialog's window before anything has focus.
    QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : WidgetOf(d.GetWindow());
    // Space carries its text, " ", along with the key code.
    QKeyEvent down(QEvent::KeyPress, key, mods, key == Qt::Key_Space ? QStringLiteral(" ") : QString());
    QApplication::sendEvent(target, &down);
    Pump(host.loop);
  };
  const auto focused = [&]() -> std::wstring {
    for (const wchar_t* n : {L"frame", L"check", L"ok", L"cancel"}) {
      if (d.FindChild(n)->GetWindow()->HasFocus()) return n;
    }
    return L"";
  };

  // The first Tab passes over the frame-kind button and lands on the check box.
  press(Qt::Key_Tab);
  EXPECT_EQ(focused(), L"check") << "the frame kind is no tab stop";
  press(Qt::Key_Space);
  EXPECT_TRUE(check->IsChecked()) << "Space toggles the focused check box";
  press(Qt::Key_Return);
  // The 6 comes from Space toggling the check box; Return then clicks the default button, 10.
  EXPECT_EQ(d.commands, (std::vector<std::int32_t>{6, 10})) << "Return on a check box goes to the default button";
  // Three Tabs go from check to ok to cancel and back to check, skipping the frame kind again.
  press(Qt::Key_Tab);
  press(Qt::Key_Tab);
  press(Qt::Key_Tab);
  EXPECT_EQ(focused(), L"check") << "round past the frame kind";

  // A click: press and release inside toggles and posts the notifications
  // around the command.
  d.commands.clear();
  // Cleared so only this click's command and notifications are compared.
  d.messages.clear();
  QWidget* w = WidgetOf(check->GetWindow());
  const QPointF at(10, 10);
  QMouseEvent down(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &down);
  EXPECT_TRUE(check->IsPressed());
  QMouseEvent up(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &up);
  Pump(host.loop);
  // The click toggles the box back off, since Space had checked it.
  EXPECT_FALSE(check->IsChecked());
  EXPECT_FALSE(check->IsPressed());
  EXPECT_EQ(d.commands, (std::vector<std::int32_t>{6}));
  EXPECT_EQ(d.messages, (std::vector<platform::MessageId>{kMsgButtonBeforePress, kMsgButtonLeftDown, kMsgButtonLeftUp}));

  // Released outside: no click.
  const QPointF outside(200, 10);
  // The release at x 200 lies outside the 80-pixel button, so it toggles nothing and posts no
  // command.
  QMouseEvent down2(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &down2);
  QMouseEvent up2(QEvent::MouseButtonRelease, outside, w->mapToGlobal(outside), Qt::LeftButton, Qt::NoButton,
                  Qt::NoModifier);
  QApplication::sendEvent(w, &up2);
  Pump(host.loop);
  EXPECT_FALSE(check->IsChecked());
  EXPECT_EQ(d.commands, (std::vector<std::int32_t>{6}));
}

}  // namespace
}  // namespace toolkit
