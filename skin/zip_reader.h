#pragma once
// The ZIP subset the skin reads from memory: the skin archive and deciphered
// language packs. Stored and deflated entries; no ZIP64, no encryption.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace skin {

// One central directory header (all fields little-endian in the file).
struct ZipEntry {
  std::uint16_t version_made_by = 0;
  std::uint16_t version_needed = 0;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint32_t modified = 0;  // DOS time in the low half, date in the high half
  std::uint32_t crc32 = 0;
  std::uint32_t compressed_size = 0;
  std::uint32_t uncompressed_size = 0;
  std::uint16_t name_length = 0;
  std::uint16_t extra_length = 0;
  std::uint16_t comment_length = 0;
  std::uint16_t disk_start = 0;
  std::uint16_t internal_attributes = 0;
  std::uint32_t external_attributes = 0;
  std::uint32_t local_header_offset = 0;
  std::wstring name;  // decoded from UTF-8 (Latin-1 when not valid UTF-8)
};

enum class ZipError {
  kNone,
  kNoEndRecord,       // no end record within the last 65535 bytes
  kBadEndRecord,      // several disks, unequal counts, offsets past the record
  kBadDirectory,      // a directory header is cut short or lacks its signature
  kUnsupportedMethod, // neither stored (0) nor deflated (8)
  kBadLocalHeader,    // the local header is out of bounds or lacks its signature
  kDataOutOfBounds,   // the entry's data runs past the archive
  kStreamError,       // the deflate stream is damaged
  kTruncated,         // the data ends before the uncompressed size is reached
  kCrcMismatch,
};

const char* Describe(ZipError error);

// Longest entry name accepted; longer ones are left out of the directory.
inline constexpr std::size_t kMaxZipNameLength = 259;

class ZipDirectory {
 public:
  // Reads the directory of the ZIP image `archive`; data may precede the
  // archive (the base offset). On failure the object is left empty.
  ZipError Read(std::span<const std::uint8_t> archive);

  // In central directory order; names too long are left out.
  const std::vector<ZipEntry>& Entries() const { return entries_; }
  // Exact name comparison; the first of equal names wins.
  const ZipEntry* Find(std::wstring_view name) const;
  std::uint64_t BaseOffset() const { return base_offset_; }
  // How many directory headers were left out for their name's length.
  std::size_t SkippedEntries() const { return skipped_; }

  // Extracts `entry` of `archive` (the image Read was given) into `out` and
  // checks its CRC-32. `out` is unspecified after a failure.
  ZipError Extract(std::span<const std::uint8_t> archive, const ZipEntry& entry,
                   std::vector<std::uint8_t>& out) const;

 private:
  std::vector<ZipEntry> entries_;
  std::map<std::wstring, std::size_t, std::less<>> index_;
  std::uint64_t base_offset_ = 0;
  std::size_t skipped_ = 0;
};

}  // namespace skin
