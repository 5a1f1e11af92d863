/*
 * A tree view that lists users: each row draws a status picture left of the nickname, an optional
 * gift picture at the right end, and a nickname colour chosen from the user's flags. User data is
 * held in model_, which is built with this control and calls back through Insert, Delete, Above,
 * Repaint, Selected and Select to keep the rows in step. A model handle and a row pointer are the
 * same address reinterpreted. The hover tooltip's state (hovered_, hover_global_, tip_,
 * tip_timer_) is shared by the mouse handlers, the timer callback and the removal paths, all of
 * which call HideTip before rows go away. The tip and its timer are created in Load.
 */
#include "console/controls/tree_user_list.h"

#include <algorithm>
#include <cwctype>

#include "console/core/net_messages.h"
#include "console/engine/text_rules.h"
#include "skin/image_engine.h"
#include "skin/image_ts.h"
#include "skin/layout/skin_storage.h"
#include "skin/utf8.h"
#include "toolkit/host.h"

namespace server_controls {

namespace {

constexpr const wchar_t* kFace = L"Tahoma";
constexpr int kPoints = 8;
constexpr int kGiftMargin = 4;

// A handle is the row pointer itself, so converting one way and back gives the same row.
toolkit::RowItem* ItemOf(user_list::TreeHandle handle) { return reinterpret_cast<toolkit::RowItem*>(handle); }
user_list::TreeHandle HandleOf(const toolkit::RowItem* item) { return reinterpret_cast<user_list::TreeHandle>(item); }

// Draws a picture at its own size with its top-left corner at (x, y).
int DrawPicture(toolkit::IToolkitHost* host, platform::Surface& dc, const std::wstring& reference, int x, int y,
                int centre_height = 0) {
  // Returns the width drawn, or 0 when there is no host, no reference, no image or a zero cell
  // width, so callers can tell that nothing was drawn.
  if (host == nullptr || reference.empty()) return 0;
  skin::CImageTS* image = host->GetImageEngine().GetImage(reference);
  if (image == nullptr || image->GetCellWidth() == 0) return 0;
  const int w = image->GetCellWidth();
  const int h = image->GetCellHeight();
  // Centres the picture vertically. A 20-pixel row and a 12-pixel picture move y down by 4; an odd
  // difference rounds toward zero.
  if (centre_height > 0) y += (centre_height - h) / 2;
  image->Draw(dc, -1, -1, x, y, w, h, skin::Tile::kNo, skin::Smooth::kNo, 0, 0);
  return w;
}

}  // namespace

// Fills printf-like placeholders with ready-made strings. %s and %d both insert the next argument
// in order, %% gives %, and %N% with N from 1 to 9 inserts argument N-1 without moving the
// sequential counter. For example, "%2% and %s" with {"a","b"} gives "b and a".
std::wstring FormatText(std::wstring_view format, const std::vector<std::wstring>& args) {
  std::wstring out;
  std::size_t next = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    const wchar_t c = format[i];
    // A % in the last position is copied as it is.
    if (c != L'%' || i + 1 >= format.size()) {
      out += c;
      continue;
    }
    const wchar_t d = format[i + 1];
    if (d == L's' || d == L'd') {
      if (next < args.size()) out += args[next];
      // The counter advances even when the argument is missing, so later %s markers keep their
      // positions and insert nothing.
      ++next;
      ++i;
    } else if (d == L'%') {
      out += L'%';
      ++i;
    } else if (d >= L'1' && d <= L'9' && i + 2 < format.size() && format[i + 2] == L'%') {
      const auto n = static_cast<std::size_t>(d - L'1');
      if (n < args.size()) out += args[n];
      i += 2;
    } else {
      // For an unrecognised sequence only the % is copied here; the character after it is copied
      // on the next pass.
      out += c;
    }
  }
  return out;
}

// model_ gets *this so it can call back into the tree. The default gift table is used whenever the
// picture sources supply none.
TreeUserList::TreeUserList() : model_(*this) { user_list::FillVirtualGifts(default_gifts_); }

TreeUserList::~TreeUserList() {
  // Stops the timer first, because its callback captures this.
  if (tip_timer_ != nullptr) tip_timer_->Stop();
}

void TreeUserList::Load(const skin::__packet& record, toolkit::WithPlacement placement) {
  CTreeViewTS::Load(record, placement);
  // Only the low 24 bits are kept; this is the colour for ordinary users.
  user_colour_ = static_cast<std::uint32_t>(record.GetNumber(skin::field::tree::kTextColor)) & 0xFFFFFFu;
  SetItemHeight(kItemHeight);
  SetIndent(kIndent);
  // The status picture sits in the icon's place, left of the text.
  SetIconSpace(kIconWidth);
  toolkit::IToolkitHost* host = Host();
  // With the tip_ check, calling Load again does not recreate the tooltip. Without a host, no
  // tooltip is ever made.
  if (host == nullptr || tip_ != nullptr) return;
  const skin::__packet layout = host->GetSkinStorage().GetLayout(kTooltipLayout);
  // If the layout is not a tooltip, tip_ stays null and hovering never starts the timer.
  if (layout.GetType() != skin::kToolTipType) return;
  tip_ = std::make_unique<toolkit::CToolTipTS>(*host, layout);
  // A timer is created and owned here only when none is set. tip_timer_ points at the owned one.
  if (tip_timer_ == nullptr && host->GetMessageLoop() != nullptr) {
    own_tip_timer_ = std::make_unique<toolkit::MessageLoopTipTimer>(*host->GetMessageLoop(), [this] { OnTipTimer(); });
    tip_timer_ = own_tip_timer_.get();
  }
}

