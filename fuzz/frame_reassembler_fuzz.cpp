// Frame reassembly over arbitrary byte streams cut at arbitrary points: the
// bodies must not depend on where the stream was cut.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "net/frame_reassembler.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t step = 1 + data[0] % 7;
  const std::uint8_t* stream = data + 1;
  const std::size_t length = size - 1;

  std::vector<std::string> whole, pieces;
  net::frame_reassembler a, b;
  a.feed(stream, length, [&](std::string_view body) { whole.emplace_back(body); });
  for (std::size_t pos = 0; pos < length; pos += step) {
    b.feed(stream + pos, std::min(step, length - pos), [&](std::string_view body) { pieces.emplace_back(body); });
  }
  if (whole != pieces || a.buffered() != b.buffered()) std::abort();
  return 0;
}
