/*
 * Builds skinned menu bars and pop-up menus from menu records. The constructor starts from the
 * desktop's menu colours, reads the record's look when the menu is owner-drawn, and builds the
 * items recursively, including submenus. The platform's menu tracker then uses the IMenuContent
 * methods to ask for item info, sizes, drawing and submenus. A choice passes through Choose:
 * OnCommand toggles check items and sends the item's command text, then the command id goes to the
 * owner's window, or to its callback when there is no window.
 */
#include "toolkit/menu.h"

#include <algorithm>
#include <cwctype>

#include "platform/system_colours.h"
#include "platform/text.h"
#include "skin/image_engine.h"
#include "skin/image_ts.h"
#include "toolkit/container.h"
#include "toolkit/details/shapes.h"
#include "toolkit/host.h"

namespace toolkit {

namespace {

using platform::GetSystemColour;
using platform::SystemColour;

// The menu font: the body size of the skin's one face.
constexpr int kMenuFontPoints = 9;
// Where the item picture sits and where the label starts.
constexpr int kPictureLeft = 3;
// The label starts at 3 + 16 + 8 = 27 pixels from the item's left edge.
constexpr int kLabelLeft = kPictureLeft + CMenuTS::kPictureBox + 8;
constexpr int kRightMargin = 8;
constexpr int kSubmenuArrowWidth = 24;
// The submenu arrow, the desktop's part of a menu item.
constexpr wchar_t kArrowImage[] = L"skin:base\\menu_arrow.png";

// Converts a 0x00BBGGRR colour into the surface's colour form through the platform helper.
constexpr std::uint32_t Opaque(std::uint32_t colour_ref) { return platform::ColourRefToArgb(colour_ref); }

}  // namespace

// Look pictures are parented to holder_, so holder_ gets the host before the look is read. Both
// fonts are fetched once and kept as pointers for measuring and drawing.
CMenuTS::CMenuTS(IToolkitHost& host, MenuOwner owner, const skin::__packet& record)
    : host_(host), owner_(owner), holder_(std::make_unique<CContainerTS>()) {
  holder_->SetEngine(&host_);
  // Any record type other than the menu bar type is treated as a pop-up.
  kind_ = record.GetType() == skin::kMenuBarType ? Kind::kBar : Kind::kPopup;
  menu_flags_ = record.GetNumber(skin::field::menu::kMenuFlags);
  platform::ITextService& text = host_.GetTextService();
  font_ = &text.GetFont(L"", kMenuFontPoints, 0);
  bold_ = &text.GetFont(L"", kMenuFontPoints, platform::kFontBold);

  // The looks start from the desktop's menu colours.
  background_ = GetSystemColour(kind_ == Kind::kBar ? SystemColour::kMenuBar : SystemColour::kMenu);
  tile_ = skin::LayoutSize{1, kMenuBarHeight};
  looks_[kLookNormal].text_colour = GetSystemColour(SystemColour::kMenuText);
  // Hot, selected and disabled-selected items share the desktop highlight band; the
  // disabled-selected text colour is then overridden below.
  for (LookIndex hot : {kLookHot, kLookSelected, kLookDisabledSelected}) {
    looks_[hot].text_colour = GetSystemColour(SystemColour::kMenuText);
    looks_[hot].has_highlight = true;
    looks_[hot].highlight = GetSystemColour(SystemColour::kMenuHighlight);
  }
  looks_[kLookDisabled].text_colour = GetSystemColour(SystemColour::kGrayText);
  looks_[kLookDisabledSelected].text_colour = GetSystemColour(SystemColour::kGrayText);
  // The record's look is read only when the owner-drawn flag is set; otherwise the desktop
  // defaults above stay.
  if (IsOwnerDrawn()) ReadLook(record.GetRecord(skin::field::menu::kLook));

  // Left-out items are skipped, so positions in items_ can differ from positions in the record's
  // list.
  const skin::__packet items = record.GetRecord(skin::field::menu::kItems);
  if (items.GetType() == skin::kListType) {
    for (const skin::__packet& item : items.RecordItems()) {
      std::unique_ptr<Item> built = BuildItem(item);
      if (built != nullptr) items_.push_back(std::move(built));
    }
  }
}

CMenuTS::~CMenuTS() = default;

void CMenuTS::ReadLook(const skin::__packet& look) {
  // A look that is not a list leaves every default in place.
  if (look.GetType() != skin::kListType) return;
  const skin::__packet background = look.GetRecord(skin::field::menu_look::kBackground);
  if (background.Has(skin::field::menu_background::kColor)) {
    background_ = static_cast<std::uint32_t>(background.GetNumber(skin::field::menu_background::kColor));
  }
  const skin::LayoutSize tile = background.GetSize(skin::field::menu_background::kTile);
  // A tile replaces the default only when both of its sides are positive.
  if (tile.width > 0 && tile.height > 0) tile_ = tile;
  // Non-picture records are skipped. Each picture gets its parent before Load, so it can reach the
  // host while loading.
  auto read_pictures = [this](const skin::__packet& list, std::vector<std::unique_ptr<CPictureTS>>& out) {
    if (list.GetType() != skin::kListType) return;  // -1: none
    for (const skin::__packet& p : list.RecordItems()) {
      if (p.GetType() != skin::kPictureType) continue;
      auto picture = std::make_unique<CPictureTS>();
      picture->SetParent(holder_.get());
      picture->Load(p, WithPlacement::kYes);
      out.push_back(std::move(picture));
    }
  };
  read_pictures(background.GetRecord(skin::field::menu_background::kPictures), background_pictures_);
  const skin::__packet list = look.GetRecord(skin::field::menu_look::kItemLooks);
  if (list.GetType() != skin::kListType) return;
  const std::vector<skin::__packet> entries = list.RecordItems();
  // Entries map to LookIndex by position. Entries past the fifth are ignored, and looks without an
  // entry keep their defaults.
  for (std::size_t i = 0; i < entries.size() && i < kLookCount; ++i) {
    Look& l = looks_[i];
    const skin::__packet& e = entries[i];
    if (e.Has(skin::field::menu_item_look::kTextColor)) {
      l.text_colour = static_cast<std::uint32_t>(e.GetNumber(skin::field::menu_item_look::kTextColor));
    }
    // An entry without a highlight field removes the default highlight, whereas a missing text
    // colour keeps the default. The pictures and check mark are always replaced from the entry,
    // even when empty.
    l.has_highlight = e.Has(skin::field::menu_item_look::kHighlight);
    if (l.has_highlight) l.highlight = static_cast<std::uint32_t>(e.GetNumber(skin::field::menu_item_look::kHighlight));
    l.pictures.clear();
    read_pictures(e.GetRecord(skin::field::menu_item_look::kPictures), l.pictures);
    l.check_mark = e.GetText(skin::field::menu_item_look::kCheckMark);
  }
}

// Returns null for a left-out record. A separator keeps only its flags and record, so its id stays
// 0. With the text-key flag, the text is a key that is looked up through the host.
std::unique_ptr<CMenuTS::Item> CMenuTS::BuildItem(const skin::__packet& record) {
  const std::int32_t flags = record.GetNumber(skin::field::menu_item::kFlags);
  if ((flags & kMenuItemLeftOut) != 0) return nullptr;
  auto item = std::make_unique<Item>();
  item->flags = flags;
  item->record = record;
  item->separator = record.GetNumber(skin::field::menu_item::kId) == -1 ||
                    (flags & (kMenuItemSeparatorFlag | kMenuItemSeparator)) != 0;
  if (item->separator) return item;
  item->id = record.GetNumber(skin::field::menu_item::kId);
  const std::wstring text = record.GetText(skin::field::menu_item::kText);
  item->text = (flags & kMenuItemTextKey) != 0 ? host_.GetText(text) : text;
  item->picture = record.GetText(skin::field::menu_item::kPicture);
  item->disabled_picture = record.GetText(skin::field::menu_item::kDisabledPicture);
  item->command = record.GetText(skin::field::menu_item::kCommand);
  item->checked = (flags & kMenuItemChecked) != 0;
  item->disabled = (flags & kMenuItemDisabled) != 0;
  const skin::__packet submenu = record.GetRecord(skin::field::menu_item::kSubmenu);
  if (submenu.GetType() == skin::kPopupMenuType || submenu.GetType() == skin::kMenuBarType) {
    // Submenus share this menu's host and owner, so their choices reach the same window or
    // callback.
    item->submenu = std::make_unique<CMenuTS>(host_, owner_, submenu);
  }
  return item;
}

// Direct items are searched first and submenus only after, so an id in this menu wins over the
// same id deeper down. Items that open a submenu are never matched.
CMenuTS::Item* CMenuTS::Find(std::int32_t id) {
  for (auto& item : items_) {
    if (!item->separator && item->submenu == nullptr && item->id == id) return item.get();
  }
  for (auto& item : items_) {
    if (item->submenu == nullptr) continue;
    if (Item* found = item->submenu->Find(id)) return found;
  }
  return nullptr;
}

// Matches by pointer identity, searching depth first.
CMenuTS* CMenuTS::MenuOf(const Item* item) {
  for (auto& own : items_) {
    if (own.get() == item) return this;
  }
  for (auto& own : items_) {
    if (own->submenu == nullptr) continue;
    if (CMenuTS* found = own->submenu->MenuOf(item)) return found;
  }
  return nullptr;
}

bool CMenuTS::ReplaceItem(std::size_t position, const skin::__packet& record) {
  if (position >= items_.size()) return false;
  // A left-out record leaves the old item in place. Otherwise the old item and its submenu are
  // destroyed.
  std::unique_ptr<Item> built = BuildItem(record);
  if (built == nullptr) return false;
  items_[position] = std::move(built);
  return true;
}

bool CMenuTS::InsertItem(std::size_t position, const skin::__packet& record) {
  // A position equal to Count() appends.
  if (position > items_.size()) return false;
  std::unique_ptr<Item> built = BuildItem(record);
  if (built == nullptr) return false;
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(position), std::move(built));
  return true;
}

