#pragma once
// Access keys in captions: a single "&" marks the next character as the
// key that presses the control; "&&" is a literal "&".

#include <string>
#include <string_view>

namespace toolkit {

// The marked character, upper-cased; 0 when the caption has none.
wchar_t MnemonicOf(std::wstring_view caption);
// The caption as drawn without underlines: markers dropped, "&&" as "&".
std::wstring StripMnemonic(std::wstring_view caption);
// Whether a key press (its key number and typed text) is `mnemonic`.
bool KeyMatchesMnemonic(int key, std::wstring_view text, wchar_t mnemonic);

}  // namespace toolkit
