#pragma once
// The shared traffic record: byte counters and the connection id counter,
// one per process, handed to every connection.

#include <cstdint>
#include <mutex>

#include "net/net_event.h"

namespace net {

// Any thread; each group has its own mutex.
class traffic_record {
 public:
  // Answers the counter's current value and increments it (starts at 0).
  cid_t next_cid();

  void add_received(std::uint64_t bytes);
  void add_sent(std::uint64_t bytes);
  std::uint64_t bytes_received() const;
  std::uint64_t bytes_sent() const;

 private:
  mutable std::mutex received_mutex_;
  std::uint64_t bytes_received_ = 0;
  mutable std::mutex sent_mutex_;
  std::uint64_t bytes_sent_ = 0;
  std::mutex cid_mutex_;
  cid_t cid_counter_ = 0;
};

}  // namespace net
