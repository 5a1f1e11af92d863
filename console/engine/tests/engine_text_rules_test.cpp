#include "console/engine/text_rules.h"

#include <gtest/gtest.h>

namespace console::engine {
namespace {

TEST(TextRulesTest, EmailAddresses) {
  struct Case {
    const wchar_t* text;
    bool valid;
  };
  const Case cases[] = {
      {L"a@b.c", true},
      {L"first.last@mail.example.org", true},
      {L"a@.b.c", true},  // the dot counted is the first one after a character
      {L"@b.c", false},   // empty name
      {L".a@b.c", false},  // starts with a dot
      {L"a.@b.c", false},  // name ends with a dot
      {L"a@.c", false},    // empty host
      {L"a@b.", false},    // nothing after the dot
      {L"a@bc", false},    // no dot after the at sign
      {L"a.b@c", false},   // the only dot is before the at sign
      {L"abc", false},
      {L"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsValidEmail(c.text), c.valid) << std::wstring(c.text).c_str();
}

TEST(TextRulesTest, PasswordStrengthLevels) {
  struct Case {
    const wchar_t* password;
    const wchar_t* nickname;
    int level;
  };
  const Case cases[] = {
      {L"", L"", 0},
      {L"abc", L"", 0},
      {L"xxSecretRoom42!", L"secretroom", 0},  // holds the nickname in another case
      {L"aB1!cD2@", L"", 4},   // eight, two of each class, no neighbours of a class, no runs
      {L"aB1!cD2@", L"zz", 4},
      {L"password", L"", 0},   // lower-case neighbours, a repeat, letters only
      {L"Password1", L"", 2},
      {L"12345678", L"", 0},   // digits only, runs
      {L"Tr0ub4dor&3", L"", 4},
      {L"a b c", L"", 0},      // white space counts for the length only
      {L"____", L"", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PasswordStrength(c.password, c.nickname), c.level) << std::wstring(c.password).size();
  }
}

TEST(TextRulesTest, NumberFormatsTakeOnlyTheirValues) {
  const int values[4] = {11, 1, 0, 2};
  struct Case {
    const wchar_t* format;
    const wchar_t* expected;
  };
  const Case cases[] = {
      {L"skin:statuses\\%x_%d_%d_%d.png", L"skin:statuses\\b_1_0_2.png"},
      {L"%X-%i-%u-%s", L"B-1-0-2"},
      {L"100%% %d", L"100% 11"},
      {L"%d %d %d %d %d %d", L"11 1 0 2  "},  // no fifth value: nothing is read
      {L"%n%p%f %c%", L"%n%p%f %c%"},          // never interpreted
      {L"plain", L"plain"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatNumbers(c.format, values), c.expected);
  const int negative[4] = {-1, -5, 0, 0};
  EXPECT_EQ(FormatNumbers(L"%x %d %u", negative), L"ffffffff -5 0");
}

}  // namespace
}  // namespace console::engine
