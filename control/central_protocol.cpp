/*
 * Builds and reads the central server's messages. Framing wraps a payload in a 6-byte header.
 * Requests are kept as control packets (commands 103 and 100), turned back into request structs,
 * and then into payloads sealed with the session cipher. The server side reads those payloads and
 * seals replies. The client maps each reply to an inner result packet. Text that can hold a
 * password is overwritten once it has been laid out or sealed.
 */
#include "control/central_protocol.h"

#include <algorithm>

#include "net/secret_text.h"

namespace control::central {
namespace {

bytes to_bytes(const std::string& s) { return bytes(s.begin(), s.end()); }

void put_counted_text(net::byte_stream& s, const std::string& text) {
  s.put_counted(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// Switches to little-endian for one value and restores the stream's previous byte order, so later
// writes keep the caller's order.
void put_le32(net::byte_stream& s, std::uint32_t v) {
  const bool saved = s.little_endian();
  s.set_little_endian(true);
  s.put_u32(v);
  s.set_little_endian(saved);
}

void put_le16(net::byte_stream& s, std::uint16_t v) {
  const bool saved = s.little_endian();
  s.set_little_endian(true);
  s.put_u16(v);
  s.set_little_endian(saved);
}

// Writes the four installation words little-endian, 16 bytes in all.
bytes installation_bytes(const client_identity& who) {
  net::byte_stream s;
  for (std::uint32_t word : who.installation) put_le32(s, word);
  return s.data();
}

// The items carry the password: the plain text and the items are
// overwritten once sealed, and the plain text is laid out in one buffer.
std::optional<bytes> sealed_payload(std::uint32_t kind, std::vector<net::tlv_item>& items,
                                    net::message_cipher& cipher) {
  net::byte_stream plain;
  std::size_t size = 0;
  // Reserves 4 bytes beyond each value so the whole plain text fits in one buffer before put_item
  // runs.
  for (const net::tlv_item& item : items) size += 4 + item.value.size();
  plain.reserve(size);
  for (const net::tlv_item& item : items) plain.put_item(item);
  const auto record = cipher.seal(plain.data());
  // The plain text and the item values are wiped before the seal result is checked, so they are
  // overwritten even when sealing fails.
  plain.wipe();
  for (net::tlv_item& item : items) net::wipe_bytes(item.value);
  if (!record) return std::nullopt;
  net::byte_stream out;
  // The kind is written little-endian; read_request reads it the same way.
  put_le32(out, kind);
  record->write_to(out);
  return out.data();
}

}  // namespace

void wipe(lookup_request& r) {
  net::wipe_text(r.password);
  net::wipe_bytes(r.nested);
}

void wipe(registration_request& r) {
  for (std::string& field : r.fields) net::wipe_text(field);
  net::wipe_text(r.field7);
}

// The length field is capped at 0xFFFF and the payload is cut to the same length, so the header
// always matches the body. A 70000-byte payload is sent as its first 65535 bytes.
bytes encode_message(std::uint8_t type, std::uint16_t sequence, std::span<const std::uint8_t> payload) {
  net::byte_stream s;
  s.put_u8(message_marker);
  s.put_u8(type);
  s.put_u16(sequence);
  s.put_u16(static_cast<std::uint16_t>(std::min<std::size_t>(payload.size(), 0xFFFF)));
  s.put_bytes(payload.first(std::min<std::size_t>(payload.size(), 0xFFFF)));
  return s.data();
}

// `used` stays 0 unless a whole message is returned. The marker is checked before the length, so
// even a one-byte buffer with a wrong first byte counts as garbage.
extract_result extract_message(std::span<const std::uint8_t> buffer, message& out, std::size_t& used) {
  used = 0;
  if (buffer.empty()) return extract_result::need_more;
  if (buffer[0] != message_marker) return extract_result::garbage;
  if (buffer.size() < 6) return extract_result::need_more;
  const std::size_t n = (static_cast<std::size_t>(buffer[4]) << 8) | buffer[5];
  // A message needs 6 header bytes plus n payload bytes: with n = 3, a buffer shorter than 9 bytes
  // gives need_more.
  if (buffer.size() < 6 + n) return extract_result::need_more;
  out.type = buffer[1];
  out.sequence = static_cast<std::uint16_t>((buffer[2] << 8) | buffer[3]);
  out.payload.assign(buffer.begin() + 6, buffer.begin() + 6 + static_cast<std::ptrdiff_t>(n));
  used = 6 + n;
  return extract_result::message;
}

extract_result extract_message(bytes& buffer, message& out) {
  std::size_t used = 0;
  const extract_result result = extract_message(std::span<const std::uint8_t>(buffer), out, used);
  // Nothing is erased on need_more or garbage, because `used` is 0 in both cases. A garbage buffer
  // must be cleared by the caller.
  buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(used));
  return result;
}

net::control_packet make_lookup_packet(const std::string& room, std::string_view password) {
  // The nested packet carries the room and password again. Its serialized form goes into field 7,
  // and both the packet and the text are wiped once used.
  net::control_packet nested(-1);
  nested.add_field(net::make_field_bytes(0, room));
  nested.add_field(net::make_field_bytes(1, password));
  std::string nested_body = nested.serialize();
  nested.wipe();

  net::control_packet p(103);
  p.add_field(net::make_field_bytes(0, room));
  p.add_field(net::make_field_bytes(1, password));
  // Fields 2 to 5 carry the same values as the lookup_request defaults (128, 128, empty, 1).
  p.add_field(net::make_field_u8(2, 128));
  p.add_field(net::make_field_u8(3, 128));
  p.add_field(net::make_field_bytes(4, ""));
  p.add_field(net::make_field_u16(5, 1));
  p.add_field(net::make_field_bytes(6, "c"));
  p.add_field(net::make_field_bytes(7, nested_body));
  net::wipe_text(nested_body);
  return p;
}

net::control_packet make_registration_packet(const std::string& room, const std::array<std::string, 5>& values,
                                             std::uint32_t number) {
  net::control_packet p(100);
  p.add_field(net::make_field_bytes(0, room));
  // values[0] to values[3] go to fields 1, 3, 4 and 5, and values[4] goes to field 7. Field 2 is
  // left empty, which is why registration_request keeps fields[2] empty.
  p.add_field(net::make_field_bytes(1, values[0]));
  p.add_field(net::make_field_bytes(2, ""));
  p.add_field(net::make_field_bytes(3, values[1]));
  p.add_field(net::make_field_bytes(4, values[2]));
  p.add_field(net::make_field_bytes(5, values[3]));
  p.add_field(net::make_field_u32(6, number));
  p.add_field(net::make_field_bytes(7, values[4]));
  return p;
}

std::optional<lookup_request> lookup_from_packet(const net::control_packet& p) {
  // Any other command returns nullopt. Field 6 is not read.
  if (p.command != 103) return std::nullopt;
  lookup_request r;
  r.room = p.get_field(0).as_bytes();
  // Read in place: a copied field would leave the password behind.
  if (const std::string* password = p.field_data(1)) r.password = *password;
  r.field2 = p.get_field(2).as_u8();
  r.field3 = p.get_field(3).as_u8();
  r.field4 = p.get_field(4).as_bytes();
  r.field5 = p.get_field(5).as_u16();
  if (const std::string* nested = p.field_data(7)) r.nested = to_bytes(*nested);
  return r;
}

std::optional<registration_request> registration_from_packet(const net::control_packet& p) {
  if (p.command != 100) return std::nullopt;
  registration_request r;
  // Fields 0 to 5 are read in place, like the password, because the values passed to
  // make_registration_packet can hold secret text. Field 6 is the number and is read separately.
  for (int i = 0; i < 6; ++i) {
    if (const std::string* field = p.field_data(i)) r.fields[static_cast<std::size_t>(i)] = *field;
  }
  r.number = p.get_field(6).as_u32();
  r.field7 = p.get_field(7).as_bytes();
  return r;
}

std::optional<bytes> lookup_payload(const lookup_request& r, const client_identity& who, net::message_cipher& cipher) {
  // The credentials are counted room, password and field4, then field2 and field3 as single bytes,
  // then field5 as a little-endian 16-bit value. The extra 16 bytes of reserve cover the counts
  // and fixed-size values.
  net::byte_stream credentials;
  credentials.reserve(r.room.size() + r.password.size() + r.field4.size() + 16);
  put_counted_text(credentials, r.room);
  put_counted_text(credentials, r.password);
  put_counted_text(credentials, r.field4);
  credentials.put_u8(r.field2);
  credentials.put_u8(r.field3);
  put_le16(credentials, r.field5);

  std::vector<net::tlv_item> items = {
      net::make_text_item(1, r.room),
      net::make_text_item(2, r.password),
      net::make_text_item(3, who.client_name),
      net::make_text_item(4, r.field4),
      net::make_text_item(5, who.language),
      net::make_text_item(6, who.country),
      net::make_u16_item(7, static_cast<std::uint16_t>(who.version[0] & 0xFF)),
      net::make_u16_item(8, static_cast<std::uint16_t>(who.version[1] & 0xFF)),
      net::make_u16_item(9, static_cast<std::uint16_t>(who.version[2] & 0xFFFF)),
      net::make_text_item(0x20, "cw"),
      net::make_bytes_item(0x22, credentials.data()),
      net::make_bytes_item(0x30, installation_bytes(who)),
      net::make_u16_item(0x23, 0),
      net::make_counted_item(0x60, r.nested),
  };
  // The credentials buffer is wiped once the items are built. sealed_payload wipes the items
  // themselves after sealing.
  credentials.wipe();
  return sealed_payload(payload_lookup, items, cipher);
}

std::optional<bytes> registration_payload(const registration_request& r, const client_identity& who,
                                          net::message_cipher& cipher) {
  net::byte_stream fields;
  std::size_t size = 16;
  // The reserve adds 2 bytes per counted field to a fixed 16, and also covers field7, so the
  // buffer holding the fields is laid out once.
  for (const std::string& f : r.fields) size += 2 + f.size();
  fields.reserve(size + r.field7.size());
  for (const std::string& f : r.fields) put_counted_text(fields, f);
  // After the six counted fields come the number (little-endian), the counted field7 and a
  // little-endian zero word.
  put_le32(fields, r.number);
  put_counted_text(fields, r.field7);
  put_le32(fields, 0);

  std::vector<net::tlv_item> items = {
      net::make_text_item(1, r.fields[0]),
      net::make_text_item(2, r.fields[1]),
      net::make_text_item(3, "s"),
      net::make_bytes_item(0x22, fields.data()),
      net::make_bytes_item(0x30, installation_bytes(who)),
  };
  fields.wipe();
  return sealed_payload(payload_registration, items, cipher);
}

std::optional<received_request> read_request(std::span<const std::uint8_t> payload, net::message_cipher& cipher) {
  net::byte_stream in(bytes(payload.begin(), payload.end()));
  in.set_little_endian(true);
  received_request r;
  // The kind is little-endian, but the encrypted record that follows is read in big-endian order.
  r.kind = in.get_u32();
  in.set_little_endian(false);
  const auto record = net::encrypted_record::read_from(in);
  // A record that cannot be read, or a kind other than lookup or registration, returns nullopt.
  if (!record || (r.kind != payload_lookup && r.kind != payload_registration)) return std::nullopt;
  r.items = net::read_item_list(cipher.open(*record));
  return r;
}

std::optional<bytes> reply_payload(std::uint16_t reply_class, std::uint16_t subtype,
                                   const std::vector<net::tlv_item>& items, net::message_cipher& cipher) {
  net::byte_stream plain;
  for (const net::tlv_item& item : items) plain.put_item(item);
  const auto record = cipher.seal(plain.data());
  if (!record) return std::nullopt;
  // The class, subtype and two zero values are written big-endian, matching the fields that
  // inner_result_for_reply reads and skips.
  net::byte_stream out;
  out.put_u16(reply_class);
  out.put_u16(subtype);
  out.put_u16(0);
  out.put_u32(0);
  record->write_to(out);
  return out.data();
}

std::optional<net::control_packet> inner_result_for_reply(std::span<const std::uint8_t> payload,
                                                          net::message_cipher& cipher) {
  net::byte_stream in(bytes(payload.begin(), payload.end()));
  const std::uint16_t reply_class = in.get_u16();
  const std::uint16_t subtype = in.get_u16();
  in.get_u16();
  in.get_u32();
  // A torn record opens to nothing, which reads as an error reply below.
  const auto record = net::encrypted_record::read_from(in);
  const net::item_map items = record ? net::read_item_list(cipher.open(*record)) : net::item_map{};
  // Returns a pointer to the item's bytes, or null when the item is absent, so each check below
  // can treat a missing item separately from its value.
  auto item = [&](std::uint16_t type) -> const bytes* {
    const auto it = items.find(type);
    return it == items.end() ? nullptr : &it->second;
  };

  if (reply_class == lookup_reply_class && subtype == lookup_reply_subtype) {
    const bytes* status = item(item_status);
    // A nonzero status is an answer, with empty text when the answer item is missing. A zero or
    // missing status is a refusal carrying the error item, or 0 when there is none.
    if (status && net::item_u16(*status) != 0) {
      net::control_packet inner(inner_lookup_answered);
      const bytes* answer = item(item_answer);
      inner.add_field(net::make_field_bytes(0, answer ? net::item_text(*answer) : std::string()));
      return inner;
    }
    const bytes* error = item(item_error);
    net::control_packet inner(inner_lookup_refused);
    inner.add_field(net::make_field_u32(0, error ? net::item_u16(*error) : 0));
    return inner;
  }
  if (reply_class == registration_reply_class && subtype == registration_reply_subtype) {
    const bytes* status = item(1);
    // Acceptance needs status 1 and item 2 to be present. Status 2 with item 2 present is reported
    // as refusal code 1; every other case, including a missing status, is code 2.
    if (status && item(2) && net::item_u32(*status) == 1) return net::control_packet(inner_registration_accepted);
    net::control_packet inner(inner_registration_refused);
    inner.add_field(net::make_field_u32(0, status && item(2) && net::item_u32(*status) == 2 ? 1 : 2));
    return inner;
  }
  // Any other class and subtype pair returns nullopt; the client does not wait for those replies.
  return std::nullopt;
}

net::control_packet make_central_answer_address(const std::string& host, std::uint16_t port) {
  net::control_packet p(-1);
  // Field 0 set to 0 marks the answer as an address, unlike make_central_answer_error, which puts
  // the error number in field 0.
  p.add_field(net::make_field_u32(0, 0));
  p.add_field(net::make_field_bytes(1, host));
  p.add_field(net::make_field_u16(2, port));
  return p;
}

net::control_packet make_central_answer_error(std::uint32_t error, std::optional<std::uint32_t> refusal_code) {
  net::control_packet p(-1);
  p.add_field(net::make_field_u32(0, error));
  // Field 1 is added only when a refusal code is given.
  if (refusal_code) p.add_field(net::make_field_u32(1, *refusal_code));
  return p;
}

}  // namespace control::central
