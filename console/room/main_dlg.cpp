/*
 * Room window: builds its controls from the "mainwindow" skin layout, binds the named ones to
 * members and switches among the sign-out, registration, connecting and signed-in panels.
 * Commands, edit notices, timer ticks and keys arrive through OnCommand, OnMessage and
 * PreFilterKey and become panel changes, events sent to other engine modules, or settings writes
 * queued on the store writer. The form's values are kept as UTF-8 in nickname_, password_ and the
 * two flags, and are copied into the edits by FillForm and back by ReadForm. Most methods use the
 * bound control pointers unchecked, so Build must have succeeded first.
 */
#include "console/room/main_dlg.h"

#include "console/controls/factories.h"
#include "console/core/room_operation.h"
#include "console/core/user_list_model.h"
#include "console/engine/gui_module.h"
#include "console/engine/product_info.h"
#include "console/room/room_rules.h"
#include "skin/image_engine.h"
#include "skin/layout/skin_storage.h"
#include "skin/layout/vocabulary.h"
#include "skin/utf8.h"
#include "toolkit/button.h"
#include "toolkit/dialog.h"
#include "toolkit/host.h"
#include "toolkit/edit.h"
#include "toolkit/menu.h"
#include "toolkit/menu_bar.h"
#include "toolkit/picture.h"
#include "toolkit/text.h"

namespace {

// Depth first through panes and frames: the layout nests the controls.
toolkit::CObjectTS* FindNamed(const toolkit::CContainerBaseTS& container, const std::wstring& name) {
  // Each child is checked by name and then searched inside before its next sibling, so the first
  // match in depth-first order is returned; nullptr when nothing has the name.
  for (std::size_t i = 0; i < container.GetChildCount(); ++i) {
    toolkit::CObjectTS* child = container.GetChildAt(i);
    if (child == nullptr) continue;
    if (child->GetName() == name) return child;
    if (const auto* inner = dynamic_cast<const toolkit::CContainerBaseTS*>(child)) {
      if (toolkit::CObjectTS* found = FindNamed(*inner, name)) return found;
    }
  }
  return nullptr;
}

template <class T>
bool Bind(const toolkit::CContainerBaseTS& root, const wchar_t* name, T*& out) {
  // The cast fails, and Bind returns false, both when no control has the name and when it has
  // another type.
  out = dynamic_cast<T*>(FindNamed(root, name));
  return out != nullptr;
}

void Focus(toolkit::CObjectTS* control) {
  // Focus goes only to a control that has a window and is visible; otherwise nothing changes.
  if (control != nullptr && control->GetWindow() != nullptr && control->IsVisible()) control->GetWindow()->SetFocus();
}

bool HasFocus(const toolkit::CObjectTS* control) {
  return control != nullptr && control->GetWindow() != nullptr && control->GetWindow()->HasFocus();
}

}  // namespace

CMainDlg::CMainDlg(IEngineEx& engine, toolkit::IToolkitHost& host, room::StoreWriter& writer,
                   const console::RoomRecord& record, bool first_window)
    : CBaseDlgTS(host),
      engine_(engine),
      writer_(writer),
      room_id_(record.id),
      nickname_(skin::WideToUtf8(record.name)),
      password_(skin::WideToUtf8(record.password)),
      save_password_(record.save_pass),
      auto_sign_in_(record.auto_signin),
      keep_running_(record.keep_running_on_exit),
      placement_(record.position),
      visible_(record.visible),
      first_window_(first_window) {
  // The status the sign-out panel restores, so a new window starts with the offline pictures.
  room_.status = 1;
}

CMainDlg::~CMainDlg() {
  // The retry timer belongs to the window handle, so it is killed only when a window was made.
  if (Handle() != 0) engine_.GetMessageLoop().KillTimer(Handle(), kTimerSignInRetry);
}

