/*
 * Reads and writes the layout archive's little-endian format. ArchiveReader moves a cursor over a
 * span, and every read goes through Need. The first failure is stored with the archive name and
 * offset, after which reads answer 0 or empty without moving. Length-prefixed strings and counts
 * are checked against the bytes that remain before anything is copied or looped over.
 * ArchiveWriter appends the same encodings to a string, and its Header writes what
 * ArchiveReader::Header checks.
 */
#include "skin/layout/details/archive_io.h"

#include <utility>

#include "skin/layout/wide_text.h"

namespace skin::layout_detail {

ArchiveReader::ArchiveReader(std::span<const std::uint8_t> bytes, std::string what)
    : bytes_(bytes), what_(std::move(what)) {}

void ArchiveReader::Fail(std::size_t at, const std::string& message) {
  if (!ok()) return;  // the first failure is the one worth reporting
  error_ = what_ + ": " + message + " at offset " + std::to_string(at);
}

bool ArchiveReader::Need(std::size_t n, std::string_view field) {
  if (!ok()) return false;
  // Comparing with remaining() instead of computing pos_ + n cannot overflow, even when n is a
  // huge length read from the data.
  if (remaining() < n) {
    Fail(pos_, "truncated: " + std::string(field) + " needs " + std::to_string(n) + " bytes, " +
                   std::to_string(remaining()) + " remain");
    return false;
  }
  return true;
}

std::uint8_t ArchiveReader::U8(std::string_view field) {
  if (!Need(1, field)) return 0;
  return bytes_[pos_++];
}

std::uint16_t ArchiveReader::U16(std::string_view field) {
  if (!Need(2, field)) return 0;
  // Low byte first: the bytes 0x34, 0x12 give 0x1234.
  const auto v = static_cast<std::uint16_t>(bytes_[pos_] | (bytes_[pos_ + 1] << 8));
  pos_ += 2;
  return v;
}

std::uint32_t ArchiveReader::U32(std::string_view field) {
  if (!Need(4, field)) return 0;
  std::uint32_t v = 0;
  // Built from the highest byte down: the bytes 01 02 03 04 give 0x04030201.
  for (int i = 3; i >= 0; --i) v = (v << 8) | bytes_[pos_ + static_cast<std::size_t>(i)];
  pos_ += 4;
  return v;
}

std::string ArchiveReader::Bytes(std::size_t n, std::string_view field) {
  if (!Need(n, field)) return {};
  std::string out(reinterpret_cast<const char*>(bytes_.data() + pos_), n);
  pos_ += n;
  return out;
}

std::string ArchiveReader::NarrowString(std::string_view field) {
  const std::size_t at = pos_;
  const std::uint32_t n = U32(field);
  // Checked here so the message names the length and points at the length field. Bytes would also
  // fail, but at the data offset with a plainer message.
  if (ok() && n > remaining()) {
    Fail(at, std::string(field) + " length " + std::to_string(n) + " exceeds the " + std::to_string(remaining()) +
                 " bytes that remain");
    return {};
  }
  return Bytes(n, field);
}

std::wstring ArchiveReader::WideString(std::string_view field) {
  const std::size_t at = pos_;
  const std::uint32_t n = U32(field);
  if (!ok()) return {};
  // Halving what remains instead of doubling n cannot overflow. With 7 bytes left, a count of 3
  // passes and 4 fails.
  if (n > remaining() / 2) {
    Fail(at, std::string(field) + " character count " + std::to_string(n) + " exceeds the " +
                 std::to_string(remaining()) + " bytes that remain");
    return {};
  }
  std::wstring text = wide_text::WideFromUtf16(bytes_.data() + pos_, n);
  pos_ += 2 * static_cast<std::size_t>(n);
  return text;
}

void ArchiveReader::ExpectU8(std::uint8_t want, std::string_view field) {
  // The offset is taken before the read, so a mismatch is reported at the field itself.
  const std::size_t at = pos_;
  const std::uint8_t got = U8(field);
  if (ok() && got != want) {
    Fail(at, std::string(field) + " is " + std::to_string(got) + ", expected " + std::to_string(want));
  }
}

void ArchiveReader::ExpectU32(std::uint32_t want, std::string_view field) {
  const std::size_t at = pos_;
  const std::uint32_t got = U32(field);
  if (ok() && got != want) {
    Fail(at, std::string(field) + " is " + std::to_string(got) + ", expected " + std::to_string(want));
  }
}

void ArchiveReader::Preamble(std::uint32_t version, std::string_view field) {
  ExpectU8(0, std::string(field) + " tracking");
  ExpectU32(version, std::string(field) + " version");
}

void ArchiveReader::Header() {
  const std::size_t at = pos_;
  const std::uint32_t n = U32("signature length");
  if (ok() && n != kArchiveSignature.size()) {
    Fail(at, "signature length is " + std::to_string(n) + ", expected " + std::to_string(kArchiveSignature.size()));
    return;
  }
  const std::size_t text_at = pos_;
  // A short read returns empty and has already failed. The ok() test keeps that truncation from
  // being reported as a wrong signature.
  if (Bytes(n, "signature") != kArchiveSignature && ok()) {
    Fail(text_at, "not a serialization archive (wrong signature)");
    return;
  }
  const std::size_t version_at = pos_;
  const std::uint16_t version = U16("library version");
  if (ok() && version != kLibraryVersion) {
    Fail(version_at, "library version " + std::to_string(version) + " is not supported (expected " +
                         std::to_string(kLibraryVersion) + ")");
    return;
  }
  // Type sizes 4, 4, 4, 8 and a byte order mark of 1 must match exactly. After the first mismatch,
  // the remaining checks read nothing.
  ExpectU8(4, "size of int");
  ExpectU8(4, "size of long");
  ExpectU8(4, "size of float");
  ExpectU8(8, "size of double");
  ExpectU32(1, "byte order mark");
}

std::uint32_t ArchiveReader::Count(std::size_t min_item_bytes, std::string_view field) {
  const std::size_t at = pos_;
  const std::uint32_t n = U32(field);
  // The division keeps the bound free of overflow, and min_item_bytes must not be 0. With 10 bytes
  // left and 4-byte items, a count of 2 passes and 3 fails.
  if (ok() && n > remaining() / min_item_bytes) {
    Fail(at, std::string(field) + " " + std::to_string(n) + " cannot fit in the " + std::to_string(remaining()) +
                 " bytes that remain");
    return 0;
  }
  // Any failure answers 0, so a caller's item loop runs no times.
  return ok() ? n : 0;
}

void ArchiveReader::ExpectEnd() {
  // Called after the last field; leftover bytes count as damage.
  if (ok() && remaining() != 0) Fail(pos_, std::to_string(remaining()) + " unexpected bytes after the end");
}

void ArchiveWriter::U16(std::uint16_t v) {
  U8(static_cast<std::uint8_t>(v & 0xFF));
  U8(static_cast<std::uint8_t>(v >> 8));
}

void ArchiveWriter::U32(std::uint32_t v) {
  for (int i = 0; i < 4; ++i) U8(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
}

void ArchiveWriter::NarrowString(std::string_view text) {
  U32(static_cast<std::uint32_t>(text.size()));
  Bytes(text);
}

void ArchiveWriter::WideString(std::wstring_view text) {
  const std::string units = wide_text::Utf16FromWide(text);
  // The count is in UTF-16 code units, so a character outside the Basic Multilingual Plane counts
  // as two.
  U32(static_cast<std::uint32_t>(units.size() / 2));
  Bytes(units);
}

// Same order as the reader checks: signature with its length, library version, four type sizes,
// byte order mark.
void ArchiveWriter::Header() {
  NarrowString(kArchiveSignature);
  U16(kLibraryVersion);
  U8(4);
  U8(4);
  U8(4);
  U8(8);
  U32(1);
}

}  // namespace skin::layout_detail
