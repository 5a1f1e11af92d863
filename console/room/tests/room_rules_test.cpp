// The room window's rules as tables: the panel a room state selects, the
// status pictures, the caption and room name, the form's filters and what a
// session's end leads to.

#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include "console/room/room_rules.h"

namespace {

// Builds a room_info with only count, status and membership set and every other field left as
// default construction makes it, so each table row varies just the inputs it names.
control::room_info Room(std::uint32_t count, std::uint32_t status, std::uint32_t membership = 0) {
  control::room_info room;
  room.count = count;
  room.status = status;
  room.membership = membership;
  return room;
}

// The table covers both counts (zero and not) against both statuses: a zero count adds "_first"
// and status 2 adds "_reconnecting", so the four rows give four different panel names. Every one
// of them must count as a signed-in panel and none as a connecting one.
TEST(RoomRulesTest, RoomStateSelectsTheSignedInPanel) {
  struct Case {
    std::uint32_t count;
    std::uint32_t status;
    const wchar_t* panel;
  };
  const Case cases[] = {
      {12, 3, L"signin"},
      {0, 3, L"signin_first"},
      {5, 2, L"signin_reconnecting"},
      {0, 2, L"signin_first_reconnecting"},
  };
  for (const Case& c : cases) {
    const std::wstring panel = room::PanelForRoom(Room(c.count, c.status));
    // Streaming the count and status after the check names the failing row, since the loop runs
    // every case under a single test name.
    EXPECT_EQ(panel, c.panel) << c.count << " " << c.status;
    EXPECT_TRUE(room::IsSignedInPanel(panel));
    EXPECT_FALSE(room::IsConnectingPanel(panel));
  }
  // These two are checked outside the table because PanelForRoom yields neither of them for any
  // row above.
  EXPECT_TRUE(room::IsConnectingPanel(L"connecting_error"));
  EXPECT_FALSE(room::IsSignedInPanel(L"signout"));
}

// Membership 0 gives the plain picture and memberships 1 and 7 give the black and gold variants.
// Status 2 adds "#grayed" to each path. The size argument picks the 16 or 32 pixel window icon,
// while the status picture is always the 16 pixel one.
TEST(RoomRulesTest, StatusPicturesFollowMembershipAndStatus) {
  struct Case {
    std::uint32_t membership;
    std::uint32_t status;
    const wchar_t* picture;
    const wchar_t* small_icon;
    const wchar_t* big_icon;
  };
  const Case cases[] = {
      {1, 3, L"skin:statuses\\cl_server_black_16.png", L"skin:statuses\\cl_server_wnd_black_16.png",
       L"skin:statuses\\cl_server_wnd_black_32.png"},
      {7, 1, L"skin:statuses\\cl_server_gold_16.png", L"skin:statuses\\cl_server_wnd_gold_16.png",
       L"skin:statuses\\cl_server_wnd_gold_32.png"},
      {0, 3, L"skin:statuses\\cl_server_16.png", L"skin:statuses\\cl_server_wnd_16.png",
       L"skin:statuses\\cl_server_wnd_32.png"},
      {0, 2, L"skin:statuses\\cl_server_16.png#grayed", L"skin:statuses\\cl_server_wnd_16.png#grayed",
       L"skin:statuses\\cl_server_wnd_32.png#grayed"},
  };
  for (const Case& c : cases) {
    // The count is held at 1 so only membership and status change between rows.
    const control::room_info room = Room(1, c.status, c.membership);
    EXPECT_EQ(room::StatusPicturePath(room), c.picture) << c.membership << " " << c.status;
    EXPECT_EQ(room::WindowIconPath(room, 16), c.small_icon) << c.membership << " " << c.status;
    EXPECT_EQ(room::WindowIconPath(room, 32), c.big_icon) << c.membership << " " << c.status;
  }
}

// An empty nickname leaves the caption alone, and a non-empty one is joined as "nickname -
// caption". RoomNameText adds the count in parentheses only when the count is nonzero, so 12 gives
// "demo (12)" and 0 gives just "demo".
TEST(RoomRulesTest, CaptionAndRoomName) {
  EXPECT_EQ(room::Caption(L"", L"Holvane"), L"Holvane");
  EXPECT_EQ(room::Caption(L"demo", L"Holvane"), L"demo - Holvane");
  EXPECT_EQ(room::RoomNameText(L"demo", 0), L"demo");
  EXPECT_EQ(room::RoomNameText(L"demo", 12), L"demo (12)");
}

// The filters rewrite a NUL-terminated buffer in place and return true only when nothing was
// removed. The nickname keeps characters 33 to 127. The password also keeps the space but drops a
// tab and anything above 127, such as the euro sign.
TEST(RoomRulesTest, FormFiltersKeepTheirCharacterRanges) {
  struct Case {
    bool password;
    const wchar_t* typed;
    const wchar_t* kept;
    bool clean;
  };
  const Case cases[] = {
      {false, L"demo-room", L"demo-room", true},
      {false, L"demo room", L"demoroom", false},     // space is below 33
      {false, L"d\u00E9mo", L"dmo", false},          // nothing above 127
      {false, L"!~\x7F", L"!~\x7F", true},           // both ends of the range
      {true, L"pass word", L"pass word", true},      // a password may hold spaces
      {true, L"p\tw\u20AC", L"pw", false},
      {true, L"", L"", true},
  };
  for (const Case& c : cases) {
    std::wstring buffer = c.typed;
    // The size passed to the filter counts this terminator, matching a buffer the filter can
    // shorten in place.
    buffer.push_back(L'\0');
    const bool clean = c.password ? room::FilterPassword(buffer.data(), buffer.size())
                                  : room::FilterNickname(buffer.data(), buffer.size());
    // c_str() stops at the first NUL, so whatever the filter leaves after the shortened text is
    // ignored.
    EXPECT_EQ(std::wstring(buffer.c_str()), c.kept) << c.typed;
    EXPECT_EQ(clean, c.clean) << c.typed;
  }
}

// The same reason can lead to different outcomes for events 2 and 3. For example,
// connection_closed reconnects after event 2 but shows a message after event 3, and
// af_kicked_by_server is quiet after 2 but a message after 3. cs_system_down reconnects after
// both, and not_supported_version is a message even after event 2.
TEST(RoomRulesTest, SessionEndsAreClassifiedByEventAndReason) {
  using room::SessionEnd;
  struct Case {
    std::int32_t event;
    const char* reason;
    SessionEnd end;
  };
  const Case cases[] = {
      {2, "connection_closed", SessionEnd::kReconnect},
      {2, "cs_system_down", SessionEnd::kReconnect},
      {3, "cs_system_down", SessionEnd::kReconnect},
      {3, "connection_closed", SessionEnd::kMessage},  // a failed session does not retry on its own
      {3, "", SessionEnd::kQuiet},                     // a refused login
      {2, "af_kicked_by_server", SessionEnd::kQuiet},
      {3, "af_kicked_by_server", SessionEnd::kMessage},
      {3, "cs_room_offline", SessionEnd::kMessage},
      {2, "not_supported_version", SessionEnd::kMessage},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(room::ClassifySessionEnd(c.event, c.reason), c.end) << c.event << " " << c.reason;
  }
}

TEST(RoomRulesTest, FingerprintsAreShownInGroupsOnTwoLines) {
  // The two 32-digit halves differ only in letter case, and both come out in upper case. Each half
  // becomes one line of eight groups of four digits.
  const std::string hex = "00112233445566778899aabbccddeeff" "00112233445566778899AABBCCDDEEFF";
  EXPECT_EQ(room::FingerprintForPeople(hex),
            L"0011 2233 4455 6677 8899 AABB CCDD EEFF\n0011 2233 4455 6677 8899 AABB CCDD EEFF");
  // Not whole groups of hex digits: shown as they came, never half-formatted.
  for (const char* odd : {"", "ABCDE", "ZZ11"}) {
    // Each odd input is widened character by character and must come back unchanged. That covers
    // empty input, five digits (not a whole number of four-digit groups), and non-hex letters.
    EXPECT_EQ(room::FingerprintForPeople(odd), std::wstring(odd, odd + std::char_traits<char>::length(odd))) << odd;
  }
}

// The expected flag values are taken as given. The table only pins RegistrationFlags to them for
// each combination of server type, video choice and news choice.
TEST(RoomRulesTest, RegistrationFlagsAddUpTheChoices) {
  struct Case {
    int server_type;
    int video;
    bool news;
    std::uint32_t flags;
  };
  const Case cases[] = {
      {1, 0, false, 0xA0}, {2, 1, false, 0xC4}, {3, 2, false, 0xE8}, {4, 2, true, 0xF1}, {1, 1, true, 0xD0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(room::RegistrationFlags(c.server_type, c.video, c.news), c.flags) << c.server_type << " " << c.video;
  }
}

TEST(RoomRulesTest, RegistrationChecksRunInOrderAndTheirMessageListsEach) {
  const auto any_email = [](std::wstring_view email) { return email.find(L'@') != std::wstring_view::npos; };
  room::RegistrationEntries entries{L"room", L"12345", L"a@b.c", 1, 1};
  auto failures = room::CheckRegistration(entries, any_email);
  // Everything else is filled, so the five-character password is the only failure.
  ASSERT_EQ(failures.size(), 1u) << "five characters are too few";
  EXPECT_EQ(std::wstring(failures[0].key), L"error_reg_password_not_correct");
  // A six-character password passes, so six is the shortest length accepted.
  entries.password = L"123456";
  EXPECT_TRUE(room::CheckRegistration(entries, any_email).empty()) << "six pass";

  // Default-constructed entries fail all five checks, and the failures come in the order listed:
  // nickname, password, email, server type, area.
  failures = room::CheckRegistration(room::RegistrationEntries{}, any_email);
  std::vector<std::wstring> keys;
  for (const auto& f : failures) keys.emplace_back(f.key);
  EXPECT_EQ(keys, (std::vector<std::wstring>{L"error_reg_nickname_not_valid", L"error_reg_password_not_correct",
                                             L"error_reg_incorrect_email_address", L"error_reg_select_server_type",
                                             L"error_reg_select_georaphic_area"}));
  // A single failure is returned as it stands. Several become a list where each line starts with
  // "- ", loses one trailing full stop, and ends in a newline. For example, "First." becomes "-
  // First\n", and "Second" without a stop stays "- Second\n".
  EXPECT_EQ(room::FailureMessage({L"Only one."}), L"Only one.") << "one failure as it stands";
  EXPECT_EQ(room::FailureMessage({L"First.", L"Second", L"Third."}), L"- First\n- Second\n- Third\n");
}

// Spaces, '+', '!' and non-ASCII letters are dropped. Every '@' after the first is removed. After
// the at sign, a run of dots shrinks to one: "c..d...e" becomes "c.d.e", while "a..b" before it
// stays. A leading '@' is kept and counts as clean.
TEST(RoomRulesTest, EmailFilterKeepsAddressCharactersAndOneAtSign) {
  const struct {
    const wchar_t* typed;
    const wchar_t* kept;
    bool clean;
  } cases[] = {
      {L"owner@example.org", L"owner@example.org", true},
      {L"o w+ner@ex!ample.org", L"owner@example.org", false},
      {L"a..b@c..d...e", L"a..b@c.d.e", false},   // dots run on before the at sign only
      {L"a@b@c", L"a@bc", false},                 // later at signs go
      {L"@first", L"@first", true},
      {L"\u00e9t\u00e9@x.y", L"t@x.y", false},
  };
  for (const auto& c : cases) {
    std::wstring buffer(c.typed);
    // resize adds a NUL so the size handed over counts the terminator, as push_back does in the
    // earlier filter test.
    buffer.resize(buffer.size() + 1);
    const bool clean = room::FilterEmail(buffer.data(), buffer.size());
    EXPECT_EQ(std::wstring(buffer.c_str()), c.kept);
    EXPECT_EQ(clean, c.clean);
  }
}

TEST(RoomRulesTest, LocationTablesKeepThePromptFirstAndSortTheRest) {
  // Three keys get fixed texts. An alias key keeps what follows its first 14 characters, so a key
  // shaped like aliase_region_us gives "alias:us". Any other key gets "M " in front, which sorts
  // between "America" and "Zed".
  const auto text = [](const std::wstring& key) {
    if (key == L"region_00") return std::wstring(L"Choose");
    if (key == L"region_us") return std::wstring(L"America");
    if (key == L"region_fr") return std::wstring(L"Zed");
    return key.rfind(L"aliase_", 0) == 0 ? L"alias:" + key.substr(14) : L"M " + key;
  };
  const room::LocationTable regions = room::MakeLocationTable(false, text);
  // The region table has 11 entries: the prompt plus ten regions.
  ASSERT_EQ(regions.size(), 11u);
  // "Choose" stays first even though "America" would sort ahead of it.
  EXPECT_EQ(regions.front().first, L"Choose");
  // Each entry pairs the shown text with the alias text, and the rest are sorted by the shown
  // text, so "America" comes right after the prompt.
  EXPECT_EQ(regions[1], (std::pair<std::wstring, std::wstring>{L"America", L"alias:us"}));
  EXPECT_EQ(regions.back().first, L"Zed");
  // Passing true builds the country table instead, with 242 entries.
  EXPECT_EQ(room::MakeLocationTable(true, text).size(), 242u);
}

}  // namespace