bool CMainDlg::Build() {
  toolkit::IToolkitHost* host = GetEngine();
  skin::__packet record = host->GetSkinStorage().GetLayout(L"mainwindow");
  // Any layout that is not a dialog fails the build before a window exists.
  if (record.GetType() != skin::kDialogType) return false;
  // The menu is the shared "main_menu" unless the layout brings its own.
  if (record.GetRecord(skin::field::dialog::kMenu).GetType() != skin::kMenuBarType) {
    const skin::__packet menu = host->GetSkinStorage().GetSharedPiece(L"main_menu");
    if (menu.GetType() == skin::kMenuBarType) record.SetRecord(skin::field::dialog::kMenu, menu);
  }
  server_controls::UserPictureSources sources;
  sources.status_picture = [this](const user_list::User& user) { return user_list::StatusPicture(engine_, user); };
  sources.gifts = &engine_.GetVirtualGifts();
  SetFactory(server_controls::RoomWindowFactory(std::move(sources)));
  // A saved rectangle with zero width or height counts as none; the window is then centred after
  // loading.
  const bool placed = placement_.Width() > 0 && placement_.Height() > 0;
  if (placed) SetSavedRect(placement_);
  Load(record, toolkit::WithPlacement::kNo);
  if (GetWindow() == nullptr) return false;

  // The && chain stops at the first name not found, leaving the later pointers null, and Build
  // fails.
  const bool bound =
      Bind(*this, L"nickname_main_edit", nickname_edit_) && Bind(*this, L"password_main_edit", password_edit_) &&
      Bind(*this, L"save_password_check", save_password_check_) &&
      Bind(*this, L"sign_me_in_automatically_check", auto_sign_in_check_) &&
      Bind(*this, L"sign_on_main_button", sign_on_button_) &&
      Bind(*this, L"cancel_button_main", cancel_button_) && Bind(*this, L"text_logging", logging_text_) &&
      Bind(*this, L"error_loading_text", error_text_) && Bind(*this, L"error_loading_link", error_link_) &&
      Bind(*this, L"animation_logging", logging_animation_) &&
      Bind(*this, L"animation_reconnecting", reconnecting_animation_) &&
      Bind(*this, L"status_picture", status_picture_) && Bind(*this, L"room_name", room_name_) &&
      Bind(*this, L"status", status_text_) && Bind(*this, L"lock_small_picture", lock_picture_) &&
      Bind(*this, L"vgift_picture", gift_picture_) && Bind(*this, L"main_statistic_nvisits_static", visits_text_) &&
      Bind(*this, L"status_edit", status_edit_) && Bind(*this, L"set_custom_status_button", set_status_button_) &&
      Bind(*this, server_controls::kUserTreeName, users_) &&
      Bind(*this, room::kPanelSignOut, pane_signout_) && Bind(*this, room::kPanelConnecting, pane_connecting_) &&
      Bind(*this, room::kPanelSignIn, pane_signin_) && BindRegistration();
  if (!bound) return false;

  nickname_edit_->SetFilter(room::FilterNickname);
  password_edit_->SetFilter(room::FilterPassword);
  // Tab goes from the status edit to the users; the button follows the edit.
  set_status_button_->SetTabStop(false);
  // The set-status button starts disabled.
  set_status_button_->Enable(false);
  if (!placed) Centre();
  SetIcons();

  // Auto start: a remembered room whose form allows signing in at once.
  FillForm();
  RefreshFormButtons();
  // The first window never starts on its own. Otherwise all three must hold once FillForm and
  // RefreshFormButtons have set the boxes from the record: e.g. a saved room with auto sign-in
  // ticked but an empty password leaves the sign-on button disabled and stays on the sign-out
  // panel.
  auto_start_ = !first_window_ && auto_sign_in_check_->IsChecked() && auto_sign_in_check_->IsEnabled() &&
                sign_on_button_->IsEnabled();
  ResetRegistration();
  // Nothing remembered yet: the first window offers a new room.
  ShowPanel(auto_start_     ? room::kPanelConnecting
            : first_window_ ? room::kPanelRegistrationFill
                            : room::kPanelSignOut);
  SetVisible(visible_);
  // After showing: the frame takes its title when the window first shows.
  RefreshCaption();
  return true;
}

