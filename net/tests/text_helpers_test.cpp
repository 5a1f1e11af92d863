#include "net/text_helpers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct unescape_case {
  const char* input;
  std::wstring expected;
};

TEST(UnescapeText, FollowsTheStateMachine) {
  const unescape_case cases[] = {
      {"A&#233;B", L"A\u00E9B"},
      {"x\\&#65;", L"x&#65;"},          // escaped ampersand starts no reference
      {"&#1234567;", L"&#1234567;"},    // seven digits: left as they are
      {"&#123456", L"&#123456"},        // sixth digit already ends the reference
      {"&#00065;", L"A"},               // five digits are still a reference
      {"&#65535;", std::wstring(1, wchar_t{0xFFFF})},
      {"a&#65536;b", L"ab"},            // beyond one code unit: dropped
      {"a&b", L"a&b"},
      {"ends&", L"ends&"},
      {"&#;", L"&#;"},
      {"&#12x", L"&#12x"},              // other character ends the reference as text
      {"&#x41;", L"&#x41;"},
      {"&#12", L"&#12"},                // unfinished at the end
      {"&&#65;", L"&A"},
      {"\\\\", L"\\\\"},                 // backslashes pass through
      {"a\\n", L"a\\n"},
      {"\\#", L"\\#"},
      {"end\\", L"end\\"},
      {"&\\#", L"&\\#"},
      {"", L""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(net::unescape_text(c.input), c.expected) << "input: " << c.input;
  }
}

TEST(UnescapeText, WidensHighBytesAsLatin1) {
  EXPECT_EQ(net::unescape_text("\xE9"), std::wstring(1, wchar_t{0xE9}));
}

TEST(Hex, RoundTripsAndReadsPairsLikeStrtol) {
  EXPECT_EQ(net::to_hex(std::string("\x0A\xFF", 2)), "0AFF");
  EXPECT_EQ(net::to_hex(std::string("\x00\x10\x7f", 3)), "00107F");
  EXPECT_EQ(net::to_hex(""), "");

  const struct {
    const char* text;
    std::string bytes;
  } cases[] = {
      {"0AFF", std::string("\x0A\xFF", 2)},
      {"0aff", std::string("\x0A\xFF", 2)},
      {"zz01", std::string("\x00\x01", 2)},   // no digits: 0
      {"1z", std::string("\x01", 1)},         // digits up to the first invalid one
      {"ABC", std::string("\xAB\x0C", 2)},    // a lone last character on its own
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(net::from_hex(c.text), c.bytes) << "text: " << c.text;
  }
}

TEST(Base64, DecodesUntilTheFirstCharacterOutsideTheAlphabet) {
  const struct {
    const char* text;
    std::string bytes;
  } cases[] = {
      {"SGVsbG8=", "Hello"},
      {" \t SGVsbG8=", "Hello"},               // leading blanks and tabs skipped
      {"SGVsbG8=SGVsbG8=", "Hello"},           // stops at the padding
      {"SGVs bG8=", "Hel"},                     // stops at an inner blank
      {"+/+/", std::string("\xFB\xFF\xBF", 3)},
      {"QQ", "A"},
      {"Q", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(net::from_base64(c.text), c.bytes) << "text: " << c.text;
  }
}

TEST(LessIgnoringCase, ComparesUpperCasedTexts) {
  EXPECT_TRUE(net::less_ignoring_case("abc", "ABD"));
  EXPECT_FALSE(net::less_ignoring_case("ABD", "abc"));
  EXPECT_FALSE(net::less_ignoring_case("Room", "rOOM"));
  EXPECT_FALSE(net::less_ignoring_case("b", "A"));
  EXPECT_TRUE(net::less_ignoring_case("", "a"));
}

}  // namespace
