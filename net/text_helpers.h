#pragma once
// Hex and base64 conversion, text unescaping and case-blind comparison.

#include <string>
#include <string_view>

namespace net {

// Two uppercase hex digits per byte ("%02X"): {0x0A, 0xFF} -> "0AFF".
std::string to_hex(std::string_view bytes);

// Every pair of characters is read as a base-16 number with strtol, so an
// invalid pair yields what strtol gives it (0 for no digits). A lone last
// character is read on its own.
std::string from_hex(std::string_view text);

// Standard base64 alphabet. Leading blanks and tabs are skipped; decoding stops
// at the first character outside the alphabet, the padding '=' included.
std::string from_base64(std::string_view text);

// ASCII text with backslash escapes of '&' and numeric references "&#NNN;"
// to wide text (one code unit per reference, values up to 65535). Bytes of
// 0x80 and above are widened as Latin-1.
std::wstring unescape_text(std::string_view text);

// Both texts upper-cased with the global locale, then compared.
bool less_ignoring_case(const std::string& left, const std::string& right);

}  // namespace net
