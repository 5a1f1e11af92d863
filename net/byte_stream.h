#pragma once
// The central server protocol's wire tools: a byte buffer with a read
// position and a switchable byte order, typed items (type, length, value),
// the map a received item list is read into, and counted strings.
//
// Reads never fail: past the end they yield zeros, as the protocol's peers
// expect; callers notice missing data only through absent items.

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace net {

using bytes = std::vector<std::uint8_t>;

struct tlv_item {
  std::uint16_t type = 0;
  bytes value;
};

// Later occurrences of a type replace earlier ones.
using item_map = std::map<std::uint16_t, bytes>;

class byte_stream {
 public:
  byte_stream() = default;
  explicit byte_stream(bytes initial) : data_(std::move(initial)) {}

  void clear();  // data, byte order flag and position
  void reset();  // data and position; the byte order stays
  // For streams that carry secrets: room for `n` bytes at once (a buffer
  // that grows leaves copies behind in the ones it gives up), and the data
  // overwritten before it goes.
  void reserve(std::size_t n) { data_.reserve(n); }
  void wipe();

  void set_little_endian(bool on) { little_endian_ = on; }
  bool little_endian() const { return little_endian_; }

  void put_u8(std::uint8_t v);
  void put_u16(std::uint16_t v);  // in the current byte order
  void put_u32(std::uint32_t v);
  void put_bytes(std::span<const std::uint8_t> b);
  void put_bytes(std::string_view b);
  void put_counted(std::span<const std::uint8_t> b);  // 16-bit little-endian length, then bytes
  void put_item(const tlv_item& item);               // big-endian type and length, then value

  std::uint8_t get_u8();    // 0 at the end, position unchanged
  std::uint16_t get_u16();  // 0 when short; the position moves by 2 anyway
  std::uint32_t get_u32();  // 0 when short; the position moves by 4 anyway
  bytes get_counted();      // stops at the end when the length runs past it
  bytes get_rest();
  void skip(std::size_t n) { position_ += n; }
  tlv_item get_item();      // a value cut short by the end is filled with zero bytes
  void get_items(item_map& out);

  std::size_t remaining() const { return position_ < data_.size() ? data_.size() - position_ : 0; }
  std::size_t position() const { return position_; }
  const bytes& data() const { return data_; }

 private:
  bytes data_;
  bool little_endian_ = false;
  std::size_t position_ = 0;
};

// Item values by kind. Numbers inside items are little-endian.
tlv_item make_text_item(std::uint16_t type, std::string_view text);
tlv_item make_u16_item(std::uint16_t type, std::uint16_t value);
tlv_item make_u32_item(std::uint16_t type, std::uint32_t value);
tlv_item make_counted_item(std::uint16_t type, std::span<const std::uint8_t> value);
tlv_item make_bytes_item(std::uint16_t type, std::span<const std::uint8_t> value);

// Readers of item values; a value of the wrong size reads as 0 or empty.
std::uint16_t item_u16(const bytes& value);
std::uint32_t item_u32(const bytes& value);
std::string item_text(const bytes& value);
bytes item_counted(const bytes& value);

// The plaintext of a received message as an item map.
item_map read_item_list(const bytes& plaintext);

}  // namespace net
