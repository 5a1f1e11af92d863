#pragma once
// Named worker threads that call one virtual operation of their owner again
// and again.
//
// thread_action is the owner side; the TCP core derives from it. Each thread
// runs an action_thread_t body: call action(index), then, unless it answered
// 0, wait_for_work(index, ms). The default wait is a plain sleep; an owner
// may override it to wait for a wake-up signal instead (the TCP core's
// wake-up pacing, docs/architecture.md, "Pacing").

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace net {

class thread_action;

// The body of one thread: owner, name, index and the running thread's id.
class action_thread_t {
 public:
  action_thread_t(thread_action& owner, const char* name, int index);
  virtual ~action_thread_t();

  // On the new thread: log, record the id, then action/wait until stopped.
  void run();

  const char* name() const { return name_; }
  int index() const { return index_; }
  std::thread::id thread_id() const { return thread_id_.load(); }

 private:
  thread_action& owner_;
  const char* name_;  // static text
  int index_;
  std::atomic<std::thread::id> thread_id_{};
};

class thread_action {
 public:
  // The two threads every TCP core starts, with their indices.
  static constexpr int k_work_thread = 0;
  static constexpr int k_socket_thread = 1;
  static constexpr const char* k_work_thread_name = "SERVER_WORK_THREAD";
  static constexpr const char* k_socket_thread_name = "SERVER_SOCKET_THREAD";

  thread_action();
  virtual ~thread_action();
  thread_action(const thread_action&) = delete;
  thread_action& operator=(const thread_action&) = delete;

  // Any thread but the owner's own. Starts "SERVER_WORK_THREAD" (index 0) and
  // "SERVER_SOCKET_THREAD" (index 1). A failure to create a thread throws the
  // std::system_error of std::thread; a thread created before it keeps running
  // until stop(). An owner is never restarted: start() after stop() does nothing.
  void start();

  // Any thread but the owner's own. Sets the stop flag, wakes waiting threads,
  // joins them. A second call does nothing here; derived classes add clean-up.
  virtual void stop();

  bool stop_requested() const { return stop_flag_.load(std::memory_order_acquire) != 0; }
  bool started() const { return started_.load(std::memory_order_acquire); }

  // Any thread. True when called on the owner's thread with that index.
  bool on_thread(int index) const;

 protected:
  // On the owner's threads: one turn; answers milliseconds to wait before the
  // next turn, 0 = call again at once.
  virtual int action(int thread_index) = 0;

  // On each new thread, once, before its first action().
  virtual void on_thread_started(std::thread::id thread_id);

  // On the owner's threads, after an action() that answered ms != 0. Waits
  // until the next turn is due; the default sleeps ms milliseconds.
  virtual void wait_for_work(int thread_index, int ms);

  // Called by stop() after the stop flag is set and before joining, so that
  // an owner whose threads wait for a signal can wake them.
  virtual void on_stop_requested();

 private:
  friend class action_thread_t;

  std::atomic<int> stop_flag_{0};
  std::atomic<bool> started_{false};
  std::mutex lifecycle_mutex_;  // serializes start() and stop()
  std::vector<std::shared_ptr<action_thread_t>> threads_;  // thread list
  std::vector<std::thread> group_;                        // running OS threads
  std::array<std::atomic<std::thread::id>, 2> thread_ids_{};
};

}  // namespace net
