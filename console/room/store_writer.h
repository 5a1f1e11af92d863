#pragma once
// StoreWriter: the room windows' writes to the settings store, run in order
// on a thread of their own, so that the GUI thread never waits for the
// store's flush or the keyring. The destructor finishes every queued write.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "console/settings_store.h"

namespace room {

class StoreWriter {
 public:
  explicit StoreWriter(console::SettingsStore& store);
  ~StoreWriter();
  StoreWriter(const StoreWriter&) = delete;
  StoreWriter& operator=(const StoreWriter&) = delete;

  // GUI thread. Queues a write; it runs after every write queued before it.
  void Queue(std::function<void(console::SettingsStore&)> write);

 private:
  void Run();

  console::SettingsStore& store_;
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::function<void(console::SettingsStore&)>> writes_;  // under lock_
  bool stopping_ = false;                                              // under lock_
  std::thread thread_;
};

}  // namespace room
