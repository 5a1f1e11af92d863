// The readable form of an archive. Every value is written in a form that
// compiles back to exactly its bytes; what does not fit its expected kind is
// written as hex bytes, so a dump never loses anything the store holds.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "skin/layout/wide_text.h"
#include "tools/layoutc/compile.h"
#include "tools/layoutc/schema.h"
#include "tools/layoutc/xml.h"

namespace layoutc {
namespace {

using skin::__packet;
using skin::wide_text::IsValidUtf8;
using skin::wide_text::Utf8FromWide;

// What the schema says a nested record at this spot should be. Both views are empty when nothing
// is known, as for unknown fields and for top-level items that TopLevelExpect has no rule for.
struct Expect {
  std::string_view shape;  // shape of a type -1 record here
  std::string_view item;   // shape, "text" or "number" of list items
};

std::string Quote(std::string_view text) { return "\"" + XmlEscape(text) + "\""; }

// Reads four bytes at `at` as a little-endian signed integer. For example, bytes 01 00 00 80 build
// 0x80000001, which is -2147483647. The caller must have at least four bytes from `at`; Attribute
// checks the width before calling.
std::int32_t I32(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  return static_cast<std::int32_t>(v);
}

// The hex form prints the unsigned 32-bit pattern in upper case, so -1 becomes 0xFFFFFFFF rather
// than a negative hex value. The decimal form keeps the sign. Sixteen bytes hold "0x", eight
// digits and the terminator.
std::string FormatNumber(std::int32_t v, bool hex) {
  if (!hex) return std::to_string(v);
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%X", static_cast<unsigned>(v));
  return buffer;
}

// Space-separated decimals, one per 4-byte group: an 8-byte size gives two numbers and a 16-byte
// rect gives four.
std::string Numbers(const std::string& b) {
  std::string out;
  for (std::size_t at = 0; at < b.size(); at += 4) {
    if (at) out += ' ';
    out += std::to_string(I32(b, at));
  }
  return out;
}

// Two upper-case hex digits per byte with no separator, so bytes 01 AB give "01AB". Empty input
// gives an empty string.
std::string HexBytes(const std::string& b) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : b) {
    out += kHex[static_cast<unsigned char>(c) >> 4];
    out += kHex[static_cast<unsigned char>(c) & 0xF];
  }
  return out;
}

