/*
 * Runs queued self-destroying objects on one background thread. Queue appends to the shared list
 * under the lock; Loop moves the whole list into a local batch and runs that batch with the lock
 * released; Stop sets the stop flag and waits on `done` until the loop reports it has drained. The
 * State is held by both this object and the thread's lambda, so a thread detached by a timed-out
 * Stop keeps its lock and queue alive.
 */
#include "console/engine/details/task_thread.h"

#include <pthread.h>

#include "console/engine/engine.h"

namespace console::engine {

TaskThread::TaskThread(Log log) : log_(std::move(log)), state_(std::make_shared<State>()) {}

TaskThread::~TaskThread() {
  if (thread_.joinable()) Stop();
  std::deque<ISelfDestroyerGUIEngine*> left;
  {
    std::lock_guard guard(state_->lock);
    // Stop set without finished means Stop detached the thread, which still drains `incoming`;
    // otherwise the thread never started or has already ended, and whatever is left runs here.
    if (!state_->finished && state_->stop) return;  // a detached thread still owns the list
    left.swap(state_->incoming);
  }
  for (ISelfDestroyerGUIEngine* task : left) task->SelfDestroy();
}

void TaskThread::Start() {
  if (thread_.joinable()) return;
  thread_ = std::thread([state = state_] {
    pthread_setname_np(pthread_self(), "engine_tasks");
    Loop(state);
  });
}

void TaskThread::Queue(ISelfDestroyerGUIEngine* task) {
  if (task == nullptr) return;
  {
    std::lock_guard guard(state_->lock);
    state_->incoming.push_back(task);
  }
  state_->wake.notify_one();
}

void TaskThread::Loop(const std::shared_ptr<State>& state) {
  std::deque<ISelfDestroyerGUIEngine*> working;
  for (;;) {
    while (!working.empty()) {
      ISelfDestroyerGUIEngine* task = working.front();
      working.pop_front();
      task->SelfDestroy();
    }
    std::unique_lock guard(state->lock);
    while (!state->incoming.empty()) {
      working.push_back(state->incoming.front());
      state->incoming.pop_front();
    }
    // The loop ends only when stop is set and the batch just taken is empty, so tasks queued
    // before or during the stop still run first.
    if (state->stop && working.empty()) {
      state->finished = true;
      state->done.notify_all();
      return;
    }
    if (working.empty()) {
      state->wake.wait_for(guard, std::chrono::milliseconds(15),
                           [&] { return state->stop || !state->incoming.empty(); });
    }
  }
}

bool TaskThread::Stop(std::chrono::milliseconds limit) {
  if (!thread_.joinable()) return true;
  std::unique_lock guard(state_->lock);
  state_->stop = true;
  state_->wake.notify_one();
  const bool ended = state_->done.wait_for(guard, limit, [&] { return state_->finished; });
  guard.unlock();
  if (ended) {
    thread_.join();
    return true;
  }
  thread_.detach();
  if (log_) log_("the engine's task thread did not end within the stop time; it is left running");
  return false;
}

}  // namespace console::engine
