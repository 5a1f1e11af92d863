#pragma once
// Skinned menus: a menu bar (record type 50) or pop-up menu (type 51) built
// from a menu record, with the record's look (colours, pictures, check
// marks), item pictures, bold, disabled, checked and left-out items, a
// right-aligned second column after a tab, and submenus. Pop-up menus are
// tracked by the platform's menu tracker, which asks this object to measure
// and draw every item. GUI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/menu.h"
#include "platform/message_loop.h"
#include "skin/layout/packet.h"
#include "toolkit/picture.h"

namespace platform {
class IFont;
}

namespace toolkit {

class IToolkitHost;
class CContainerTS;

// Sent to the owner when an item with a command text is chosen; lParam
// points to the text (a std::wstring) for the time of the call.
inline constexpr platform::MessageId kMsgMenuCommandText = 1626;

// Item flags (field 2 of an item record); the low 16 bits are passed on.
inline constexpr std::int32_t kMenuItemSeparatorFlag = 0x800;
inline constexpr std::int32_t kMenuItemSeparator = 0x10000;
inline constexpr std::int32_t kMenuItemDisabled = 0x20000;
inline constexpr std::int32_t kMenuItemChecked = 0x40000;
inline constexpr std::int32_t kMenuItemBold = 0x80000;
inline constexpr std::int32_t kMenuItemCheckItem = 0x100000;
inline constexpr std::int32_t kMenuItemLeftOut = 0x200000;
inline constexpr std::int32_t kMenuItemTextKey = 0x400000;
// Menu flag (field 2 of a menu record): the skin draws the items.
inline constexpr std::int32_t kMenuOwnerDrawn = 0x100;

// Where a menu's messages go: 1626 and the chosen command (kMsgCommand).
struct MenuOwner {
  platform::MessageLoop* loop = nullptr;
  platform::WindowHandle window = 0;
  // Without a loop and window: called with the chosen command instead.
  std::function<void(std::int32_t)> command;
};

class CMenuTS final : public platform::IMenuContent {
 public:
  enum class Kind { kBar, kPopup };
  // The look of an item in one state.
  enum LookIndex { kLookNormal, kLookHot, kLookSelected, kLookDisabled, kLookDisabledSelected, kLookCount };

  // Sizes the desktop would give: the item picture box, a menu bar's
  // height, the smallest item height, a bar item's padding on each side.
  static constexpr int kPictureBox = 16;
  static constexpr int kMenuBarHeight = 22;
  static constexpr int kItemHeight = 24;
  static constexpr int kBarItemPadding = 8;
  static constexpr int kCornerRadius = 6;

  struct Item {
    std::int32_t id = 0;
    std::int32_t flags = 0;
    bool separator = false;
    bool checked = false;
    bool disabled = false;
    std::wstring text;  // the string after key lookup, '&' marks included
    std::wstring picture;
    std::wstring disabled_picture;
    std::wstring command;
    std::unique_ptr<CMenuTS> submenu;
    skin::__packet record;
  };

  struct Look {
    std::uint32_t text_colour = 0;  // 0x00BBGGRR
    bool has_highlight = false;
    std::uint32_t highlight = 0;
    std::vector<std::unique_ptr<CPictureTS>> pictures;
    std::wstring check_mark;
  };

  // Builds the menu and its submenus from `record` (type 50 or 51).
  CMenuTS(IToolkitHost& host, MenuOwner owner, const skin::__packet& record);
  ~CMenuTS() override;
  CMenuTS(const CMenuTS&) = delete;
  CMenuTS& operator=(const CMenuTS&) = delete;

  Kind GetKind() const { return kind_; }
  std::int32_t MenuFlags() const { return menu_flags_; }
  bool IsOwnerDrawn() const { return (menu_flags_ & kMenuOwnerDrawn) != 0; }
  std::size_t Count() const { return items_.size(); }
  Item& ItemAt(std::size_t index) { return *items_[index]; }
  const Item& ItemAt(std::size_t index) const { return *items_[index]; }
  const Look& GetLook(LookIndex index) const { return looks_[index]; }
  std::uint32_t Background() const { return background_; }

  // The item with `id`: in this menu, then depth first in its submenus.
  // Separators have no id. Null when there is none.
  Item* Find(std::int32_t id);
  // The menu that holds `item` (this one or a submenu), or null.
  CMenuTS* MenuOf(const Item* item);

  // In-place changes from item records: replace the item at `position`
  // (a separator record turns it into a separator), insert before it (at
  // Count() appends), remove it. False when the position is out of range or
  // the record is left out (flag 0x200000).
  bool ReplaceItem(std::size_t position, const skin::__packet& record);
  bool InsertItem(std::size_t position, const skin::__packet& record);
  bool RemoveItem(std::size_t position);

  // A chosen command reaching the menu: toggles a check item, sends 1626
  // with the item's command text. False when no item has the id.
  bool OnCommand(std::int32_t id);
  // A choice of `id`: OnCommand, then the command to the owner.
  void Choose(std::int32_t id);

  // Tracks the menu as a pop-up; on a choice runs OnCommand and sends the
  // command to the owner. Returns the command, 0 when cancelled.
  std::int32_t TrackPopup(platform::IMenuTracker& tracker, const platform::MenuTrackOptions& options);

  // The label and the second column (the text after the first tab), with
  // the mnemonic marks taken out.
  static std::wstring Label(const std::wstring& text);
  static std::wstring SecondColumn(const std::wstring& text);

  // Drawing of an item in a given state; the bar uses it with `hot`, and
  // with `inactive` (the disabled look's text colour) while its window is
  // not active.
  void DrawItemState(int index, platform::Surface& dc, const platform::Rect& rect, bool selected, bool hot,
                     bool inactive = false);
  // Fills `band` with the background pictures tiled across, aligned to the
  // band's bottom, or with the background colour.
  void DrawBarBackground(platform::Surface& dc, const platform::Rect& band);

  // platform::IMenuContent
  int ItemCount() const override { return static_cast<int>(items_.size()); }
  platform::MenuItemInfo ItemInfo(int index) const override;
  platform::Size MeasureItem(int index) override;
  void DrawItem(int index, platform::Surface& dc, const platform::Rect& rect, bool selected) override;
  void DrawBackground(platform::Surface& dc, const platform::Rect& rect) override;
  platform::IMenuContent* Submenu(int index) override;
  int CornerRadius() const override { return kCornerRadius; }

 private:
  void ReadLook(const skin::__packet& look);
  std::unique_ptr<Item> BuildItem(const skin::__packet& record);
  const platform::IFont& FontOf(const Item& item) const;
  void DrawImage(platform::Surface& dc, const std::wstring& reference, const platform::Rect& box) const;

  IToolkitHost& host_;
  MenuOwner owner_;
  Kind kind_ = Kind::kPopup;
  std::int32_t menu_flags_ = 0;
  std::uint32_t background_ = 0;
  skin::LayoutSize tile_;
  // Holds the look pictures so that they find the host.
  std::unique_ptr<CContainerTS> holder_;
  std::vector<std::unique_ptr<CPictureTS>> background_pictures_;
  Look looks_[kLookCount];
  const platform::IFont* font_ = nullptr;
  const platform::IFont* bold_ = nullptr;
  std::vector<std::unique_ptr<Item>> items_;
};

}  // namespace toolkit
