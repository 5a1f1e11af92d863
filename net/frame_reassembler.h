#pragma once
// Cuts a byte stream into length-framed bodies: a 4-byte little-endian
// length, then that many bytes. No upper bound is put on a length here; the
// work queue refuses oversized bodies after they arrived whole.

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

  // Appends `data` and hands every complete body to `emit`, in order.
  void feed(const void* data, std::size_t length, const body_sink& emit);
  std::size_t buffered() const { return buffer_.size(); }

 private:
  std::string buffer_;
};

}  // namespace net