// Text for a value of unknown kind: valid UTF-8 without control characters.
bool LooksLikeText(const std::string& b) {
  for (const char c : b) {
    const auto u = static_cast<unsigned char>(c);
    // XML 1.0 does not allow other C0 control characters in a document, so such bytes fall back to
    // hex.
    if (u < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
  }
  return IsValidUtf8(b);
}

// A nested record that serializes back to the same bytes.
bool IsExactRecord(const std::string& b) {
  // Requiring more than 4 bytes keeps a bare number from being read as a record. The round-trip
  // comparison ensures that writing the record as elements loses no byte.
  return b.size() > 4 && __packet::FromBody(b).Serialize() == b;
}

// Writes record trees as indented XML into `out`. Record sorts each field into an attribute or a
// child and queues the children as deferred calls, so the opening tag with every attribute is
// written first. It then recurses through Item, Field and Record. depth_ counts the current
// nesting so that Nestable can stop it.
class Dumper {
 public:
  explicit Dumper(std::vector<std::string>& problems) : problems_(problems) {}

  std::string out;
  // Set by DumpStorage before each top-level item; read only when TextMembersOf reports a problem.
  std::string where;  // the item being dumped, for problem reports

  void Record(const __packet& p, Expect expect, int indent, const std::string& field_attr) {
    // The guard lowers depth_ on every exit, so sibling records are judged at the same depth.
    ++depth_;
    struct Leave {
      int& depth;
      ~Leave() { --depth; }
    } leave{depth_};
    const Shape* shape = nullptr;
    std::string open;
    // A type -1 record carries no type of its own. The expected shape is used only when it is
    // itself a type -1 shape; otherwise the generic list tag is used. So a field expecting "font"
    // gives <font>, while an expectation of the typed "picture" falls back to the list tag.
    if (p.GetType() == -1) {
      const Shape* pseudo = expect.shape.empty() ? nullptr : ShapeForTag(expect.shape);
      shape = (pseudo && pseudo->type == -1) ? pseudo : ShapeForTag(kListTag);
      open = std::string(shape->tag);
    } else if ((shape = ShapeForType(p.GetType()))) {
      open = std::string(shape->tag);
    } else {
      // An unknown type becomes a generic record element that carries the type, and it closes with
      // "record".
      open = "record type=" + Quote(std::to_string(p.GetType()));
    }
    const std::string tag = shape ? std::string(shape->tag) : "record";
    const bool is_list = shape && shape->tag == kListTag;
    // In a list, field numbers 1 through ItemCount are its items. For example, with 3 items,
    // fields 1-3 become <item> or record children and field 4 is handled as a field.
    const std::size_t items = is_list ? p.ItemCount() : 0;

    std::string attrs;
    std::string members;  // written after the common fields
    std::vector<std::function<void()>> children;
    bool text_members = false;
    if (shape && shape->text_record && p.Has(16)) text_members = TextMembersOf(p, members);

    for (const auto& [number, field] : p.Fields()) {
      const std::string& b = field.data;
      // Field 16 is skipped only when its members were written as attributes. Otherwise it goes
      // through the ordinary path, so its bytes survive.
      if (number == 16 && text_members) continue;
      if (is_list && number >= 1 && static_cast<std::size_t>(number) <= items) {
        children.push_back([this, b, expect, indent] { Item(b, expect.item, indent + 1); });
        continue;
      }
      const FieldDef* def = shape ? shape->ByNumber(number) : nullptr;
      // A field whose bytes fit its kind becomes an attribute. For a record field, Attribute takes
      // a 4-byte number in place of the record.
      if (def && Attribute(*def, b, attrs)) continue;
      if (def && def->kind == Kind::kRecord && Nestable(b)) {
        const Expect inner{def->expect, def->item};
        const std::string name(def->name);
        children.push_back([this, b, inner, indent, name] {
          Record(__packet::FromBody(b), inner, indent + 1, " field=" + Quote(name));
        });
        continue;
      }
      const std::int32_t n = number;
      // A known field that neither fits as an attribute nor nests is written as hex, so that no
      // guessed reading changes it. Unknown fields get the best-guess reading in Field.
      const bool raw = def != nullptr;  // a known field of the wrong width
      children.push_back([this, b, n, indent, raw] { Field(n, b, indent + 1, raw); });
    }

    // The element self-closes when it has no children. The deferred children run after this line,
    // so their lines land inside the element.
    Line(indent, "<" + open + field_attr + attrs + members + (children.empty() ? "/>" : ">"));
    for (auto& child : children) child();
    if (!children.empty()) Line(indent, "</" + tag + ">");
  }

 private:
  void Line(int indent, const std::string& text) {
    out.append(static_cast<std::size_t>(indent) * 2, ' ');
    out += text;
    out += '\n';
  }

  // Adds the attribute form of a field when its bytes have the field's kind.
  static bool Attribute(const FieldDef& def, const std::string& b, std::string& attrs) {
    std::string value;
    switch (def.kind) {
      case Kind::kNumber:
        if (b.size() != 4) return false;
        value = FormatNumber(I32(b, 0), def.hex);
        break;
      case Kind::kRecord:
        if (b.size() != 4) return false;  // a number in place of the record
        value = std::to_string(I32(b, 0));
        break;
      case Kind::kSize:
        if (b.size() != 8) return false;
        value = Numbers(b);
        break;
      case Kind::kRect:
        if (b.size() != 16) return false;
        value = Numbers(b);
        break;
      case Kind::kText:
        // Any valid UTF-8 is kept as-is; Quote escapes it for the attribute.
        if (!IsValidUtf8(b)) return false;
        value = b;
        break;
    }
    attrs += " " + std::string(def.name) + "=" + Quote(value);
    return true;
  }

  // The members of a text element's record, when the compiler would build
  // exactly these bytes from them and the element's common fields.
  bool TextMembersOf(const __packet& p, std::string& attrs) {
    skin::TextRecord r;
    std::string error;
    // A record that fails to read is reported once. It then stays on the ordinary field path,
    // which writes it as a value or as hex.
    if (!p.GetTextRecord(16, r, &error)) {
      problems_.push_back(where + ": element '" + Utf8FromWide(p.GetText(1)) + "': " + error);
      return false;
    }
    // Rebuilds the record the way it would come from the element: fields 1 through 8 and the type
    // replace their copies inside the record. The members are emitted only if writing the result
    // gives exactly field 16's bytes. Any difference keeps field 16 as a plain field.
    skin::TextRecord expected = r;
    expected.with_link = p.GetType() == skin::kTextWithLinkType;
    expected.name = p.GetText(1);
    expected.align = p.GetNumber(2);
    const skin::LayoutRect rect = p.GetRect(3);
    expected.x = rect.x;
    expected.y = rect.y;
    expected.width = rect.width;
    expected.height = rect.height;
    expected.flags = p.GetNumber(4);
    expected.depend = p.GetText(5);
    expected.side = p.GetNumber(6);
    expected.id = p.GetNumber(7);
    expected.reserved = p.GetNumber(8);
    if (skin::WriteTextRecord(expected) != p.GetBytes(16)) return false;
    const auto text = [&](std::string_view name, const std::wstring& v) {
      // Empty texts other than key, and zero numbers, are left out of the element.
      if (!v.empty() || name == "key") attrs += " " + std::string(name) + "=" + Quote(Utf8FromWide(v));
    };
    const auto number = [&](std::string_view name, std::int32_t v, bool hex) {
      if (v != 0) attrs += " " + std::string(name) + "=" + Quote(FormatNumber(v, hex));
    };
    // Wide strings that UTF-8 cannot carry would not come back the same.
    for (const std::wstring* s : {&r.key, &r.face, &r.key2, &r.link}) {
      if (skin::wide_text::WideFromUtf8(Utf8FromWide(*s)) != *s) return false;
    }
    text("key", r.key);
    number("format", r.format, true);
    number("color", r.color, true);
    number("background", r.background, true);
    text("face", r.face);
    number("size", r.size, false);
    number("font_flags", r.font_flags, true);
    text("key2", r.key2);
    // The link members are written only for a record that has a link.
    if (r.with_link) {
      number("link_color", r.link_color, true);
      text("link", r.link);
    }
    return true;
  }

  // Best reading of a value of unknown kind: number, record, text, bytes.
  std::string ValueAttr(const std::string& b, std::string_view expect) {
    // Expected text wins even at 4 bytes, so a four-character string in a text list is not shown
    // as a number.
    if (expect == "text" && IsValidUtf8(b)) return " text=" + Quote(b);
    // Any other 4-byte value reads as a number before text. For example, bytes 61 62 63 64
    // ("abcd") in an untyped field dump as 1684234849.
    if (b.size() == 4) return " number=" + Quote(std::to_string(I32(b, 0)));
    // An empty result means the bytes are to become a child record. Both callers fill in text or
    // hex themselves when they cannot nest.
    if (expect != "text" && Nestable(b)) return {};  // as a child record
    if (LooksLikeText(b)) return " text=" + Quote(b);
    return " hex=" + Quote(HexBytes(b));
  }

  // Without a schema hint, bytes are shown as a record only if their type is -1 or a known element
  // type. Other byte runs that happen to round-trip stay values.
  static bool PlausibleRecord(const std::string& b) {
    const std::int32_t type = __packet::FromBody(b).GetType();
    return type == -1 || ShapeForType(type) != nullptr;
  }

  void Item(const std::string& b, std::string_view expect, int indent) {
    // Any non-empty expectation other than "text" or "number" names a record shape.
    const bool record_expected = !expect.empty() && expect != "text" && expect != "number";
    if (Nestable(b) && (record_expected || (expect.empty() && PlausibleRecord(b)))) {
      // The shape is passed on only when it was named. A plausible but unnamed record is dumped
      // with no expectation.
      Record(__packet::FromBody(b), Expect{record_expected ? expect : std::string_view(), {}}, indent, "");
      return;
    }
    std::string attr = ValueAttr(b, expect);
    if (attr.empty()) attr = LooksLikeText(b) ? " text=" + Quote(b) : " hex=" + Quote(HexBytes(b));
    Line(indent, "<item" + attr + "/>");
  }

  void Field(std::int32_t n, const std::string& b, int indent, bool raw) {
    const std::string head = "<field n=" + Quote(std::to_string(n));
    if (raw) {
      Line(indent, head + " hex=" + Quote(HexBytes(b)) + "/>");
      return;
    }
    if (Nestable(b) && PlausibleRecord(b)) {
      Line(indent, head + ">");
      Record(__packet::FromBody(b), Expect{}, indent + 1, "");
      Line(indent, "</field>");
      return;
    }
    std::string attr = ValueAttr(b, {});
    if (attr.empty()) attr = LooksLikeText(b) ? " text=" + Quote(b) : " hex=" + Quote(HexBytes(b));
    Line(indent, head + attr + "/>");
  }

  // Deeper records are written as bytes: the compiler refuses sources that
  // nest without end, and so must every dump it is given.
  bool Nestable(const std::string& b) const { return depth_ < kMaxDumpDepth && IsExactRecord(b); }

  // depth_ counts every Record call, the top-level one included, so at most 48 record levels are
  // expanded.
  static constexpr int kMaxDumpDepth = 48;
  int depth_ = 0;
  std::vector<std::string>& problems_;
};

// Chooses the schema hint for a top-level item from its name, folding only ASCII letters to lower
// case. A layout named BindingSet is a list of texts, shared items starting with font_ are
// font_piece, and the shared item_menu_global is a menu_item. Every other name gets no hint.
Expect TopLevelExpect(const std::wstring& name, bool shared) {
  const std::wstring lower = [&] {
    std::wstring s = name;
    for (wchar_t& c : s) c = (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c;
    return s;
  }();
  if (!shared && lower == L"bindingset") return {kListTag, "text"};
  // rfind at position 0 only tests whether the name begins with font_.
  if (shared && lower.rfind(L"font_", 0) == 0) return {"font_piece", {}};
  if (shared && lower == L"item_menu_global") return {"menu_item", {}};
  return {};
}

}  // namespace

std::string DumpStorage(const skin::SkinStorage& storage, std::vector<std::string>& problems) {
  Dumper d(problems);
  d.out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<layout_archive>\n";
  const auto collection = [&](const skin::SubItemSet& set, const char* tag, bool shared) {
    // Each collection is walked through its by_id index, and each item becomes an element holding
    // the item's id and name.
    for (const skin::tagSubItem& item : set.get<skin::by_id>()) {
      const std::string name = Utf8FromWide(item.name);
      d.where = std::string(tag) + " '" + name + "' (id " + std::to_string(item.id) + ")";
      d.out += "  <" + std::string(tag) + " id=" + Quote(std::to_string(item.id)) + " name=" + Quote(name) + ">\n";
      // Indent 2 places the record's lines under the item element.
      d.Record(item.layout, TopLevelExpect(item.name, shared), 2, "");
      d.out += "  </" + std::string(tag) + ">\n";
    }
  };
  collection(storage.Layouts(), "layout", false);
  collection(storage.SharedPieces(), "shared", true);
  // Picture entries are plain name and reference pairs with no record behind them.
  for (const auto& [name, reference] : storage.Pictures()) {
    d.out += "  <picture name=" + Quote(Utf8FromWide(name)) + " ref=" + Quote(Utf8FromWide(reference)) + "/>\n";
  }
  d.out += "</layout_archive>\n";
  return d.out;
}

}  // namespace layoutc
