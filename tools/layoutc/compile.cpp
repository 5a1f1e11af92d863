/*
 * Compiles XML layout source files into one layout archive. ArchiveBuilder parses each file and
 * dispatches the layout, shared and picture elements under its root. RecordCompiler turns each
 * record element, recursively, into a __packet whose fields come from attributes and child
 * elements. Faults are thrown as SourceError with a line, rewrapped with the file path in File,
 * and caught in CompileSources, which reports the first one and builds no archive. One builder
 * collects every file before the items are sorted by id and written, so ids and names must be
 * unique across all files.
 */
#include "tools/layoutc/compile.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <map>
#include <stdexcept>

#include "skin/layout/wide_text.h"
#include "tools/layoutc/schema.h"
#include "tools/layoutc/xml.h"

namespace layoutc {
namespace {

using skin::__packet;
using skin::wide_text::IsValidUtf8;
using skin::wide_text::WideFromUtf8;

// Carries the source line of the fault so that File can put the path and line in front of the
// message.
struct SourceError : std::runtime_error {
  SourceError(int at, const std::string& message) : std::runtime_error(message), line(at) {}
  int line;
};

[[noreturn]] void Fail(int line, std::string_view field, const std::string& what) {
  if (field.empty()) throw SourceError(line, what);
  throw SourceError(line, "field '" + std::string(field) + "': " + what);
}

// Accepts an optional leading '-' and then an optional 0x or 0X prefix, so "-0x10" gives -16. The
// magnitude is capped at 2^32 before negation so the signed value cannot overflow, and then it
// must lie in [min, max]. "0x" alone is read as decimal and fails on the x.
bool ParseInteger(std::string_view s, std::int64_t min, std::int64_t max, std::int64_t& out) {
  bool negative = false;
  if (!s.empty() && s[0] == '-') {
    negative = true;
    s.remove_prefix(1);
  }
  int base = 10;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  if (s.empty()) return false;
  std::uint64_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
  if (ec != std::errc() || end != s.data() + s.size() || v > (std::uint64_t{1} << 32)) return false;
  const std::int64_t value = negative ? -static_cast<std::int64_t>(v) : static_cast<std::int64_t>(v);
  if (value < min || value > max) return false;
  out = value;
  return true;
}

// Signed or unsigned 32-bit (colours and flags are often written as 0x...).
std::int32_t Number(const XmlAttribute& a, std::string_view field, std::string_view text) {
  std::int64_t v = 0;
  if (!ParseInteger(text, INT32_MIN, UINT32_MAX, v)) Fail(a.line, field, "'" + std::string(text) + "' is not a 32-bit number");
  // Only the low 32 bits are kept, so "0xFFFFFFFF" and "-1" both give -1 and encode to the same
  // bytes.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(v & 0xFFFFFFFF));
}

// Splits on spaces, commas and tabs in any mix, so "0, 0 640,480" gives four numbers. Any other
// count fails, and the message names the expected form.
std::vector<std::int32_t> Numbers(const XmlAttribute& a, std::string_view field, std::size_t count,
                                  std::string_view what) {
  std::vector<std::int32_t> out;
  std::string_view s = a.value;
  while (!s.empty()) {
    const std::size_t start = s.find_first_not_of(" ,\t");
    if (start == std::string_view::npos) break;
    s.remove_prefix(start);
    const std::size_t end = std::min(s.find_first_of(" ,\t"), s.size());
    out.push_back(Number(a, field, s.substr(0, end)));
    s.remove_prefix(end);
  }
  if (out.size() != count) Fail(a.line, field, "expected " + std::string(what));
  return out;
}

// Writes each value low byte first, four bytes per value, so 0x01020304 becomes 04 03 02 01.
std::string LittleEndian(const std::vector<std::int32_t>& values) {
  std::string out;
  for (const std::int32_t value : values) {
    const auto v = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
  }
  return out;
}

std::string Text(const XmlAttribute& a, std::string_view field) {
  if (!IsValidUtf8(a.value)) Fail(a.line, field, "text is not valid UTF-8");
  return a.value;
}

// Whitespace anywhere is dropped first, so "0a ff" and "0aff" both give two bytes. An odd digit
// count or a non-hex character fails.
std::string Hex(const XmlAttribute& a, std::string_view field) {
  const auto digit = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string digits;
  for (const char c : a.value) {
    if (c != ' ' && c != '\n' && c != '\t' && c != '\r') digits += c;
  }
  if (digits.size() % 2 != 0) Fail(a.line, field, "hex bytes need an even number of digits");
  std::string out;
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    const int hi = digit(digits[i]);
    const int lo = digit(digits[i + 1]);
    if (hi < 0 || lo < 0) Fail(a.line, field, "'" + digits.substr(i, 2) + "' is not a hex byte");
    out += static_cast<char>(hi * 16 + lo);
  }
  return out;
}

std::string Encode(Kind kind, const XmlAttribute& a, std::string_view field) {
  switch (kind) {
    case Kind::kNumber:
    case Kind::kRecord:  // a number in place of a record
      return LittleEndian({Number(a, field, a.value)});
    case Kind::kSize:
      return LittleEndian(Numbers(a, field, 2, "a size: width height"));
    case Kind::kRect:
      return LittleEndian(Numbers(a, field, 4, "a rectangle: x y width height"));
    case Kind::kText:
      return Text(a, field);
  }
  return {};
}

class RecordCompiler {
 public:
  __packet Record(const XmlElement& e, int depth) {
    // Depth starts at 0 for an item's top record, and nesting beyond 64 levels is refused at the
    // element's line.
    if (depth > 64) Fail(e.line, "", "records nest too deeply");
    const Shape* shape = nullptr;
    std::int32_t type = -1;
    // A generic <record> gives its type number and has no shape, so among its attributes only
    // field and type are accepted. Any other element must name a known shape by its tag.
    const bool generic = e.name == "record";
    if (generic) {
      const XmlAttribute* t = e.Find("type");
      if (!t) Fail(e.line, "type", "<record> needs a type");
      type = Number(*t, "type", t->value);
    } else {
      shape = ShapeForTag(e.name);
      if (!shape) Fail(e.line, "", "unknown element <" + e.name + ">");
      type = shape->type;
    }
    const bool is_list = shape && shape->tag == kListTag;
    __packet packet(type);
    const auto set = [&](std::int32_t number, std::string bytes, int line, std::string_view field) {
      // A zero-length value is refused. SetBytes refuses a number that is already set, which keeps
      // each field number to one use per record.
      if (bytes.empty()) Fail(line, field, "empty value (a zero-length field would end the record)");
      if (!packet.SetBytes(number, std::move(bytes))) {
        Fail(line, field, "field " + std::to_string(number) + " is given twice");
      }
    };

    skin::TextRecord text;
    int member_line = 0;
    for (const XmlAttribute& a : e.attributes) {
      // The field attribute places this element within its parent and is read there.
      if (a.name == "field" || (generic && a.name == "type")) continue;
      // Text-record members are collected into text instead of becoming fields. member_line keeps
      // the line of the last one, for the error at the end.
      if (shape && shape->text_record && Member(a, type, text)) {
        member_line = a.line;
        continue;
      }
      const FieldDef* def = shape ? shape->ByName(a.name) : nullptr;
      if (!def) Fail(a.line, a.name, "<" + e.name + "> has no such field");
      set(def->number, Encode(def->kind, a, a.name), a.line, a.name);
    }

    // Item numbers start at 1 and are shared by <item> children and field-less records in a
    // <list>, so an <item/> followed by a record fills fields 1 and 2.
    std::int32_t next_item = 1;
    for (const XmlElement& c : e.children) {
      if (c.name == "field") {
        const XmlAttribute* n = c.Find("n");
        if (!n) Fail(c.line, "n", "<field> needs a field number n");
        const std::int32_t number = Number(*n, "n", n->value);
        set(number, Value(c, n->value, depth), c.line, n->value);
      } else if (c.name == "item") {
        if (!is_list) Fail(c.line, "", "<item> belongs inside <list>");
        const std::int32_t number = next_item++;
        set(number, Value(c, "item " + std::to_string(number), depth), c.line, "item " + std::to_string(number));
      } else if (const XmlAttribute* f = c.Find("field")) {
        std::int32_t number = 0;
        const FieldDef* def = shape ? shape->ByName(f->value) : nullptr;
        if (def) {
          if (def->kind != Kind::kRecord) Fail(f->line, f->value, "this field holds no record");
          number = def->number;
        } else {
          std::int64_t v = 0;
          if (!ParseInteger(f->value, INT32_MIN, INT32_MAX, v)) Fail(f->line, f->value, "<" + e.name + "> has no such field");
          number = static_cast<std::int32_t>(v);
        }
        set(number, Record(c, depth + 1).Serialize(), c.line, f->value);
      } else if (is_list) {
        const std::int32_t number = next_item++;
        set(number, Record(c, depth + 1).Serialize(), c.line, "item " + std::to_string(number));
      } else {
        Fail(c.line, "", "<" + c.name + "> inside <" + e.name + "> needs a field attribute");
      }
    }

    // Runs after every attribute and child, because the text record copies fields 1 to 8 from the
    // packet and is stored as field 16, which must not be set already.
    if (member_line != 0) {
      // The record repeats the element's own placement.
      text.with_link = type == skin::kTextWithLinkType;
      text.name = packet.GetText(1);
      text.align = packet.GetNumber(2);
      const skin::LayoutRect rect = packet.GetRect(3);
      text.x = rect.x;
      text.y = rect.y;
      text.width = rect.width;
      text.height = rect.height;
      text.flags = packet.GetNumber(4);
      text.depend = packet.GetText(5);
      text.side = packet.GetNumber(6);
      text.id = packet.GetNumber(7);
      text.reserved = packet.GetNumber(8);
      if (!packet.SetTextRecord(16, text)) Fail(member_line, "16", "text members and field 16 are both given");
    }
    return packet;
  }

