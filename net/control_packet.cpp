/*
 * Encodes and decodes the control packet. Numbers become little-endian byte strings of their exact
 * width, and fields sit in a map ordered by id. serialize and parse turn that map into the wire
 * body and back. No type is stored, so the typed readers accept only a matching width.
 */
#include "net/control_packet.h"

#include <cstring>
#include <utility>

#include "net/secret_text.h"

namespace net {
namespace {

// Takes the low sizeof(T) bytes, lowest first, so a negative int32 such as -1 becomes FF FF FF FF.
template <typename T>
std::string little_endian_bytes(T value) {
  std::string out(sizeof(T), '\0');
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    out[i] = static_cast<char>((static_cast<std::uint64_t>(value) >> (8 * i)) & 0xFF);
  }
  return out;
}

// The caller must provide sizeof(T) readable bytes at p. A signed T wraps, so FF FF FF FF reads
// back as -1.
template <typename T>
T read_little_endian(const unsigned char* p) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    value |= static_cast<std::uint64_t>(p[i]) << (8 * i);
  }
  return static_cast<T>(value);
}

// Any other width answers 0; for example, a 2-byte field read with as_u32 gives 0.
template <typename T>
T exact_width_value(const std::string& data) {
  if (data.size() != sizeof(T)) return 0;
  return read_little_endian<T>(reinterpret_cast<const unsigned char*>(data.data()));
}

}  // namespace

std::uint8_t packet_field::as_u8() const { return exact_width_value<std::uint8_t>(data); }
std::uint16_t packet_field::as_u16() const { return exact_width_value<std::uint16_t>(data); }
std::uint32_t packet_field::as_u32() const { return exact_width_value<std::uint32_t>(data); }
std::uint64_t packet_field::as_u64() const { return exact_width_value<std::uint64_t>(data); }

packet_field make_field_u8(std::int32_t id, std::uint8_t value) { return {id, little_endian_bytes(value)}; }
packet_field make_field_u16(std::int32_t id, std::uint16_t value) { return {id, little_endian_bytes(value)}; }
packet_field make_field_u32(std::int32_t id, std::uint32_t value) { return {id, little_endian_bytes(value)}; }
packet_field make_field_u64(std::int32_t id, std::uint64_t value) { return {id, little_endian_bytes(value)}; }

packet_field make_field_text(std::int32_t id, const char* zero_terminated) {
  return {id, zero_terminated ? std::string(zero_terminated) : std::string()};
}

packet_field make_field_bytes(std::int32_t id, std::string_view bytes) { return {id, std::string(bytes)}; }

// try_emplace leaves an existing entry with the same id in place, which is what makes the first
// field win.
void control_packet::add_field(packet_field field) {
  const std::int32_t id = field.id;
  fields.try_emplace(id, std::move(field));
}

packet_field control_packet::get_field(std::int32_t id) const {
  auto it = fields.find(id);
  return it == fields.end() ? packet_field{} : it->second;
}

// Each data string goes through wipe_text before the map drops it.
void control_packet::wipe() {
  for (auto& [id, field] : fields) wipe_text(field.data);
  fields.clear();
}

const std::string* control_packet::field_data(std::int32_t id) const {
  const auto it = fields.find(id);
  return it == fields.end() ? nullptr : &it->second.data;
}

// The exact size is reserved first: 4 bytes for the command plus 8 header bytes and the data per
// non-empty field. One 2-byte field gives 14.
std::string control_packet::serialize() const {
  std::size_t size = 4;
  for (const auto& [id, field] : fields) {
    if (!field.data.empty()) size += 8 + field.data.size();
  }
  std::string out;
  out.reserve(size);
  out += little_endian_bytes(command);
  for (const auto& [id, field] : fields) {
    if (field.data.empty()) continue;  // an empty field reads as absent anyway
    out += little_endian_bytes(id);
    out += little_endian_bytes(static_cast<std::uint32_t>(field.data.size()));
    out += field.data;
  }
  return out;
}

bool control_packet::parse(const void* bytes, std::size_t length) {
  fields.clear();
  if (length < 4) return false;
  const auto* p = static_cast<const unsigned char*>(bytes);
  command = read_little_endian<std::int32_t>(p);
  std::size_t pos = 4;
  // pos never exceeds length, so the unsigned differences cannot wrap. Fewer than 4 bytes left
  // ends the list quietly.
  while (length - pos >= 4) {
    const auto id = read_little_endian<std::int32_t>(p + pos);
    pos += 4;
    if (length - pos < 4) break;
    const auto n = read_little_endian<std::uint32_t>(p + pos);
    pos += 4;
    // A zero length also ends the list, since serialize never writes empty fields; a length
    // running past the end does too.
    if (n == 0 || n > length - pos) break;
    fields.try_emplace(id, id, std::string(reinterpret_cast<const char*>(p + pos), n));
    pos += n;
  }
  return true;
}

}  // namespace net