bool CMainDlg::IsSignedIn() const { return room::IsSignedInPanel(panel_); }
bool CMainDlg::IsConnecting() const { return room::IsConnectingPanel(panel_); }

std::wstring CMainDlg::FormNickname() const {
  // Before Build binds the edit, the nickname from the record is used.
  return nickname_edit_ != nullptr ? nickname_edit_->GetEditText() : skin::Utf8ToWide(nickname_);
}

std::wstring CMainDlg::StatusPicture() const { return room::StatusPicturePath(room_); }

toolkit::CObjectTS* CMainDlg::Control(const std::wstring& name) const { return FindNamed(*this, name); }

void CMainDlg::ShowPanel(const std::wstring& panel) {
  // Taken before panel_ changes, so the focus choice below can tell a new sign-in from showing the
  // signed-in panel again.
  const bool changed = panel != panel_;
  const bool was_signed_in = IsSignedIn();
  const std::wstring previous = panel_;
  panel_ = panel;
  const bool connecting = IsConnecting();
  const bool signed_in = IsSignedIn();
  const bool registering = panel == room::kPanelRegistrationFill;
  const bool waiting = panel == room::kPanelRegistrationLoading;
  // The sign-out pane shows for any panel that is not connecting, signed in or one of the two
  // registration panels.
  pane_signout_->SetVisible(!connecting && !signed_in && !registering && !waiting);
  pane_registration_->SetVisible(registering);
  pane_registration_loading_->SetVisible(waiting);
  pane_connecting_->SetVisible(connecting);
  pane_signin_->SetVisible(signed_in);
  // Registration marks are cleared only when entering the fill form from sign-out; coming back
  // from the loading panel keeps them.
  if (changed && registering && previous == room::kPanelSignOut) {
    ClearRegistrationMarks();
  } else if (changed && panel == room::kPanelSignOut) {
    // Signed out the room shows the grey offline pictures.
    room_.gift_level = 0;
    room_.membership = 0;
    room_.status = 1;
    SetIcons();
  }
  if (connecting) RefreshConnectingTexts();
  // Every show of sign-out, changed or not, puts the remembered values back into the edits.
  if (panel == room::kPanelSignOut) FillForm();
  RefreshMenu();
  RefreshFormButtons();
  Relayout();
  // Focus comes after Relayout so the chosen control is already laid out and visible, since Focus
  // skips hidden controls.
  if (registering) {
    Focus(nickname_reg_edit_);
  } else if (waiting) {
    Focus(back_reg_button_);
  } else if (connecting) {
    Focus(cancel_button_);
  } else if (signed_in && !was_signed_in) {
    Focus(status_edit_);
  } else if (panel == room::kPanelSignOut) {
    Focus(nickname_edit_);
  }
}

void CMainDlg::EnableRemove(bool enable) {
  // Only the menu shows this flag; OnCommand also checks it before asking for removal.
  remove_enabled_ = enable;
  RefreshMenu();
}

void CMainDlg::ShowAndRaise() {
  SetVisible(true);
  if (GetWindow() != nullptr) {
    // A minimized window is restored to normal before it is raised and activated.
    if (GetWindow()->State() == platform::WindowState::kMinimized) GetWindow()->SetState(platform::WindowState::kNormal);
    GetWindow()->Raise();
    GetWindow()->Activate();
  }
}