 private:
  // Text record members of text elements; false when `a` is not one.
  static bool Member(const XmlAttribute& a, std::int32_t type, skin::TextRecord& r) {
    // Returns true at the first TextMembers entry with this name. Text kinds are stored as wide
    // strings, size as a byte from 0 to 255, and the others as 32-bit numbers.
    for (const TextMember& m : TextMembers()) {
      if (m.name != a.name) continue;
      if (m.link_only && type != skin::kTextWithLinkType) Fail(a.line, a.name, "only <link_text> has a link");
      if (m.kind == Kind::kText) {
        const std::wstring value = WideFromUtf8(Text(a, a.name));
        if (a.name == "key") r.key = value;
        if (a.name == "face") r.face = value;
        if (a.name == "key2") r.key2 = value;
        if (a.name == "link") r.link = value;
      } else if (a.name == "size") {
        std::int64_t v = 0;
        if (!ParseInteger(a.value, 0, 255, v)) Fail(a.line, a.name, "font size must be 0 to 255");
        r.size = static_cast<std::uint8_t>(v);
      } else {
        const std::int32_t v = Number(a, a.name, a.value);
        if (a.name == "format") r.format = v;
        if (a.name == "color") r.color = v;
        if (a.name == "background") r.background = v;
        if (a.name == "font_flags") r.font_flags = v;
        if (a.name == "link_color") r.link_color = v;
      }
      return true;
    }
    return false;
  }

