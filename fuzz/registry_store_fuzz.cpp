// The registry store's reader over arbitrary files. The CRC line would turn
// away nearly every mutated input, so for inputs whose first byte is even
// the harness seals the rest with a correct "end" line and the parser's
// structure checks get exercised. Whatever parses must serialise and parse
// back to the same tree.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/registry_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if ((data[0] & 1) == 0) {
    char end[32];
    std::snprintf(end, sizeof end, "end %08X\n", static_cast<unsigned>(platform::Crc32(text)));
    text += end;
  }
  std::string error;
  const auto tree = platform::ParseRegistry(text, error);
  if (!tree) {
    return 0;
  }
  const std::string again = platform::SerializeRegistry(*tree);
  const auto reread = platform::ParseRegistry(again, error);
  if (!reread || !(*reread == *tree)) {
    std::abort();
  }
  return 0;
}