void CMainDlg::OnCommand(std::int32_t id) {
  switch (id) {
    case room_cmd::kSignOnButton:
      // Return reaches the form's default button from any panel.
      if (panel_ == room::kPanelSignOut && sign_on_button_->IsEnabled()) SignIn();
      break;
    case room_cmd::kSignOnOff:
      // The one menu item toggles: while signed in or connecting it signs out; otherwise it signs
      // in only when the form's button is enabled.
      if (IsSignedIn() || IsConnecting()) {
        SignOut();
      } else if (sign_on_button_->IsEnabled()) {
        SignIn();
      }
      break;
    case room_cmd::kDisconnect:
      if (IsSignedIn()) Disconnect();
      break;
    case room_cmd::kCancelButton:
      CancelSignIn();
      break;
    case room_cmd::kSavePasswordCheck:
    case room_cmd::kAutoSignInCheck:
      RefreshFormButtons();
      break;
    case room_cmd::kNewWindow: {
      // A new room window is asked of the main module rather than made here.
      Event event{events::kNewRoomWindow};
      engine_.Send(&event, kModuleMain);
      break;
    }
    case room_cmd::kHide:
      SetVisible(false);
      break;
    case room_cmd::kHelp:
      engine_.OpenUrl(skin::Utf8ToWide(console::engine::kHelpPage));
      break;
    case room_cmd::kForgotPassword:
    case room_cmd::kForgotPasswordButton:
      engine_.OpenUrl(skin::Utf8ToWide(console::engine::kPasswordRecoveryPage));
      break;
    case room_cmd::kErrorLink:
      engine_.OpenUrl(skin::Utf8ToWide(console::engine::kServiceStatusPage));
      break;
    case room_cmd::kRemoveWindow:
      if (remove_enabled_) AskRemoval();
      break;
    case room_cmd::kSettings:
      // Settings open only while signed in, and the event names this window by its handle.
      if (IsSignedIn()) {
        RoomWindowEvent open{events::kOpenSettings, Handle()};
        engine_.Send(&open, kModuleSettings);
      }
      break;
    case room_cmd::kAbout: {
      DialogRequestEvent about;
      about.style = dialog::kStyleTransparent;
      about.kind = dialog::kKindAbout;
      about.owner = Handle();
      engine_.Send(&about, kModuleDialogs);
      break;
    }
    case room_cmd::kSetStatusButton:
      if (IsSignedIn()) SetCustomStatus();
      break;
    case room_cmd::kResetStatisticsButton:
      if (IsSignedIn()) ResetStatistics();
      break;
    case room_cmd::kInviteLink:
      // The invitation needs the room's nickname; with none, nothing opens.
      if (!room_.nickname.empty()) engine_.OpenUrl(room::InvitationLink(skin::Utf8ToWide(room_.nickname)));
      break;
    case room_cmd::kKickUser:
      KickRemembered();
      break;
    case room_cmd::kRegisterButton:
      if (panel_ == room::kPanelSignOut) OpenRegistration();
      break;
    case room_cmd::kCountryListCheck:
      FillLocations();
      break;
    case room_cmd::kSubmitRegButton:
      if (panel_ == room::kPanelRegistrationFill) SubmitRegistration();
      break;
    case room_cmd::kBackRegButton:
      // Back works only from the loading panel and returns to the fill form.
      if (panel_ == room::kPanelRegistrationLoading) ShowPanel(room::kPanelRegistrationFill);
      break;
    case room_cmd::kCancelRegButton:
      CancelRegistration();
      break;
    case toolkit::kCommandCancel:
      // Escape leaves the registration form.
      if (panel_ == room::kPanelRegistrationFill) CancelRegistration();
      break;
    default:
      break;
  }
}

