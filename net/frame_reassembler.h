#pragma once
// Cuts a byte stream into length-framed bodies: a 4-byte little-endian
// length, then that many bytes. A body longer than the limit could never be
// delivered, so its bytes are skipped as they arrive instead of buffered: a
// forged length costs no memory and the stream stays in step after it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace net {

// The frame of a body: its length, little-endian, then the body.
std::string frame_body(std::string_view body);

class frame_reassembler {
 public:
  using body_sink = std::function<void(std::string_view body)>;

  explicit frame_reassembler(std::size_t max_body = SIZE_MAX) : max_body_(max_body) {}

  // Appends `data` and hands every complete body to `emit`, in order.
  void feed(const void* data, std::size_t length, const body_sink& emit);
  std::size_t buffered() const { return buffer_.size(); }
  // Bytes of an oversized body still to be skipped.
  std::uint64_t skipping() const { return skip_remaining_; }

 private:
  std::size_t max_body_;
  std::uint64_t skip_remaining_ = 0;
  std::string buffer_;
};

}  // namespace net
