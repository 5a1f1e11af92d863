#pragma once
// Connection ids, connection kinds and the work-queue event of the TCP core.

#include <cstdint>
#include <string>

namespace net {

// Unique per connection for the life of the process (see traffic_record).
using cid_t = std::uint64_t;
inline constexpr cid_t k_no_cid = ~cid_t{0};

// Connection kinds.
inline constexpr std::int32_t k_kind_incoming = 1;  // TLS server role; never created here
inline constexpr std::int32_t k_kind_outgoing = 2;  // made by this process; TLS client role

// Event codes raised by the core itself. Protocol layers raise their own
// codes (7, 1001, 1002, 3001, 3002, 3003) through the same queue; those are
// listed with their layers.
inline constexpr std::int32_t k_event_closed = -1;     // closed for any reason, or close requested
inline constexpr std::int32_t k_event_connected = -2;  // connect completed (first writable poll)
// The connect was refused or failed. The connection itself still ends at its
// connect deadline (k_event_closed), like one never answered; a layer that
// wants to say "refused" at once may close it now.
inline constexpr std::int32_t k_event_connect_failed = -3;

// One entry of the work queue.
struct net_event {
  cid_t cid = k_no_cid;
  std::int32_t code = 0;
  std::int32_t kind = 0;
  std::string data;
};

}  // namespace net
