#include "platform/qt/qt_menu.h"

#include <QEventLoop>

namespace platform::qt {

QtModalLoop::QtModalLoop() = default;
QtModalLoop::~QtModalLoop() = default;

void QtModalLoop::Run(MenuTracker&) {
  quit_ = false;
  QEventLoop loop;
  loop_ = &loop;
  loop.exec();
  loop_ = nullptr;
}

void QtModalLoop::Quit() {
  quit_ = true;
  if (loop_ != nullptr) loop_->exit(0);
}

}  // namespace platform::qt