bool CMenuTS::RemoveItem(std::size_t position) {
  if (position >= items_.size()) return false;
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(position));
  return true;
}

bool CMenuTS::OnCommand(std::int32_t id) {
  Item* item = Find(id);
  if (item == nullptr) return false;
  // The check toggles even when no owner receives a message.
  if ((item->flags & kMenuItemCheckItem) != 0) item->checked = !item->checked;
  if (!item->command.empty() && owner_.loop != nullptr && owner_.window != 0) {
    // Copied: the owner may change the menu while it handles the message.
    const std::wstring command = item->command;
    // The text is sent only for a non-empty command and an owner with a loop and window.
    owner_.loop->SendMessage(owner_.window, kMsgMenuCommandText, 0, reinterpret_cast<std::intptr_t>(&command));
  }
  return true;
}

std::int32_t CMenuTS::TrackPopup(platform::IMenuTracker& tracker, const platform::MenuTrackOptions& options) {
  const std::int32_t command = tracker.Track(*this, options);
  // A return of 0 means cancelled, so nothing is chosen.
  if (command != 0) Choose(command);
  return command;
}

void CMenuTS::Choose(std::int32_t id) {
  OnCommand(id);
  if (owner_.loop != nullptr && owner_.window != 0) {
    owner_.loop->SendMessage(owner_.window, platform::kMsgCommand, static_cast<std::uintptr_t>(id), 0);
  } else if (owner_.command) {
    owner_.command(id);
  }
}

