/*
 * Finds, strips and matches the access key in captions that mark it with '&'.
 */
#include "toolkit/mnemonic.h"

#include <cwctype>

namespace toolkit {

wchar_t MnemonicOf(std::wstring_view caption) {
  // The loop stops before the last character, so a trailing '&' marks nothing; in "Fish &&&Chips"
  // the pair is skipped and 'C' is returned.
  for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != L'&') continue;
    if (caption[i + 1] == L'&') {
      ++i;
      continue;
    }
    return static_cast<wchar_t>(std::towupper(static_cast<wint_t>(caption[i + 1])));
  }
  return 0;
}

std::wstring StripMnemonic(std::wstring_view caption) {
  std::wstring out;
  out.reserve(caption.size());
  for (std::size_t i = 0; i < caption.size(); ++i) {
    // A '&' followed by another character is dropped and that character kept, so "&&" yields one
    // '&'; a trailing '&' stays.
    if (caption[i] == L'&' && i + 1 < caption.size()) ++i;
    out += caption[i];
  }
  return out;
}

bool KeyMatchesMnemonic(int key, std::wstring_view text, wchar_t mnemonic) {
  if (mnemonic == 0) return false;
  // Letters and digits arrive as their upper-case codes, also with Alt,
  // when the key has no text.
  if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) return key == mnemonic;
  // Other keys match only through a single typed character, upper-cased like the mnemonic.
  return text.size() == 1 && static_cast<wchar_t>(std::towupper(static_cast<wint_t>(text[0]))) == mnemonic;
}

}  // namespace toolkit
