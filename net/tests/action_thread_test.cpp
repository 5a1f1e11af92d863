#include "net/action_thread.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>

#include "support/loopback.h"

namespace {

using net_test::wait_until;

// The threads of this process now.
std::size_t thread_count() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// Records what each thread sees; `zero_turns` answers 0 that many times first.
class probe : public net::thread_action {
 public:
  explicit probe(int zero_turns = 0) : zero_turns_(zero_turns) {}
  ~probe() override { stop(); }

  struct seen_t {
    std::string os_name;
    std::thread::id action_id;
    bool started_before_action = false;
  };

  seen_t seen(int index) const {
    std::lock_guard lock(mutex_);
    return seen_[index];
  }
  int calls(int index) const { return calls_[index].load(); }
  int waits() const { return waits_.load(); }
  std::atomic<bool> after_stop{false};
  std::atomic<bool> stop_returned{false};

 protected:
  int action(int index) override {
    if (stop_returned.load()) after_stop = true;
    const int call = calls_[index]++;
    if (call == 0) {
      char name[32] = {};
      pthread_getname_np(pthread_self(), name, sizeof name);
      std::lock_guard lock(mutex_);
      seen_[index].os_name = name;
      seen_[index].action_id = std::this_thread::get_id();
      seen_[index].started_before_action = started_ids_.contains(std::this_thread::get_id());
    }
    return call < zero_turns_ ? 0 : 1;
  }

  void on_thread_started(std::thread::id id) override {
    std::lock_guard lock(mutex_);
    started_ids_.insert(id);
  }

  void wait_for_work(int index, int ms) override {
    if (calls_[index].load() <= zero_turns_) ++waits_;  // a wait while 0 was answered
    net::thread_action::wait_for_work(index, ms);
  }

 private:
  const int zero_turns_;
  mutable std::mutex mutex_;
  seen_t seen_[2];
  std::set<std::thread::id> started_ids_;
  std::atomic<int> calls_[2] = {0, 0};
  std::atomic<int> waits_{0};
};

TEST(ActionThreads, StartsTwoNamedThreadsWithTheirIndices) {
  probe owner;
  owner.start();
  ASSERT_TRUE(wait_until([&] { return owner.calls(0) > 2 && owner.calls(1) > 2; }));
  const auto work = owner.seen(0);
  const auto socket = owner.seen(1);
  EXPECT_EQ(work.os_name, "SERVER_WORK_THR");  // OS names are cut to 15 characters
  EXPECT_EQ(socket.os_name, "SERVER_SOCKET_T");
  EXPECT_NE(work.action_id, socket.action_id);
  EXPECT_TRUE(work.started_before_action);
  EXPECT_TRUE(socket.started_before_action);
  owner.stop();
  EXPECT_FALSE(owner.on_thread(0));
}

TEST(ActionThreads, StopJoinsAndNoActionFollowsIt) {
  probe owner;
  owner.start();
  ASSERT_TRUE(wait_until([&] { return owner.calls(0) > 0 && owner.calls(1) > 0; }));
  owner.stop();
  owner.stop_returned = true;
  const int work_calls = owner.calls(0);
  const int socket_calls = owner.calls(1);
  owner.stop();  // second call: nothing
  // Never restarted: start() makes no thread, so no action can follow. A
  // thread it made would be in the process's task list once it returned
  // (the joined ones may still be leaving it, so the count may drop).
  const std::size_t threads = thread_count();
  owner.start();
  EXPECT_LE(thread_count(), threads);
  EXPECT_EQ(owner.calls(0), work_calls);
  EXPECT_EQ(owner.calls(1), socket_calls);
  EXPECT_FALSE(owner.after_stop.load());
}

TEST(ActionThreads, ZeroMeansCallAgainWithoutWaiting) {
  probe owner(/*zero_turns=*/200);
  owner.start();
  ASSERT_TRUE(wait_until([&] { return owner.calls(0) > 201 && owner.calls(1) > 201; }));
  owner.stop();
  EXPECT_EQ(owner.waits(), 0);
}

}  // namespace
