#pragma once
// Byte-level reading and writing of the layout archive's binary format: one
// bounds-checked cursor with a sticky error, and the matching writer. Every
// number is little-endian; strings carry a 32-bit count in front.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace skin::layout_detail {

// Header of every archive, the outer one and the nested text records.
inline constexpr std::string_view kArchiveSignature = "serialization::archive";
inline constexpr std::uint16_t kLibraryVersion = 9;

class ArchiveReader {
 public:
  // `what` names the archive in messages ("layout archive", "text record").
  ArchiveReader(std::span<const std::uint8_t> bytes, std::string what);

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  std::size_t offset() const { return pos_; }
  std::size_t remaining() const { return bytes_.size() - pos_; }

  // After the first failure every read answers 0 or empty and the cursor
  // stays where the failure happened.
  std::uint8_t U8(std::string_view field);
  std::uint16_t U16(std::string_view field);
  std::uint32_t U32(std::string_view field);
  std::int32_t I32(std::string_view field) { return static_cast<std::int32_t>(U32(field)); }
  std::string Bytes(std::size_t n, std::string_view field);
  // 32-bit count, then that many 8-bit characters.
  std::string NarrowString(std::string_view field);
  // 32-bit count, then that many UTF-16LE code units.
  std::wstring WideString(std::string_view field);

  void ExpectU8(std::uint8_t want, std::string_view field);
  void ExpectU32(std::uint32_t want, std::string_view field);
  // Object preamble: tracking byte 0 and a 32-bit version.
  void Preamble(std::uint32_t version, std::string_view field);
  void Header();
  // A count of items that each take at least `min_item_bytes` must fit in
  // what remains; a larger one is damage, not a reason to loop.
  std::uint32_t Count(std::size_t min_item_bytes, std::string_view field);
  void ExpectEnd();

  void Fail(std::size_t at, const std::string& message);

 private:
  bool Need(std::size_t n, std::string_view field);

  std::span<const std::uint8_t> bytes_;
  std::string what_;
  std::size_t pos_ = 0;
  std::string error_;
};

class ArchiveWriter {
 public:
  void U8(std::uint8_t v) { out_ += static_cast<char>(v); }
  void U16(std::uint16_t v);
  void U32(std::uint32_t v);
  void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
  void Bytes(std::string_view bytes) { out_ += bytes; }
  void NarrowString(std::string_view text);
  void WideString(std::wstring_view text);
  void Preamble(std::uint32_t version) {
    U8(0);
    U32(version);
  }
  void Header();
  std::string Take() { return std::move(out_); }

 private:
  std::string out_;
};

}  // namespace skin::layout_detail