  // The value of a <field> or <item>: one value attribute or one record.
  std::string Value(const XmlElement& holder, const std::string& label, int depth) {
    std::string bytes;
    // Each attribute other than n counts, and so does each child element, and exactly one is
    // allowed. Giving both number and text fails, and so does an empty <field n="3"/>.
    int given = 0;
    for (const XmlAttribute& a : holder.attributes) {
      if (a.name == "n") continue;
      ++given;
      if (a.name == "number") {
        bytes = Encode(Kind::kNumber, a, label);
      } else if (a.name == "text") {
        bytes = Encode(Kind::kText, a, label);
      } else if (a.name == "size") {
        bytes = Encode(Kind::kSize, a, label);
      } else if (a.name == "rect") {
        bytes = Encode(Kind::kRect, a, label);
      } else if (a.name == "hex") {
        bytes = Hex(a, label);
      } else {
        Fail(a.line, label, "'" + a.name + "' is not a value kind (number, text, size, rect, hex)");
      }
    }
    for (const XmlElement& c : holder.children) {
      ++given;
      bytes = Record(c, depth + 1).Serialize();
    }
    if (given != 1) Fail(holder.line, label, "needs exactly one value or record");
    return bytes;
  }
};

// Collects items and pictures across all source files. The id and name maps record, as path:line,
// where each one was first defined, for duplicate messages.
struct ArchiveBuilder {
  std::vector<skin::tagSubItem> layouts;
  std::vector<skin::tagSubItem> shared;
  skin::PictureMap pictures;
  std::map<std::uint32_t, std::string> layout_ids, shared_ids;
  // Layout and shared names are compared ignoring case, and picture names are compared exactly.
  // Each kind has its own maps, so a layout and a shared item may use the same id.
  std::map<std::wstring, std::string, skin::ci_less_w> layout_names, shared_names;
  std::map<std::wstring, std::string> picture_names;

  static const XmlAttribute& Required(const XmlElement& e, std::string_view name) {
    const XmlAttribute* a = e.Find(name);
    if (!a) Fail(e.line, name, "<" + e.name + "> needs it");
    return *a;
  }

