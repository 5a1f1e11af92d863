/*
 * Checks when the string table lets a new text replace a stored one, and how it looks texts up. A
 * table of cases feeds IsValidReplacement pairs of stored and replacement texts. Two further tests
 * drive a StringTable through Offer, GetString, FindString and Clear, checking which offers are
 * taken and what each lookup returns afterwards.
 */
#include "skin/string_table.h"

#include <gtest/gtest.h>

namespace skin {
namespace {

// Only %s, %d and %f count as placeholders. The stored text's placeholders must come back in the
// same sequence from the first one on. The <b>, <i> and <a> markers need matching numbers of
// opening and closing forms, as the cases show.
TEST(ReplacementCheck, MarkupMustBalanceAndPlaceholdersMustKeepTheirSequence) {
  struct Case {
    std::wstring_view stored;
    std::wstring_view replacement;
    bool valid;
  } const cases[] = {
      {L"Hello %s", L"Bonjour %s", true},
      {L"Hello %s", L"<b>Bonjour %s", false},         // unclosed <b>
      {L"Hello %s", L"Bonjour %d", false},            // first placeholder changes kind
      {L"Hello %s", L"Bonjour %s, %d new", true},     // extra placeholders after are fine
      {L"%s of %d", L"%d of %s", false},
      {L"%s of %d", L"%s de %d", true},
      {L"%s of %d", L"%s", false},                    // a placeholder missing
      {L"%f%%", L"%f %", true},
      {L"plain", L"<b>bold</b> and <i>it</i>", true},
      {L"plain", L"</b><b>", true},                   // order is not checked
      {L"plain", L"<a>link", false},
      {L"plain", L"<i></i></i>", false},
      {L"plain", L"<B>not a marker", true},           // markers are exact case
      {L"plain", L"<br> is no <b> marker</b>", true},
      {L"", L"%d anything", true},
      {L"100%", L"100 %", true},                     // "%" alone is no placeholder
      {L"%x is %d", L"%d", true},                    // only s, d and f count
  };
  for (const Case& c : cases) {
    // The message narrows both texts one character at a time, which prints these all-ASCII cases
    // as written.
    EXPECT_EQ(IsValidReplacement(c.stored, c.replacement), c.valid)
        << "stored \"" << std::string(c.stored.begin(), c.stored.end()) << "\" replacement \""
        << std::string(c.replacement.begin(), c.replacement.end()) << "\"";
  }
}

// The first offer for a key is taken without a check. Later offers for that key are checked
// against the text now stored, and a rejected offer leaves that text in place.
TEST(StringTable, NewKeysAlwaysGoInStoredOnesOnlyByAValidReplacement) {
  StringTable table;
  EXPECT_TRUE(table.Offer(L"greeting", L"Hello %s"));
  EXPECT_TRUE(table.Offer(L"bold", L"<b>unclosed"));  // the first text is never checked
  EXPECT_FALSE(table.Offer(L"greeting", L"Hi %d"));
  EXPECT_EQ(table.GetString(L"greeting"), L"Hello %s");
  EXPECT_TRUE(table.Offer(L"greeting", L"Hi %s!"));
  EXPECT_EQ(table.GetString(L"greeting"), L"Hi %s!");
}

// Keys compare with exact case. A key that differs only in case gets an empty string from
// GetString and a null pointer from FindString, and after Clear the key is gone too.
TEST(StringTable, LookupIsExactAndMissingKeysAreEmpty) {
  StringTable table;
  table.Offer(L"ok", L"OK");
  EXPECT_EQ(table.GetString(L"ok"), L"OK");
  EXPECT_EQ(table.GetString(L"OK"), L"");
  EXPECT_EQ(table.FindString(L"Ok"), nullptr);
  ASSERT_NE(table.FindString(L"ok"), nullptr);
  EXPECT_STREQ(table.FindString(L"ok"), L"OK");
  table.Clear();
  EXPECT_EQ(table.FindString(L"ok"), nullptr);
}

}  // namespace
}  // namespace skin