// Takes the text before the first tab and drops each '&', keeping the character after it. For
// example, "&&Save &As\tCtrl+S" gives "&Save As". A lone trailing '&' is kept.
std::wstring CMenuTS::Label(const std::wstring& text) {
  const std::wstring label = text.substr(0, text.find(L'\t'));
  std::wstring out;
  for (std::size_t i = 0; i < label.size(); ++i) {
    if (label[i] == L'&' && i + 1 < label.size()) ++i;  // "&&" keeps one
    out.push_back(label[i]);
  }
  return out;
}

// For example, "Open\tCtrl+O" gives "Ctrl+O". Text without a tab gives an empty string.
std::wstring CMenuTS::SecondColumn(const std::wstring& text) {
  const std::size_t tab = text.find(L'\t');
  return tab == std::wstring::npos ? std::wstring() : text.substr(tab + 1);
}

const platform::IFont& CMenuTS::FontOf(const Item& item) const {
  return (item.flags & kMenuItemBold) != 0 ? *bold_ : *font_;
}

platform::MenuItemInfo CMenuTS::ItemInfo(int index) const {
  platform::MenuItemInfo info;
  // An out-of-range index gets a default info.
  if (index < 0 || index >= ItemCount()) return info;
  const Item& item = *items_[static_cast<std::size_t>(index)];
  info.separator = item.separator;
  info.enabled = !item.disabled;
  info.has_submenu = item.submenu != nullptr;
  info.command = item.id;
  const std::wstring label = item.text.substr(0, item.text.find(L'\t'));
  // The mnemonic is the lowercased character after the first single '&'. For example, "&&A &B"
  // gives 'b'. The loop stops before the last character, so a trailing '&' gives no mnemonic.
  for (std::size_t i = 0; i + 1 < label.size(); ++i) {
    if (label[i] != L'&') continue;
    if (label[i + 1] == L'&') {
      ++i;
      continue;
    }
    info.mnemonic = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(label[i + 1])));
    break;
  }
  return info;
}