void TreeUserList::SetPictureSources(UserPictureSources sources) {
  sources_ = std::move(sources);
  // The pictures of every row may change, so the whole view is repainted.
  InvalidateAll();
}

void TreeUserList::AddOrUpdateUser(const std::wstring& nickname, std::uint8_t detail, std::uint32_t flags,
                                   std::uint32_t gift, std::uint32_t top_level, std::uint32_t presence) {
  control::user_entry entry;
  entry.nickname = skin::WideToUtf8(nickname);
  entry.field2 = detail;
  entry.field3 = flags;
  entry.field4 = gift;
  entry.field6 = top_level;
  entry.field7 = presence;
  model_.Upsert(entry);
}

void TreeUserList::RemoveUser(const std::wstring& nickname) {
  const user_list::TreeItem* user = model_.Find(nickname);
  // Hides the tip while the user is still in the model, if that user's row is the one under the
  // mouse.
  if (user != nullptr && ItemOf(user->item) == hovered_) HideTip();
  model_.Remove(nickname);
}

void TreeUserList::Apply(const Messages::FromNet::UserList& record) {
  // Applying a list may replace many rows, so the tip is hidden unconditionally.
  HideTip();
  model_.Apply(record);
}

void TreeUserList::Clear() {
  HideTip();
  model_.Clear();
}

const user_list::TreeItem* TreeUserList::UserOf(const toolkit::RowItem* item) const {
  return model_.FindByItem(HandleOf(item));
}

std::wstring TreeUserList::GetValue() const {
  const user_list::TreeItem* user = SelectedUser();
  return user != nullptr ? user->nickname : std::wstring();
}

// kUser falls through to the colour read from the layout in Load.
std::uint32_t TreeUserList::NameColour(std::uint32_t flags) const {
  switch (user_list::NameColourOf(flags)) {
    case user_list::NameColour::kGrey: return kGreyColour;
    case user_list::NameColour::kOwner: return kOwnerColour;
    case user_list::NameColour::kFriend: return kFriendColour;
    case user_list::NameColour::kOperator: return kOperatorColour;
    case user_list::NameColour::kUser: break;
  }
  return user_colour_;
}

std::wstring TreeUserList::StatusPicture(const user_list::User& user) const {
  // A custom source wins, then the super-user picture. Otherwise the "statuses" text is formatted
  // with four numbers, with the icon kind masked to one hex digit. Without a host the result is
  // empty.
  if (sources_.status_picture) return sources_.status_picture(user);
  if (user.flags & user_list::flag::kSuperUser) return user_list::kSuperUserPicture;
  toolkit::IToolkitHost* host = Host();
  if (host == nullptr) return {};
  // As the engine's GetStatusImagePath: the kind as one hex digit, then the variants.
  const user_list::StatusArguments a = user_list::StatusArgumentsOf(user);
  const int values[4] = {a.icon_kind & 0xF, a.presence_variant, a.state_variant, a.alternative};
  return console::engine::FormatNumbers(host->GetText(L"statuses"), values);
}

std::wstring TreeUserList::GiftPicture(const user_list::User& user) const {
  const user_list::VirtualGiftTable& table = sources_.gifts != nullptr ? *sources_.gifts : default_gifts_;
  return user_list::GiftPicture(table, user.top_level, user.gift);
}

std::wstring TreeUserList::Tooltip(const user_list::User& user) const {
  toolkit::IToolkitHost* host = Host();
  if (host == nullptr) return {};
  const std::uint32_t f = user.flags;
  // A bot shows only the bot text. Other users get the first format, with the detail as the fifth
  // of six arguments, when detail is nonzero, and the second format with five arguments otherwise.
  if (f & user_list::flag::kBot) return host->GetText(L"status_bot");
  const std::wstring gender = host->GetText(user_list::GenderKey(f));
  const std::wstring first = host->GetText(user_list::AttributeKey((f & user_list::flag::kAttribute1) != 0));
  const std::wstring second = host->GetText(user_list::AttributeKey((f & user_list::flag::kAttribute2) != 0));
  const std::wstring role = host->GetText(user_list::RoleKey(f));
  if (user.detail != 0) {
    return FormatText(host->GetText(L"tooltip_ul1"),
                      {user.nickname, gender, first, role, std::to_wstring(user.detail), second});
  }
  return FormatText(host->GetText(L"tooltip_ul2"), {user.nickname, gender, first, role, second});
}

