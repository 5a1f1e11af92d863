#pragma once
// One layout record: a signed 32-bit type and numbered byte fields, stored
// as a control packet body. The bytes carry no type information beyond their
// width, so the caller says what it expects a field to be; a field of the
// wrong width reads like a missing one.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "net/control_packet.h"
#include "skin/layout/text_record.h"
#include "skin/layout/vocabulary.h"

namespace skin {

struct LayoutRect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool operator==(const LayoutRect&) const = default;
};

struct LayoutSize {
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool operator==(const LayoutSize&) const = default;
};

// The reserved-looking name is the one every layout consumer knows the
// record by.
class __packet {
 public:
  __packet() = default;
  explicit __packet(std::int32_t type) : body_(type) {}

  // A body shorter than 4 bytes gives an empty record of type -1. Damage
  // after the type ends the field list (see net::control_packet::parse).
  static __packet FromBody(std::string_view body);
  std::string Serialize() const { return body_.serialize(); }

  std::int32_t GetType() const { return body_.command; }
  void SetType(std::int32_t type) { body_.command = type; }

  bool Has(std::int32_t field) const;
  std::size_t FieldSize(std::int32_t field) const;
  // Raw bytes of a field; empty when missing.
  std::string GetBytes(std::int32_t field) const { return body_.get_field(field).data; }
  const std::map<std::int32_t, net::packet_field>& Fields() const { return body_.all_fields(); }

  // Typed reads; a missing field or one of another width gives 0, an empty
  // size or rectangle.
  std::int32_t GetNumber(std::int32_t field) const;
  LayoutSize GetSize(std::int32_t field) const;
  LayoutRect GetRect(std::int32_t field) const;
  // Texts are UTF-8; any width is text when the caller expects text.
  std::wstring GetText(std::int32_t field) const;
  // A nested record; missing (or shorter than a type) gives type -1.
  __packet GetRecord(std::int32_t field) const;
  // Field 16 of the text elements. False (with the reason) when missing or
  // damaged.
  bool GetTextRecord(std::int32_t field, TextRecord& out, std::string* error = nullptr) const;

  // A list is a record of type -1 whose fields 1, 2, 3, ... are its items;
  // the list ends at the first missing number.
  std::size_t ItemCount() const;
  std::vector<__packet> RecordItems() const;
  std::vector<std::wstring> TextItems() const;

  // Building. The first value given for a field wins, as in a parsed body;
  // an empty value is not stored (a zero length would end the record).
  bool SetBytes(std::int32_t field, std::string bytes);
  bool SetNumber(std::int32_t field, std::int32_t value);
  bool SetSize(std::int32_t field, LayoutSize value);
  bool SetRect(std::int32_t field, LayoutRect value);
  bool SetText(std::int32_t field, std::wstring_view text);
  bool SetRecord(std::int32_t field, const __packet& record) { return SetBytes(field, record.Serialize()); }
  bool SetTextRecord(std::int32_t field, const TextRecord& record) { return SetBytes(field, WriteTextRecord(record)); }

 private:
  net::control_packet body_;
};

}  // namespace skin
