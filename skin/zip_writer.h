#pragma once
// A minimal ZIP writer for the resource builders: stored or deflated entries
// in memory, fixed timestamps so that equal inputs give equal archives.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace skin {

class ZipWriter {
 public:
  enum class Method { kStored, kDeflated, kSmaller };

  // `name` is UTF-8 with '/' between folders. False when the name or data is
  // beyond what a ZIP without extensions can hold, or deflate fails.
  bool Add(std::string_view name, std::span<const std::uint8_t> data, Method method);

  // The archive: local headers with data, central directory, end record.
  std::vector<std::uint8_t> Finish() const;

 private:
  struct Entry {
    std::string name;
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint32_t compressed_size = 0;
    std::uint32_t size = 0;
    std::uint32_t offset = 0;
  };
  std::vector<Entry> entries_;
  std::vector<std::uint8_t> body_;
};

}  // namespace skin
