#include "platform/qt/qt_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

#include "platform/tests/support/window_contract.h"

namespace platform::qt {
namespace {

class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "platform_qt_window_test";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
  }
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<QApplication> app_;
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// Runs Qt's events until `done` or ten seconds, which a loaded machine under
// a sanitizer never needs.
void Settle(const std::function<bool()>& done) {
  QElapsedTimer timer;
  timer.start();
  QApplication::processEvents();
  while (!done() && timer.elapsed() < 10000) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

TEST(QtWindowTest, Contract) {
  QtWindowSystem system;
  testing::CheckPaintsFromTheDelegatesSurface(system, Settle);
  testing::CheckGeometrySizeLimitsAndChildren(system, Settle);
  testing::CheckWorkArea(system);
  EXPECT_FALSE(system.IsCompositionEnabled()) << "offscreen has no compositing manager";
}

class InputRecorder : public testing::PatternDelegate {
 public:
  void OnMouseMove(const MouseEvent& e) override { Add("move", e); }
  void OnMousePress(const MouseEvent& e) override { Add("press", e); }
  void OnMouseRelease(const MouseEvent& e) override { Add("release", e); }
  void OnMouseDoubleClick(const MouseEvent& e) override { Add("double", e); }
  void OnMouseWheel(const MouseEvent& e, int delta) override {
    Add("wheel", e);
    wheel = delta;
  }
  bool OnKeyPress(const KeyEvent& e) override {
    keys.push_back(e);
    return true;
  }
  void Add(const char* what, const MouseEvent& e) {
    names.emplace_back(what);
    mice.push_back(e);
  }
  std::vector<std::string> names;
  std::vector<MouseEvent> mice;
  std::vector<KeyEvent> keys;
  int wheel = 0;
};

TEST(QtWindowTest, InputArrivesAsDelegateCallsInClientCoordinates) {
  QtWindowSystem system;
  InputRecorder delegate;
  auto window = system.CreateWindow(WindowOptions{WindowKind::kTopLevel, nullptr, kWindowFrameless}, delegate);
  window->SetGeometry(Rect::FromSize(50, 60, 200, 100));
  window->SetVisible(true);
  Settle([&] { return window->IsVisible(); });
  QWidget* w = static_cast<QtWindow*>(window.get())->widget();

  const QPointF local(12, 34);
  const QPointF global(62, 94);
  QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QMouseEvent twice(QEvent::MouseButtonDblClick, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QMouseEvent move(QEvent::MouseMove, QPointF(13, 35), QPointF(63, 95), Qt::NoButton, Qt::RightButton,
                   Qt::ControlModifier);
  QWheelEvent wheel(local, global, QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                    false);
  for (QEvent* e : std::initializer_list<QEvent*>{&press, &release, &twice, &move, &wheel}) {
    QApplication::sendEvent(w, e);
  }
  ASSERT_EQ(delegate.names, (std::vector<std::string>{"press", "release", "double", "move", "wheel"}));
  EXPECT_EQ(delegate.mice[0].pos, (Point{12, 34}));
  EXPECT_EQ(delegate.mice[0].global, (Point{62, 94}));
  EXPECT_EQ(delegate.mice[0].button, MouseButton::kLeft);
  EXPECT_EQ(delegate.mice[0].buttons, kLeftButton);
  EXPECT_EQ(delegate.mice[0].modifiers, kModShift);
  EXPECT_EQ(delegate.mice[1].buttons, 0u);
  EXPECT_EQ(delegate.mice[3].buttons, kRightButton);
  EXPECT_EQ(delegate.mice[3].modifiers, kModControl);
  EXPECT_EQ(delegate.wheel, -120);

  // Keys keep their virtual-key numbers and typed text; Tab is the
  // toolkit's, not Qt's focus chain.
  QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::ShiftModifier, QStringLiteral("A"));
  QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
  QKeyEvent f4(QEvent::KeyPress, Qt::Key_F4, Qt::AltModifier);
  QKeyEvent ret(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier, QStringLiteral("\r"));
  QKeyEvent umlaut(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8("ü"));
  for (QKeyEvent* e : {&a, &tab, &f4, &ret, &umlaut}) QApplication::sendEvent(w, e);
  ASSERT_EQ(delegate.keys.size(), 5u);
  EXPECT_EQ(delegate.keys[0].key, 'A');
  EXPECT_EQ(delegate.keys[0].text, L"A");
  EXPECT_EQ(delegate.keys[0].modifiers, kModShift);
  EXPECT_EQ(delegate.keys[1].key, kKeyTab);
  EXPECT_EQ(delegate.keys[1].text, L"");
  EXPECT_EQ(delegate.keys[2].key, kKeyF4);
  EXPECT_EQ(delegate.keys[2].modifiers, kModAlt);
  EXPECT_EQ(delegate.keys[3].key, kKeyReturn);
  EXPECT_EQ(delegate.keys[4].key, kKeyUnknown);
  EXPECT_EQ(delegate.keys[4].text, L"ü");
}

TEST(QtWindowTest, OptionsBecomeQtWindowFlags) {
  QtWindowSystem system;
  testing::PatternDelegate d;
  struct Case {
    WindowOptions options;
    Qt::WindowFlags present;
    Qt::WindowFlags absent;
  };
  const Case cases[] = {
      {{WindowKind::kTopLevel, nullptr, 0}, Qt::Window, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint},
      {{WindowKind::kTopLevel, nullptr, kWindowFrameless}, Qt::Window | Qt::FramelessWindowHint, {}},
      {{WindowKind::kTopLevel, nullptr, kWindowTopmost}, Qt::WindowStaysOnTopHint, {}},
      {{WindowKind::kTopLevel, nullptr, kWindowTool}, Qt::Tool, {}},
      {{WindowKind::kTopLevel, nullptr, kWindowNoMaximize},
       Qt::CustomizeWindowHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint,
       Qt::WindowMaximizeButtonHint},
      {{WindowKind::kPopup, nullptr, 0}, Qt::Popup | Qt::FramelessWindowHint, {}},
      {{WindowKind::kToolTip, nullptr, 0}, Qt::ToolTip | Qt::FramelessWindowHint, {}},
  };
  for (const Case& c : cases) {
    auto window = system.CreateWindow(c.options, d);
    const Qt::WindowFlags f = static_cast<QtWindow*>(window.get())->widget()->windowFlags();
    EXPECT_EQ(f & c.present, c.present) << static_cast<int>(c.options.kind) << " " << c.options.flags;
    EXPECT_EQ(f & c.absent, Qt::WindowFlags{}) << static_cast<int>(c.options.kind) << " " << c.options.flags;
  }

  auto window = system.CreateWindow({}, d);
  window->SetVisible(true);
  window->SetTopmost(true);
  QWidget* w = static_cast<QtWindow*>(window.get())->widget();
  EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(window->IsVisible()) << "changing flags must not leave the window hidden";
}

TEST(QtWindowTest, RoundedCornersMaskTheCornerPixelsOnly) {
  QtWindowSystem system;
  testing::PatternDelegate d;
  auto window = system.CreateWindow(WindowOptions{WindowKind::kTopLevel, nullptr, kWindowFrameless}, d);
  window->SetGeometry(Rect::FromSize(0, 0, 120, 80));
  window->SetCornerRadius(8);
  const QRegion mask = static_cast<QtWindow*>(window.get())->widget()->mask();
  EXPECT_FALSE(mask.contains(QPoint(0, 0)));
  EXPECT_FALSE(mask.contains(QPoint(119, 79)));
  EXPECT_TRUE(mask.contains(QPoint(60, 0)));
  EXPECT_TRUE(mask.contains(QPoint(0, 40)));
  // A later size keeps the corners round.
  window->SetGeometry(Rect::FromSize(0, 0, 200, 100));
  EXPECT_FALSE(static_cast<QtWindow*>(window.get())->widget()->mask().contains(QPoint(199, 99)));
  window->SetCornerRadius(0);
  EXPECT_TRUE(static_cast<QtWindow*>(window.get())->widget()->mask().isEmpty());
}

}  // namespace
}  // namespace platform::qt
