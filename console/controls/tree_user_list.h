#pragma once
// TreeUserList: the room window's user tree. A toolkit tree whose items are
// the room's users in nickname order (UTF-16 code units, no grouping: roles
// show only through colour and status picture). The user list model of
// console/core keeps the order and the selection through inserts, updates
// and removals; this control is its tree and draws each row: status
// picture, nickname in the role's colour, gift picture at the right end.
// Menu requests and selection changes reach the owner as every tree's do
// (kMsgListNotify to the nearest dialog). GUI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/core/user_list_model.h"
#include "toolkit/balloon.h"
#include "toolkit/controls/tree_view.h"
#include "toolkit/tooltip.h"

namespace Messages::FromNet {
class UserList;
}

namespace server_controls {

// Where the row pictures come from. Empty members take the defaults: the
// status picture from the "statuses" text, as the engine formats it, and
// the built-in gift table.
struct UserPictureSources {
  std::function<std::wstring(const user_list::User&)> status_picture;
  const user_list::VirtualGiftTable* gifts = nullptr;
};

class TreeUserList final : public toolkit::CTreeViewTS, private user_list::ITreeSink {
 public:
  // COLORREF values (0x00BBGGRR).
  static constexpr std::uint32_t kGreyColour = 0xC0C0C0;
  static constexpr std::uint32_t kFriendColour = 0xC00000;
  static constexpr std::uint32_t kOperatorColour = 0x008000;
  static constexpr std::uint32_t kOwnerColour = 0x0000C0;
  static constexpr int kItemHeight = 18;
  static constexpr int kIndent = 14;
  static constexpr int kIconWidth = 14;
  // The name of the tooltip's layout.
  static constexpr const wchar_t* kTooltipLayout = L"tooltip";

  TreeUserList();
  ~TreeUserList() override;

  // Field 16 the background, field 17 the user text colour.
  void Load(const skin::__packet& record, toolkit::WithPlacement placement) override;
  void SetPictureSources(UserPictureSources sources);

  // What the room view calls.
  void AddOrUpdateUser(const std::wstring& nickname, std::uint8_t detail, std::uint32_t flags, std::uint32_t gift,
                       std::uint32_t top_level, std::uint32_t presence);
  void RemoveUser(const std::wstring& nickname);
  // A UserList record: a full list replaces the users.
  void Apply(const Messages::FromNet::UserList& record);
  void Clear();

  const user_list::UserListModel& Model() const { return model_; }
  // The selected user's record, or null.
  const user_list::TreeItem* SelectedUser() const { return model_.SelectedUser(); }
  // The user shown in a row, or null.
  const user_list::TreeItem* UserOf(const toolkit::RowItem* item) const;

  // The tree's own selection by row item (the model's goes by handle).
  using toolkit::CRowViewTS::Select;

  // IObjectValueTS: the selected user's nickname, empty with none.
  std::wstring GetValue() const override;

  // The nickname's colour (COLORREF) when not drawn as selected.
  std::uint32_t NameColour(std::uint32_t flags) const;
  // The pictures of a row; empty when there is none.
  std::wstring StatusPicture(const user_list::User& user) const;
  std::wstring GiftPicture(const user_list::User& user) const;
  // The localised tooltip of a user's row.
  std::wstring Tooltip(const user_list::User& user) const;

  // The item tooltip (null without a "tooltip" layout) and its show delay.
  toolkit::CToolTipTS* ItemTip() const { return tip_.get(); }
  void OnTipTimer();
  // Tests move the delay by hand.
  void SetTipTimer(toolkit::ITipTimer* timer) { tip_timer_ = timer; }

  void OnMouseMove(const platform::MouseEvent& e) override;
  void OnMousePress(const platform::MouseEvent& e) override;
  void OnMouseLeave() override;

 protected:
  void DrawItemText(toolkit::ItemPaint& paint) override;
  // A flat list: no lines, no buttons.
  void DrawDecorations(platform::Surface&, const toolkit::RowItem&, const platform::Rect&) override {}

 private:
  // user_list::ITreeSink
  user_list::TreeHandle Insert(const user_list::TreeItem& user, user_list::TreeHandle after) override;
  void Delete(user_list::TreeHandle item) override;
  user_list::TreeHandle Above(user_list::TreeHandle item) const override;
  void Repaint(user_list::TreeHandle item) override;
  user_list::TreeHandle Selected() const override;
  void Select(user_list::TreeHandle item) override;

  void HideTip();

  user_list::UserListModel model_;
  UserPictureSources sources_;
  user_list::VirtualGiftTable default_gifts_;
  std::uint32_t user_colour_ = 0;
  std::unique_ptr<toolkit::CToolTipTS> tip_;
  std::unique_ptr<toolkit::ITipTimer> own_tip_timer_;
  toolkit::ITipTimer* tip_timer_ = nullptr;
  const toolkit::RowItem* hovered_ = nullptr;
  platform::Point hover_global_;
};

// Fills "%s"/"%d" in order, or "%1%".."%9%", with the texts of `args`.
std::wstring FormatText(std::wstring_view format, const std::vector<std::wstring>& args);

}  // namespace server_controls
