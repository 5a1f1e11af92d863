#pragma once
// Text conversions of the layout archive, for its reader and for the layout
// compiler: UTF-8 field bytes and UTF-16LE archive strings to and from wide
// strings. AppendUtf8 is the program's one UTF-8 encoder; skin/utf8.h and
// the compiler's XML reader encode through it. wchar_t holds one code
// point here, so surrogate pairs are joined on the way in and split on the
// way out; a lone surrogate is kept as its own value so that it survives a
// read and a write unchanged.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace skin::wide_text {

bool IsValidUtf8(std::string_view bytes);

// One code point as UTF-8; one that UTF-8 cannot hold (a lone surrogate, a
// value past U+10FFFF) becomes U+FFFD.
void AppendUtf8(std::string& out, char32_t cp);

// Invalid UTF-8 falls back to one character per byte (Latin-1), the way a
// single-byte code page would read it.
std::wstring WideFromUtf8(std::string_view bytes);

// Code points that UTF-8 cannot hold (lone surrogates, values past U+10FFFF)
// become U+FFFD.
std::string Utf8FromWide(std::wstring_view text);

// `units` 16-bit little-endian code units at `bytes`.
std::wstring WideFromUtf16(const std::uint8_t* bytes, std::size_t units);

// Little-endian UTF-16 bytes; the unit count is the result's size / 2.
std::string Utf16FromWide(std::wstring_view text);

}  // namespace skin::wide_text
