#pragma once
// What the layout records mean: element names for record types, attribute
// names for their fields, and the kind of every field. The compiler reads
// sources with it and --dump writes them back with it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace layoutc {

enum class Kind {
  kNumber,  // 4 bytes, signed
  kSize,    // 8 bytes: width, height
  kRect,    // 16 bytes: x, y, width, height
  kText,    // UTF-8
  kRecord,  // a nested record, or a number in its place
};

struct FieldDef {
  std::int32_t number;
  std::string_view name;
  Kind kind;
  bool hex = false;             // numbers shown in hexadecimal (flags, colours)
  std::string_view expect = {};  // records: the shape a type -1 record has here
  std::string_view item = {};    // lists: the shape (or "text", "number") of the items
};

struct Shape {
  std::string_view tag;
  std::int32_t type;
  bool text_record = false;  // 2001, 2002: field 16 is built from the text members
  std::vector<FieldDef> fields;

  const FieldDef* ByName(std::string_view name) const;
  const FieldDef* ByNumber(std::int32_t number) const;
};

// "list" and the structured shapes of type -1 records are found by tag only;
// ShapeForType answers the element shapes.
const Shape* ShapeForTag(std::string_view tag);
const Shape* ShapeForType(std::int32_t type);
inline constexpr std::string_view kListTag = "list";

// Members of the text record that the text elements carry as attributes
// (besides the common fields, which the record repeats).
struct TextMember {
  std::string_view name;
  Kind kind;  // kText or kNumber
  bool hex = false;
  bool link_only = false;
};
const std::vector<TextMember>& TextMembers();

// Every element and its fields, one line each, for --schema.
std::string DescribeSchema();

}  // namespace layoutc
