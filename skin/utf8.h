#pragma once
// UTF-8 <-> wide text. Files, packets and archive names carry UTF-8; the GUI
// works in wide strings (UTF-32 on Linux).

#include <string>
#include <string_view>

namespace skin {

// Bytes that are not valid UTF-8 (bad sequences, overlong forms, surrogates,
// values above U+10FFFF) make the whole text fall back to Latin-1, byte for
// byte, the way the program treats text in the system code page.
std::wstring Utf8ToWide(std::string_view utf8);

// Characters that are no Unicode scalar value become U+FFFD.
std::string WideToUtf8(std::wstring_view wide);

// Lower case for the ASCII letters only: every name the skin compares without
// regard to case (header attributes, root elements, archive entries) is ASCII.
std::string AsciiLower(std::string_view text);
std::wstring AsciiLower(std::wstring_view text);

}  // namespace skin
