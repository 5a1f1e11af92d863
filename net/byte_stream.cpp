/*
 * Provides a byte buffer with a read position, used both to build and to parse wire data. Writes
 * append in the order set by little_endian_, which clear() resets to big-endian, but counted
 * blocks always take a little-endian 16-bit length and TLV items always take big-endian type and
 * length headers; each such call restores the caller's order afterwards. Reads that run short
 * return zero or zero-filled data rather than failing. The free helpers build and read item
 * values, whose numbers are little-endian.
 */
#include "net/byte_stream.h"

#include <string.h>

#include <algorithm>

namespace net {

void byte_stream::clear() {
  data_.clear();
  // Unlike reset(), clear() also goes back to big-endian.
  little_endian_ = false;
  position_ = 0;
}

void byte_stream::wipe() {
  // explicit_bzero, not net::wipe_bytes: the checked build of this file
  // stands alone, with a vector type of its own.
  explicit_bzero(data_.data(), data_.capacity());
  data_.clear();
  position_ = 0;
}

void byte_stream::reset() {
  data_.clear();
  position_ = 0;
}

void byte_stream::put_u8(std::uint8_t v) { data_.push_back(v); }

void byte_stream::put_u16(std::uint16_t v) {
  // For example, 0x1234 goes out as 12 34 in big-endian and as 34 12 in little-endian.
  const std::uint8_t hi = static_cast<std::uint8_t>(v >> 8), lo = static_cast<std::uint8_t>(v);
  if (little_endian_) {
    data_.insert(data_.end(), {lo, hi});
  } else {
    data_.insert(data_.end(), {hi, lo});
  }
}

void byte_stream::put_u32(std::uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    // In big-endian the shifts are 24, 16, 8, 0, so the most significant byte comes first.
    const int shift = little_endian_ ? 8 * i : 8 * (3 - i);
    data_.push_back(static_cast<std::uint8_t>(v >> shift));
  }
}

void byte_stream::put_bytes(std::span<const std::uint8_t> b) { data_.insert(data_.end(), b.begin(), b.end()); }

void byte_stream::put_bytes(std::string_view b) { data_.insert(data_.end(), b.begin(), b.end()); }

void byte_stream::put_counted(std::span<const std::uint8_t> b) {
  const bool saved = little_endian_;
  little_endian_ = true;
  put_u16(static_cast<std::uint16_t>(b.size()));
  little_endian_ = saved;
  // The payload is capped at 65535 bytes, the most a 16-bit length can describe.
  put_bytes(b.first(std::min<std::size_t>(b.size(), 0xFFFF)));
}

void byte_stream::put_item(const tlv_item& item) {
  const bool saved = little_endian_;
  little_endian_ = false;
  // The value is capped at 65535 bytes, so the length header fits in 16 bits.
  const std::size_t n = std::min<std::size_t>(item.value.size(), 0xFFFF);
  put_u16(item.type);
  put_u16(static_cast<std::uint16_t>(n));
  little_endian_ = saved;
  put_bytes(std::span<const std::uint8_t>(item.value).first(n));
}

std::uint8_t byte_stream::get_u8() {
  // With nothing left, the position stays put and the result is 0.
  if (remaining() == 0) return 0;
  return data_[position_++];
}

std::uint16_t byte_stream::get_u16() {
  std::uint16_t v = 0;
  if (remaining() >= 2) {
    const std::uint8_t a = data_[position_], b = data_[position_ + 1];
    v = little_endian_ ? static_cast<std::uint16_t>(a | (b << 8)) : static_cast<std::uint16_t>((a << 8) | b);
  }
  // The position moves by 2 even when fewer bytes remain; the value is then 0.
  position_ += 2;
  return v;
}

std::uint32_t byte_stream::get_u32() {
  std::uint32_t v = 0;
  if (remaining() >= 4) {
    for (int i = 0; i < 4; ++i) {
      const int shift = little_endian_ ? 8 * i : 8 * (3 - i);
      v |= static_cast<std::uint32_t>(data_[position_ + i]) << shift;
    }
  }
  position_ += 4;
  return v;
}

