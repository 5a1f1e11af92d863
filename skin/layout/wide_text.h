#pragma once
// Text conversions private to the layout archive: UTF-8 field bytes and
// UTF-16LE archive strings to and from wide strings. wchar_t holds one code
// point here, so surrogate pairs are joined on the way in and split on the
// way out; a lone surrogate is kept as its own value so that it survives a
// read and a write unchanged.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace skin::layout_detail {

bool IsValidUtf8(std::string_view bytes);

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

}  // namespace skin::layout_detail
