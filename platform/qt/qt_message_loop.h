#pragma once
// The message loop on Qt's event loop: posted messages travel as QEvents to
// a receiver object on the GUI thread (Qt keeps their order), timers are
// QObject timers, idle handlers run when the event dispatcher is about to
// block. A QCoreApplication (or QApplication) must exist.

#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/message_loop.h"

class QEventLoop;
class QObject;

namespace platform::qt {

class QtMessageLoop final : public MessageLoop {
 public:
  QtMessageLoop();
  ~QtMessageLoop() override;

  bool PostMessage(Message message) override;
  using MessageLoop::PostMessage;
  bool SetTimer(WindowHandle window, std::uintptr_t id, unsigned interval_ms) override;
  bool KillTimer(WindowHandle window, std::uintptr_t id) override;
  int Run() override;
  void PostQuit(int code) override;

  // GUI thread; called by the receiver.
  void OnPosted(Message message);
  void OnQuit(int code);
  void OnQtTimer(int qt_timer);

 protected:
  void OnWindowDestroyed(WindowHandle window) override;

 private:
  class Receiver;

  Receiver* receiver_ = nullptr;  // owned; deleted on the GUI thread
  std::mutex post_lock_;           // guards `closed_` against posts from other threads
  bool closed_ = false;
  std::map<std::pair<WindowHandle, std::uintptr_t>, int> timers_;   // -> Qt timer id
  std::map<int, std::pair<WindowHandle, std::uintptr_t>> by_qt_id_;
  QEventLoop* running_ = nullptr;
  bool quit_pending_ = false;
  int quit_code_ = 0;
};

}  // namespace platform::qt
