#pragma once
// Host names to IPv4 addresses for the network clients.

#include <cstdint>
#include <optional>
#include <string>

namespace control {

// Any thread; blocks the caller. The first IPv4 address of `host` (a dotted
// address is taken as it is), in network byte order. Resolutions are
// serialized by one process-wide mutex.
std::optional<std::uint32_t> resolve_ipv4(const std::string& host);

}  // namespace control
