#include "platform/qt/qt_menu.h"

#include <QEventLoop>
#include <QGuiApplication>

namespace platform::qt {

QtModalLoop::QtModalLoop() = default;
QtModalLoop::~QtModalLoop() = default;

void QtModalLoop::Run(MenuTracker& tracker) {
  quit_ = false;
  QEventLoop loop;
  loop_ = &loop;
  // Another application took the activation (Alt+Tab, a click on another
  // program's window): the menu closes, as desktop menus do. The pop-up's
  // grab does not see that happen.
  QObject::connect(qApp, &QGuiApplication::applicationStateChanged, &loop, [&tracker](Qt::ApplicationState state) {
    if (state != Qt::ApplicationActive) tracker.Cancel();
  });
  loop.exec();
  loop_ = nullptr;
}

void QtModalLoop::Quit() {
  quit_ = true;
  if (loop_ != nullptr) loop_->exit(0);
}

}  // namespace platform::qt
