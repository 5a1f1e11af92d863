#pragma once
// Menu tracking on Qt: the shared tracker's menu windows are Qt pop-up
// widgets (they hold the pointer and keyboard grab while open), and the
// modal loop is a nested QEventLoop. A QApplication must exist. GUI thread
// only.

#include <memory>

#include "platform/menu_tracker.h"
#include "platform/qt/qt_window.h"

class QEventLoop;

namespace platform::qt {

class QtModalLoop final : public IModalLoop {
 public:
  QtModalLoop();
  ~QtModalLoop() override;
  void Run(MenuTracker& tracker) override;
  void Quit() override;

 private:
  QEventLoop* loop_ = nullptr;  // while running
  bool quit_ = false;
};

class QtMenuTracker final : public IMenuTracker {
 public:
  explicit QtMenuTracker(QtWindowSystem& windows) : tracker_(windows, loop_) {}
  std::int32_t Track(IMenuContent& menu, const MenuTrackOptions& options) override {
    return tracker_.Track(menu, options);
  }

 private:
  QtModalLoop loop_;
  MenuTracker tracker_;
};

}  // namespace platform::qt
