// The global menu's items and order, and the exit notice's text, as data.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/engine/global_menu.h"

namespace console::engine {
namespace {

// Without a skin, item labels show their text key in angle brackets, such as "<key>".
std::wstring Key(std::wstring_view key) { return L"<" + std::wstring(key) + L">"; }

std::vector<std::wstring> Names(const std::vector<RoomListEntry>& rooms) {
  std::vector<std::wstring> names;
  for (const RoomListEntry& room : rooms) names.push_back(room.nickname);
  return names;
}

TEST(GlobalMenuTest, RoomsSortByUtf16CodeUnits) {
  struct Case {
    const char* what;
    std::vector<std::wstring> given, sorted;
  };
  const Case cases[] = {
      {"case matters: upper case first", {L"bob", L"Alice", L"carl"}, {L"Alice", L"bob", L"carl"}},
      {"empty first", {L"a", L""}, {L"", L"a"}},
      // As UTF-16 a supplementary character (a surrogate pair, 0xD83D...)
      // comes before U+FF41; as code points it would come after.
      {"surrogates before the end of the BMP", {L"\uFF41", L"\U0001F600"}, {L"\U0001F600", L"\uFF41"}},
      {"a prefix first", {L"ab", L"a"}, {L"a", L"ab"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<RoomListEntry> rooms;
    // Only the nickname matters for sorting, so each entry gets an empty picture and window 0.
    for (const std::wstring& name : c.given) rooms.push_back({name, {}, 0});
    SortRoomsByNickname(rooms);
    EXPECT_EQ(Names(rooms), c.sorted);
  }
  // Equal nicknames keep their windows' order.
  std::vector<RoomListEntry> twins = {{L"x", {}, 7}, {L"x", {}, 3}, {L"a", {}, 9}};
  SortRoomsByNickname(twins);
  EXPECT_EQ(twins[1].window, 7u);
  EXPECT_EQ(twins[2].window, 3u);
}

TEST(GlobalMenuTest, RoomItemsStopAtTheLastRoomCommand) {
  // With 100 rooms, only ids 31010 to 31100 exist, which is 91 room items; the other 9 rooms get
  // no item.
  std::vector<RoomListEntry> rooms(100, RoomListEntry{L"r", L"skin:statuses\\cl_server_16.png", 0});
  const std::vector<GlobalMenuItem> items = GlobalMenuItems(rooms, true, Key, L"skin:base\\exit.png");
  // Three items come before the rooms (indices 0 to 2) and four come after (94 to 97), including
  // the check item 31001 and the exit item.
  ASSERT_EQ(items.size(), 91u + 7u) << "31010 to 31100";
  EXPECT_EQ(items[3].id, 31010);
  EXPECT_EQ(items[93].id, 31100);
  EXPECT_EQ(items[95].id, 31001);
  // The true argument adds the checked flag; with false, index 4 of the empty menu carries only
  // the check-item flag.
  EXPECT_EQ(items[95].flags, kGlobalItemCheckItem | kGlobalItemChecked);
  EXPECT_EQ(items.back().picture, L"skin:base\\exit.png");

  const std::vector<GlobalMenuItem> none = GlobalMenuItems({}, false, Key, L"");
  ASSERT_EQ(none.size(), 7u) << "no rooms: two separators meet";
  EXPECT_EQ(none[2].id, -1);
  EXPECT_EQ(none[3].id, -1);
  EXPECT_EQ(none[4].flags, kGlobalItemCheckItem);
}

TEST(GlobalMenuTest, ExitNoticeNamesTheRooms) {
  // The single-room template is used for one name and the other template otherwise; names are
  // joined with ", ".
  const auto text = [](std::wstring_view key) {
    return key == L"sd_room_signout" ? std::wstring(L"Room %s goes.") : std::wstring(L"Rooms %s go.");
  };
  EXPECT_EQ(ExitNoticeText({L"A"}, text), L"Room A goes.");
  EXPECT_EQ(ExitNoticeText({L"A", L"B"}, text), L"Rooms A, B go.");
  EXPECT_EQ(ExitNoticeText({L"A", L"B", L"C"}, text), L"Rooms A, B, C go.");
  // The name is inserted as it is, so its own "%s" is never expanded.
  EXPECT_EQ(ExitNoticeText({L"100%s"}, text), L"Room 100%s goes.") << "a name is not a format";
}

}  // namespace
}  // namespace console::engine
