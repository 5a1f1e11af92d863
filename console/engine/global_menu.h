#pragma once
// The global menu of the tray icon as data: its items in order, built from
// the room list and the run-on-startup switch, and the commands the engine
// window answers. Drawing and tracking are the desktop side's (console/tray),
// so the engine itself stays free of the toolkit.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/engine/events.h"
#include "platform/message_loop.h"

namespace console::engine {

// Global commands (kMsgCommand to the engine window).
inline constexpr std::uintptr_t kFirstGlobalCommand = 30999;
inline constexpr std::uintptr_t kLastGlobalCommand = 31100;
inline constexpr std::uintptr_t kCommandShowHideRooms = 30999;
inline constexpr std::uintptr_t kCommandNewRoomWindow = 31000;
inline constexpr std::uintptr_t kCommandRunOnStartup = 31001;
inline constexpr std::uintptr_t kCommandExit = 31002;
inline constexpr std::uintptr_t kCommandFirstRoom = 31010;
inline constexpr std::uintptr_t kCommandLastRoom = 31100;

// Item flags the engine sets (the skinned menu's own numbering).
inline constexpr std::int32_t kGlobalItemSeparator = 0x10000;
inline constexpr std::int32_t kGlobalItemChecked = 0x40000;
inline constexpr std::int32_t kGlobalItemBold = 0x80000;
inline constexpr std::int32_t kGlobalItemCheckItem = 0x100000;

// One item; the desktop side makes it from the template "item_menu_global".
struct GlobalMenuItem {
  std::int32_t id = -1;  // -1: a separator
  std::int32_t flags = 0;
  std::wstring text;     // already localised
  std::wstring picture;  // image reference, empty for none
};

// Orders the room list by nickname in UTF-16 code units (wchar_t holds
// code points here, which would put U+E000..U+FFFF after the supplementary
// planes); equal nicknames keep their window order.
void SortRoomsByNickname(std::vector<RoomListEntry>& rooms);

// The menu for `rooms` (already sorted): show/hide, new window, one item per
// room, run on startup, exit. `text` localises a key.
std::vector<GlobalMenuItem> GlobalMenuItems(const std::vector<RoomListEntry>& rooms, bool run_on_startup,
                                            const std::function<std::wstring(std::wstring_view)>& text,
                                            const std::wstring& exit_picture);

// The exit notice's text: "sd_room_signout" with the one name, or
// "sd_rooms_signout" with the names joined by ", ".
std::wstring ExitNoticeText(const std::vector<std::wstring>& names,
                            const std::function<std::wstring(std::wstring_view)>& text);

// What the engine needs from the desktop for the global menu and the room
// windows it shows. GUI thread only.
class IGlobalMenuDesktop {
 public:
  virtual ~IGlobalMenuDesktop() = default;
  // Opens the menu at the pointer and returns once it has closed; a chosen
  // item's command reaches `owner` as kMsgCommand before the return.
  virtual void TrackGlobalMenu(const std::vector<GlobalMenuItem>& items, platform::WindowHandle owner) = 0;
  // Whether a room window is on the screen: shown and not minimised.
  virtual bool IsShown(platform::WindowHandle room) const = 0;
  // Shows a room window normally (restored from minimised) and brings it to
  // the front.
  virtual void ShowNormally(platform::WindowHandle room) = 0;
};

}  // namespace console::engine
