// Dialogs on real windows: style flags, size limits, centring, keyboard
// handling through Qt's key events, the event relay (1604-1606), the
// skinned frame's behaviour and looks, the menu bar band and the
// transparent dialog.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include "platform/headless_message_loop.h"
#include "platform/menu_tracker.h"
#include "platform/qt/qt_window.h"
#include "platform/system_colours.h"
#include "support/test_host.h"
#include "toolkit/base_dialog.h"
#include "toolkit/factory.h"
#include "toolkit/flags.h"
#include "toolkit/menu.h"
#include "toolkit/menu_bar.h"
#include "toolkit/messages.h"

namespace toolkit {
namespace {

using platform::Rect;
using testing::DialogRecord;
using testing::Element;
using testing::List;
using testing::Pump;

// Registers the Qt environment with googletest during static initialisation, before main runs.
// googletest takes ownership of it and runs its SetUp before any test. The pointer is kept only so
// the call has somewhere to go.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new testing::QtEnvironment);
using testing::WaitFor;

// The static_cast assumes the window was made by the Qt host. Call it only on dialogs from
// DialogOnQtTest, never on headless windows.
QWidget* WidgetOf(platform::IPlatformWindow* window) { return static_cast<platform::qt::QtWindow*>(window)->widget(); }

// A control as the dialog sees it: a window of its own and a role.
class FakeControl final : public CObjectWndTS, public IDialogControl {
 public:
  // The role is fixed at construction. It is what the dialog reads through ControlRole, and the
  // tab test depends on it: Return on a check button falls through to the default button.
  explicit FakeControl(Role role) : role_(role) {}
  Role ControlRole() const override { return role_; }
  // Only records the request, so tests can check when the dialog turned focus cues on.
  void ShowFocusCues(bool show) override { cues_ = show; }
  // Stays false until the dialog calls ShowFocusCues.
  bool cues_ = false;

 private:
  Role role_;
};

// Records every command a dialog gets.
class RecordingDialog final : public CBaseDlgTS {
 public:
  using CBaseDlgTS::CBaseDlgTS;
  // Command ids in the order OnCommand received them. Tests compare the whole sequence, so order
  // and duplicates matter.
  std::vector<std::int32_t> commands;
  int close_requests = 0;
  // Returning true accepts the close. The caption test sees this as the window becoming hidden
  // after each request.
  bool OnCloseRequest() override {
    ++close_requests;
    return true;
  }

