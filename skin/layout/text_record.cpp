/*
 * Reads and writes the archive held in field 16 of a text element: a header, class id 1, the class
 * name, one object preamble per class level, then the record members in a fixed order.
 * ParseTextRecord reads every member into a local record, checks for failure once at the end, and
 * copies into out only on success, so out is untouched by bad input. WriteTextRecord emits the
 * same sequence, and any change to the order must be made in both functions.
 */
#include "skin/layout/text_record.h"

#include <span>

#include "skin/layout/details/archive_io.h"

namespace skin {

using layout_detail::ArchiveReader;
using layout_detail::ArchiveWriter;

bool ParseTextRecord(std::string_view bytes, TextRecord& out, std::string* error) {
  ArchiveReader in(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), "text record");
  TextRecord r;
  in.Header();
  in.ExpectU8(1, "class id");  // 16-bit class id 1, low byte first
  in.ExpectU8(0, "class id");
  // Keeps the name's start so that an unknown-class error points at the name rather than past it.
  const std::size_t name_at = in.offset();
  const std::string class_name = in.NarrowString("class name");
  // Compares the name only if it was read, so a truncated name reports the truncation rather than
  // an unknown class.
  if (in.ok()) {
    if (class_name == kTextWithLinkClassName) {
      r.with_link = true;
    } else if (class_name != kTextClassName) {
      in.Fail(name_at, "unknown class \"" + class_name + "\"");
    }
  }
  // One preamble per class level, most derived first, numbered objects.
  const std::uint32_t levels = r.with_link ? 3 : 2;
  for (std::uint32_t level = 0; level < levels; ++level) {
    in.ExpectU8(1, "object tracking");
    in.ExpectU32(0, "class version");
    in.ExpectU32(level, "object number");
  }
  r.name = in.WideString("element name");
  r.align = in.I32("alignment");
  r.x = in.I32("x");
  r.width = in.I32("width");
  r.y = in.I32("y");
  r.height = in.I32("height");
  r.flags = in.I32("object flags");
  r.depend = in.WideString("sibling name");
  r.side = in.I32("sibling side");
  r.id = in.I32("numeric id");
  r.reserved = in.I32("reserved number");
  r.key = in.WideString("text key");
  r.format = in.I32("text format");
  r.color = in.I32("text colour");
  r.background = in.I32("background colour");
  r.face = in.WideString("font face");
  // The font size is a single byte in the archive, unlike the 32-bit members around it.
  r.size = in.U8("font size");
  r.font_flags = in.I32("font flags");
  r.key2 = in.WideString("second text key");
  if (r.with_link) {
    r.link_color = in.I32("link colour");
    r.link = in.WideString("link target");
  }
  // Any bytes after the last member make the parse fail.
  in.ExpectEnd();
  if (!in.ok()) {
    if (error) *error = in.error();
    return false;
  }
  out = std::move(r);
  return true;
}

std::string WriteTextRecord(const TextRecord& r) {
  ArchiveWriter w;
  w.Header();
  // Gives the two bytes that the parser checks as 1 and then 0.
  w.U16(1);
  w.NarrowString(r.with_link ? kTextWithLinkClassName : kTextClassName);
  const std::uint32_t levels = r.with_link ? 3 : 2;
  for (std::uint32_t level = 0; level < levels; ++level) {
    w.U8(1);
    w.U32(0);
    w.U32(level);
  }
  w.WideString(r.name);
  w.I32(r.align);
  w.I32(r.x);
  w.I32(r.width);
  w.I32(r.y);
  w.I32(r.height);
  w.I32(r.flags);
  w.WideString(r.depend);
  w.I32(r.side);
  w.I32(r.id);
  w.I32(r.reserved);
  w.WideString(r.key);
  w.I32(r.format);
  w.I32(r.color);
  w.I32(r.background);
  w.WideString(r.face);
  w.U8(r.size);
  w.I32(r.font_flags);
  w.WideString(r.key2);
  if (r.with_link) {
    w.I32(r.link_color);
    w.WideString(r.link);
  }
  return w.Take();
}

}  // namespace skin
