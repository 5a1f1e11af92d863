#pragma once
// Small socket-library helpers: start-up and address text.

#include <cstdint>
#include <string>

namespace net {

// Any thread, idempotent. On POSIX there is no socket library to start: SIGPIPE
// is ignored for the whole process (sends use MSG_NOSIGNAL as well) and the
// answer is true.
bool start_network();

// Any thread. Dotted decimal form of an IPv4 address in network byte order.
std::string address_text(std::uint32_t address);

}  // namespace net
