#include "net/format_message.h"

#include <cstdio>
#include <vector>

namespace net {

std::string format_message(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::string result = vformat_message(format, args);
  va_end(args);
  return result;
}

std::string vformat_message(const char* format, std::va_list args) {
  // Start with 256 bytes and retry once with the reported length. A negative
  // answer is an encoding error here (not a too-small buffer, as with the
  // Windows formatter), which a larger buffer would not cure: the result is
  // empty then instead of a loop that grows the buffer without end.
  constexpr std::size_t k_initial_size = 256;
  std::vector<char> buffer(k_initial_size);
  for (;;) {
    std::va_list copy;
    va_copy(copy, args);
    const int needed = std::vsnprintf(buffer.data(), buffer.size(), format, copy);
    va_end(copy);
    if (needed < 0) {
      return {};
    }
    if (static_cast<std::size_t>(needed) >= buffer.size()) {
      buffer.resize(static_cast<std::size_t>(needed) + 1);
      continue;
    }
    return std::string(buffer.data(), static_cast<std::size_t>(needed));
  }
}

}  // namespace net
