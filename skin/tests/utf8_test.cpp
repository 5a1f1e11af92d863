/*
 * Tests the UTF-8 conversions: decoding valid and invalid byte strings, encoding with replacement
 * of invalid values, a round trip, and lowering of ASCII letters only.
 */
#include "skin/utf8.h"

#include <gtest/gtest.h>

namespace skin {
namespace {

// One bad sequence anywhere, even next to valid multi-byte text, makes every byte decode to the
// code point equal to its value.
TEST(Utf8, DecodesValidTextAndFallsBackToLatin1OnAnyBadSequence) {
  struct Case {
    std::string_view bytes;
    std::wstring_view wide;
  } const cases[] = {
      {"", L""},
      {"plain", L"plain"},
      {"caf\xC3\xA9", L"caf\u00E9"},
      {"\xE2\x80\xA6", L"\u2026"},
      {"\xF0\x9F\x8E\xA5", L"\U0001F3A5"},
      // Invalid: each falls back byte for byte, the valid parts included.
      {"\xE9t\xE9", L"\u00E9t\u00E9"},
      {"ok \xC3\xA9 \xFF", L"ok \u00C3\u00A9 \u00FF"},
      {"\xC0\xAF", L"\u00C0\u00AF"},            // overlong '/'
      {"\xED\xA0\x80", L"\u00ED\u00A0\u0080"},  // surrogate
      {"\xF4\x90\x80\x80", L"\u00F4\u0090\u0080\u0080"},  // above U+10FFFF
      {"\xE2\x80", L"\u00E2\u0080"},            // cut short
  };
  for (const Case& c : cases) {
    // Only the input's length is printed, because the raw bytes may not be printable.
    EXPECT_EQ(Utf8ToWide(c.bytes), c.wide) << "input of " << c.bytes.size() << " bytes";
  }
}

TEST(Utf8, EncodesEveryScalarValueAndReplacesTheRest) {
  const std::wstring text = L"a\u00E9\u2026\U0001F3A5";
  EXPECT_EQ(WideToUtf8(text), "a\xC3\xA9\xE2\x80\xA6\xF0\x9F\x8E\xA5");
  EXPECT_EQ(Utf8ToWide(WideToUtf8(text)), text);
  // 0xD800 is a lone surrogate and 0x110000 lies past U+10FFFF; each becomes EF BF BD, the
  // encoding of U+FFFD. The trailing 0 ends the array so it converts as a C string.
  const wchar_t bad[] = {L'x', static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0x110000), 0};
  EXPECT_EQ(WideToUtf8(bad), "x\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(Utf8, LowersOnlyAsciiLetters) {
  EXPECT_EQ(AsciiLower(std::string_view("Base\\About.PNG")), "base\\about.png");
  // U+00C9 lies outside ASCII, so it keeps its upper case.
  EXPECT_EQ(AsciiLower(std::wstring_view(L"\u00C9A")), L"\u00C9a");
}

}  // namespace
}  // namespace skin
