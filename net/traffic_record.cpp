/*
 * Counts bytes received and sent and hands out connection ids; each of the three counters has its
 * own mutex, so updating one never waits on another.
 */
#include "net/traffic_record.h"

namespace net {

cid_t traffic_record::next_cid() {
  std::lock_guard lock(cid_mutex_);
  return cid_counter_++;
}

void traffic_record::add_received(std::uint64_t bytes) {
  std::lock_guard lock(received_mutex_);
  bytes_received_ += bytes;
}

void traffic_record::add_sent(std::uint64_t bytes) {
  std::lock_guard lock(sent_mutex_);
  bytes_sent_ += bytes;
}

std::uint64_t traffic_record::bytes_received() const {
  std::lock_guard lock(received_mutex_);
  return bytes_received_;
}

std::uint64_t traffic_record::bytes_sent() const {
  std::lock_guard lock(sent_mutex_);
  return bytes_sent_;
}

}  // namespace net