bytes byte_stream::get_counted() {
  const bool saved = little_endian_;
  little_endian_ = true;
  const std::size_t n = get_u16();
  little_endian_ = saved;
  // A short length field has already moved the position past the end; no
  // iterator may be formed there.
  const std::size_t take = std::min(n, remaining());
  // An empty result is returned without forming any iterator.
  if (take == 0) return {};
  bytes out(data_.begin() + static_cast<std::ptrdiff_t>(position_),
            data_.begin() + static_cast<std::ptrdiff_t>(position_ + take));
  position_ += take;
  return out;
}

bytes byte_stream::get_rest() {
  if (remaining() == 0) return {};
  bytes out(data_.begin() + static_cast<std::ptrdiff_t>(position_), data_.end());
  position_ = data_.size();
  return out;
}

tlv_item byte_stream::get_item() {
  const bool saved = little_endian_;
  little_endian_ = false;
  tlv_item item;
  item.type = get_u16();
  const std::size_t n = get_u16();
  little_endian_ = saved;
  // Up to 64 KiB each: copied in one go, and only the part the end cuts off
  // is zero-filled. No iterator is formed past the end of the data.
  const std::size_t present = std::min(n, remaining());
  // For example, if the header says 10 but 4 bytes remain, those 4 are copied, resize adds 6
  // zeros, and the position moves by the full 10.
  item.value.reserve(n);
  if (present > 0) {
    const auto first = data_.begin() + static_cast<std::ptrdiff_t>(position_);
    item.value.assign(first, first + static_cast<std::ptrdiff_t>(present));
  }
  item.value.resize(n);
  position_ += n;
  return item;
}

void byte_stream::get_items(item_map& out) {
  while (remaining() > 0) {
    tlv_item item = get_item();
    // A repeated type keeps only the last value seen.
    out[item.type] = std::move(item.value);
  }
}

tlv_item make_text_item(std::uint16_t type, std::string_view text) {
  return {type, bytes(text.begin(), text.end())};
}

tlv_item make_u16_item(std::uint16_t type, std::uint16_t value) {
  // Item values are little-endian, so 1 becomes 01 00, even though put_item writes the header
  // big-endian.
  return {type, {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)}};
}

tlv_item make_u32_item(std::uint16_t type, std::uint32_t value) {
  return {type,
          {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
           static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)}};
}

tlv_item make_counted_item(std::uint16_t type, std::span<const std::uint8_t> value) {
  byte_stream s;
  s.put_counted(value);
  return {type, s.data()};
}

tlv_item make_bytes_item(std::uint16_t type, std::span<const std::uint8_t> value) {
  return {type, bytes(value.begin(), value.end())};
}

std::uint16_t item_u16(const bytes& value) {
  // Any size other than exactly 2 gives 0, so a missing or malformed item reads as zero.
  if (value.size() != 2) return 0;
  return static_cast<std::uint16_t>(value[0] | (value[1] << 8));
}

std::uint32_t item_u32(const bytes& value) {
  if (value.size() != 4) return 0;
  return static_cast<std::uint32_t>(value[0]) | (static_cast<std::uint32_t>(value[1]) << 8) |
         (static_cast<std::uint32_t>(value[2]) << 16) | (static_cast<std::uint32_t>(value[3]) << 24);
}

std::string item_text(const bytes& value) { return std::string(value.begin(), value.end()); }

bytes item_counted(const bytes& value) {
  // The value is parsed as a counted block, so a trailing surplus after the stated length is
  // ignored.
  byte_stream s(value);
  return s.get_counted();
}

// Reads items until the data runs out; an item cut off at the end still lands in the map,
// zero-filled.
item_map read_item_list(const bytes& plaintext) {
  item_map out;
  byte_stream s(plaintext);
  s.get_items(out);
  return out;
}

}  // namespace net
