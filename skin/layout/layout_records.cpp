/*
 * Turns generic __packet records into typed layout records, addressing fields by number.
 * ReadMenuAt copies a menu's name, flags, background and item looks, then each item. It recurses
 * into a submenu when field 7 is larger than a 4-byte number. ReadFontPiece reads the font record
 * in a piece's field 16, when the piece has one.
 */
#include "skin/layout/layout_records.h"

namespace skin {
namespace {

constexpr int kMaxMenuDepth = 32;

// "list of pictures or -1": a 4-byte field is a number, not a list.
std::vector<__packet> PictureList(const __packet& record, std::int32_t field) {
  // A field of four bytes or fewer holds a number, so it yields an empty list. A larger field is
  // read as a record of items.
  if (record.FieldSize(field) <= 4) return {};
  return record.GetRecord(field).RecordItems();
}

bool ReadMenuAt(const __packet& record, int depth, MenuRecord& out, std::string* error) {
  if (record.GetType() != kMenuBarType && record.GetType() != kPopupMenuType) {
    if (error) *error = "menu: record type " + std::to_string(record.GetType()) + " is not a menu";
    return false;
  }
  // ReadMenu starts at depth 0, so 33 nested levels are accepted and the 34th fails. This bounds
  // recursion on damaged data.
  if (depth > kMaxMenuDepth) {
    if (error) *error = "menu: submenus nest deeper than " + std::to_string(kMaxMenuDepth);
    return false;
  }
  MenuRecord menu;
  menu.type = record.GetType();
  menu.name = record.GetText(1);
  menu.flags = record.GetNumber(2);

  const __packet look = record.GetRecord(3);
  const __packet background = look.GetRecord(1);
  menu.background_color = background.GetNumber(1);
  menu.tile = background.GetSize(2);
  menu.background_pictures = PictureList(background, 3);
  for (const __packet& entry : look.GetRecord(2).RecordItems()) {
    MenuItemLook item_look;
    item_look.text_color = entry.GetNumber(1);
    // The highlight colour is taken only from an exactly 4-byte field; otherwise MenuItemLook's
    // default stays.
    if (entry.FieldSize(2) == 4) item_look.highlight_color = entry.GetNumber(2);
    item_look.pictures = PictureList(entry, 3);
    item_look.check_mark = entry.GetText(4);
    menu.looks.push_back(std::move(item_look));
  }

  for (const __packet& entry : record.GetRecord(4).RecordItems()) {
    MenuItemRecord item;
    item.id = entry.GetNumber(1);
    item.flags = entry.GetNumber(2);
    item.text = entry.GetText(3);
    item.picture = entry.GetText(4);
    item.disabled_picture = entry.GetText(5);
    item.command = entry.GetText(6);
    if (entry.FieldSize(7) > 4) {
      MenuRecord submenu;
      // A failing submenu fails the whole menu. `out` is untouched because `menu` is moved into it
      // only at the end.
      if (!ReadMenuAt(entry.GetRecord(7), depth + 1, submenu, error)) return false;
      item.submenu.push_back(std::move(submenu));
    }
    menu.items.push_back(std::move(item));
  }
  out = std::move(menu);
  return true;
}

}  // namespace

std::optional<FontRecord> ReadFontPiece(const __packet& piece) {
  // A piece without field 16 yields nullopt rather than a default font.
  if (!piece.Has(16)) return std::nullopt;
  const __packet font = piece.GetRecord(16);
  FontRecord r;
  r.face = font.GetText(1);
  r.size = font.GetNumber(2);
  r.style = font.GetNumber(3);
  r.number = font.GetNumber(4);
  r.color = font.GetNumber(5);
  r.hover_color = font.GetNumber(6);
  r.link_color = font.GetNumber(7);
  return r;
}

bool ReadMenu(const __packet& record, MenuRecord& out, std::string* error) {
  return ReadMenuAt(record, 0, out, error);
}

}  // namespace skin
