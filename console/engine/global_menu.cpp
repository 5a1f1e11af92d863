#include "console/engine/global_menu.h"

#include <algorithm>

namespace console::engine {
namespace {

// A code point's UTF-16 code units, high first (one unit below U+10000).
std::pair<std::uint32_t, std::uint32_t> Utf16Units(wchar_t c) {
  const auto code = static_cast<std::uint32_t>(c);
  if (code < 0x10000 || code > 0x10FFFF) return {code & 0xFFFF, 0};
  const std::uint32_t v = code - 0x10000;
  return {0xD800 + (v >> 10), 0xDC00 + (v & 0x3FF)};
}

bool Utf16Less(const std::wstring& a, const std::wstring& b) {
  std::vector<std::uint32_t> ua, ub;
  for (const auto* s : {&a, &b}) {
    auto& out = s == &a ? ua : ub;
    out.reserve(s->size());
    for (wchar_t c : *s) {
      const auto [high, low] = Utf16Units(c);
      out.push_back(high);
      if (low != 0) out.push_back(low);
    }
  }
  return std::lexicographical_compare(ua.begin(), ua.end(), ub.begin(), ub.end());
}

std::wstring FormatOne(std::wstring format, const std::wstring& value) {
  const std::size_t at = format.find(L"%s");
  if (at != std::wstring::npos) format.replace(at, 2, value);
  return format;
}

}  // namespace

void SortRoomsByNickname(std::vector<RoomListEntry>& rooms) {
  std::stable_sort(rooms.begin(), rooms.end(),
                   [](const RoomListEntry& a, const RoomListEntry& b) { return Utf16Less(a.nickname, b.nickname); });
}

std::vector<GlobalMenuItem> GlobalMenuItems(const std::vector<RoomListEntry>& rooms, bool run_on_startup,
                                            const std::function<std::wstring(std::wstring_view)>& text,
                                            const std::wstring& exit_picture) {
  const GlobalMenuItem separator{-1, kGlobalItemSeparator, {}, {}};
  std::vector<GlobalMenuItem> items;
  items.reserve(rooms.size() + 7);
  // The string table adds the hot key after a tab (the second column).
  items.push_back(
      {static_cast<std::int32_t>(kCommandShowHideRooms), kGlobalItemBold, text(L"str_menu_hide_show_rooms"), {}});
  items.push_back({static_cast<std::int32_t>(kCommandNewRoomWindow), 0, text(L"str_menu_new_window"), {}});
  items.push_back(separator);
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
  if (names.size() == 1) return FormatOne(text(L"sd_room_signout"), names.front());
  std::wstring joined;
  for (const std::wstring& name : names) {
    if (!joined.empty()) joined += L", ";
    joined += name;
  }
  return FormatOne(text(L"sd_rooms_signout"), joined);
}

}  // namespace console::engine
