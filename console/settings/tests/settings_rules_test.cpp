// The settings window's rules as tables: the input filters, the profile's
// flags byte, the change page's checks, the markup buttons and the pages
// of the pending actions.

#include <gtest/gtest.h>

#include <string>

#include "console/settings/settings_rules.h"

namespace {

using namespace settings;

// Pads the text with NULs up to size so the filter gets a terminated buffer of that size; the
// filter's return value is not used here.
std::wstring Filtered(bool (*filter)(wchar_t*, std::size_t), std::wstring text, std::size_t size = 64) {
  text.resize(size, L'\0');
  filter(text.data(), size);
  // Building the result from c_str stops at the first NUL, which drops both the padding and
  // anything after the filter's new terminator.
  return text.c_str();
}

TEST(SettingsRulesTest, InputFiltersKeepTheirCharacterSets) {
  struct Case {
    bool (*filter)(wchar_t*, std::size_t);
    std::wstring typed;
    std::wstring kept;
  };
  const Case cases[] = {
      {FilterPassword, L"a b\u00E9c\u007F\u0080", L"a bc\u007F"},
      {FilterPassword, L"\u001Fx", L"x"},
      {FilterNickname, L"a b!\u0021~\u00E9", L"ab!!~"},
      {FilterEmail, L"j..o@ex..am@ple...com", L"j..o@ex.ample.com"},
      {FilterEmail, L"\u00E9mile+tag@x.org", L"miletag@x.org"},
      {FilterEmail, L"no-at-sign", L"no-at-sign"},
      {FilterEmail, L"a@.b", L"a@.b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Filtered(c.filter, c.typed), c.kept) << std::string(c.typed.begin(), c.typed.end());
  }
  // The edit learns whether anything was taken out (its balloon says so).
  std::wstring clean = L"plain";
  // Passing the length plus one counts the terminator as part of the buffer.
  EXPECT_TRUE(FilterPassword(clean.data(), clean.size() + 1));
  std::wstring dirty = L"pl\u00E9in";
  EXPECT_FALSE(FilterNickname(dirty.data(), dirty.size() + 1));
  EXPECT_STREQ(dirty.c_str(), L"plin");
  std::wstring email = L"a@b..c";
  EXPECT_FALSE(FilterEmail(email.data(), email.size() + 1));
  EXPECT_STREQ(email.c_str(), L"a@b.c");
  // The e-mail filter reads at most 259 characters.
  EXPECT_EQ(EmailFiltered(std::wstring(300, L'a')).size(), 259u);
}

TEST(SettingsRulesTest, TheFlagsByteGoesBothWays) {
  struct Case {
    const wchar_t* server_type;
    const wchar_t* resolution;
    std::uint32_t flags;
  };
  // Each row is checked in both directions; for example, "3" with "1" gives 0x80 | 0x08 | 0x40 =
  // 0xC8.
  const Case cases[] = {
      {L"2", L"2", 0xE4}, {L"1", L"0", 0xA0}, {L"3", L"1", 0xC8}, {L"4", L"1", 0xC1}, {L"1", L"2", 0xE0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProfileFlags(c.server_type, c.resolution), c.flags);
    EXPECT_EQ(ServerTypeOf(c.flags), c.server_type);
    EXPECT_EQ(ResolutionOf(c.flags), c.resolution);
  }
  EXPECT_EQ(ServerTypeOf(0x81), L"4") << "adult";
  EXPECT_EQ(ServerTypeOf(0), L"") << "a zero byte leaves the combos unset";
  EXPECT_EQ(ResolutionOf(0), L"");
  EXPECT_EQ(ResolutionOf(0x80), L"") << "no resolution bits";
}

// Accepts any address that contains '@', which is enough to produce the e-mail error for
// "not-an-address".
bool AnyEmailValid(std::wstring_view email, const void*) { return email.find(L'@') != std::wstring_view::npos; }

TEST(SettingsRulesTest, TheChangePageChecksInOrder) {
  using Errors = std::vector<std::pair<std::wstring, std::wstring>>;
  const std::wstring old_edit = L"set_profile_chep_old_password_edit";
  const std::wstring new_edit = L"set_profile_chep_new_password_edit";
  struct Case {
    ChangeRequest request;
    std::vector<std::wstring> keys;
  };
  // The all-empty case gives two errors because the empty-change check returns right after the
  // old-password error. "abcd" passes, since only 3 characters or fewer fail, while "abc" does
  // not.
  const Case cases[] = {
      {{L"", L"", L"", L"me@x.org"}, {L"error_old_passwords_must_be_filled"}},
      {{L"abc", L"", L"", L"me@x.org"}, {L"error_old_passwords_not_correct"}},
      {{L"abcd", L"", L"", L"me@x.org"}, {}},
      {{L"abcd", L"", L"", L""}, {L"error_empty_new_password_and_email"}},
      {{L"", L"", L"", L""}, {L"error_old_passwords_must_be_filled", L"error_empty_new_password_and_email"}},
      {{L"abcd", L"12345", L"12345", L""}, {L"error_reg_password_not_correct"}},
      {{L"abcd", L"123456", L"123457", L""}, {L"error_two_passwords_do_not_mach"}},
      {{L"abcd", L"123456", L"123456", L"not-an-address"}, {L"error_incorrect_email_address"}},
  };
  for (const Case& c : cases) {
    const Errors errors = ValidateChange(c.request, AnyEmailValid, nullptr);
    std::vector<std::wstring> keys;
    for (const auto& [key, control] : errors) keys.push_back(key);
    EXPECT_EQ(keys, c.keys) << std::string(c.request.current_password.begin(), c.request.current_password.end());
  }
  // The control names follow the same order as the keys, so the first error is shown at the
  // old-password edit.
  const Errors two = ValidateChange({L"", L"", L"", L""}, AnyEmailValid, nullptr);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].second, old_edit);
  EXPECT_EQ(two[1].second, new_edit);
}