 protected:
  // Replaces the base handler, so commands are only recorded and never acted on.
  void OnCommand(std::int32_t id) override { commands.push_back(id); }
};

// Buttons (type 6) become fake controls; field 16 carries the role.
std::unique_ptr<CObjectTS> TestFactory(CContainerBaseTS& container, const skin::__packet& record) {
  // Any record that is not a button goes to DefaultFactory, so child dialogs, pictures and text
  // elements are built as usual.
  if (record.GetType() != skin::kButtonType) return DefaultFactory(container, record);
  // Field 16 holds the role as a plain number, as Button writes it. The cast does not check the
  // range.
  auto control = std::make_unique<FakeControl>(static_cast<IDialogControl::Role>(record.GetNumber(16)));
  control->SetParent(&container);
  // If the child window can't be created, null is returned rather than a control with no window.
  if (!control->CreateChild()) return nullptr;
  // Loaded with placement so the control takes its rectangle from the record.
  control->Load(record, WithPlacement::kYes);
  return control;
}

// Builds a button 80 by 24 at x 8 and the given y. Field 7 holds the command id the dialog
// receives, and field 16 the role that TestFactory reads back. Flags default to visible only; pass
// 0 for a hidden button.
skin::__packet Button(const std::wstring& name, std::int32_t id, IDialogControl::Role role, std::int32_t y,
                      std::int32_t flags = kFlagVisible) {
  skin::__packet b = Element(skin::kButtonType, name, 0x3, {8, y, 80, 24}, flags);
  b.SetNumber(7, id);
  b.SetNumber(16, static_cast<std::int32_t>(role));
  return b;
}


// The support host with real Qt windows and a message loop.
using QtHost = testing::QtLoopHost;

class DialogOnQtTest : public ::testing::Test {
 protected:
  // SetFactory must come before Load, because Load builds the children through the factory.
  // Without it, buttons would not become FakeControls.
  std::unique_ptr<RecordingDialog> Make(const skin::__packet& record, platform::IPlatformWindow* owner = nullptr) {
    auto d = std::make_unique<RecordingDialog>(host_, owner);
    d->SetFactory(TestFactory);
    d->Load(record, WithPlacement::kNo);
    return d;
  }
  // Shared by every dialog a test makes, including owners and the dialogs placed over them.
  QtHost host_;
};

// Each case pairs a dialog flags value with the Qt flags and size limits it must produce. The
// frameless cases are the ones where the skinned frame draws its own caption.
TEST_F(DialogOnQtTest, StyleFlagsMapOntoRealWindows) {
  struct Case {
    const char* what;
    std::int32_t flags;
    bool frameless;
    bool fixed_size;
    bool maximise_button;
    bool topmost;
    bool tool;
  };
  // Each flags value is described by its first field. The later rows add one more bit to the
  // resizable 0x900.
  const Case cases[] = {
      {"caption without sizing: dialog frame", 0x800, false, true, false, false, false},
      {"resizable with caption", 0x900, false, false, true, false, false},
      {"skinned frame", 0x100900, true, false, true, false, false},
      {"pop-up without caption", 0x200, true, true, false, false, false},
      {"no maximise box", 0x2900, false, false, false, false, false},
      {"tool window", 0x4900, false, false, true, false, true},
      {"topmost", 0x8900, false, false, true, true, false},
  };
  for (const Case& c : cases) {
    // Labels any failure with the case description, since all cases share one loop.
    SCOPED_TRACE(c.what);
    auto d = Make(DialogRecord(c.flags));
    QWidget* w = WidgetOf(d->GetWindow());
    const Qt::WindowFlags f = w->windowFlags();
    EXPECT_EQ(f.testFlag(Qt::FramelessWindowHint), c.frameless);
    // A fixed size shows as an equal minimum and maximum size.
    EXPECT_EQ(w->minimumSize() == w->maximumSize(), c.fixed_size);
    EXPECT_EQ(f.testFlag(Qt::WindowStaysOnTopHint), c.topmost);
    // Qt window types share bits, so the masked type is compared for equality rather than tested
    // as a flag.
    EXPECT_EQ((f & Qt::WindowType_Mask) == Qt::Tool, c.tool);
    if (!c.frameless) {
      // Qt leaves the buttons to the window manager unless one is left out.
      const bool customised = f.testFlag(Qt::CustomizeWindowHint);
      // Without CustomizeWindowHint the window manager supplies a maximise button anyway. So the
      // button counts as present unless the flags customise it away.
      EXPECT_EQ(!customised || f.testFlag(Qt::WindowMaximizeButtonHint), c.maximise_button);
      if (customised) {
        EXPECT_TRUE(f.testFlag(Qt::WindowTitleHint)) << "the caption stays";
      }
    }
    // The skinned frame's own button set must agree with the expectation in every case, frameless
    // or not.
    EXPECT_EQ(d->Frame().HasMaximise(), c.maximise_button);
  }
}

TEST_F(DialogOnQtTest, SizeLimitsAddTheFrameAndAZeroMaximumIsNoLimit) {
  // A skinned, resizable dialog with an initial client size of 320 by 240.
  skin::__packet r = DialogRecord(0x100900, {}, {320, 240});
  // Field 22 is the minimum client size and field 23 the maximum. A maximum of 0 by 0 means no
  // limit.
  r.SetSize(22, {200, 150});
  r.SetSize(23, {0, 0});
  auto d = Make(r);
  // The frame's thickness on each side. Every window limit below is a client size plus these
  // margins.
  const Rect m = d->FrameMargins();
  ASSERT_GT(m.top, 20) << "the skinned caption is part of the window";
  const int fw = m.left + m.right, fh = m.top + m.bottom;
  // Example: a client minimum of 200 by 150 becomes a window minimum of 200+fw by 150+fh.
  EXPECT_EQ(d->GetWindow()->MinimumSize(), (platform::Size{200 + fw, 150 + fh}));
  // A zero maximum stays zero instead of growing by the frame, so it still means no limit.
  EXPECT_EQ(d->GetWindow()->MaximumSize(), (platform::Size{0, 0}));
  EXPECT_EQ(d->GetWindow()->Geometry(), Rect::FromSize(0, 0, 320 + fw, 240 + fh)) << "initial size plus frame";
  // It grows to the work area, and the layout's client rectangle follows.
  const Rect work = host_.qt_windows.WorkArea(d->GetWindow());
  d->GetWindow()->SetGeometry(work);
  EXPECT_EQ(d->GetWindow()->Geometry(), work);
  // The client rectangle is the window minus the margins, given in window coordinates.
  EXPECT_EQ(d->GetClientRect(), (Rect{m.left, m.top, work.Width() - m.right, work.Height() - m.bottom}));
  // Below the minimum Qt keeps the minimum.
  d->GetWindow()->SetGeometry(Rect::FromSize(0, 0, 50, 50));
  // A request for 50 by 50 is raised to the frame-inclusive minimum width.
  EXPECT_EQ(d->GetWindow()->Geometry().Width(), 200 + fw);

  // One zero component: the other still limits.
  skin::__packet r2 = DialogRecord(0x100900, {}, {320, 240});
  r2.SetSize(22, {200, 150});
  // Width is limited to 400 and height is unlimited.
  r2.SetSize(23, {400, 0});
  auto e = Make(r2);
  // Only the non-zero component gets the frame added; the zero height stays zero.
  EXPECT_EQ(e->GetWindow()->MaximumSize(), (platform::Size{400 + fw, 0}));
  e->GetWindow()->SetGeometry(Rect::FromSize(0, 0, 900, 700));
  // A 900-wide request is clamped to 400+fw wide, while 700 high is kept because height has no
  // limit.
  EXPECT_EQ(e->GetWindow()->Geometry().Width(), 400 + fw);
  EXPECT_EQ(e->GetWindow()->Geometry().Height(), 700);

  // A saved rectangle wins over the initial size.
  auto f = std::make_unique<RecordingDialog>(host_);
  // Set before Load so that Load can use it in place of the initial size.
  f->SetSavedRect(Rect::FromSize(30, 40, 500, 400));
  f->Load(r2, WithPlacement::kNo);
  // The saved 500 by 400 rectangle keeps its position (30, 40). It is clamped to 400+fw wide, but
  // its height of 400 gets no frame added. So the saved rectangle is taken as a window rectangle,
  // not a client one.
  EXPECT_EQ(f->GetWindow()->Geometry(), Rect::FromSize(30, 40, 400 + fw, 400));
}

TEST_F(DialogOnQtTest, CentresOverAVisibleOwnerElseOnTheWorkArea) {
  auto owner = Make(DialogRecord(0x900, {}, {400, 300}));
  // The owner is 400 by 300 at (120, 80), so its centre is at (320, 230).
  owner->GetWindow()->SetGeometry(Rect::FromSize(120, 80, 400, 300));
  owner->SetVisible(true);
  // Showing goes through the window manager, so visibility is polled. Centring over the owner
  // needs it visible.
  ASSERT_TRUE(WaitFor([&] { return owner->GetWindow()->IsVisible(); }));

  // Flag 0x1000 asks for centring, as the last case shows. Centres are compared so the frame size
  // need not be known.
  auto over = Make(DialogRecord(0x1900, {}, {200, 100}), owner->GetWindow());
  const Rect og = owner->GetWindow()->Geometry();
  const Rect g = over->GetWindow()->Geometry();
  EXPECT_EQ(g.left + g.Width() / 2, og.left + og.Width() / 2);
  EXPECT_EQ(g.top + g.Height() / 2, og.top + og.Height() / 2);

  // A hidden or minimised owner: the work area's centre.
  const Rect work = host_.qt_windows.WorkArea(nullptr);
  // Both a hidden and a minimised owner must fall back to the work area.
  for (const char* how : {"hidden", "minimised"}) {
    SCOPED_TRACE(how);
    if (std::string(how) == "hidden") {
      owner->SetVisible(false);
    } else {
      // Shown first and then minimised, so only the minimised state differs from the visible case
      // above.
      owner->SetVisible(true);
      owner->GetWindow()->SetState(platform::WindowState::kMinimized);
    }
    auto alone = Make(DialogRecord(0x1900, {}, {200, 100}), owner->GetWindow());
    const Rect a = alone->GetWindow()->Geometry();
    // One pixel of slack, because halving an odd width or height rounds down on either side.
    EXPECT_NEAR(a.left + a.Width() / 2, work.left + work.Width() / 2, 1);
    EXPECT_NEAR(a.top + a.Height() / 2, work.top + work.Height() / 2, 1);
  }
  // Without flag 0x1000 it stays at (0, 0).
  auto plain = Make(DialogRecord(0x900, {}, {200, 100}), owner->GetWindow());
  EXPECT_EQ(plain->GetWindow()->Geometry().left, 0);
}

TEST_F(DialogOnQtTest, TabOrderReturnAndEscapeThroughQtKeyEvents) {
  using Role = IDialogControl::Role;
  // A child dialog at x 100 holding button e. It is entered between b and f because of its place
  // in the record.
  skin::__packet inner = Element(skin::kDialogType, L"inner", 0x3, {100, 0, 120, 120}, kFlagVisible);
  inner.SetRecord(16, List({Button(L"e", 13, Role::kPushButton, 0)}));
  // Record order gives the tab order: a, b, hidden, off, inner, f. Flag 0x10000 makes focus cues
  // appear only after the first Tab.
  skin::__packet r = DialogRecord(0x10900, {Button(L"a", 11, Role::kPushButton, 0),
                                            Button(L"b", 12, Role::kCheckButton, 30),
                                            Button(L"hidden", 15, Role::kPushButton, 60, 0),
                                            Button(L"off", 16, Role::kPushButton, 90, kFlagVisible | kFlagDisabled),
                                            inner,
                                            Button(L"f", 14, Role::kPushButton, 120, kFlagVisible | kFlagDefaultButton)});
  auto d = Make(r);
  d->SetVisible(true);
  d->GetWindow()->Activate();
  ASSERT_TRUE(WaitFor([&] { return d->GetWindow()->IsActive(); }));

  // Looks at the top level first, then one level down inside "inner".
  auto find = [&](const wchar_t* name) -> CObjectTS* {
    if (CObjectTS* c = d->FindChild(name)) return c;
    return dynamic_cast<CContainerBaseTS*>(d->FindChild(L"inner"))->FindChild(name);
  };
  // Sends a synthetic key press to the widget with focus, or to the dialog's widget if none has
  // it. It then pumps the loop so any queued handling runs before the checks.
  auto press = [&](int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : WidgetOf(d->GetWindow());
    QKeyEvent event(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(target, &event);
    Pump(host_.loop);
  };
  // Names the first listed control that has focus, or returns an empty name when none does.
  auto focused = [&]() -> std::wstring {
    for (const wchar_t* n : {L"a", L"b", L"hidden", L"off", L"e", L"f"}) {
      if (find(n)->GetWindow()->HasFocus()) return n;
    }
    return L"";
  };

  // No focus cues before any key has been pressed.
  EXPECT_FALSE(static_cast<FakeControl*>(find(L"a"))->cues_);
  find(L"f")->GetWindow()->SetFocus();
  ASSERT_EQ(focused(), L"f");
  press(Qt::Key_Tab);
  // Tab from the last control wraps to the first.
  EXPECT_EQ(focused(), L"a") << "round from the last";
  EXPECT_TRUE(static_cast<FakeControl*>(find(L"a"))->cues_) << "flag 0x10000: cues after the first Tab";
  press(Qt::Key_Tab);
  EXPECT_EQ(focused(), L"b");
  press(Qt::Key_Tab);
  EXPECT_EQ(focused(), L"e") << "into the child dialog, past the hidden and the disabled one";
  press(Qt::Key_Tab);
  EXPECT_EQ(focused(), L"f");
  press(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(focused(), L"e");

  // Return on push button e issues its own command, 13.
  press(Qt::Key_Return);
  press(Qt::Key_Backtab, Qt::ShiftModifier);
  ASSERT_EQ(focused(), L"b");
  press(Qt::Key_Return);  // a check box does not take Return: the default button does
  // Escape issues kCommandCancel without any button for it.
  press(Qt::Key_Escape);
  // e gives 13, Return on b goes to the default button f for 14, and Escape gives the cancel
  // command.
  EXPECT_EQ(d->commands, (std::vector<std::int32_t>{13, 14, kCommandCancel}));
}

TEST_F(DialogOnQtTest, AnotherWindowsActivationRedrawsTheFrameInactive) {
  // Two skinned dialogs side by side, not overlapping, so each grab shows only its own frame.
  auto a = Make(DialogRecord(0x100900));
  auto b = Make(DialogRecord(0x100900));
  a->GetWindow()->SetGeometry(Rect::FromSize(10, 10, 300, 200));
  b->GetWindow()->SetGeometry(Rect::FromSize(400, 10, 300, 200));
  const SkinnedFrame::Geometry g = a->FrameGeometry();
  // Off the glyph, on the caption's ground.
  const platform::Point caption{g.caption.left + 4, g.caption.top + 4};
  // Setting the alpha byte makes the comparison use the colour channels alone.
  auto shown = [&] { return a->GetWindow()->Grab().Pixel(caption.x, caption.y) | 0xFF000000u; };

  a->SetVisible(true);
  a->GetWindow()->Activate();
  ASSERT_TRUE(WaitFor([&] { return a->GetWindow()->IsActive(); }));
  const std::uint32_t active = shown();
  b->SetVisible(true);
  b->GetWindow()->Activate();
  // Activation moves asynchronously, so the wait covers both windows having switched.
  ASSERT_TRUE(WaitFor([&] { return b->GetWindow()->IsActive() && !a->GetWindow()->IsActive(); }));
  EXPECT_FALSE(a->DrawnActive());
  EXPECT_NE(shown(), active) << "the window shows its inactive caption";
  a->GetWindow()->Activate();
  ASSERT_TRUE(WaitFor([&] { return a->GetWindow()->IsActive(); }));
  // Reactivating must bring back exactly the first caption colour.
  EXPECT_EQ(shown(), active);
}

TEST_F(DialogOnQtTest, TransparentDialogShowsItsOwnerUnderItself) {
  skin::TextRecord band;
  band.background = 0x000000FF;  // red
  // The owner's only child is the red element. The overlay's checks rely on it covering the area
  // under the overlay.
  auto owner = Make(DialogRecord(0x900, {testing::TextElement(L"band", 0x30, {0, 0, 0, 0}, kFlagVisible, band)},
                                 {400, 300}));
  owner->GetWindow()->SetGeometry(Rect::FromSize(100, 100, 400, 300));
  owner->SetVisible(true);
  ASSERT_TRUE(WaitFor([&] { return owner->GetWindow()->IsVisible(); }));

  skin::TextRecord blue;
  blue.background = 0x00FF0000;
  auto over = std::make_unique<CTransparentDlgTS>(host_, owner->GetWindow());
  // (150, 150) lies 50 pixels inside the owner at (100, 100), so the overlay sits over the red.
  over->SetSavedRect(Rect::FromSize(150, 150, 100, 80));
  // Flag 0x200 is a pop-up without a caption, so no frame shifts the child's coordinates.
  over->Load(DialogRecord(0x200, {testing::TextElement(L"spot", 0x3, {10, 10, 20, 20}, kFlagVisible, blue)}),
             WithPlacement::kNo);
  // The transparent dialog sets kFlagTransparent itself; the record does not carry it.
  EXPECT_NE(over->GetFlags() & kFlagTransparent, 0);
  const platform::Surface& s = over->GetBackDC();
  // Record colour 0x000000FF (red) shows as surface pixel 0xFFFF0000. Record colours keep red in
  // the low byte, while surface pixels are ARGB; the blue spot follows the same mapping.
  EXPECT_EQ(s.Pixel(50, 50) | 0xFF000000u, 0xFFFF0000u) << "the owner's red under it";
  EXPECT_EQ(s.Pixel(15, 15) | 0xFF000000u, 0xFF0000FFu) << "its own children over it";
}

// ---- headless: the relay, the frame's behaviour and looks, the band ------

using HeadlessHost = testing::LoopHost;

// Collects the wparam and lparam of each kMsgGuiNotify as a pair, and answers every message with
// 0.
class Recorder final : public platform::IWindowProc {
 public:
  std::intptr_t OnMessage(const platform::Message& m) override {
    if (m.id == kMsgGuiNotify) got.push_back({static_cast<int>(m.wparam), static_cast<int>(m.lparam)});
    return 0;
  }
  std::vector<std::pair<int, int>> got;
};

class DialogHeadlessTest : public ::testing::Test {
 protected:
  std::unique_ptr<RecordingDialog> Make(const skin::__packet& record) {
    auto d = std::make_unique<RecordingDialog>(host_);
    d->SetFactory(TestFactory);
    d->Load(record, WithPlacement::kNo);
    return d;
  }
  // Valid only for windows from the LoopHost, which this fixture uses.
  platform::HeadlessWindow* Window(CBaseDlgTS& d) { return static_cast<platform::HeadlessWindow*>(d.GetWindow()); }
  HeadlessHost host_;
};

TEST_F(DialogHeadlessTest, RelayRegistersAndTellsOfSizeMoveFirstPaintAndShowing) {
  skin::__packet child = Element(skin::kDialogType, L"child", 0x3, {0, 0, 50, 50}, kFlagVisible);
  auto d = Make(DialogRecord(0x900, {child}));
  Recorder recorder;
  // The recorder gets a window handle of its own, which the dialog sends its notifications to.
  const platform::WindowHandle r = host_.loop.CreateWindow(&recorder);
  // Registers the recorder once for each mode 0 to 3, and each registration answers 1.
  for (int mode = 0; mode <= 3; ++mode) {
    EXPECT_EQ(host_.loop.SendMessage(d->Handle(), kMsgGuiNotifyRegister, r, mode), 1);
  }
  // Registering the same window and mode again replaces the entry, so the count stays at four.
  host_.loop.SendMessage(d->Handle(), kMsgGuiNotifyRegister, r, 1);  // an equal one replaces the first
  EXPECT_EQ(d->Registrations().size(), 4u);
  auto* inner = dynamic_cast<CDialogTS*>(d->FindChild(L"child"));
  ASSERT_NE(inner, nullptr);
  // Of the four registrations only one is passed to the child, and it is the repaint mode.
  ASSERT_EQ(inner->Registrations().size(), 1u) << "a repaint registration is passed on to child dialogs";
  EXPECT_EQ(inner->Registrations()[0].mode, GuiNotifyMode::kRepaint);

  using P = std::pair<int, int>;
  d->GetWindow()->SetGeometry(Rect::FromSize(0, 0, 320, 240));
  // Pairs are (kind, argument). After a move below, kind 2 appears; showing and hiding give kind 3
  // with argument 1 and then 0.
  EXPECT_EQ(recorder.got, (std::vector<P>{{1, 0}, {3, 1}}));
  recorder.got.clear();
  d->OnPaint(Rect{0, 0, 10, 10});
  // The second paint sends nothing, because the notice is armed again only by a size change.
  d->OnPaint(Rect{0, 0, 10, 10});
  EXPECT_EQ(recorder.got, (std::vector<P>{{0, 0}})) << "only the first paint after a size change";
  recorder.got.clear();
  d->GetWindow()->SetGeometry(Rect::FromSize(10, 20, 320, 240));
  d->SetVisible(true);
  d->SetVisible(false);
  EXPECT_EQ(recorder.got, (std::vector<P>{{2, 0}, {3, 1}, {3, 0}}));

  recorder.got.clear();
  // Unregistering every mode also clears the copy held by the child dialog.
  for (int mode = 0; mode <= 3; ++mode) host_.loop.SendMessage(d->Handle(), kMsgGuiNotifyUnregister, r, mode);
  EXPECT_TRUE(d->Registrations().empty());
  EXPECT_TRUE(inner->Registrations().empty());
  d->GetWindow()->SetGeometry(Rect::FromSize(0, 0, 200, 200));
  // Nothing more reaches the recorder once it is unregistered.
  EXPECT_TRUE(recorder.got.empty());
  // The recorder is destroyed only after unregistering, so the dialog is left holding no handle to
  // it.
  host_.loop.DestroyWindow(r);
}

TEST_F(DialogHeadlessTest, FrameHitTestTable) {
  SkinnedFrame frame;
  // Both geometries use the same 400 by 300 window and 24. The band case below relies on that to
  // find a band under the caption.
  const SkinnedFrame::Geometry g = frame.Compute(platform::Size{400, 300}, 24, false);
  const SkinnedFrame::Geometry gm = frame.Compute(platform::Size{400, 300}, 24, true);
  const int cap = SkinnedFrame::kCaptionHeight;
  struct Case {
    const char* what;
    platform::Point p;
    bool maximised;
    FramePart part;
    FrameButton button;
    unsigned edges;
  };
  using enum FramePart;
  // The buttons lie right to left: close near x 390, maximise near 350 and minimise near 310, with
  // caption again at x 275. A corner is reported on an edge point close to the adjoining edge, so
  // two edge bits are set.
  const Case cases[] = {
      {"caption", {100, 10}, false, kCaption, FrameButton::kNone, 0},
      {"close", {390, 20}, false, kButton, FrameButton::kClose, 0},
      {"maximise", {350, 20}, false, kButton, FrameButton::kMaximise, 0},
      {"minimise", {310, 20}, false, kButton, FrameButton::kMinimise, 0},
      {"left of the buttons", {275, 20}, false, kCaption, FrameButton::kNone, 0},
      {"band", {100, cap + 10}, false, kBand, FrameButton::kNone, 0},
      {"client", {100, 150}, false, kClient, FrameButton::kNone, 0},
      {"left edge", {2, 150}, false, kEdge, FrameButton::kNone, platform::kEdgeLeft},
      {"right edge", {397, 150}, false, kEdge, FrameButton::kNone, platform::kEdgeRight},
      {"bottom edge", {200, 297}, false, kEdge, FrameButton::kNone, platform::kEdgeBottom},
      {"top edge over the caption", {100, 2}, false, kEdge, FrameButton::kNone, platform::kEdgeTop},
      {"bottom-right corner along the edge", {390, 297}, false, kEdge, FrameButton::kNone,
       platform::kEdgeRight | platform::kEdgeBottom},
      {"top-left corner along the edge", {2, 10}, false, kEdge, FrameButton::kNone,
       platform::kEdgeLeft | platform::kEdgeTop},
      {"maximised: no edges", {2, 150}, true, kClient, FrameButton::kNone, 0},
      {"maximised: the top row is caption", {100, 0}, true, kCaption, FrameButton::kNone, 0},
      {"maximised: close reaches the corner", {399, 0}, true, kButton, FrameButton::kClose, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The maximised geometry must go together with the maximised flag.
    const FrameHit hit = frame.HitTest(c.maximised ? gm : g, c.p, c.maximised);
    EXPECT_EQ(hit.part, c.part);
    EXPECT_EQ(hit.button, c.button);
    EXPECT_EQ(hit.edges, c.edges);
  }
  // A fixed-size frame has no edges; a tool window no minimise button.
  SkinnedFrame fixed;
  // A frame that cannot resize and has neither minimise nor maximise, as a tool window would.
  fixed.SetResizable(false);
  fixed.SetButtons(false, false);
  const SkinnedFrame::Geometry gf = fixed.Compute(platform::Size{400, 300}, 0, false);
  // Without resizing, the border point (0, 150) counts as caption, so dragging it moves the
  // window.
  EXPECT_EQ(fixed.HitTest(gf, {0, 150}, false).part, kCaption) << "the border moves the window";
  // Buttons that are left out get empty rectangles, so no hit test can land on them.
  EXPECT_TRUE(gf.minimise.IsEmpty());
  EXPECT_TRUE(gf.maximise.IsEmpty());
}

TEST_F(DialogHeadlessTest, CaptionButtonsKeysAndDragsDriveTheWindow) {
  auto d = Make(DialogRecord(0x100900));
  platform::HeadlessWindow* w = Window(*d);
  d->SetVisible(true);
  const SkinnedFrame::Geometry g = d->FrameGeometry();
  // Returns the centre of a rectangle.
  auto at = [](const Rect& r) { return platform::Point{r.left + r.Width() / 2, r.top + r.Height() / 2}; };
  // The pointer at the same window and global position. b is the button that changed, and held is
  // the mask of buttons still down after the event: 0 on a release.
  auto mouse = [](platform::Point p, platform::MouseButton b, unsigned held) {
    platform::MouseEvent e;
    e.pos = p;
    e.global = p;
    e.button = b;
    e.buttons = held;
    return e;
  };
  const auto left = platform::MouseButton::kLeft;

  // Pressed on maximise, released on close: nothing happens.
  d->OnMousePress(mouse(at(g.maximise), left, platform::kLeftButton));
  EXPECT_EQ(d->Frame().Pressed(), FrameButton::kMaximise);
  EXPECT_TRUE(w->HasMouseCapture());
  // Releasing over a different button cancels; state and visibility stay, and the capture is
  // released.
  d->OnMouseRelease(mouse(at(g.close), left, 0));
  EXPECT_EQ(w->State(), platform::WindowState::kNormal);
  EXPECT_TRUE(w->IsVisible());
  EXPECT_FALSE(w->HasMouseCapture());
  // A click on maximise maximises; a double click on the caption restores.
  d->OnMousePress(mouse(at(g.maximise), left, platform::kLeftButton));
  d->OnMouseRelease(mouse(at(g.maximise), left, 0));
  EXPECT_EQ(w->State(), platform::WindowState::kMaximized);
  // A double click on the caption toggles the maximised window back to normal.
  d->OnMouseDoubleClick(mouse(at(g.caption), left, platform::kLeftButton));
  EXPECT_EQ(w->State(), platform::WindowState::kNormal);
  d->OnMousePress(mouse(at(g.minimise), left, platform::kLeftButton));
  d->OnMouseRelease(mouse(at(g.minimise), left, 0));
  EXPECT_EQ(w->State(), platform::WindowState::kMinimized);
  // Reset directly on the window so the following checks start from the normal state.
  w->SetState(platform::WindowState::kNormal);

  // Hover follows the pointer; edges set the sizing cursors.
  d->OnMouseMove(mouse(at(g.close), platform::MouseButton::kNone, 0));
  EXPECT_EQ(d->Frame().Hovered(), FrameButton::kClose);
  // One pixel inside the right edge at y 150 is the right edge, so there is no button hover but a
  // sizing cursor.
  d->OnMouseMove(mouse({g.window.right - 1, 150}, platform::MouseButton::kNone, 0));
  EXPECT_EQ(d->Frame().Hovered(), FrameButton::kNone);
  EXPECT_EQ(w->Cursor(), platform::CursorShape::kSizeWE);
  // Leaving clears the hover before the drag checks.
  d->OnMouseLeave();

  // Without a window manager to move it, a caption drag moves the window.
  const Rect before = w->Geometry();
  d->OnMousePress(mouse({100, 10}, left, platform::kLeftButton));
  // A one-pixel move stays below the drag threshold.
  d->OnMouseMove(mouse({101, 10}, platform::MouseButton::kNone, platform::kLeftButton));
  EXPECT_EQ(w->Geometry(), before) << "not before the drag threshold";
  // The pointer has moved (30, 15) from the press, and the window moves by the same offset.
  d->OnMouseMove(mouse({130, 25}, platform::MouseButton::kNone, platform::kLeftButton));
  d->OnMouseRelease(mouse({130, 25}, left, 0));
  EXPECT_EQ(w->Geometry(), before.Offset(30, 15));

  // Alt+Space opens the window menu under the caption; Alt+F4 closes.
  EXPECT_TRUE(d->OnKeyPress(platform::KeyEvent{platform::kKeySpace, platform::kModAlt, L" ", false}));
  EXPECT_EQ(w->WindowMenusShown(), 1);
  // The menu's y is the window's top plus the caption's bottom, which puts it just under the
  // caption in screen coordinates.
  EXPECT_EQ(w->WindowMenuPosition().y, w->Geometry().top + g.caption.bottom);
  d->OnMousePress(mouse(at(g.caption), platform::MouseButton::kRight, platform::kRightButton));
  EXPECT_EQ(w->WindowMenusShown(), 2) << "a right click on the caption too";
  // Alt+F4 goes through OnCloseRequest. Since RecordingDialog accepts, the window is hidden.
  EXPECT_TRUE(d->OnKeyPress(platform::KeyEvent{platform::kKeyF4, platform::kModAlt, L"", false}));
  EXPECT_EQ(d->close_requests, 1);
  EXPECT_FALSE(w->IsVisible());
  // The close button asks the same way.
  d->SetVisible(true);
  d->OnMousePress(mouse(at(g.close), left, platform::kLeftButton));
  d->OnMouseRelease(mouse(at(g.close), left, 0));
  EXPECT_EQ(d->close_requests, 2);
  EXPECT_FALSE(w->IsVisible());
}

// Decorations: a table-coloured background, a pattern and a colour band,
// as the stored layouts use them.
skin::__packet DecoratedRecord() {
  skin::__packet r = DialogRecord(0x100900, {}, {240, 140});
  skin::__packet table = Element(skin::kPictureType, L"back", 0x30, {0, 0, 0, 0}, kFlagVisible);
  // The tests provide these pictures under keys without the "skin:" prefix and with PNG in
  // capitals, and expect them to load.
  table.SetText(16, L"skin:base\\green.png");
  table.SetText(17, L"table");
  skin::__packet pattern = Element(skin::kPictureType, L"pattern", 0x3, {20, 60, 20, 20}, kFlagVisible);
  pattern.SetText(16, L"skin:base\\green.png");
  pattern.SetText(17, L"pattern");
  skin::__packet aero = Element(skin::kPictureType, L"aero", 0x3, {60, 60, 20, 20}, kFlagVisible);
  aero.SetText(16, L"skin:base\\blue.png");
  aero.SetText(17, L"aero_depend");
  skin::TextRecord colour;
  colour.background = 0x00D27D2D;
  r.SetRecord(26, List({table, pattern, aero, testing::TextElement(L"band", 0x3, {100, 60, 20, 20}, kFlagVisible, colour)}));
  return r;
}

TEST_F(DialogHeadlessTest, DecorationsAndFrameAreDrawnDifferentlyWhileInactive) {
  // One-pixel pictures of a single colour, so every pixel a decoration draws from them has that
  // colour.
  host_.source->entries[L"base\\green.PNG"] = testing::Png(1, 1, {0xFF30A050u});
  host_.source->entries[L"base\\blue.PNG"] = testing::Png(1, 1, {0xFF2040E0u});
  // Field 21 holds the string id "cap", which resolves through the host's strings.
  host_.strings[L"cap"] = L"Room settings";
  skin::__packet r = DecoratedRecord();
  r.SetText(21, L"cap");
  auto d = Make(r);
  const SkinnedFrame::Geometry g = d->FrameGeometry();
  const platform::Surface& s = d->GetBackDC();
  // A point on the background, below the decorations at y 60 to 80.
  const platform::Point inside_back{200, g.client.top + 100};
  // Decorations are placed in the whole window under a skinned frame.
  const platform::Point pattern{25, 65};
  const platform::Point aero{65, 65};
  const platform::Point band{105, 65};
  // The centre of the close button, where its glyph is drawn.
  const platform::Point glyph{g.close.left + g.close.Width() / 2, g.close.top + g.close.Height() / 2};

  // Sample order: background, pattern, aero, band, close glyph, caption ground.
  auto sample = [&] {
    return std::vector<std::uint32_t>{s.Pixel(inside_back.x, inside_back.y), s.Pixel(pattern.x, pattern.y),
                                      s.Pixel(aero.x, aero.y), s.Pixel(band.x, band.y), s.Pixel(glyph.x, glyph.y),
                                      s.Pixel(g.caption.left + 4, g.caption.top + 4)};
  };
  const std::vector<std::uint32_t> active = sample();
  EXPECT_EQ(active[0], 0xFF30A050u) << "the table picture, no group defined";
  EXPECT_EQ(active[2], 0xFF2040E0u) << "aero_depend shows without composition";
  // Screenshots are saved for inspection only and assert nothing.
  testing::SaveScreenshot(s, Rect{0, 0, g.window.right, g.window.bottom}, "dialog_frame_active");

  // Deactivation is driven directly, since no window manager exists here.
  d->OnActivationChange(false);
  const std::vector<std::uint32_t> inactive = sample();
  testing::SaveScreenshot(s, Rect{0, 0, g.window.right, g.window.bottom}, "dialog_frame_inactive");
  EXPECT_NE(inactive[0], active[0]) << "the background picture takes the inactive group";
  EXPECT_EQ(inactive[1], active[1]) << "patterns keep their look";
  EXPECT_NE(inactive[3], active[3]) << "the colour band is recoloured";
  EXPECT_NE(inactive[4], active[4]) << "caption glyphs grey out";

  d->OnActivationChange(true);
  // Reactivating restores all six samples exactly.
  EXPECT_EQ(sample(), active) << "the groups are restored afterwards";

  host_.windows.SetCompositionEnabled(true);
  // Turning composition on takes effect only after the relayout.
  d->Relayout();
  // The hidden aero_depend picture leaves the background showing at its place.
  EXPECT_EQ(s.Pixel(aero.x, aero.y), s.Pixel(inside_back.x, inside_back.y)) << "aero_depend hides under composition";
}

TEST_F(DialogHeadlessTest, TransparentChildDialogsFollowTheInactiveLook) {
  // The ground is a decoration the inactive group recolours; a transparent
  // child dialog copies it out of the window's buffer.
  skin::__packet r = DialogRecord(0x100900, {Element(skin::kDialogType, L"child", 0x3, {20, 60, 80, 40},
                                                     kFlagVisible | kFlagTransparent)},
                                  {240, 140});
  skin::TextRecord ground;
  ground.background = 0x00FAD2A0;
  // The ground spans the whole window, under the child.
  r.SetRecord(26, List({testing::TextElement(L"ground", 0x30, {0, 0, 0, 0}, kFlagVisible, ground)}));
  auto d = Make(r);
  auto* child = dynamic_cast<CDialogTS*>(d->FindChild(L"child"));
  ASSERT_NE(child, nullptr);
  // The child's rectangle in parent coordinates. Five pixels to its left is parent ground that
  // lies outside the child.
  const Rect at = child->GetRect();
  auto parent_ground = [&] { return d->GetBackDC().Pixel(at.left - 5, at.top + 5); };
  auto child_ground = [&] { return child->GetBackDC().Pixel(5, 5); };
  // Before any change, the child's copy matches the parent's ground.
  ASSERT_EQ(child_ground(), parent_ground());
  const std::uint32_t active = parent_ground();
  d->OnActivationChange(false);
  ASSERT_NE(parent_ground(), active);
  // After deactivation the child must copy the ground again rather than keep its old copy.
  EXPECT_EQ(child_ground(), parent_ground()) << "the child shows the inactive ground, not the old one";
  d->OnActivationChange(true);
  EXPECT_EQ(child_ground(), active);
}

TEST_F(DialogHeadlessTest, HoverPressAndMaximisedLooks) {
  // Both pictures are the same pale colour in this case.
  host_.source->entries[L"base\\green.PNG"] = testing::Png(1, 1, {0xFFF7F7F7u});
  host_.source->entries[L"base\\blue.PNG"] = testing::Png(1, 1, {0xFFF7F7F7u});
  host_.strings[L"cap"] = L"Room settings";
  skin::__packet r = DecoratedRecord();
  r.SetText(21, L"cap");
  auto d = Make(r);
  d->SetVisible(true);
  SkinnedFrame::Geometry g = d->FrameGeometry();
  const platform::Surface& s = d->GetBackDC();
  const platform::Point tile{g.close.left + 8, g.close.top + 10};  // inside the tile, off the glyph
  const std::uint32_t plain = s.Pixel(tile.x, tile.y);
  platform::MouseEvent e;
  e.pos = tile;
  d->OnMouseMove(e);
  // 0xFFC42B1C is the hover colour expected for the close tile.
  EXPECT_EQ(s.Pixel(tile.x, tile.y), 0xFFC42B1Cu) << "close turns red under the pointer";
  EXPECT_FALSE(Window(*d)->PendingDirty().IsEmpty()) << "and asks for a repaint";
  testing::SaveScreenshot(s, Rect{0, 0, g.window.right, g.window.bottom}, "dialog_frame_hover_close");
  e.pos = {g.maximise.left + 8, g.maximise.top + 10};
  d->OnMouseMove(e);
  // Moving onto maximise returns the close tile to its plain look and gives maximise its own hover
  // look.
  EXPECT_EQ(s.Pixel(tile.x, tile.y), plain);
  EXPECT_NE(s.Pixel(e.pos.x, e.pos.y), plain);
  testing::SaveScreenshot(s, Rect{0, 0, g.window.right, g.window.bottom}, "dialog_frame_hover_maximise");

  // The state is set before the geometry, so the new layout is computed as maximised.
  Window(*d)->SetState(platform::WindowState::kMaximized);
  d->GetWindow()->SetGeometry(Rect::FromSize(0, 0, 500, 300));
  g = d->FrameGeometry();
  EXPECT_EQ(g.client.left, 0) << "no border when maximised";
  // A maximised window has square corners.
  EXPECT_EQ(Window(*d)->CornerRadius(), 0);
  testing::SaveScreenshot(s, Rect{0, 0, 500, 300}, "dialog_frame_maximised");
}

// A fixed 24-pixel band at any width. It records the last band and activity it painted, and fills
// the band with 0xFF112233 so the dialog's buffer shows it.
class FakeMenuBar final : public IFrameMenuBar {
 public:
  int BarHeight(int) const override { return 24; }
  void PaintBar(platform::Surface& surface, const Rect& band, bool active) override {
    painted = band;
    painted_active = active;
    surface.FillRect(band, 0xFF112233u);
  }
  // Returning true claims the event for the bar.
  bool BarMouseMove(const platform::MouseEvent& e) override {
    moves.push_back(e.pos);
    return true;
  }
  bool BarMousePress(const platform::MouseEvent& e) override {
    presses.push_back(e.pos);
    return true;
  }
  void BarMouseLeave() override { ++leaves; }
  // Only F10 is taken; every other key goes back to the dialog.
  bool BarKeyPress(const platform::KeyEvent& e) override { return e.key == platform::kKeyF10; }
  void SetOwnerWindow(platform::IPlatformWindow* w) override { owner = w; }

  Rect painted;
  bool painted_active = false;
  std::vector<platform::Point> moves;
  std::vector<platform::Point> presses;
  int leaves = 0;
  platform::IPlatformWindow* owner = nullptr;
};

TEST_F(DialogHeadlessTest, MenuBarBandUnderTheCaption) {
  FakeMenuBar bar;
  auto d = std::make_unique<RecordingDialog>(host_);
  // Set before Load, so Load can size the band and pass the window to the bar.
  d->SetFrameMenuBar(&bar);
  d->SetFactory(TestFactory);
  skin::TextRecord t;
  t.background = 0x00FFFFFF;
  d->Load(DialogRecord(0x120900, {testing::TextElement(L"all", 0x30, {0, 0, 0, 0}, kFlagVisible, t)}),
          WithPlacement::kNo);
  EXPECT_EQ(bar.owner, d->GetWindow());
  const SkinnedFrame::Geometry g = d->FrameGeometry();
  // The band starts at the caption's bottom and is the 24 pixels that BarHeight reports.
  EXPECT_EQ(g.band, (Rect{1, g.caption.bottom, g.window.right - 1, g.caption.bottom + 24}));
  EXPECT_EQ(d->GetClientRect().top, g.band.bottom) << "children start under the band";
  EXPECT_EQ(d->FindChild(L"all")->GetRect().top, g.band.bottom);
  EXPECT_EQ(bar.painted, g.band);
  EXPECT_TRUE(bar.painted_active);
  // The bar painted into the dialog's own back buffer.
  EXPECT_EQ(d->GetBackDC().Pixel(10, g.band.top + 5), 0xFF112233u);
  // The top margin is border, caption and band added together.
  EXPECT_EQ(d->FrameMargins().top, SkinnedFrame::kBorder + SkinnedFrame::kCaptionHeight + 24);

  platform::MouseEvent e;
  e.pos = {50, g.band.top + 5};
  d->OnMouseMove(e);
  d->OnMousePress(e);
  ASSERT_EQ(bar.moves.size(), 1u);
  // The event at (50, band.top + 5) arrives at (49, 5), shifted by the band's origin at (1,
  // band.top).
  EXPECT_EQ(bar.moves[0], (platform::Point{49, 5})) << "band coordinates";
  EXPECT_EQ(bar.presses.size(), 1u);
  e.pos = {50, g.band.bottom + 20};
  // Moving below the band sends the bar exactly one leave.
  d->OnMouseMove(e);
  EXPECT_EQ(bar.leaves, 1);
  // The key reaches the bar first, and its true answer is passed on.
  EXPECT_TRUE(d->OnKeyPress(platform::KeyEvent{platform::kKeyF10, 0, L"", false}));

  d->OnActivationChange(false);
  EXPECT_FALSE(bar.painted_active);
  // The band repaints itself on a paint of its area.
  bar.painted = Rect{};
  // A 5 by 5 paint inside the band makes the whole band repaint.
  d->OnPaint(Rect::FromSize(10, g.band.top, 5, 5));
  EXPECT_EQ(bar.painted, g.band);
}

// A host whose menus open in the headless tracker, played by a script;
// with or without a message loop.
class MenuHost final : public testing::TestHost {
 public:
  // With with_loop false, GetMessageLoop returns null, so menu choices must reach the dialog
  // without queued messages.
  explicit MenuHost(bool with_loop) : with_loop_(with_loop) {}
  platform::MessageLoop* GetMessageLoop() override { return with_loop_ ? &loop : nullptr; }
  platform::IMenuTracker* GetMenuTracker() override { return &tracker; }
  platform::HeadlessMessageLoop loop;
  platform::ScriptedModalLoop script;
  // The tracker takes the script by reference, so the script must be declared before it and thus
  // constructed first.
  platform::MenuTracker tracker{windows, script};

 private:
  bool with_loop_;
};

// Field 1 is the id, 2 the item flags, 3 the label, whose & marks the key that chooses it, and 7
// an optional submenu.
skin::__packet MenuItem(std::int32_t id, std::int32_t flags, const std::wstring& text,
                        const skin::__packet* submenu = nullptr) {
  skin::__packet p(skin::kListType);
  p.SetNumber(1, id);
  p.SetNumber(2, flags);
  p.SetText(3, text);
  if (submenu != nullptr) p.SetRecord(7, *submenu);
  return p;
}

// Field 4 holds the list of items.
skin::__packet MenuRecord(std::int32_t type, const std::vector<skin::__packet>& items) {
  skin::__packet m(type);
  m.SetText(1, L"menu");
  m.SetRecord(4, List(items));
  return m;
}

TEST_F(DialogHeadlessTest, MenuBarFromTheLayoutSendsChoicesToTheDialog) {
  // File holds New (31) and the check item Keep (32).
  const skin::__packet file =
      MenuRecord(skin::kPopupMenuType, {MenuItem(31, 0, L"&New"), MenuItem(32, kMenuItemCheckItem, L"&Keep")});
  skin::__packet record = DialogRecord(0x120900);
  // Field 25 holds the menu bar. File, with id 0, opens its submenu, and Help (50) is a command.
  record.SetRecord(25, MenuRecord(skin::kMenuBarType, {MenuItem(0, 0, L"&File", &file), MenuItem(50, 0, L"&Help")}));
  // Both loop modes must deliver the same commands.
  for (const bool with_loop : {true, false}) {
    SCOPED_TRACE(with_loop ? "through the message loop" : "without a loop");
    MenuHost host(with_loop);
    RecordingDialog d(host);
    d.Load(record, WithPlacement::kNo);
    auto* bar = dynamic_cast<CMenuBarTS*>(d.FrameMenuBar());
    ASSERT_NE(bar, nullptr);
    const SkinnedFrame::Geometry g = d.FrameGeometry();
    EXPECT_EQ(g.band.Height(), bar->BarHeight(g.window.Width()));
    EXPECT_GE(g.band.Height(), CMenuTS::kMenuBarHeight);
    EXPECT_EQ(d.GetClientRect().top, g.band.bottom);
    // The labels are drawn in the band of the window's picture.
    const Rect file_item = bar->ItemRect(0).Offset(g.band.left, g.band.top);
    // The ground is sampled near the band's right end, past the items.
    const std::uint32_t ground = d.GetBackDC().Pixel(g.band.right - 2, g.band.top + g.band.Height() / 2);
    // InkBox finds pixels that differ from the ground inside the item, which shows its label was
    // drawn.
    EXPECT_FALSE(testing::InkBox(d.GetBackDC(), file_item, ground).IsEmpty());

    // F10 opens File; N chooses New.
    Rect opened;
    // The script step runs when the tracker opens a menu. It records the first level's rectangle
    // and chooses New with N.
    host.script.Add([&](platform::MenuTracker& t) {
      opened = t.LevelRect(0);
      t.KeyPress(platform::KeyEvent{'N', 0, L"n", false});
    });
    EXPECT_TRUE(d.OnKeyPress(platform::KeyEvent{platform::kKeyF10, 0, L"", false}));
    // The item's bottom-left corner in screen coordinates, where the opened menu must start.
    const platform::Point below = d.GetWindow()->MapToGlobal(platform::Point{file_item.left, file_item.bottom});
    EXPECT_EQ((platform::Point{opened.left, opened.top}), below) << "the menu opens under its item";
    // A check item toggles and reaches the dialog too; Help is a command
    // of its own, chosen with the mouse on the band.
    host.script.Add([](platform::MenuTracker& t) { t.KeyPress(platform::KeyEvent{'K', 0, L"k", false}); });
    EXPECT_TRUE(d.OnKeyPress(platform::KeyEvent{'F', platform::kModAlt, L"f", false}));
    platform::MouseEvent press;
    const Rect help = bar->ItemRect(1).Offset(g.band.left, g.band.top);
    press.pos = {help.left + 3, help.top + 3};
    press.button = platform::MouseButton::kLeft;
    d.OnMousePress(press);
    // New, then Keep, then Help, in the order they were chosen.
    EXPECT_EQ(d.commands, (std::vector<std::int32_t>{31, 32, 50}));
    // One choice has toggled Keep to checked.
    EXPECT_TRUE(bar->Menu().Find(32)->checked);
  }
}

TEST_F(DialogHeadlessTest, WithoutAMenuTrackerTheLayoutsMenuBarIsLeftOut) {
  skin::__packet record = DialogRecord(0x120900);
  record.SetRecord(25, MenuRecord(skin::kMenuBarType, {MenuItem(50, 0, L"&Help")}));
  // The fixture's host gives no menu tracker, so the bar in field 25 is not built.
  auto d = Make(record);
  EXPECT_EQ(d->FrameMenuBar(), nullptr);
  // With no bar, the top margin is only the border and the caption.
  EXPECT_EQ(d->FrameMargins().top, SkinnedFrame::kBorder + SkinnedFrame::kCaptionHeight);
}

}  // namespace
}  // namespace toolkit
