#pragma once
// Typed views of the structured records the toolkit reads out of shared
// pieces and layouts: fonts and menus.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "skin/layout/packet.h"

namespace skin {

// A font piece ("font_..."): a list whose field 16 is
// {1 face, 2 size in points, 3 style flags, 4 number, 5 text colour,
//  6 text colour under the mouse, 7 link colour}.
struct FontRecord {
  std::wstring face;
  std::int32_t size = 0;
  std::int32_t style = 0;  // 0x100 bold, 0x200 underline, 0x400 italic
  std::int32_t number = 0;
  std::int32_t color = 0;
  std::int32_t hover_color = 0;
  std::int32_t link_color = 0;
  bool operator==(const FontRecord&) const = default;
};

// Nothing when the piece has no field 16.
std::optional<FontRecord> ReadFontPiece(const __packet& piece);

struct MenuItemLook {
  std::int32_t text_color = 0;
  std::optional<std::int32_t> highlight_color;  // fills and outlines the item when present
  std::vector<__packet> pictures;
  std::wstring check_mark;  // image reference
};

struct MenuRecord;

struct MenuItemRecord {
  std::int32_t id = 0;  // -1: separator
  std::int32_t flags = 0;
  std::wstring text;  // a string key with flag 0x400000
  std::wstring picture;
  std::wstring disabled_picture;
  std::wstring command;
  std::vector<MenuRecord> submenu;  // none or one
};

inline constexpr std::int32_t kMenuItemLeftOut = 0x200000;
inline constexpr std::int32_t kMenuItemTextIsKey = 0x400000;

struct MenuRecord {
  std::int32_t type = kMenuBarType;  // 50 menu bar, 51 pop-up
  std::wstring name;
  std::int32_t flags = 0;  // 0x100: drawn by the skin
  std::int32_t background_color = 0;
  LayoutSize tile;
  std::vector<__packet> background_pictures;
  // Normal, under the mouse (menu bar), selected, disabled, disabled while
  // selected; fewer when the record has fewer.
  std::vector<MenuItemLook> looks;
  std::vector<MenuItemRecord> items;
};

// False (with the reason) when the record is not a menu (type 50 or 51) or
// its submenus nest implausibly deep.
bool ReadMenu(const __packet& record, MenuRecord& out, std::string* error = nullptr);

}  // namespace skin
