/*
 * Parses a ZIP image held in memory and extracts single entries from it. Read scans backwards for
 * the end of central directory record, checks it, and works out how many bytes of other data
 * precede the archive. It then walks the central directory with a bounds-checked Cursor, building
 * the entry list and a name index. Extract goes from an entry's local header, shifted by that base
 * offset, to its data. It copies or inflates the data to the recorded size and checks its CRC-32,
 * so it needs the same image Read was given.
 */
#include "skin/zip_reader.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include <zlib.h>

#include "skin/utf8.h"

namespace skin {
namespace {

constexpr std::uint32_t kCentralSignature = 0x02014B50;
constexpr std::uint32_t kLocalSignature = 0x04034B50;
constexpr std::size_t kLocalHeaderSize = 30;
// Only the comment can follow the end record, and its length field has 16 bits, so the search
// covers at most the last 65535 bytes.
constexpr std::size_t kSearchLimit = 65535;
constexpr std::size_t kSearchStep = 1024;
constexpr std::size_t kChunk = 16384;

// Little-endian reads over a span; any read past the end sets the sticky
// failure flag and yields 0.
class Cursor {
 public:
  Cursor(std::span<const std::uint8_t> bytes, std::uint64_t at) : bytes_(bytes), at_(at) {}

  std::uint16_t U16() { return static_cast<std::uint16_t>(Read(2)); }
  std::uint32_t U32() { return static_cast<std::uint32_t>(Read(4)); }
  std::span<const std::uint8_t> Bytes(std::size_t n) {
    if (!Has(n)) {
      failed_ = true;
      return {};
    }
    auto part = bytes_.subspan(static_cast<std::size_t>(at_), n);
    at_ += n;
    return part;
  }
  void Skip(std::size_t n) { Bytes(n); }
  bool Failed() const { return failed_; }
  std::uint64_t Position() const { return at_; }

 private:
  // at_ is compared with the size before the subtraction, so a position past the end fails instead
  // of wrapping around.
  bool Has(std::size_t n) const { return at_ <= bytes_.size() && bytes_.size() - at_ >= n; }
  std::uint32_t Read(std::size_t n) {
    // Once the cursor has failed, reads return 0 without moving. A caller can read a whole header
    // and test Failed once at the end.
    if (failed_ || !Has(n)) {
      failed_ = true;
      return 0;
    }
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < n; ++i) {
      // Byte i lands at bits 8i; for example, the bytes 50 4B 03 04 give 0x04034B50.
      value |= static_cast<std::uint32_t>(bytes_[static_cast<std::size_t>(at_) + i]) << (8 * i);
    }
    at_ += n;
    return value;
  }