std::intptr_t CMainDlg::OnMessage(const platform::Message& message) {
  if (message.id == toolkit::kMsgEditChange) {
    // For edit changes, wparam holds the command id of the edit that changed; typing a nickname
    // retitles the window.
    if (message.wparam == static_cast<std::uintptr_t>(room_cmd::kNicknameEdit)) RefreshCaption();
    if (message.wparam == static_cast<std::uintptr_t>(room_cmd::kNicknameEdit) ||
        message.wparam == static_cast<std::uintptr_t>(room_cmd::kPasswordEdit)) {
      RefreshFormButtons();
    }
    if (message.wparam == static_cast<std::uintptr_t>(room_cmd::kNicknameRegEdit) ||
        message.wparam == static_cast<std::uintptr_t>(room_cmd::kPasswordRegEdit)) {
      RefreshStrength();
    }
    return 0;
  }
  if (message.id == toolkit::kMsgEditFocus) {
    // For focus notices, lparam holds the edit's window handle and wparam, non-zero or zero,
    // becomes OnStatusFocus's flag.
    if (status_edit_ != nullptr && static_cast<platform::WindowHandle>(message.lparam) == status_edit_->Handle()) {
      OnStatusFocus(message.wparam != 0);
    }
    return 0;
  }
  if (message.id == toolkit::kMsgListNotify) {
    // For list notices, lparam carries a pointer to the notification.
    const auto* notice = reinterpret_cast<const toolkit::ListNotification*>(message.lparam);
    if (notice != nullptr && notice->control_id == room_cmd::kUserTree) OnUserTreeNotice(*notice);
    return 0;
  }
  // Keep-running is read and set through messages: 1 or 0 back, and any non-zero wparam sets it.
  if (message.id == kMsgGetKeepRunning) return keep_running_ ? 1 : 0;
  if (message.id == kMsgSetKeepRunning) {
    keep_running_ = message.wparam != 0;
    // The lambda copies the id and the flag, so the queued write does not reach into the dialog
    // when the writer runs it.
    writer_.Queue([id = room_id_, keep = keep_running_](console::SettingsStore& store) { store.SaveKeepRunning(id, keep); });
    return 0;
  }
  if (message.id == platform::kMsgTimer && message.wparam == kTimerSignInRetry) {
    // The timer is killed before signing in again, so each retry fires once and another needs
    // StartRetry.
    StopRetry();
    SignIn();
    return 0;
  }
  return CBaseDlgTS::OnMessage(message);
}

bool CMainDlg::PreFilterKey(const platform::KeyEvent& event) {
  // Only Control, Alt and Shift are compared; held is 0 when only other modifier bits are set.
  const unsigned held = event.modifiers & (platform::kModControl | platform::kModAlt | platform::kModShift);
  // The window's accelerators (table 117).
  if (held == platform::kModControl) {
    struct Accelerator {
      int key;
      std::int32_t command;
    };
    static constexpr Accelerator kAccelerators[] = {{'N', room_cmd::kNewWindow},
                                                    {'S', room_cmd::kSettings},
                                                    {'A', room_cmd::kAbout},
                                                    {'W', room_cmd::kRemoveWindow},
                                                    {'H', room_cmd::kHide}};
    for (const Accelerator& a : kAccelerators) {
      if (event.key == a.key) {
        PostCommand(a.command);
        return true;
      }
    }
  }
  if (held == 0 && event.key == platform::kKeyF1) {
    PostCommand(room_cmd::kHelp);
    return true;
  }
  // While the registration form shows, its own keys go first; when OnRegistrationKey declines,
  // handling goes on below.
  if (held == 0 && panel_ == room::kPanelRegistrationFill && OnRegistrationKey(event)) return true;
  if (held == 0 && event.key == platform::kKeyReturn && IsSignedIn()) {
    // Return in the status edit sets the status; elsewhere in the room view
    // it does not reach the hidden form's default button.
    if (HasFocus(status_edit_)) PostCommand(room_cmd::kSetStatusButton);
    // Return is consumed while signed in whether or not the status edit has focus.
    return true;
  }
  return CBaseDlgTS::PreFilterKey(event);
}

std::int32_t CMainDlg::Operate(std::int32_t command) {
  RoomOperationEvent op(command, Handle(), nickname_);
  // Only sign-in carries the password; result is read as soon as Send returns.
  if (command == room_op::kSignIn) op.password = password_;
  engine_.Send(&op, kModuleCore);
  return op.result;
}