platform::Size CMenuTS::MeasureItem(int index) {
  if (index < 0 || index >= ItemCount()) return platform::Size{};
  const Item& item = *items_[static_cast<std::size_t>(index)];
  // A separator is 11 pixels high with no width of its own.
  if (item.separator) return platform::Size{0, kMenuBarHeight / 2};
  platform::ITextService& text = host_.GetTextService();
  // The whole text: label, a gap where the tab is, and the second column,
  // so that both columns fit in the widest item.
  const std::wstring second = SecondColumn(item.text);
  std::wstring whole = Label(item.text);
  if (!second.empty()) whole += L"    " + second;
  const platform::Size extent = text.Measure(FontOf(item), whole);
  // Example: a pop-up item with text 80 by 14 and a submenu gets height max(24, 16, 18) = 24 and
  // width 80 + 16 + 19 + 24 = 139. The same text on the bar gets width 80 + 16 = 96 and height 22.
  const int proposal = kind_ == Kind::kBar ? kMenuBarHeight : kItemHeight;
  const int height = std::max({proposal, extent.height + 2, kPictureBox + 2});
  if (kind_ == Kind::kBar) return platform::Size{extent.width + 2 * kBarItemPadding, height};
  int width = extent.width + kPictureBox + 19;
  if (item.submenu != nullptr) width += kSubmenuArrowWidth;
  return platform::Size{width, height};
}

void CMenuTS::DrawImage(platform::Surface& dc, const std::wstring& reference, const platform::Rect& box) const {
  // Draws nothing for an empty reference or an unloaded image. The image is shrunk to the box but
  // never enlarged, then centred. For example, a 10x10 cell in the 16-pixel box is drawn at offset
  // (3, 3).
  if (reference.empty()) return;
  skin::CImageTS* image = host_.GetImageEngine().GetImage(reference);
  if (image == nullptr || !image->IsLoaded()) return;
  const int w = std::min(image->GetCellWidth(), box.Width());
  const int h = std::min(image->GetCellHeight(), box.Height());
  image->DrawAll(dc, box.left + (box.Width() - w) / 2, box.top + (box.Height() - h) / 2, w, h, skin::Tile::kNo,
                 skin::Smooth::kYes);
}

void CMenuTS::DrawItem(int index, platform::Surface& dc, const platform::Rect& rect, bool selected) {
  // The tracker's drawing never shows the hot look or the inactive colour.
  DrawItemState(index, dc, rect, selected, false);
}