  std::span<const std::uint8_t> bytes_;
  std::uint64_t at_;
  bool failed_ = false;
};

// Backwards over the last min(size, 65535) bytes in blocks of up to 1028
// bytes that overlap by 4, each scanned from its end; the match nearest the
// end wins. Position 0 counts as no match.
std::optional<std::size_t> FindEndRecord(std::span<const std::uint8_t> archive) {
  const std::size_t size = archive.size();
  const std::size_t max_back = std::min(size, kSearchLimit);
  // back counts bytes from the end. With a size of 3000, blocks start at 1972, 948 and 0, and each
  // is 1028 bytes long, so a signature that straddles two blocks is still found. Images of 4 bytes
  // or fewer skip the loop and give no match.
  std::size_t back = 4;
  while (back < max_back) {
    back = std::min(back + kSearchStep, max_back);
    const std::size_t start = size - back;
    const std::size_t length = std::min(kSearchStep + 4, size - start);
    // From length - 4 down to 0: every position with four bytes after it.
    for (std::size_t i = length - 3; i-- > 0;) {
      const std::uint8_t* p = archive.data() + start + i;
      if (p[0] == 'P' && p[1] == 'K' && p[2] == 5 && p[3] == 6) {
        if (start + i == 0) {
          return std::nullopt;
        }
        return start + i;
      }
    }
  }
  return std::nullopt;
}

// Negative window bits select raw deflate data with no zlib header. Output is capped at size
// bytes, so a longer stream stops once size bytes have come out. The caller passes out empty.
ZipError Inflate(std::span<const std::uint8_t> data, std::uint32_t size, std::vector<std::uint8_t>& out) {
  z_stream stream{};
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
    return ZipError::kStreamError;
  }
  // Input and output move in chunks of 16384 bytes, well inside uInt.
  std::size_t consumed = 0;
  ZipError result = ZipError::kNone;
  bool ended = false;
  while (out.size() < size && !ended) {
    // New input is given only after zlib has used all of the previous chunk. Once the data runs
    // out, avail_in stays 0, and a stalled inflate returns Z_BUF_ERROR.
    if (stream.avail_in == 0 && consumed < data.size()) {
      const std::size_t n = std::min(kChunk, data.size() - consumed);
      stream.next_in = const_cast<Bytef*>(data.data() + consumed);
      stream.avail_in = static_cast<uInt>(n);
      consumed += n;
    }
    const std::size_t old = out.size();
    const std::size_t room = std::min<std::size_t>(kChunk, size - old);
    // out grows by at most one chunk and is cut back to what inflate actually wrote, so its size
    // is always the count of bytes produced.
    out.resize(old + room);
    stream.next_out = out.data() + old;
    stream.avail_out = static_cast<uInt>(room);
    const int status = inflate(&stream, Z_NO_FLUSH);
    out.resize(old + room - stream.avail_out);
    if (status == Z_STREAM_END) {
      ended = true;
    } else if (status == Z_BUF_ERROR) {
      // No progress: the input is used up before the data is complete.
      result = ZipError::kTruncated;
      break;
    } else if (status != Z_OK) {
      result = ZipError::kStreamError;
      break;
    }
  }
  inflateEnd(&stream);
  // A stream that ends before size bytes have come out is also reported as truncated.
  if (result == ZipError::kNone && out.size() != size) {
    result = ZipError::kTruncated;
  }
  return result;
}

}  // namespace

const char* Describe(ZipError error) {
  switch (error) {
    case ZipError::kNone: return "no error";
    case ZipError::kNoEndRecord: return "no end of central directory record in the last 65535 bytes";
    case ZipError::kBadEndRecord: return "the end of central directory record is inconsistent";
    case ZipError::kBadDirectory: return "the central directory is damaged";
    case ZipError::kUnsupportedMethod: return "unsupported compression method (only stored and deflate)";
    case ZipError::kBadLocalHeader: return "the local header is damaged";
    case ZipError::kDataOutOfBounds: return "the entry's data runs past the archive";
    case ZipError::kStreamError: return "the deflate stream is damaged";
    case ZipError::kTruncated: return "the entry's data is cut short";
    case ZipError::kCrcMismatch: return "CRC-32 mismatch";
  }
  return "unknown error";
}

ZipError ZipDirectory::Read(std::span<const std::uint8_t> archive) {
  entries_.clear();
  index_.clear();
  base_offset_ = 0;
  skipped_ = 0;

  const auto record = FindEndRecord(archive);
  if (!record) {
    return ZipError::kNoEndRecord;
  }
  // Starts just past the 4-byte signature; the fields follow in the record's fixed order.
  Cursor end(archive, *record + 4);
  const std::uint16_t this_disk = end.U16();
  const std::uint16_t directory_disk = end.U16();
  const std::uint16_t entries_here = end.U16();
  const std::uint16_t entries_total = end.U16();
  const std::uint32_t directory_size = end.U32();
  const std::uint32_t directory_offset = end.U32();
  end.U16();  // comment length
  // Only single-disk archives are read, and the directory, placed by its offset and size, must end
  // at or before the record.
  if (end.Failed() || this_disk != 0 || directory_disk != 0 || entries_here != entries_total ||
      *record < static_cast<std::uint64_t>(directory_offset) + directory_size) {
    return ZipError::kBadEndRecord;
  }
  // Any gap between where the directory should end and where the record actually lies is taken as
  // data in front of the archive. For example, a record at 1100 with a directory of size 100 at
  // offset 900 gives a base of 100, and every stored offset is then shifted by that amount.
  const std::uint64_t base = *record - directory_size - static_cast<std::uint64_t>(directory_offset);

  // The results build up in locals and move into the members only on success, so any failure
  // leaves the object as cleared above.
  std::vector<ZipEntry> entries;
  std::map<std::wstring, std::size_t, std::less<>> index;
  std::size_t skipped = 0;
  Cursor in(archive, base + directory_offset);
  // The loop reads entries_total headers. A directory holding fewer fails on the next signature or
  // on a short read.
  for (std::uint32_t i = 0; i < entries_total; ++i) {
    if (in.U32() != kCentralSignature) {
      return ZipError::kBadDirectory;
    }
    ZipEntry e;
    e.version_made_by = in.U16();
    e.version_needed = in.U16();
    e.flags = in.U16();
    e.method = in.U16();
    e.modified = in.U32();
    e.crc32 = in.U32();
    e.compressed_size = in.U32();
    e.uncompressed_size = in.U32();
    e.name_length = in.U16();
    e.extra_length = in.U16();
    e.comment_length = in.U16();
    e.disk_start = in.U16();
    e.internal_attributes = in.U16();
    e.external_attributes = in.U32();
    e.local_header_offset = in.U32();
    const auto name = in.Bytes(e.name_length);
    in.Skip(e.extra_length);
    in.Skip(e.comment_length);
    if (in.Failed()) {
      return ZipError::kBadDirectory;
    }
    // A name that is too long is skipped only after its whole header has been read, so the cursor
    // stays aligned for the next header.
    if (e.name_length > kMaxZipNameLength) {
      ++skipped;
      continue;
    }
    e.name = Utf8ToWide({reinterpret_cast<const char*>(name.data()), name.size()});
    // try_emplace keeps the first index for a repeated name, so Find gives the earliest entry
    // while Entries still lists both.
    index.try_emplace(e.name, entries.size());
    entries.push_back(std::move(e));
  }
  entries_ = std::move(entries);
  index_ = std::move(index);
  base_offset_ = base;
  skipped_ = skipped;
  return ZipError::kNone;
}

