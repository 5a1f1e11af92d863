#pragma once
// The Qt application object for the program's entry point, so that code
// outside platform/qt/ never includes Qt: a QApplication that does not quit
// when a window closes (the console lives in the tray) and that reports the
// end of the desktop session.

#include <functional>
#include <memory>

class QApplication;

namespace platform::qt {

class Application {
 public:
  // `argc` and `argv` must outlive the object, as Qt requires.
  Application(int& argc, char** argv);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // GUI thread. `on_end` runs on the GUI thread when the session manager
  // asks the program to save its state because the session ends
  // (QGuiApplication::commitDataRequest). Replaces an earlier handler.
  void OnSessionEnd(std::function<void()> on_end);

 private:
  std::unique_ptr<QApplication> app_;
  std::function<void()> on_end_;
};

}  // namespace platform::qt
