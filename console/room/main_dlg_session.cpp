// CMainDlg: signing in and out, and the records of the room's session.

#include "console/controls/tree_user_list.h"
#include "console/core/room_operation.h"
#include "console/engine/gui_module.h"
#include "console/room/main_dlg.h"
#include "console/room/room_rules.h"
#include "control/result_codes.h"
#include "skin/utf8.h"
#include "toolkit/button.h"
#include "toolkit/edit.h"

void CMainDlg::SignIn() {
  ReadForm();
  SetFormMessage(L"");
  const std::int32_t result = Operate(room_op::kSignIn);
  if (result == 0) {
    if (!IsConnecting()) ShowPanel(room::kPanelConnecting);
  } else if (result == room_op::kBusy) {
    ShowPanelWithMessage(room::kPanelSignOut, L"error_room_is_already_logged");
  } else {
    StartRetry();
  }
}

void CMainDlg::CancelSignIn() {
  StopRetry();
  Operate(room_op::kCancelSignIn);
  ShowPanel(room::kPanelSignOut);
}

void CMainDlg::SignOut() {
  StopRetry();
  if (Operate(room_op::kSignOut) == control::ctrl_result::finished) {
    sign_out_in_progress_ = true;
    sign_out_requested_ = false;
  }
  ShowPanel(room::kPanelSignOut);
  ClearUsers();
}

void CMainDlg::SignOutAndBackIn() {
  sign_out_requested_ = true;
  SignOut();
}

void CMainDlg::Disconnect() {
  Operate(room_op::kSignOff);
  ShowPanel(room::kPanelSignOut);
  ClearUsers();
}

void CMainDlg::OnNetRecord(Event& event) {
  const auto& net = static_cast<const FromNetEvent&>(event);
  const Messages::BaseMsg& record = Messages::BaseMsg::Of(event);
  namespace net_kind = Messages::FromNet;
  switch (net.kind) {
    case net_kind::kFinishSession:
      OnFinishSession(static_cast<const net_kind::FinishSession&>(record));
      break;
    case net_kind::kOperationResult:
      OnOperationResult(static_cast<const net_kind::OperationResult&>(record));
      break;
    case net_kind::kRoomState:
      OnRoomState(static_cast<const net_kind::RoomState&>(record));
      break;
    case net_kind::kStatistic:
      statistics_ = static_cast<const net_kind::Statistic&>(record).statistics;
      RefreshRoomView();
      break;
    case net_kind::kUserList:
      users_->Apply(static_cast<const net_kind::UserList&>(record));
      break;
    default:
      break;
  }
}

void CMainDlg::OnFinishSession(const Messages::FromNet::FinishSession& record) {
  ClearUsers();
  if (sign_out_in_progress_) {
    sign_out_in_progress_ = false;
    return;
  }
  switch (room::ClassifySessionEnd(record.session_event, record.reason)) {
    case room::SessionEnd::kReconnect:
      last_reason_ = record.reason;
      ShowPanel(IsConnecting() ? room::kPanelConnectingError : room::kPanelConnecting);
      // Neither connecting panel refills the form: it still holds the last
      // sign-in's credentials.
      SignIn();
      break;
    case room::SessionEnd::kQuiet:
      if (sign_out_requested_) {
        sign_out_requested_ = false;
        SignIn();
      } else {
        ShowPanel(room::kPanelSignOut);
      }
      break;
    case room::SessionEnd::kMessage:
      ShowPanelWithMessage(room::kPanelSignOut, engine_.GetStopReasonKey(record.reason));
      break;
  }
}

void CMainDlg::OnOperationResult(const Messages::FromNet::OperationResult& record) {
  switch (record.operation) {
    case 0:  // sign-in
      if (record.result == 0) {
        if (!save_password_) password_.clear();
        writer_.Queue([id = room_id_, data = console::SignInData{nickname_, save_password_ ? password_ : std::string(),
                                                                   save_password_, auto_sign_in_}](
                          console::SettingsStore& store) {
          store.SaveRoomCredentials(id, data, console::CredentialsWrite::kEverything);
        });
      } else {
        ShowPanelWithMessage(room::kPanelSignOut, engine_.GetOperationErrorKey(record.result));
      }
      break;
    case 1:  // sign-out
      ClearUsers();
      ShowPanel(room::kPanelSignOut);
      if (record.result != 0) SetFormMessage(engine_.GetText(engine_.GetOperationErrorKey(record.result)));
      break;
    default:
      // The adult-flag question and the new-version notice wait for the
      // simple dialogs; password changes for the settings window.
      break;
  }
}

void CMainDlg::OnRoomState(const Messages::FromNet::RoomState& record) {
  room_ = record.room;
  const std::wstring panel = room::PanelForRoom(room_);
  if (panel != panel_) ShowPanel(panel);
  RefreshRoomView();
  RefreshMenu();
}

console::SettingsStore::RoomState CMainDlg::SavedState() const {
  console::SettingsStore::RoomState state;
  state.id = room_id_;
  state.credentials = console::SignInData{nickname_, save_password_ ? password_ : std::string(), save_password_,
                                          auto_sign_in_};
  const platform::IPlatformWindow* window = GetWindow();
  state.position = window != nullptr ? window->Geometry() : placement_;
  state.visible = window != nullptr && window->IsVisible();
  return state;
}

void CMainDlg::CloseForShutdown() {
  StopRetry();
  if (!keep_running_ && (IsSignedIn() || IsConnecting())) Operate(room_op::kSignOut);
  SetVisible(false);
}