const ZipEntry* ZipDirectory::Find(std::wstring_view name) const {
  // std::less<> allows a lookup by wstring_view without building a wstring.
  auto it = index_.find(name);
  return it == index_.end() ? nullptr : &entries_[it->second];
}

ZipError ZipDirectory::Extract(std::span<const std::uint8_t> archive, const ZipEntry& entry,
                               std::vector<std::uint8_t>& out) const {
  out.clear();
  if (entry.method != 0 && entry.method != 8) {
    return ZipError::kUnsupportedMethod;
  }
  // The data follows the LOCAL header, whose extra field may differ in length
  // from the central one (zip(1) writes 28 against 24 bytes).
  Cursor local(archive, base_offset_ + entry.local_header_offset);
  const std::uint32_t signature = local.U32();
  // Skips 22 bytes (30 - 4 - 4): version, flags, method, time, date, CRC and both sizes. This
  // reaches the name and extra lengths at offset 26.
  local.Skip(kLocalHeaderSize - 4 - 4);
  const std::uint16_t name_length = local.U16();
  const std::uint16_t extra_length = local.U16();
  if (local.Failed() || signature != kLocalSignature) {
    return ZipError::kBadLocalHeader;
  }
  const std::uint64_t data_start = local.Position() + name_length + extra_length;
  // data_start is checked first, and the size test uses subtraction, so a large offset cannot make
  // the sum wrap.
  if (data_start > archive.size() || archive.size() - data_start < entry.compressed_size) {
    return ZipError::kDataOutOfBounds;
  }
  const auto data = archive.subspan(static_cast<std::size_t>(data_start), entry.compressed_size);

  if (entry.method == 0) {
    // A stored entry must hold at least the uncompressed size; any bytes beyond that are ignored.
    if (data.size() < entry.uncompressed_size) {
      return ZipError::kTruncated;
    }
    out.assign(data.begin(), data.begin() + entry.uncompressed_size);
  } else if (const ZipError error = Inflate(data, entry.uncompressed_size, out); error != ZipError::kNone) {
    return error;
  }

  // crc32 called with a null buffer gives the starting value. The output is then fed in 16384-byte
  // pieces, each of which fits in uInt.
  uLong crc = crc32(0L, Z_NULL, 0);
  for (std::size_t at = 0; at < out.size(); at += kChunk) {
    const std::size_t n = std::min(kChunk, out.size() - at);
    crc = crc32(crc, out.data() + at, static_cast<uInt>(n));
  }
  return crc == entry.crc32 ? ZipError::kNone : ZipError::kCrcMismatch;
}

}  // namespace skin