// The gift is placed first so that the text's right edge is known. With row.right 200 and a
// 16-pixel gift, x is 180 and the text ends at 176. The name is grey when the control is disabled,
// white when the row is selected in a focused view, and otherwise the flag colour.
void TreeUserList::DrawItemText(toolkit::ItemPaint& paint) {
  const user_list::TreeItem* user = UserOf(&paint.item);
  toolkit::IToolkitHost* host = Host();
  if (user == nullptr || host == nullptr) return;
  const platform::Rect& row = paint.row;
  const int height = GetItemHeight();
  // The gift at the right end, clear of the row's edge.
  int text_right = row.right - kGiftMargin;
  if (const std::wstring gift = GiftPicture(*user); !gift.empty()) {
    skin::CImageTS* image = host->GetImageEngine().GetImage(gift);
    if (image != nullptr && image->GetCellWidth() > 0) {
      const int x = row.right - kGiftMargin - image->GetCellWidth();
      DrawPicture(host, paint.dc, gift, x, row.top, row.Height());
      text_right = x - kGiftMargin;
    }
  }
  // The status picture sits height + 2 pixels left of the text, one pixel below the row's top.
  // Unlike the gift, it is not centred.
  DrawPicture(host, paint.dc, StatusPicture(*user), paint.text_left - height - 2, row.top + 1);
  const bool selected_look = paint.selected && paint.view_focused;
  const std::uint32_t colour = !IsEnabled() ? kGreyColour : selected_look ? 0xFFFFFFu : NameColour(user->flags);
  const platform::IFont& font = host->GetTextService().GetFont(kFace, kPoints, 0);
  host->GetTextService().Draw(paint.dc, font, user->nickname, platform::Rect{paint.text_left, row.top, text_right, row.bottom},
                              platform::kTextSingleLine | platform::kTextVCentre | platform::kTextEndEllipsis |
                                  platform::kTextNoPrefix,
                              colour);
}

// ---- the model's tree

user_list::TreeHandle TreeUserList::Insert(const user_list::TreeItem& user, user_list::TreeHandle after) {
  // Inserts at top level (null parent), after the given row.
  toolkit::RowItem* item = InsertItem(nullptr, ItemOf(after), user.nickname);
  return HandleOf(item);
}

void TreeUserList::Delete(user_list::TreeHandle item) {
  // If the deleted row is the hovered one, the tip is hidden so the timer callback cannot reach a
  // row that is gone.
  if (ItemOf(item) == hovered_) HideTip();
  DeleteItem(ItemOf(item));
}

user_list::TreeHandle TreeUserList::Above(user_list::TreeHandle item) const {
  return HandleOf(Items().PrevSibling(ItemOf(item)));
}

void TreeUserList::Repaint(user_list::TreeHandle item) { InvalidateItem(ItemOf(item)); }

user_list::TreeHandle TreeUserList::Selected() const { return HandleOf(GetSelection()); }

void TreeUserList::Select(user_list::TreeHandle item) { CTreeViewTS::Select(ItemOf(item)); }

// ---- the item tooltip

void TreeUserList::OnMouseMove(const platform::MouseEvent& e) {
  CTreeViewTS::OnMouseMove(e);
  const toolkit::RowItem* item = ItemAt(e.pos);
  // Moving within the same row does not restart the timer.
  if (item == hovered_) return;
  // HideTip clears hovered_, so the new row is stored after this call.
  HideTip();
  hovered_ = item;
  hover_global_ = e.global;
  if (item != nullptr && tip_ != nullptr && tip_timer_ != nullptr) {
    tip_timer_->Start(toolkit::CSharedToolTipTS::kInitialDelayMs);
  }
}

void TreeUserList::OnMousePress(const platform::MouseEvent& e) {
  // The tip is hidden before the base class handles the press.
  HideTip();
  CTreeViewTS::OnMousePress(e);
}

void TreeUserList::OnMouseLeave() {
  HideTip();
  hovered_ = nullptr;
  CTreeViewTS::OnMouseLeave();
}

void TreeUserList::OnTipTimer() {
  // Checks again, because the row may have been removed or the tip never made since the timer
  // started. The position stored when hovering began is used, shifted down by the cursor offset.
  if (tip_ == nullptr || hovered_ == nullptr) return;
  const user_list::TreeItem* user = UserOf(hovered_);
  if (user == nullptr) return;
  const std::wstring text = Tooltip(*user);
  // An empty text, for example when there is no host, shows no tip.
  if (text.empty()) return;
  tip_->SetText(text);
  tip_->ShowAt(static_cast<int>(toolkit::CSharedToolTipTS::kVisibleMs), hover_global_.x,
               hover_global_.y + toolkit::CSharedToolTipTS::kCursorOffsetY);
}

void TreeUserList::HideTip() {
  if (tip_timer_ != nullptr) tip_timer_->Stop();
  if (tip_ != nullptr && tip_->IsShown()) tip_->Hide();
  // Clearing hovered_ means the next mouse move over any row, including the same one, starts the
  // timer again.
  hovered_ = nullptr;
}

}  // namespace server_controls