void CMainDlg::ReadForm() {
  nickname_ = skin::WideToUtf8(nickname_edit_->GetEditText());
  password_ = skin::WideToUtf8(password_edit_->GetEditText());
  save_password_ = save_password_check_->IsChecked();
  // Auto sign-in is kept only with a saved password and an enabled box: e.g. save unticked makes
  // it false even when the box was ticked.
  auto_sign_in_ = save_password_ && auto_sign_in_check_->IsChecked() && auto_sign_in_check_->IsEnabled();
}

void CMainDlg::FillForm() {
  nickname_edit_->SetEditText(skin::Utf8ToWide(nickname_));
  password_edit_->SetEditText(skin::Utf8ToWide(password_));
  save_password_check_->SetChecked(save_password_);
  auto_sign_in_check_->SetChecked(auto_sign_in_);
  // The auto box can be used only while the password is saved.
  auto_sign_in_check_->Enable(save_password_);
}

void CMainDlg::RefreshFormButtons() {
  // Unticking save also unticks auto sign-in, so the two boxes never disagree after a refresh.
  if (!save_password_check_->IsChecked()) auto_sign_in_check_->SetChecked(false);
  auto_sign_in_check_->Enable(save_password_check_->IsChecked());
  // Signing on needs both the nickname and the password edits non-empty.
  sign_on_button_->Enable(!nickname_edit_->GetEditText().empty() && !password_edit_->GetEditText().empty());
  RefreshMenu();
}

toolkit::CMenuTS* CMainDlg::Menu() const {
  // nullptr when the frame has no menu bar of this type, and RefreshMenu then does nothing.
  auto* bar = dynamic_cast<toolkit::CMenuBarTS*>(FrameMenuBar());
  return bar != nullptr ? &bar->Menu() : nullptr;
}

void CMainDlg::RefreshMenu() {
  toolkit::CMenuTS* menu = Menu();
  // It also returns before Build binds the sign-on button, since the item's state reads it.
  if (menu == nullptr || sign_on_button_ == nullptr) return;
  const bool active = IsSignedIn() || IsConnecting();
  if (toolkit::CMenuTS::Item* item = menu->Find(room_cmd::kSignOnOff)) {
    item->text = engine_.GetText(active ? L"menu_file_signout" : L"menu_file_signon");
    // Disabled only when nothing is active and the form cannot sign in.
    item->disabled = !active && !sign_on_button_->IsEnabled();
  }
  // Disconnect is offered only while signed in to a room that allows it.
  const bool disconnect = IsSignedIn() && room_.disconnectable != 0;
  toolkit::CMenuTS::Item* sign_item = menu->Find(room_cmd::kSignOnOff);
  toolkit::CMenuTS* file = sign_item != nullptr ? menu->MenuOf(sign_item) : nullptr;
  if (file != nullptr) {
    // Finds the sign item's index and a non-separator Disconnect item in the same submenu; an
    // index equal to Count() means no Disconnect. E.g. a submenu of Sign on, separator, Exit gets
    // Disconnect inserted at 1, just after Sign on, and removed from there again when it no longer
    // applies.
    std::size_t sign_at = 0;
    std::size_t disconnect_at = file->Count();
    for (std::size_t i = 0; i < file->Count(); ++i) {
      if (file->ItemAt(i).id == room_cmd::kSignOnOff) sign_at = i;
      if (file->ItemAt(i).id == room_cmd::kDisconnect && !file->ItemAt(i).separator) disconnect_at = i;
    }
    const bool present = disconnect_at < file->Count();
    if (disconnect && !present) {
      skin::__packet item(skin::kListType);
      item.SetNumber(skin::field::menu_item::kId, room_cmd::kDisconnect);
      item.SetNumber(skin::field::menu_item::kFlags, 0x400000);  // the text is a key
      item.SetText(skin::field::menu_item::kText, L"menu_file_disconnect");
      file->InsertItem(sign_at + 1, item);
    } else if (!disconnect && present) {
      file->RemoveItem(disconnect_at);
    }
  }
  // Remove follows remove_enabled_ and Settings follows the signed-in state, matching the checks
  // in OnCommand.
  if (toolkit::CMenuTS::Item* item = menu->Find(room_cmd::kRemoveWindow)) item->disabled = !remove_enabled_;
  if (toolkit::CMenuTS::Item* item = menu->Find(room_cmd::kSettings)) item->disabled = !IsSignedIn();
}

