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
  // Start with 256 bytes; grow to the reported length, or double on an error.
  constexpr std::size_t k_initial_size = 256;
  constexpr std::size_t k_give_up_size = std::size_t{1} << 30;
  std::vector<char> buffer(k_initial_size);
  for (;;) {
    std::va_list copy;
    va_copy(copy, args);
    const int needed = std::vsnprintf(buffer.data(), buffer.size(), format, copy);
    va_end(copy);
    if (needed < 0) {
      if (buffer.size() >= k_give_up_size) {
        return {};
      }
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (static_cast<std::size_t>(needed) >= buffer.size()) {
      buffer.resize(static_cast<std::size_t>(needed) + 1);
      continue;
    }
    return std::string(buffer.data(), static_cast<std::size_t>(needed));
  }
}

}  // namespace net
