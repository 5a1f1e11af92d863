/*
 * Converts text between UTF-8 bytes, little-endian UTF-16 bytes and wide strings that hold one
 * code point per wchar_t. DecodeUtf8 checks and decodes a single sequence. IsValidUtf8 and
 * WideFromUtf8 walk a string with it, and WideFromUtf8 checks the whole input first, so it either
 * decodes every sequence or falls back to one character per byte. Utf8FromWide and Utf16FromWide
 * encode each character through AppendUtf8 and AppendUnit.
 */
#include "skin/layout/wide_text.h"

namespace skin::wide_text {
namespace {

// Length of the UTF-8 sequence starting at `i` and its code point, or 0
// when the bytes there do not form a valid, shortest-form sequence.
std::size_t DecodeUtf8(std::string_view s, std::size_t i, char32_t& out) {
  // Bytes are read as unsigned so the lead-byte masks and comparisons behave the same where char
  // is signed; callers keep i below s.size().
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = byte(i);
  if (b0 < 0x80) {
    out = b0;
    return 1;
  }
  // len is the sequence length, cp starts with the lead byte's payload bits, and min is the
  // smallest code point that length may encode, so C0 80 (which would give 0) is refused as
  // overlong.
  std::size_t len = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  // Refuses a sequence cut off by the end of the input before any continuation byte is read.
  if (s.size() - i < len) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const unsigned char b = byte(i + k);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // For E2 82 AC, cp goes 0x2, then 0x82, then 0x20AC, which is at least 0x800 and not a
  // surrogate, so 3 is returned.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  out = cp;
  return len;
}

// Low byte first: little-endian UTF-16.
void AppendUnit(std::string& out, std::uint32_t unit) {
  out += static_cast<char>(unit & 0xFF);
  out += static_cast<char>((unit >> 8) & 0xFF);
}

}  // namespace

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    // U+1F600 gives F0 9F 98 80.
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool IsValidUtf8(std::string_view bytes) {
  char32_t cp = 0;
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t n = DecodeUtf8(bytes, i, cp);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::wstring WideFromUtf8(std::string_view bytes) {
  std::wstring out;
  out.reserve(bytes.size());
  // Validating up front means one bad sequence turns the whole string into Latin-1 instead of
  // mixing both readings.
  if (!IsValidUtf8(bytes)) {
    for (const char c : bytes) out += static_cast<wchar_t>(static_cast<unsigned char>(c));
    return out;
  }
  char32_t cp = 0;
  for (std::size_t i = 0; i < bytes.size();) {
    // Never 0 here because the input passed IsValidUtf8, so the loop always advances.
    i += DecodeUtf8(bytes, i, cp);
    out += static_cast<wchar_t>(cp);
  }
  return out;
}

std::string Utf8FromWide(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (const wchar_t c : text) AppendUtf8(out, static_cast<char32_t>(c));
  return out;
}

std::wstring WideFromUtf16(const std::uint8_t* bytes, std::size_t units) {
  std::wstring out;
  out.reserve(units);
  const auto unit = [&](std::size_t k) -> std::uint32_t { return bytes[2 * k] | (bytes[2 * k + 1] << 8); };
  for (std::size_t k = 0; k < units; ++k) {
    const std::uint32_t u = unit(k);
    // A high surrogate joins only with an immediately following low one: D83D DE00 gives 0x10000 +
    // 0xF400 + 0x200 = U+1F600.
    if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units) {
      const std::uint32_t low = unit(k + 1);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        out += static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        ++k;
        continue;
      }
    }
    // A BMP unit or an unpaired surrogate is stored as its own value.
    out += static_cast<wchar_t>(u);
  }
  return out;
}

std::string Utf16FromWide(std::wstring_view text) {
  std::string out;
  out.reserve(2 * text.size());
  for (const wchar_t c : text) {
    auto cp = static_cast<std::uint32_t>(c);
    // Surrogates below 0x10000 are written unchanged, so a lone one read by WideFromUtf16 comes
    // back as the same unit.
    if (cp > 0x10FFFF) cp = 0xFFFD;
    // U+1F600 minus 0x10000 is 0xF600, which splits into D800 + 0x3D = D83D and DC00 + 0x200 =
    // DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      AppendUnit(out, 0xD800 + (cp >> 10));
      AppendUnit(out, 0xDC00 + (cp & 0x3FF));
    } else {
      AppendUnit(out, cp);
    }
  }
  return out;
}

}  // namespace skin::wide_text
