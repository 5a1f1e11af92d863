#pragma once
// The engine's background task thread: deferred deletion of window objects
// whose windows are gone. Tasks queued from any thread run in queue order
// on this thread; between passes it waits 15 ms or until a task arrives.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

class ISelfDestroyerGUIEngine;

namespace console::engine {

class TaskThread {
 public:
  using Log = std::function<void(std::string_view)>;

  explicit TaskThread(Log log);
  // Runs what is still queued (only left after a stop that ran over).
  ~TaskThread();
  TaskThread(const TaskThread&) = delete;
  TaskThread& operator=(const TaskThread&) = delete;

  // GUI thread.
  void Start();
  // Any thread.
  void Queue(ISelfDestroyerGUIEngine* task);
  // GUI thread. Sets the stop event; the thread runs every task queued so
  // far, then ends. Waits up to `limit`; a thread that has not ended by then
  // is left running detached and logged (threads are not killed here).
  // True when the thread ended.
  bool Stop(std::chrono::milliseconds limit = std::chrono::milliseconds(7000));

 private:
  // Shared with the thread, so a detached thread never outlives its state.
  struct State {
    std::mutex lock;
    std::condition_variable wake;
    std::deque<ISelfDestroyerGUIEngine*> incoming;  // under lock
    bool stop = false;                              // under lock: the stop event
    bool finished = false;                          // under lock
    std::condition_variable done;
  };
  static void Loop(const std::shared_ptr<State>& state);

  Log log_;
  std::shared_ptr<State> state_;
  std::thread thread_;
};

}  // namespace console::engine
