/*
 * Builds and cuts length-prefixed frames. frame_body writes the prefix. feed keeps unconsumed
 * bytes in buffer_ and emits each complete body. It carries the unread byte count of an oversized
 * body across calls in skip_remaining_.
 */
#include "net/frame_reassembler.h"

#include <algorithm>

namespace net {

// The length is cut to 32 bits; "abc" gives 03 00 00 00 and then abc.
std::string frame_body(std::string_view body) {
  const auto n = static_cast<std::uint32_t>(body.size());
  std::string out;
  out.reserve(4 + body.size());
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
  out.append(body);
  return out;
}

void frame_reassembler::feed(const void* data, std::size_t length, const body_sink& emit) {
  const char* bytes = static_cast<const char*>(data);
  // Leftover bytes of an oversized body are dropped before anything is buffered.
  if (skip_remaining_ > 0) {
    const std::size_t skipped = static_cast<std::size_t>(std::min<std::uint64_t>(skip_remaining_, length));
    skip_remaining_ -= skipped;
    bytes += skipped;
    length -= skipped;
  }
  buffer_.append(bytes, length);
  std::size_t pos = 0;
  while (buffer_.size() - pos >= 4) {
    const auto* p = reinterpret_cast<const unsigned char*>(buffer_.data() + pos);
    const std::uint32_t body_length = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                                      (static_cast<std::uint32_t>(p[2]) << 16) |
                                      (static_cast<std::uint32_t>(p[3]) << 24);
    // With a limit of 100, a length of 300 and 50 bytes here, 54 bytes are consumed and 250 are
    // left to skip.
    if (body_length > max_body_) {
      // Skip what is here of it; the rest goes as it arrives.
      const std::size_t here = std::min<std::size_t>(buffer_.size() - pos - 4, body_length);
      skip_remaining_ = body_length - here;
      pos += 4 + here;
      continue;
    }
    if (buffer_.size() - pos - 4 < body_length) break;
    // The view points into buffer_ and is valid only during the call.
    emit(std::string_view(buffer_).substr(pos + 4, body_length));
    pos += 4 + static_cast<std::size_t>(body_length);
  }
  // Consumed bytes are erased once, after the loop, so pos stays valid while scanning.
  buffer_.erase(0, pos);
}

}  // namespace net
