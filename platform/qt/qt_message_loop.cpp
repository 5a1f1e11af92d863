/*
 * Lets any thread post messages and quits, while timers, quits and dispatch stay on the GUI
 * thread, where the Receiver object lives. PostMessage and PostQuit wrap the message or the quit
 * code in a PostedEvent and queue it to the receiver under `post_lock_`. The receiver's event
 * handler hands each one to OnPosted or OnQuit. Qt timer ticks arrive as timer events and are
 * mapped back to their window and id through two maps that are kept in step. Run nests a
 * QEventLoop, and `running_` tracks the innermost one so that a quit exits only that loop.
 */
#include "platform/qt/qt_message_loop.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QTimerEvent>

namespace platform::qt {
namespace {

QEvent::Type PostedType() {
  // Registered once, on first use; the function-local static makes that initialisation
  // thread-safe, since posts may come from any thread.
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

class PostedEvent final : public QEvent {
 public:
  PostedEvent(Message message, bool quit, int code)
      : QEvent(PostedType()), message_(std::move(message)), quit_(quit), code_(code) {}
  Message message_;
  bool quit_;
  int code_;
};

}  // namespace

class QtMessageLoop::Receiver final : public QObject {
 public:
  explicit Receiver(QtMessageLoop* loop) : loop_(loop) {}

 protected:
  bool event(QEvent* event) override {
    // Only the loop's own event type is consumed and reported as handled; every other event, timer
    // events included, goes to QObject's handling.
    if (event->type() == PostedType()) {
      auto* posted = static_cast<PostedEvent*>(event);
      if (posted->quit_) {
        loop_->OnQuit(posted->code_);
      } else {
        loop_->OnPosted(std::move(posted->message_));
      }
      return true;
    }
    return QObject::event(event);
  }
  void timerEvent(QTimerEvent* event) override { loop_->OnQtTimer(event->timerId()); }

 private:
  QtMessageLoop* loop_;
};

// Without an event dispatcher at construction no idle hook is connected, so idle handlers never
// run. The receiver is the connection's context, so the hook ends when the receiver is deleted.
QtMessageLoop::QtMessageLoop() : receiver_(new Receiver(this)) {
  if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, receiver_, [this] { RunIdleHandlers(); });
  }
}

QtMessageLoop::~QtMessageLoop() {
  {
    std::lock_guard guard(post_lock_);
    // Set under the lock so that once the destructor passes this point, posts from other threads
    // fail instead of queueing to a receiver that is about to go.
    closed_ = true;
  }
  // Pending posted events die with their receiver, releasing their payloads.
  delete receiver_;
}

bool QtMessageLoop::PostMessage(Message message) {
  std::lock_guard guard(post_lock_);
  if (closed_) return false;
  QCoreApplication::postEvent(receiver_, new PostedEvent(std::move(message), false, 0));
  return true;
}

void QtMessageLoop::PostQuit(int code) {
  std::lock_guard guard(post_lock_);
  if (closed_) return;
  QCoreApplication::postEvent(receiver_, new PostedEvent(Message{}, true, code));
}

void QtMessageLoop::OnPosted(Message message) { DispatchRetrieved(std::move(message)); }

void QtMessageLoop::OnQuit(int code) {
  if (running_ != nullptr) {
    running_->exit(code);
  } else {
    // A quit delivered while no Run is active is kept, and the next Run returns its code at once
    // without entering a loop.
    quit_pending_ = true;
    quit_code_ = code;
  }
}

int QtMessageLoop::Run() {
  if (quit_pending_) {
    quit_pending_ = false;
    return quit_code_;
  }
  QEventLoop loop;
  // Nested runs save the outer loop and restore it afterwards, so a quit always exits the
  // innermost running loop.
  QEventLoop* outer = std::exchange(running_, &loop);
  int code = loop.exec();
  running_ = outer;
  return code;
}

bool QtMessageLoop::SetTimer(WindowHandle window, std::uintptr_t id, unsigned interval_ms) {
  if (!IsWindow(window)) return false;
  // Setting an id that is already running replaces its Qt timer.
  KillTimer(window, id);
  // The interval is clamped to 1 ms through INT_MAX, so 0 becomes 1 ms and values above INT_MAX
  // become INT_MAX. startTimer returns 0 on failure.
  int qt_timer = receiver_->startTimer(static_cast<int>(std::max(1u, std::min(interval_ms, 0x7FFFFFFFu))),
                                       Qt::PreciseTimer);
  if (qt_timer == 0) return false;
  timers_[{window, id}] = qt_timer;
  by_qt_id_[qt_timer] = {window, id};
  return true;
}

bool QtMessageLoop::KillTimer(WindowHandle window, std::uintptr_t id) {
  auto it = timers_.find({window, id});
  if (it == timers_.end()) return false;
  receiver_->killTimer(it->second);
  by_qt_id_.erase(it->second);
  timers_.erase(it);
  return true;
}

void QtMessageLoop::OnQtTimer(int qt_timer) {
  auto it = by_qt_id_.find(qt_timer);
  // Ids that are no longer mapped, such as a killed timer, are dropped.
  if (it == by_qt_id_.end()) return;
  auto [window, id] = it->second;
  // The caller's timer id travels as the message's first parameter.
  DispatchRetrieved(Message{window, kMsgTimer, id, 0, nullptr});
}

void QtMessageLoop::OnWindowDestroyed(WindowHandle window) {
  // Every timer of the destroyed window is stopped and removed from both maps.
  for (auto it = timers_.begin(); it != timers_.end();) {
    if (it->first.first == window) {
      receiver_->killTimer(it->second);
      by_qt_id_.erase(it->second);
      it = timers_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace platform::qt
