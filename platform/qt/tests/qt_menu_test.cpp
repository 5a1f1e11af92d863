// The menu tracker on real Qt pop-up windows (offscreen platform): the
// nested loop returns the command chosen by keys or the mouse, and a menu
// the desktop closes, or one open when the application loses activation, is
// cancelled.

#include "platform/qt/qt_menu.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include "platform/qt/tests/support/qt_environment.h"

namespace platform::qt {
namespace {

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new QtTestEnvironment);

// Items of 100 x 20 in solid colours; item 1 opens `sub`.
class Content final : public IMenuContent {
 public:
  Content(std::vector<std::int32_t> commands, IMenuContent* sub) : commands_(std::move(commands)), sub_(sub) {}
  int ItemCount() const override { return static_cast<int>(commands_.size()); }
  MenuItemInfo ItemInfo(int index) const override {
    MenuItemInfo info;
    info.command = commands_[static_cast<std::size_t>(index)];
    info.has_submenu = sub_ != nullptr && index == 1;
    return info;
  }
  Size MeasureItem(int) override { return Size{100, 20}; }
  void DrawItem(int, Surface& dc, const Rect& rect, bool selected) override {
    dc.FillRect(rect, selected ? 0xFF2060C0u : 0xFFFFFFFFu);
  }
  void DrawBackground(Surface& dc, const Rect& rect) override { dc.FillRect(rect, 0xFFE0E0E0u); }
  IMenuContent* Submenu(int index) override { return index == 1 ? sub_ : nullptr; }

 private:
  std::vector<std::int32_t> commands_;
  IMenuContent* sub_;
};

class QtMenuTest : public ::testing::Test {
 protected:
  QtMenuTest() {
    deadline_.setSingleShot(true);
    QObject::connect(&deadline_, &QTimer::timeout, [this] {
      ADD_FAILURE() << "the menu was still open after 20 s";
      tracker_.Cancel();
    });
  }

  // Runs `step` inside the nested loop, once the menu is open.
  void Then(std::function<void()> step) { QTimer::singleShot(0, std::move(step)); }

  std::int32_t Track() {
    deadline_.start(20000);
    const std::int32_t command = tracker_.Track(menu_, MenuTrackOptions{nullptr, Point{50, 60}, -1, nullptr});
    deadline_.stop();
    return command;
  }

  QWidget* Level(int level) const {
    auto* window = static_cast<QtWindow*>(tracker_.LevelWindow(level));
    return window != nullptr ? window->widget() : nullptr;
  }
  void Key(int level, int key) {
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(Level(level), &e);
  }
  void Mouse(QEvent::Type type, Point global) {
    // Whatever menu window has the grab gets it; positions are relative to
    // the first one.
    QWidget* w = Level(0);
    const QPointF pos(global.x - tracker_.LevelRect(0).left, global.y - tracker_.LevelRect(0).top);
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, pos, pos, QPointF(global.x, global.y), button,
                  type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
  }

  QTimer deadline_;
  QtWindowSystem windows_;
  QtModalLoop loop_;
  MenuTracker tracker_{windows_, loop_};
  Content sub_{{21, 22}, nullptr};
  Content menu_{{1, 0, 3}, &sub_};
};

TEST_F(QtMenuTest, KeysChooseInANestedLoop) {
  bool popup = false;
  Then([&] {
    popup = Level(0) != nullptr && Level(0)->isVisible() && (Level(0)->windowFlags() & Qt::Popup) == Qt::Popup;
    Key(0, Qt::Key_Down);
    Key(0, Qt::Key_Down);
    Key(0, Qt::Key_Right);
    Key(1, Qt::Key_Down);
    Key(1, Qt::Key_Return);
  });
  EXPECT_EQ(Track(), 22);
  EXPECT_TRUE(popup);
  EXPECT_FALSE(tracker_.IsTracking());

  Then([&] { Key(0, Qt::Key_Escape); });
  EXPECT_EQ(Track(), 0);
}

TEST_F(QtMenuTest, MouseChoosesOnRelease) {
  Then([&] {
    const Rect sub_item = tracker_.ItemRect(0, 1);
    Mouse(QEvent::MouseMove, Point{sub_item.left + 10, sub_item.top + 5});
    const Rect inner = tracker_.ItemRect(1, 0);
    Mouse(QEvent::MouseMove, Point{inner.left + 10, inner.top + 5});
    Mouse(QEvent::MouseButtonRelease, Point{inner.left + 10, inner.top + 5});
  });
  EXPECT_EQ(Track(), 21);

  Then([&] { Mouse(QEvent::MouseButtonPress, Point{tracker_.LevelRect(0).right + 40, 10}); });
  EXPECT_EQ(Track(), 0);
}

TEST_F(QtMenuTest, AMenuClosesWhenTheApplicationLosesActivation) {
  // What Qt tells when another application takes the activation.
  Then([] { emit qApp->applicationStateChanged(Qt::ApplicationInactive); });
  EXPECT_EQ(Track(), 0);
  EXPECT_FALSE(tracker_.IsTracking());
  // Becoming active again while a menu is open keeps it.
  Then([&] {
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    Key(0, Qt::Key_Down);
    Key(0, Qt::Key_Return);
  });
  EXPECT_EQ(Track(), 1);
}

TEST_F(QtMenuTest, AMenuTheDesktopClosesIsCancelled) {
  Then([&] { Level(0)->hide(); });
  EXPECT_EQ(Track(), 0);
  EXPECT_FALSE(tracker_.IsTracking());
}

}  // namespace
}  // namespace platform::qt
