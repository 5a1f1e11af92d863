#include "platform/qt/qt_application.h"

#include <QApplication>
#include <QSessionManager>

namespace platform::qt {

Application::Application(int& argc, char** argv) : app_(std::make_unique<QApplication>(argc, argv)) {
  QApplication::setQuitOnLastWindowClosed(false);
  // commitDataRequest is the session manager's "the session ends, save now":
  // the console shuts down in full there, so nothing is lost when the
  // session then terminates the process.
  QObject::connect(app_.get(), &QGuiApplication::commitDataRequest, app_.get(), [this](QSessionManager&) {
    if (on_end_) on_end_();
  });
}

Application::~Application() = default;

void Application::OnSessionEnd(std::function<void()> on_end) { on_end_ = std::move(on_end); }

}  // namespace platform::qt
