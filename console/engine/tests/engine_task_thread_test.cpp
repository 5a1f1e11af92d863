/*
 * Checks TaskThread, which takes self-destroying objects from any thread through Queue and calls
 * SelfDestroy on them in order on one worker thread once Start runs. Stop first drains what was
 * queued. If it overruns its timeout, Stop returns false, logs one line through the constructor's
 * callback and leaves the thread detached. Objects queued when no thread was started are destroyed
 * along with the TaskThread.
 */
#include "console/engine/details/task_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "console/engine/engine.h"

namespace console::engine {
namespace {

// Notes its deletion: order and thread.
struct Log {
  // Deletions happen on the task thread, so the shared lists are guarded.
  std::mutex lock;
  std::vector<int> deleted;
  std::vector<std::thread::id> threads;
};

class Task final : public ISelfDestroyerGUIEngine {
 public:
  Task(int number, Log& log) : number_(number), log_(log) {}
  void SelfDestroy() override { delete this; }

 private:
  ~Task() {
    std::lock_guard guard(log_.lock);
    log_.deleted.push_back(number_);
    log_.threads.push_back(std::this_thread::get_id());
  }
  int number_;
  Log& log_;
};

TEST(TaskThreadTest, QueuedObjectsAreDeletedInOrderOnTheTaskThreadAndStopDrains) {
  Log log;
  TaskThread tasks(nullptr);
  tasks.Start();
  std::thread other([&] {
    for (int i = 0; i < 100; ++i) tasks.Queue(new Task(i, log));
  });
  other.join();
  for (int i = 100; i < 200; ++i) tasks.Queue(new Task(i, log));
  // Stop with no argument uses its default timeout.
  EXPECT_TRUE(tasks.Stop());  // everything queued before the stop still runs

  std::lock_guard guard(log.lock);
  ASSERT_EQ(log.deleted.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(log.deleted[static_cast<std::size_t>(i)], i);
  // Every deletion ran on one thread, and that thread is not the test's own.
  for (const auto& id : log.threads) {
    EXPECT_NE(id, std::this_thread::get_id());
    EXPECT_EQ(id, log.threads.front());
  }
}

// Blocks the task thread until released.
class Blocker final : public ISelfDestroyerGUIEngine {
 public:
  // Blocker never deletes itself: it lives on the test's stack and must outlive the detached
  // thread.
  void SelfDestroy() override {
    std::unique_lock guard(lock);
    running = true;
    changed.notify_all();
    changed.wait(guard, [&] { return released; });
    finished = true;
    changed.notify_all();
  }
  std::mutex lock;
  std::condition_variable changed;
  bool running = false;
  bool released = false;
  bool finished = false;
};

TEST(TaskThreadTest, StopThatRunsOverLeavesTheThreadDetachedAndSaysSo) {
  Blocker blocker;
  std::vector<std::string> lines;
  {
    TaskThread tasks([&](std::string_view line) { lines.emplace_back(line); });
    tasks.Start();
    tasks.Queue(&blocker);
    {
      std::unique_lock guard(blocker.lock);
      blocker.changed.wait(guard, [&] { return blocker.running; });
    }
    // The 20 ms timeout expires while the blocker waits, so Stop returns false and logs one line.
    EXPECT_FALSE(tasks.Stop(std::chrono::milliseconds(20)));
    EXPECT_EQ(lines.size(), 1u);
  }
  // The detached thread keeps its own state and ends once the task does.
  std::unique_lock guard(blocker.lock);
  blocker.released = true;
  blocker.changed.notify_all();
  blocker.changed.wait(guard, [&] { return blocker.finished; });
}

TEST(TaskThreadTest, ObjectsQueuedWithoutARunningThreadAreDeletedWithIt) {
  Log log;
  {
    TaskThread tasks(nullptr);
    // Start was never called.
    tasks.Queue(new Task(1, log));
  }
  EXPECT_EQ(log.deleted, std::vector<int>{1});
}

}  // namespace
}  // namespace console::engine
