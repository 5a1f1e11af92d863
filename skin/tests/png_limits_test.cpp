// Forged chunk lengths must not make the decoder take memory for data that
// is not there. Alone in its executable, so the process's peak memory
// before the decode is small and a large allocation shows.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

#include "skin/png_decoder.h"

namespace skin {
namespace {

long MaxRssKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// A valid header followed by a chunk that declares `length` bytes but
// carries only 100.
std::vector<std::uint8_t> ForgedChunk(const char* type, std::uint32_t length) {
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  auto put32 = [&](std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<std::uint8_t>(v >> shift));
  };
  put32(13);
  const std::size_t start = png.size();
  const std::uint8_t ihdr[] = {'I', 'H', 'D', 'R', 0, 0, 0, 7, 0, 0, 0, 5, 8, 2, 0, 0, 0};
  for (std::uint8_t byte : ihdr) png.push_back(byte);
  put32(static_cast<std::uint32_t>(crc32(0, png.data() + start, static_cast<uInt>(png.size() - start))));
  put32(length);
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), 100, 'a');
  return png;
}

TEST(PngLimitsTest, DeclaredChunkLengthBeyondTheDataTakesNoMemory) {
  const long before = MaxRssKb();
  for (const char* type : {"sPLT", "iCCP", "zTXt", "IDAT", "abCd"}) {
    DecodedPng decoded;
    EXPECT_FALSE(DecodePng(ForgedChunk(type, 0x74000000u), decoded)) << type;
  }
  EXPECT_LT(MaxRssKb() - before, 64 * 1024) << "peak memory grew by more than 64 MB";
}

}  // namespace
}  // namespace skin
