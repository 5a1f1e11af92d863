#pragma once
// Rules on user text that the engine offers to every window: the e-mail
// check of the registration form, the password strength meter, and the
// status picture reference built from the skin's "statuses" format.

#include <string>
#include <string_view>

namespace console::engine {

// True when: there is an at sign and the first one is not the first
// character; the text does not start with a dot; the character before the
// first at sign is not a dot; a dot follows that at sign with at least one
// character between them; and something follows the first such dot.
bool IsValidEmail(std::wstring_view text);

// 0 (weak) to 4 (strong). Works on the characters as they are (no code-page
// conversion); letters are A-Z and a-z, digits 0-9, anything else but '_'
// and white space is a symbol. A password that contains the nickname
// (without regard to case) is 0.
int PasswordStrength(std::wstring_view password, std::wstring_view nickname);

// Formats a printf-like `format` holding up to four conversions with the
// values in order: %x / %X hexadecimal, %d / %i / %u / %s decimal, %% a
// percent sign. Only these are read, and never more values than given, so
// a language pack's text can do no harm; other conversions stay as written.
std::wstring FormatNumbers(std::wstring_view format, const int (&values)[4]);

}  // namespace console::engine
