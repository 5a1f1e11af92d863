// CMainDlg: the signed-in room view's header and footer from the last room
// info and statistics.

#include "console/controls/tree_user_list.h"
#include "console/core/user_list_model.h"
#include "console/room/main_dlg.h"
#include "console/room/room_rules.h"
#include "skin/utf8.h"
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