  void Item(const XmlElement& e, const std::string& where, bool is_layout) {
    for (const XmlAttribute& a : e.attributes) {
      if (a.name != "id" && a.name != "name") Fail(a.line, a.name, "<" + e.name + "> has only id and name");
    }
    const XmlAttribute& id_attr = Required(e, "id");
    std::int64_t id = 0;
    if (!ParseInteger(id_attr.value, 0, UINT32_MAX, id)) Fail(id_attr.line, "id", "not an unsigned 32-bit id");
    const XmlAttribute& name_attr = Required(e, "name");
    const std::wstring name = WideFromUtf8(Text(name_attr, "name"));
    if (e.children.size() != 1) Fail(e.line, "", "<" + e.name + "> holds exactly one record");
    // The record is compiled before duplicates are checked, so an error inside it is reported
    // first.
    skin::tagSubItem item{static_cast<std::uint32_t>(id), name, RecordCompiler().Record(e.children[0], 0)};

    auto& ids = is_layout ? layout_ids : shared_ids;
    auto& names = is_layout ? layout_names : shared_names;
    const auto [id_it, new_id] = ids.emplace(item.id, where);
    if (!new_id) Fail(id_attr.line, "id", std::to_string(id) + " is already used at " + id_it->second);
    const auto [name_it, new_name] = names.emplace(name, where);
    if (!new_name) Fail(name_attr.line, "name", "'" + name_attr.value + "' (case ignored) is already used at " + name_it->second);
    (is_layout ? layouts : shared).push_back(std::move(item));
  }

  void Picture(const XmlElement& e, const std::string& where) {
    for (const XmlAttribute& a : e.attributes) {
      if (a.name != "name" && a.name != "ref") Fail(a.line, a.name, "<picture> has only name and ref");
    }
    if (!e.children.empty()) Fail(e.line, "", "<picture> holds no elements");
    const XmlAttribute& name_attr = Required(e, "name");
    const std::wstring name = WideFromUtf8(Text(name_attr, "name"));
    const std::wstring ref = WideFromUtf8(Text(Required(e, "ref"), "ref"));
    const auto [it, inserted] = picture_names.emplace(name, where);
    if (!inserted) Fail(name_attr.line, "name", "picture '" + name_attr.value + "' is already defined at " + it->second);
    // Reached only after the name check, so each picture name maps to a single ref.
    pictures.emplace(name, ref);
  }

  void File(const SourceFile& source) {
    XmlElement root;
    std::string xml_error;
    // A parse failure is rethrown with the path in place of the first five characters of the
    // parser's message.
    if (!ParseXml(source.text, root, xml_error)) throw std::runtime_error(source.path + ":" + xml_error.substr(5));
    try {
      if (root.name != "layout_archive") Fail(root.line, "", "the root element must be <layout_archive>");
      if (!root.attributes.empty()) Fail(root.line, root.attributes[0].name, "<layout_archive> has no fields");
      for (const XmlElement& e : root.children) {
        const std::string where = source.path + ":" + std::to_string(e.line);
        if (e.name == "layout") {
          Item(e, where, true);
        } else if (e.name == "shared") {
          Item(e, where, false);
        } else if (e.name == "picture") {
          Picture(e, where);
        } else {
          Fail(e.line, "", "unknown element <" + e.name + "> (expected layout, shared or picture)");
        }
      }
    } catch (const SourceError& err) {
      // Turns a SourceError into a runtime_error that carries path and line, the form
      // CompileSources reports.
      throw std::runtime_error(source.path + ":" + std::to_string(err.line) + ": " + err.what());
    }
  }
};

}  // namespace

bool CompileSources(const std::vector<SourceFile>& sources, std::string& archive, std::string& error) {
  ArchiveBuilder builder;
  try {
    // Stops at the first error in any file, and archive is then left untouched.
    for (const SourceFile& source : sources) builder.File(source);
  } catch (const std::runtime_error& err) {
    error = err.what();
    return false;
  }
  // Items are written in ascending id order whatever the file order. Ids are unique within each
  // list, so the order is fully determined.
  const auto by_id = [](const skin::tagSubItem& a, const skin::tagSubItem& b) { return a.id < b.id; };
  std::sort(builder.layouts.begin(), builder.layouts.end(), by_id);
  std::sort(builder.shared.begin(), builder.shared.end(), by_id);
  archive = skin::WriteLayoutArchive(builder.layouts, builder.shared, builder.pictures);
  return true;
}

}  // namespace layoutc
