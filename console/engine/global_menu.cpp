/*
 * Builds the tray's global menu as plain data. Rooms are sorted by nickname in UTF-16 order, then
 * laid out between fixed items, one item per room, each tagged with its command id and
 * skinned-menu flags. ExitNoticeText fills the sign-out question with the room names.
 */
#include "console/engine/global_menu.h"

#include <algorithm>

namespace console::engine {
namespace {

// The text as UTF-16 code units: a code point above U+FFFF becomes its
// surrogate pair.
std::vector<std::uint16_t> Utf16(const std::wstring& text) {
  std::vector<std::uint16_t> units;
  units.reserve(text.size());
  for (wchar_t c : text) {
    const auto code = static_cast<std::uint32_t>(c);
    // Example: for U+1F600, 0x1F600 - 0x10000 = 0xF600; its top ten bits, 0x3D, give 0xD83D, and
    // its low ten bits, 0x200, give 0xDE00.
    if (code >= 0x10000 && code <= 0x10FFFF) {
      units.push_back(static_cast<std::uint16_t>(0xD800 + ((code - 0x10000) >> 10)));
      units.push_back(static_cast<std::uint16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
    } else {
      units.push_back(static_cast<std::uint16_t>(code));
    }
  }
  return units;
}

std::wstring FormatOne(std::wstring format, const std::wstring& value) {
  const std::size_t at = format.find(L"%s");
  // Only the first "%s" is replaced; a format without one comes back unchanged.
  if (at != std::wstring::npos) format.replace(at, 2, value);
  return format;
}

}  // namespace

void SortRoomsByNickname(std::vector<RoomListEntry>& rooms) {
  // The vectors compare unit by unit, so U+10000 (0xD800 0xDC00) sorts before U+E000. The units
  // are rebuilt for each comparison.
  std::stable_sort(rooms.begin(), rooms.end(),
                   [](const RoomListEntry& a, const RoomListEntry& b) { return Utf16(a.nickname) < Utf16(b.nickname); });
}

std::vector<GlobalMenuItem> GlobalMenuItems(const std::vector<RoomListEntry>& rooms, bool run_on_startup,
                                            const std::function<std::wstring(std::wstring_view)>& text,
                                            const std::wstring& exit_picture) {
  const GlobalMenuItem separator{-1, kGlobalItemSeparator, {}, {}};
  std::vector<GlobalMenuItem> items;
  // There are seven fixed entries: the two commands, three separators, run on startup and exit.
  items.reserve(rooms.size() + 7);
  // The string table adds the hot key after a tab (the second column).
  items.push_back(
      {static_cast<std::int32_t>(kCommandShowHideRooms), kGlobalItemBold, text(L"str_menu_hide_show_rooms"), {}});
  items.push_back({static_cast<std::int32_t>(kCommandNewRoomWindow), 0, text(L"str_menu_new_window"), {}});
  items.push_back(separator);
  // Room commands run from 31010 to 31100, so at most 91 rooms get items and later ones are left
  // out; room i gets command 31010 + i.
  const std::size_t room_items = std::min(rooms.size(), kCommandLastRoom - kCommandFirstRoom + 1);
  for (std::size_t i = 0; i < room_items; ++i) {
    const RoomListEntry& room = rooms[i];
    items.push_back({static_cast<std::int32_t>(kCommandFirstRoom + i), 0,
                     room.nickname.empty() ? text(L"str_menu_empty") : room.nickname, room.status_picture});
  }
  items.push_back(separator);
  items.push_back({static_cast<std::int32_t>(kCommandRunOnStartup),
                   kGlobalItemCheckItem | (run_on_startup ? kGlobalItemChecked : 0), text(L"str_menu_run_on_startup"),
                   {}});
  items.push_back(separator);
  items.push_back({static_cast<std::int32_t>(kCommandExit), 0, text(L"str_menu_exit"), exit_picture});
  return items;
}

std::wstring ExitNoticeText(const std::vector<std::wstring>& names,
                            const std::function<std::wstring(std::wstring_view)>& text) {
  // An empty `names` takes the plural path with an empty joined list.
  if (names.size() == 1) return FormatOne(text(L"sd_room_signout"), names.front());
  std::wstring joined;
  for (const std::wstring& name : names) {
    if (!joined.empty()) joined += L", ";
    joined += name;
  }
  return FormatOne(text(L"sd_rooms_signout"), joined);
}

}  // namespace console::engine
