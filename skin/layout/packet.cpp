/*
 * Implements the layout record on top of net::control_packet. Typed getters read a field's bytes
 * as little-endian 32-bit values, UTF-8 text or a nested body. Setters encode the same forms and
 * add each one as a new field. Reads never fail: a missing field, or one whose width differs from
 * what a sized read expects, yields a zero or empty value. Writes refuse empty bytes and fields
 * already present. Lists are read by counting consecutive fields from 1.
 */
#include "skin/layout/packet.h"

#include "skin/layout/wide_text.h"

namespace skin {
namespace {

// Builds the value little-endian, starting from the highest byte: the bytes 01 00 00 80 give
// 0x80000001, which is negative after the cast. There is no bounds check, so callers must have
// checked the width first.
std::int32_t ReadI32(const std::string& data, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(data[at + static_cast<std::size_t>(i)]);
  return static_cast<std::int32_t>(v);
}

// The inverse of ReadI32, lowest byte first: -1 becomes FF FF FF FF and 0x00050004 becomes 04 00
// 05 00.
void AppendI32(std::string& out, std::int32_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace

__packet __packet::FromBody(std::string_view body) {
  __packet p;
  // When parse reports failure, whatever it filled is dropped in favour of a default-constructed
  // body.
  if (!p.body_.parse(body)) p.body_ = net::control_packet();
  return p;
}

bool __packet::Has(std::int32_t field) const { return body_.all_fields().count(field) != 0; }

std::size_t __packet::FieldSize(std::int32_t field) const {
  const auto& fields = body_.all_fields();
  const auto it = fields.find(field);
  return it == fields.end() ? 0 : it->second.data.size();
}

// The unsigned field value is reinterpreted as signed, so stored bytes FF FF FF FF read back as
// -1.
std::int32_t __packet::GetNumber(std::int32_t field) const {
  return static_cast<std::int32_t>(body_.get_field(field).as_u32());
}

LayoutSize __packet::GetSize(std::int32_t field) const {
  const std::string data = GetBytes(field);
  // Width then height, exactly 8 bytes; any other length reads as the empty size.
  if (data.size() != 8) return {};
  return {ReadI32(data, 0), ReadI32(data, 4)};
}

LayoutRect __packet::GetRect(std::int32_t field) const {
  const std::string data = GetBytes(field);
  // Four values in the order x, y, width, height, matching SetRect.
  if (data.size() != 16) return {};
  return {ReadI32(data, 0), ReadI32(data, 4), ReadI32(data, 8), ReadI32(data, 12)};
}

std::wstring __packet::GetText(std::int32_t field) const { return wide_text::WideFromUtf8(GetBytes(field)); }

__packet __packet::GetRecord(std::int32_t field) const { return FromBody(GetBytes(field)); }

bool __packet::GetTextRecord(std::int32_t field, TextRecord& out, std::string* error) const {
  if (!Has(field)) {
    if (error) *error = "text record: field " + std::to_string(field) + " is missing";
    return false;
  }
  return ParseTextRecord(GetBytes(field), out, error);
}

std::size_t __packet::ItemCount() const {
  std::size_t n = 0;
  const auto& fields = body_.all_fields();
  // Relies on the map's ascending key order. Starting at field 1, each step must land on the next
  // integer. Fields {1, 2, 3, 5} give 3, and a record without field 1 gives 0. Fields numbered 0
  // or below are never counted.
  for (auto it = fields.find(1); it != fields.end() && it->first == static_cast<std::int32_t>(n + 1); ++it) ++n;
  return n;
}

std::vector<__packet> __packet::RecordItems() const {
  std::vector<__packet> items;
  const std::size_t n = ItemCount();
  items.reserve(n);
  // Each item goes through GetRecord, so an item too short to hold a type comes back as a type -1
  // record instead of an error.
  for (std::size_t i = 1; i <= n; ++i) items.push_back(GetRecord(static_cast<std::int32_t>(i)));
  return items;
}

std::vector<std::wstring> __packet::TextItems() const {
  std::vector<std::wstring> items;
  const std::size_t n = ItemCount();
  items.reserve(n);
  for (std::size_t i = 1; i <= n; ++i) items.push_back(GetText(static_cast<std::int32_t>(i)));
  return items;
}

bool __packet::SetBytes(std::int32_t field, std::string bytes) {
  // Returns false both for an empty value and for a field already stored, so the first value given
  // always stays.
  if (bytes.empty() || Has(field)) return false;
  body_.add_field(net::packet_field(field, std::move(bytes)));
  return true;
}

bool __packet::SetNumber(std::int32_t field, std::int32_t value) {
  std::string bytes;
  AppendI32(bytes, value);
  return SetBytes(field, std::move(bytes));
}

bool __packet::SetSize(std::int32_t field, LayoutSize value) {
  std::string bytes;
  AppendI32(bytes, value.width);
  AppendI32(bytes, value.height);
  return SetBytes(field, std::move(bytes));
}

bool __packet::SetRect(std::int32_t field, LayoutRect value) {
  std::string bytes;
  AppendI32(bytes, value.x);
  AppendI32(bytes, value.y);
  AppendI32(bytes, value.width);
  AppendI32(bytes, value.height);
  return SetBytes(field, std::move(bytes));
}

bool __packet::SetText(std::int32_t field, std::wstring_view text) {
  return SetBytes(field, wide_text::Utf8FromWide(text));
}

}  // namespace skin
