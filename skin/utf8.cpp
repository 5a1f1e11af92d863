#include "skin/utf8.h"

#include "skin/layout/wide_text.h"

namespace skin {

// The layout archive's conversions apply the same rules; one decoder and one
// encoder serve both.
std::wstring Utf8ToWide(std::string_view utf8) { return wide_text::WideFromUtf8(utf8); }

std::string WideToUtf8(std::wstring_view wide) { return wide_text::Utf8FromWide(wide); }

std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return out;
}

std::wstring AsciiLower(std::wstring_view text) {
  std::wstring out(text);
  for (wchar_t& c : out) {
    if (c >= L'A' && c <= L'Z') {
      c = static_cast<wchar_t>(c - L'A' + L'a');
    }
  }
  return out;
}

}  // namespace skin
