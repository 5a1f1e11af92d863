#pragma once
// The one binary record of the room control protocol: a signed 32-bit command
// code and an ordered set of numbered byte fields. Values are stored
// little-endian at their natural width; the width is the only type
// information on the wire, so readers know a field's type from the command.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace net {

struct packet_field {
  std::int32_t id = -1;  // -1: absent (lookup result)
  std::string data;      // binary-safe

  packet_field() = default;
  packet_field(std::int32_t field_id, std::string bytes) : id(field_id), data(std::move(bytes)) {}

  // Typed reads answer 0 when the width does not match exactly.
  std::uint8_t as_u8() const;
  std::uint16_t as_u16() const;
  std::uint32_t as_u32() const;
  std::uint64_t as_u64() const;
  std::string as_bytes() const { return data; }
  bool present() const { return id != -1; }
};

// Field builders; the packet is untouched until add_field.
packet_field make_field_u8(std::int32_t id, std::uint8_t value);
packet_field make_field_u16(std::int32_t id, std::uint16_t value);
packet_field make_field_u32(std::int32_t id, std::uint32_t value);
packet_field make_field_u64(std::int32_t id, std::uint64_t value);
packet_field make_field_text(std::int32_t id, const char* zero_terminated);
packet_field make_field_bytes(std::int32_t id, std::string_view bytes);

class control_packet {
 public:
  control_packet() = default;
  explicit control_packet(std::int32_t code) : command(code) {}

  // The first field of an id wins; later ones are discarded.
  void add_field(packet_field field);
  packet_field get_field(std::int32_t id) const;
  const std::map<std::int32_t, packet_field>& all_fields() const { return fields; }

  // Body: command, then (id, length, data) per non-empty field in ascending id.
  std::string serialize() const;

  // Replaces the content. False only for a body shorter than 4 bytes (the
  // command then keeps its value); damage after that ends the field list and
  // keeps the fields before it.
  bool parse(const void* bytes, std::size_t length);
  bool parse(std::string_view body) { return parse(body.data(), body.size()); }

  // Overwrites every field's data and drops the fields: for packets that
  // carried a password.
  void wipe();
  // A field's data without a copy; null when absent.
  const std::string* field_data(std::int32_t id) const;

  std::int32_t command = -1;

 private:
  std::map<std::int32_t, packet_field> fields;
};

}  // namespace net
