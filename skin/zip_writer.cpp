/*
 * Builds a ZIP archive in memory. Add appends each entry's local header, name and stored or
 * deflated bytes to body_ and records an Entry for it. Finish copies body_ and appends a central
 * directory built from those entries, then the end record. Every header carries the same fixed
 * time and date, so equal inputs added in the same order give byte-equal archives. Finish leaves
 * the writer unchanged, so it can be called again after more Add calls.
 */
#include "skin/zip_writer.h"

#include <limits>

#include <zlib.h>

namespace skin {
namespace {

// 2020-01-01 00:00 in DOS format: reproducible archives.
constexpr std::uint16_t kDosTime = 0;
// Years since 1980 go in bits 9 up, the month in bits 5 to 8 and the day in bits 0 to 4: (40 << 9)
// | 32 | 1 = 20513.
constexpr std::uint16_t kDosDate = ((2020 - 1980) << 9) | (1 << 5) | 1;
constexpr std::uint16_t kVersion = 20;
// The high byte is the made-by host, 3 being Unix, which lets readers take the external attributes
// as Unix mode bits.
constexpr std::uint16_t kMadeByUnix = (3 << 8) | kVersion;
// The Unix mode for a regular file with rw-r--r-- goes in the high 16 bits of the external
// attributes.
constexpr std::uint32_t kRegularFile0644 = 0100644u << 16;
// General-purpose flag bit 11 marks the name as UTF-8.
constexpr std::uint16_t kUtf8Names = 0x0800;

// ZIP fields are little-endian, so 0x1234 goes out as 0x34 then 0x12.
void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  Put16(out, static_cast<std::uint16_t>(v));
  Put16(out, static_cast<std::uint16_t>(v >> 16));
}

bool RawDeflate(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out) {
  z_stream stream{};
  // Negative window bits give raw deflate with no zlib header or trailer, which is what ZIP method
  // 8 stores.
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    return false;
  }
  // deflateBound sizes the buffer for the worst case, so one Z_FINISH call can complete the
  // stream, and only then is the status Z_STREAM_END.
  out.resize(deflateBound(&stream, static_cast<uLong>(data.size())));
  stream.next_in = const_cast<Bytef*>(data.data());
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&stream, Z_FINISH);
  // The buffer is trimmed to what deflate wrote, even when it failed.
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return status == Z_STREAM_END;
}

// A name made only of ASCII bytes gets no UTF-8 flag.
bool IsAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool ZipWriter::Add(std::string_view name, std::span<const std::uint8_t> data, Method method) {
  constexpr std::size_t kMax32 = std::numeric_limits<std::uint32_t>::max();
  // These are the limits of the format without Zip64: a 16-bit name length and entry count, and
  // 32-bit sizes and offsets.
  if (name.empty() || name.size() > 0xFFFF || data.size() >= kMax32 || body_.size() >= kMax32 ||
      entries_.size() >= 0xFFFF) {
    return false;
  }
  Entry entry;
  entry.name = std::string(name);
  entry.size = static_cast<std::uint32_t>(data.size());
  // CRC-32 of the uncompressed data, starting from zlib's initial value.
  entry.crc = static_cast<std::uint32_t>(crc32(crc32(0L, Z_NULL, 0), data.data(), static_cast<uInt>(data.size())));
  std::vector<std::uint8_t> deflated;
  if (method != Method::kStored) {
    if (!RawDeflate(data, deflated)) {
      return false;
    }
    // kSmaller keeps the deflated bytes only when they are strictly shorter, so a 10-byte file
    // that deflates to 12 bytes is stored.
    if (method == Method::kSmaller && deflated.size() >= data.size()) {
      method = Method::kStored;
    }
  }
  const std::span<const std::uint8_t> stored = method == Method::kStored ? data : deflated;
  // Method 0 is stored and method 8 is deflate.
  entry.method = method == Method::kStored ? 0 : 8;
  entry.compressed_size = static_cast<std::uint32_t>(stored.size());
  entry.offset = static_cast<std::uint32_t>(body_.size());

  // Local file header signature, followed by version needed, flags, method, time, date, CRC, both
  // sizes, name length and a zero extra-field length.
  Put32(body_, 0x04034B50);
  Put16(body_, kVersion);
  Put16(body_, IsAscii(name) ? 0 : kUtf8Names);
  Put16(body_, entry.method);
  Put16(body_, kDosTime);
  Put16(body_, kDosDate);
  Put32(body_, entry.crc);
  Put32(body_, entry.compressed_size);
  Put32(body_, entry.size);
  Put16(body_, static_cast<std::uint16_t>(name.size()));
  Put16(body_, 0);
  body_.insert(body_.end(), name.begin(), name.end());
  body_.insert(body_.end(), stored.begin(), stored.end());
  entries_.push_back(std::move(entry));
  return body_.size() < kMax32;
}

std::vector<std::uint8_t> ZipWriter::Finish() const {
  std::vector<std::uint8_t> out = body_;
  // The directory starts right after the last entry's data, and the end record points here.
  const auto directory_offset = static_cast<std::uint32_t>(out.size());
  for (const Entry& e : entries_) {
    // Central directory header signature. The fields repeat the local header's and add made-by,
    // attributes and the offset of the entry's local header.
    Put32(out, 0x02014B50);
    Put16(out, kMadeByUnix);
    Put16(out, kVersion);
    Put16(out, IsAscii(e.name) ? 0 : kUtf8Names);
    Put16(out, e.method);
    Put16(out, kDosTime);
    Put16(out, kDosDate);
    Put32(out, e.crc);
    Put32(out, e.compressed_size);
    Put32(out, e.size);
    Put16(out, static_cast<std::uint16_t>(e.name.size()));
    Put16(out, 0);  // extra field
    Put16(out, 0);  // comment
    Put16(out, 0);  // disk
    Put16(out, 0);  // internal attributes
    Put32(out, kRegularFile0644);
    Put32(out, e.offset);
    out.insert(out.end(), e.name.begin(), e.name.end());
  }
  const auto directory_size = static_cast<std::uint32_t>(out.size() - directory_offset);
  // End-of-central-directory record: disk numbers 0, entry counts on this disk and in total,
  // directory size and offset, and a zero comment length.
  Put32(out, 0x06054B50);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, static_cast<std::uint16_t>(entries_.size()));
  Put16(out, static_cast<std::uint16_t>(entries_.size()));
  Put32(out, directory_size);
  Put32(out, directory_offset);
  Put16(out, 0);
  return out;
}

}  // namespace skin
