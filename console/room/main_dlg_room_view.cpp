// CMainDlg: the signed-in room view's header and footer from the last room
// info and statistics.

#include "console/controls/tree_user_list.h"
#include "console/core/room_operation.h"
#include "console/core/user_list_model.h"
#include "console/engine/gui_module.h"
#include "console/room/main_dlg.h"
#include "console/room/room_rules.h"
#include "skin/layout/skin_storage.h"
#include "skin/layout/vocabulary.h"
#include "skin/utf8.h"
#include "toolkit/button.h"
#include "toolkit/controls/notify.h"
#include "toolkit/edit.h"
#include "toolkit/host.h"
#include "toolkit/menu.h"
#include "toolkit/picture.h"
#include "toolkit/text.h"

void CMainDlg::RefreshRoomView() {
  room_name_->SetLabel(room::RoomNameText(skin::Utf8ToWide(room_.nickname), room_.count));
  status_text_->SetLabel(skin::Utf8ToWide(room_.status_text));
  lock_picture_->SetVisible(IsSignedIn() && (room_.flags & 0x1) != 0);
  const std::wstring gift = user_list::GiftPicture(engine_.GetVirtualGifts(), room_.gift_level, room_.gift);
  gift_picture_->SetReference(gift);
  gift_picture_->SetVisible(IsSignedIn() && !gift.empty());
  visits_text_->SetLabel(
      server_controls::FormatText(engine_.GetText(L"nvisits_text"), {std::to_wstring(statistics_.visits)}));
  SetIcons();
  Relayout();
}

namespace {

// The user tree's menu: the shared pop-up look with one item, kick.
skin::__packet UserMenuRecord(const skin::ISkinStorage& storage) {
  skin::__packet item(skin::kListType);
  item.SetNumber(skin::field::menu_item::kId, room_cmd::kKickUser);
  item.SetNumber(skin::field::menu_item::kFlags, toolkit::kMenuItemTextKey);
  item.SetText(skin::field::menu_item::kText, L"menu_user_kick");
  item.SetText(skin::field::menu_item::kPicture, storage.GetPicture(L"menu_kick"));
  skin::__packet items(skin::kListType);
  items.SetRecord(skin::kFirstItem, item);
  skin::__packet menu = storage.GetSharedPiece(L"popup_menu_global");
  if (menu.GetType() != skin::kPopupMenuType) {
    menu = skin::__packet(skin::kPopupMenuType);
    menu.SetNumber(skin::field::menu::kMenuFlags, toolkit::kMenuOwnerDrawn);
  }
  menu.SetRecord(skin::field::menu::kItems, items);
  return menu;
}

}  // namespace

void CMainDlg::SetCustomStatus() {
  const std::string text = skin::WideToUtf8(status_edit_->GetEditText());
  status_edit_->SetEditText(L"");
  RoomOperationEvent op(room_op::kSetStatus, Handle(), nickname_);
  op.text = text;
  engine_.Send(&op, kModuleCore);
  // The status line changes when the server sends the new room info.
  if (users_->GetWindow() != nullptr) users_->GetWindow()->SetFocus();
  set_status_button_->Enable(false);
}

void CMainDlg::ResetStatistics() {
  RoomOperationEvent op(room_op::kResetStatistics, Handle(), nickname_);
  engine_.Send(&op, kModuleCore);
}

void CMainDlg::OnStatusFocus(bool gained) {
  if (gained) {
    if (IsSignedIn()) set_status_button_->Enable(true);
    return;
  }
  // Posted: by now the focus is wherever it went. The button keeps what
  // was typed for its own press.
  if (set_status_button_->GetWindow() != nullptr && set_status_button_->GetWindow()->HasFocus()) return;
  set_status_button_->Enable(false);
  status_edit_->SetEditText(L"");
}

void CMainDlg::OnUserTreeNotice(const toolkit::ListNotification& notice) {
  if (!IsSignedIn()) return;
  if (notice.event == toolkit::ListEvent::kMenuRequest) {
    platform::Point at = notice.point;
    if (users_->GetWindow() != nullptr) at = users_->GetWindow()->MapToGlobal(at);
    ShowUserMenu(at);
  } else if (notice.event == toolkit::ListEvent::kDeleteKey) {
    // Delete on a user kicks, as the menu's only item does.
    if (const user_list::TreeItem* user = users_->SelectedUser()) {
      menu_user_ = user->nickname;
      KickRemembered();
    }
  }
}

bool CMainDlg::ShowUserMenu(platform::Point at) {
  const user_list::TreeItem* user = users_->SelectedUser();
  toolkit::IToolkitHost* host = GetEngine();
  if (user == nullptr || host == nullptr) return false;
  // Kicking uses this user even when the list changes while the menu is up.
  menu_user_ = user->nickname;
  const skin::__packet menu = UserMenuRecord(host->GetSkinStorage());
  toolkit::CMenuTS popup(*host, toolkit::MenuOwner{&engine_.GetMessageLoop(), Handle(), nullptr}, menu);
  if (host->GetMenuTracker() == nullptr) return true;
  platform::MenuTrackOptions options;
  options.owner = GetWindow();
  options.at = at;
  host->OnModalLoop(true);
  popup.TrackPopup(*host->GetMenuTracker(), options);
  host->OnModalLoop(false);
  return true;
}

void CMainDlg::KickRemembered() {
  if (menu_user_.empty() || !IsSignedIn()) return;
  RoomOperationEvent op(room_op::kKick, Handle(), nickname_);
  op.text = skin::WideToUtf8(menu_user_);
  op.flag = 0;
  engine_.Send(&op, kModuleCore);
  menu_user_.clear();
}
