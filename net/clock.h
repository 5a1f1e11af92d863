#pragma once
// Wall clock, sleeping and broken-down local time for the network core.

#include <cstdint>
#include <ctime>

namespace net {

// Milliseconds between 1601-01-01 and 1970-01-01 (UTC).
inline constexpr std::int64_t k_epoch_1601_offset_ms = 11644473600000;

// Any thread. Milliseconds of the system wall clock counted from
// 1601-01-01 UTC. Every deadline of the network core uses it.
std::int64_t now_ms();

// Any thread.
void sleep_ms(std::int64_t milliseconds);

// Any thread. Broken-down local time of `seconds` since 1970-01-01 UTC.
std::tm local_time(std::time_t seconds);

}  // namespace net