TEST(SettingsRulesTest, SeveralErrorsAreLinesWithoutFullStops) {
  // A single error keeps its full stop; with two errors, each loses its full stop and becomes a "-
  // " line.
  EXPECT_EQ(JoinErrors({L"One."}), L"One.");
  EXPECT_EQ(JoinErrors({L"One.", L"Two"}), L"- One\n- Two\n");
}

TEST(SettingsRulesTest, MarkupWrapsTheSelection) {
  // Selecting "hello" at 4..9 shifts the selection by the three characters of "<b>".
  const Wrapped bold = WrapSelection(L"say hello now", 4, 9, L'b');
  EXPECT_EQ(bold.text, L"say <b>hello</b> now");
  EXPECT_EQ(bold.start, 7);
  EXPECT_EQ(bold.end, 12);
  EXPECT_EQ(bold.text.substr(7, 5), L"hello") << "the old text is selected again";
  EXPECT_EQ(WrapSelection(L"x", 1, 1, L'a').text, L"x<a></a>");
  // Both ends clamp to the text size of 1, so the empty tags are appended at the end.
  EXPECT_EQ(WrapSelection(L"x", 5, 9, L'i').text, L"x<i></i>") << "a selection past the end is clamped";
}

TEST(SettingsRulesTest, PendingActionsNameThePages) {
  // The round trip must hold for every page, with the numbers rising from 4 in kPages order.
  for (std::size_t i = 0; i < kPageCount; ++i) {
    const int pending = PendingForPage(kPages[i]);
    EXPECT_EQ(pending, static_cast<int>(4 + i));
    EXPECT_EQ(PageOfPending(pending), kPages[i]);
  }
  // "loading" is not in kPages, so it has no pending action.
  EXPECT_EQ(PendingForPage(L"loading"), kPendingNone);
  EXPECT_EQ(PageOfPending(kPendingStay), L"");
  EXPECT_EQ(PageOfPending(11), L"");
}

TEST(SettingsRulesTest, TheRoomPageAddressCannotBeSteered) {
  EXPECT_EQ(RoomInformationPage("demo"), L"https://www.holvane.example/rooms/demo");
  // The reserved characters '/', '?', '=', space and '#' are all percent-encoded, so the nickname
  // stays a single path segment.
  EXPECT_EQ(RoomInformationPage("a/../b?x=1 #"), L"https://www.holvane.example/rooms/a%2F..%2Fb%3Fx%3D1%20%23");
  // Bytes outside ASCII are encoded one at a time.
  EXPECT_EQ(RoomInformationPage("\xC3\xA9"), L"https://www.holvane.example/rooms/%C3%A9");
}

TEST(SettingsRulesTest, WipingLeavesNothing) {
  // Only checks that the strings end up empty; the zeroing itself cannot be seen after clear.
  std::string secret = "a password long enough to live on the heap";
  Wipe(secret);
  EXPECT_TRUE(secret.empty());
  std::wstring wide = L"short";
  Wipe(wide);
  EXPECT_TRUE(wide.empty());
}

}  // namespace