void CMainDlg::RefreshCaption() {
  if (GetWindow() == nullptr) return;
  // The title comes from the form's nickname, so it follows the edit as the user types.
  GetWindow()->SetTitle(room::Caption(FormNickname(), engine_.GetText(L"main_caption")));
  // The skinned frame's title lives in the back buffer, which a layout
  // paints again.
  Relayout();
  Repaint();
}

void CMainDlg::RefreshConnectingTexts() {
  const std::wstring nickname = skin::Utf8ToWide(nickname_);
  logging_text_->SetLabel(server_controls::FormatText(engine_.GetText(L"logging_in_text"), {nickname}));
  // The error labels and the reconnecting animation replace the logging animation only on the
  // connecting-error panel.
  const bool error = panel_ == room::kPanelConnectingError;
  std::wstring key;
  // Only two reasons have their own text; any other reason shows the error panel with an empty
  // label.
  if (last_reason_ == "connection_closed") key = L"error_logging_1_text";
  if (last_reason_ == "cs_system_down") key = L"error_logging_2_text";
  error_text_->SetLabel(error && !key.empty() ? engine_.GetText(key) : L"");
  error_text_->SetVisible(error);
  error_link_->SetVisible(error);
  // A control named "<link name>_button" is shown and hidden with the link when the layout has
  // one.
  if (auto* link_button = FindNamed(*this, error_link_->GetName() + L"_button")) link_button->SetVisible(error);
  logging_animation_->SetVisible(!error);
  reconnecting_animation_->SetVisible(error);
}

void CMainDlg::SetIcons() {
  if (GetWindow() == nullptr) return;
  platform::Surface icon;
  // The 16-pixel window icon is set only when it renders, so a failed render keeps the previous
  // one.
  if (skin::RenderReference(GetEngine()->GetImageEngine(), room::WindowIconPath(room_, 16), icon)) {
    GetWindow()->SetIcon(icon);
  }
  if (status_picture_ != nullptr) status_picture_->SetReference(room::StatusPicturePath(room_));
}

void CMainDlg::ShowPanelWithMessage(const std::wstring& panel, const std::wstring& key, std::int32_t dialog_id) {
  // An empty panel shows the error without switching panels.
  if (!panel.empty()) ShowPanel(panel);
  engine_.ShowError(dialog_id, Handle(), engine_.GetText(key), 0);
}

void CMainDlg::Ask(std::int32_t id, const std::wstring& text, const std::wstring& yes, const std::wstring& no) {
  DialogRequestEvent question;
  question.style = dialog::kStyleTransparent;
  question.kind = dialog::kKindYesNo;
  question.id = id;
  question.owner = Handle();
  question.text = text;
  question.button_texts = {yes, no, L""};
  engine_.Send(&question, kModuleDialogs);
}

void CMainDlg::ClearUsers() { users_->Clear(); }

// kSignInRetryMs is the delay before OnMessage receives the tick and signs in again.
void CMainDlg::StartRetry() { engine_.GetMessageLoop().SetTimer(Handle(), kTimerSignInRetry, kSignInRetryMs); }
void CMainDlg::StopRetry() { engine_.GetMessageLoop().KillTimer(Handle(), kTimerSignInRetry); }