void CMenuTS::DrawItemState(int index, platform::Surface& dc, const platform::Rect& rect, bool selected, bool hot,
                            bool inactive) {
  if (index < 0 || index >= ItemCount() || rect.IsEmpty()) return;
  const Item& item = *items_[static_cast<std::size_t>(index)];
  skin::IImageEngine& images = host_.GetImageEngine();
  // A separator is drawn on the background colour only, with its lines inset 4 pixels from each
  // side.
  if (item.separator) {
    images.FillArea(dc, rect.left, rect.top, rect.Width(), rect.Height(), background_);
    // Etched: a shadow line with a light one under it.
    const int mid = rect.top + rect.Height() / 2;
    dc.FillRect(platform::Rect{rect.left + 4, mid - 1, rect.right - 4, mid},
                Opaque(GetSystemColour(SystemColour::kButtonShadow)));
    dc.FillRect(platform::Rect{rect.left + 4, mid, rect.right - 4, mid + 1},
                Opaque(GetSystemColour(SystemColour::kButtonHighlight)));
    return;
  }
  // Disabled takes precedence over selected, and selected over hot. A disabled item that is hot
  // but not selected uses the plain disabled look.
  LookIndex which = kLookNormal;
  if (item.disabled) {
    which = selected ? kLookDisabledSelected : kLookDisabled;
  } else if (selected) {
    which = kLookSelected;
  } else if (hot) {
    which = kLookHot;
  }
  const Look& look = looks_[which];

  // Bar items repaint the bar's tiled background so that they blend with the band; pop-up items
  // get a flat fill.
  if (kind_ == Kind::kBar) {
    DrawBarBackground(dc, rect);
  } else {
    images.FillArea(dc, rect.left, rect.top, rect.Width(), rect.Height(), background_);
  }
  if (look.has_highlight) {
    // The band, with the skin's small corner radius.
    details::FillRoundedRows(dc, rect, 4, Opaque(look.highlight & 0xFFFFFFu));
  }
  const platform::Rect local{0, 0, rect.Width(), rect.Height()};
  // The look's pictures are shared by all items, so each one is placed again in item-local
  // coordinates before it is drawn at the item's corner.
  for (const auto& picture : look.pictures) {
    picture->Place(local);
    picture->Draw(dc, rect.left, rect.top);
  }

  platform::ITextService& text = host_.GetTextService();
  const platform::IFont& font = FontOf(item);
  const std::wstring label = Label(item.text);
  const unsigned one_line = platform::kTextSingleLine | platform::kTextVCentre | platform::kTextNoPrefix;
  const std::uint32_t colour =
      (inactive && which == kLookNormal ? looks_[kLookDisabled].text_colour : look.text_colour) & 0xFFFFFFu;
  // A bar item shows only its centred label, with no picture, second column or arrow.
  if (kind_ == Kind::kBar) {
    text.Draw(dc, font, label, rect, one_line | platform::kTextCentre, colour);
    return;
  }
  const int arrow = item.submenu != nullptr ? kSubmenuArrowWidth : 0;
  // Label already removed the '&' marks, so the prefix handling is switched off. The second column
  // is right-aligned, ending 8 pixels before the arrow space.
  text.Draw(dc, font, label, platform::Rect{rect.left + kLabelLeft, rect.top, rect.right - arrow, rect.bottom},
            one_line, colour);
  const std::wstring second = SecondColumn(item.text);
  if (!second.empty()) {
    text.Draw(dc, font, second,
              platform::Rect{rect.left + kLabelLeft, rect.top, rect.right - kRightMargin - arrow, rect.bottom},
              one_line | platform::kTextRight, colour);
  }

  // A 16-pixel box at x + 3, centred vertically; in a 24-pixel item its top is 4 pixels down.
  const platform::Rect box = platform::Rect::FromSize(rect.left + kPictureLeft, rect.top + (rect.Height() - kPictureBox) / 2,
                                                      kPictureBox, kPictureBox);
  // A check mark takes precedence over the item picture. A disabled item with no disabled picture
  // shows no picture at all.
  if (item.checked) {
    DrawImage(dc, look.check_mark, box);
  } else if (item.disabled) {
    DrawImage(dc, item.disabled_picture, box);
  } else {
    DrawImage(dc, item.picture, box);
  }
  if (item.submenu != nullptr) {
    DrawImage(dc, kArrowImage,
              platform::Rect::FromSize(rect.right - kSubmenuArrowWidth + 4, box.top, kPictureBox, kPictureBox));
  }
}

void CMenuTS::DrawBarBackground(platform::Surface& dc, const platform::Rect& band) {
  host_.GetImageEngine().FillArea(dc, band.left, band.top, band.Width(), band.Height(), background_);
  // Without background pictures, the colour fill is all that is drawn.
  if (background_pictures_.empty()) return;
  const platform::Rect saved = dc.ClipBox();
  dc.IntersectClipBox(band);
  // Tiles across, aligned to the band's bottom.
  const int top = band.bottom - tile_.height;
  for (int x = band.left; x < band.right; x += std::max(1, tile_.width)) {
    for (const auto& picture : background_pictures_) {
      picture->Place(platform::Rect{0, 0, tile_.width, tile_.height});
      picture->Draw(dc, x, top);
    }
  }
  // The saved clip is restored, so later drawing is not confined to the band.
  dc.SetClipBox(saved);
}

void CMenuTS::DrawBackground(platform::Surface& dc, const platform::Rect& rect) {
  // A rounded sheet with a hairline border; outside the corners stays
  // transparent (the window's mask cuts it away).
  dc.FillRect(rect, 0);
  // The border uses the button shadow colour and the inside the menu background, with the same
  // corner radius that CornerRadius reports.
  details::FillRoundedSheet(dc, rect, kCornerRadius, Opaque(GetSystemColour(SystemColour::kButtonShadow)),
                            Opaque(background_ & 0xFFFFFFu));
}

platform::IMenuContent* CMenuTS::Submenu(int index) {
  // Null for an out-of-range index or an item without a submenu.
  if (index < 0 || index >= ItemCount()) return nullptr;
  return items_[static_cast<std::size_t>(index)]->submenu.get();
}

}  // namespace toolkit
