#pragma once
// Archives and records written byte by byte, independently of the library's
// writer, so that tests check the reader against the format itself.

#include <cstdint>
#include <string>
#include <string_view>

namespace layout_test {

class Bytes {
 public:
  Bytes& u8(std::uint8_t v) {
    s += static_cast<char>(v);
    return *this;
  }
  Bytes& u16(std::uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
  Bytes& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
  Bytes& raw(std::string_view bytes) {
    s += bytes;
    return *this;
  }
  // 32-bit count and UTF-16LE units (BMP only here).
  Bytes& wstr(std::wstring_view text) {
    u32(static_cast<std::uint32_t>(text.size()));
    for (const wchar_t c : text) u16(static_cast<std::uint16_t>(c));
    return *this;
  }
  Bytes& str(std::string_view text) { return u32(static_cast<std::uint32_t>(text.size())).raw(text); }
  Bytes& preamble(std::uint32_t version = 0) { return u8(0).u32(version); }
  Bytes& header() { return str("serialization::archive").u16(9).u8(4).u8(4).u8(4).u8(8).u32(1); }
  std::string s;
};

// A record body: type, then (number, length, bytes) per field as given.
class Body {
 public:
  explicit Body(std::int32_t type) { b.u32(static_cast<std::uint32_t>(type)); }
  Body& field(std::int32_t n, std::string_view bytes) {
    b.u32(static_cast<std::uint32_t>(n)).u32(static_cast<std::uint32_t>(bytes.size())).raw(bytes);
    return *this;
  }
  Body& num(std::int32_t n, std::int32_t v) { return field(n, Bytes().u32(static_cast<std::uint32_t>(v)).s); }
  Body& text(std::int32_t n, std::string_view v) { return field(n, v); }
  Body& rect(std::int32_t n, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
    return field(n, Bytes()
                        .u32(static_cast<std::uint32_t>(x))
                        .u32(static_cast<std::uint32_t>(y))
                        .u32(static_cast<std::uint32_t>(w))
                        .u32(static_cast<std::uint32_t>(h))
                        .s);
  }
  Body& size(std::int32_t n, std::int32_t w, std::int32_t h) {
    return field(n, Bytes().u32(static_cast<std::uint32_t>(w)).u32(static_cast<std::uint32_t>(h)).s);
  }
  const std::string& str() const { return b.s; }
  operator std::string() const { return b.s; }
  operator std::string_view() const { return b.s; }

 private:
  Bytes b;
};

}  // namespace layout_test
