/*
 * Runs queued settings writes one at a time, in queue order, on a worker thread. The destructor
 * sets stopping_ and joins, so the worker drains every queued write first.
 */
#include "console/room/store_writer.h"

namespace room {

// thread_ is declared last, so the lock, queue and flag exist before Run starts.
StoreWriter::StoreWriter(console::SettingsStore& store) : store_(store), thread_([this] { Run(); }) {}

StoreWriter::~StoreWriter() {
  {
    std::lock_guard guard(lock_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void StoreWriter::Queue(std::function<void(console::SettingsStore&)> write) {
  {
    std::lock_guard guard(lock_);
    writes_.push_back(std::move(write));
  }
  wake_.notify_one();
}

void StoreWriter::Run() {
  std::unique_lock guard(lock_);
  for (;;) {
    wake_.wait(guard, [this] { return stopping_ || !writes_.empty(); });
    // Stopping still runs what was queued: the last write is the exit save.
    if (writes_.empty()) return;
    auto write = std::move(writes_.front());
    writes_.pop_front();
    // The lock is released during the write, so Queue never waits for a store operation.
    guard.unlock();
    write(store_);
    guard.lock();
  }
}

}  // namespace room
