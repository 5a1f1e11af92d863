#pragma once
// Text records: field 16 of text elements (types 2001 and 2002) holds a whole
// nested serialization archive of one polymorphic pointer to
// packets::text_ts or packets::text_with_link_ts.

#include <cstdint>
#include <string>
#include <string_view>

namespace skin {

inline constexpr std::string_view kTextClassName = "packets::text_ts";
inline constexpr std::string_view kTextWithLinkClassName = "packets::text_with_link_ts";

struct TextRecord {
  bool with_link = false;  // packets::text_with_link_ts rather than packets::text_ts

  // packets::base: the element's own placement, repeated inside the record.
  std::wstring name;
  std::int32_t align = 0;
  std::int32_t x = 0;
  std::int32_t width = 0;
  std::int32_t y = 0;
  std::int32_t height = 0;
  std::int32_t flags = 0;
  std::wstring depend;
  std::int32_t side = 0;
  std::int32_t id = 0;
  std::int32_t reserved = 0;

  // packets::text_ts
  std::wstring key;              // string-table key
  std::int32_t format = 0;       // text drawing format flags
  std::int32_t color = 0;        // 0x00BBGGRR
  std::int32_t background = 0;  // 0x00BBGGRR, or 0xAARRGGBB from 0x1000000 up
  std::wstring face;
  std::uint8_t size = 0;  // points
  std::int32_t font_flags = 0;  // 0x100 bold, 0x200 underline, 0x400 italic
  std::wstring key2;

  // packets::text_with_link_ts
  std::int32_t link_color = 0;
  std::wstring link;

  bool operator==(const TextRecord&) const = default;
};

// False with a message (what and at which offset of the record) when the
// bytes are not exactly one such archive.
bool ParseTextRecord(std::string_view bytes, TextRecord& out, std::string* error = nullptr);

std::string WriteTextRecord(const TextRecord& record);

}  // namespace skin
