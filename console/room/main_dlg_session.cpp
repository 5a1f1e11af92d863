// CMainDlg: signing in and out, and the records of the room's session.

#include "console/controls/tree_user_list.h"
#include "console/core/room_operation.h"
#include "console/engine/gui_module.h"
#include "console/room/main_dlg.h"
#include "console/room/room_rules.h"
#include "control/result_codes.h"
#include "net/secret_text.h"
#include "skin/utf8.h"
#include "toolkit/button.h"
#include "toolkit/edit.h"

// Result 0 shows the connecting panel, unless the window is already connecting; this keeps the
// connecting-error panel up during a reconnect. `kBusy` means the room is signed in elsewhere. Any
// other refusal starts the retry (see `kTimerSignInRetry`).
void CMainDlg::SignIn() {
  ReadForm();
  const std::int32_t result = Operate(room_op::kSignIn);
  if (result == 0) {
    if (!IsConnecting()) ShowPanel(room::kPanelConnecting);
  } else if (result == room_op::kBusy) {
    ShowPanelWithMessage(room::kPanelSignOut, L"error_room_is_already_logged");
  } else {
    StartRetry();
  }
}

// The retry stops first, so a pending timer cannot sign the room back in after the cancel.
void CMainDlg::CancelSignIn() {
  StopRetry();
  Operate(room_op::kCancelSignIn);
  ShowPanel(room::kPanelSignOut);
}

// The in-memory session password survives only a sign-out asked for by SignOutAndBackIn, which
// needs it afterwards. When the core answers `finished`, `sign_out_in_progress_` makes
// OnFinishSession ignore the next session end.
void CMainDlg::SignOut() {
  StopRetry();
  if (!sign_out_requested_) net::wipe_text(session_password_);
  if (Operate(room_op::kSignOut) == control::ctrl_result::finished) {
    sign_out_in_progress_ = true;
    sign_out_requested_ = false;
  }
  ShowPanel(room::kPanelSignOut);
  ClearUsers();
}

// The flag is set before SignOut so that the session password is kept. Signing back in happens
// later, either in OnFinishSession (quiet end) or on a successful sign-out result.
void CMainDlg::SignOutAndBackIn() {
  sign_out_requested_ = true;
  SignOut();
}

// Unlike SignOut, this sends `kSignOff` and touches neither the retry timer nor the sign-out
// flags.
void CMainDlg::Disconnect() {
  Operate(room_op::kSignOff);
  ShowPanel(room::kPanelSignOut);
  ClearUsers();
}

// Dispatches on the record's kind; kinds not listed are ignored. Statistics are stored and shown
// directly, and user lists go straight to the tree.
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
    case net_kind::kCertificate:
      OnCertificate(static_cast<const net_kind::Certificate&>(record));
      break;
    default:
      break;
  }
}

// The user list is cleared on every session end. The end that follows this window's own sign-out
// is consumed here and goes no further.
void CMainDlg::OnFinishSession(const Messages::FromNet::FinishSession& record) {
  ClearUsers();
  if (sign_out_in_progress_) {
    sign_out_in_progress_ = false;
    return;
  }
  switch (room::ClassifySessionEnd(record.session_event, record.reason)) {
    case room::SessionEnd::kReconnect:
      last_reason_ = record.reason;
      // When already connecting, the connecting-error panel is shown instead, and sign-in is tried
      // again with the form's credentials.
      ShowPanel(IsConnecting() ? room::kPanelConnectingError : room::kPanelConnecting);
      // Neither connecting panel refills the form: it still holds the last
      // sign-in's credentials.
      SignIn();
      break;
    case room::SessionEnd::kQuiet:
      if (sign_out_requested_) {
        SignInAfterRequestedSignOut();
      } else {
        ShowPanel(room::kPanelSignOut);
      }
      break;
    case room::SessionEnd::kMessage:
      // A session that ended for a changed certificate, with a question pending, asks about the
      // certificate instead of showing the stop reason.
      if (record.reason == control::reason::ssl_certificate_changed && certificate_.pending) {
        ShowPanel(room::kPanelSignOut);
        AskCertificate();
        break;
      }
      ShowPanel(room::kPanelSignOut);
      // The adult question is moot once the session is gone (closed, it
      // answers no, which a signed-out window ignores).
      CloseDialog(room_dialog::kClearAdult);
      // An unsupported version uses its own dialog id; every other reason uses an assigned one.
      ShowPanelWithMessage(L"", engine_.GetStopReasonKey(record.reason),
                           record.reason == "not_supported_version" ? dialog::kIdVersionNotSupported
                                                                    : dialog::kAssignId);
      break;
  }
}

// Operations are numbered by the core: 0 sign-in, 1 sign-out, 4 password change, 5 registration, 6
// adult flag, 7 new version.
void CMainDlg::OnOperationResult(const Messages::FromNet::OperationResult& record) {
  switch (record.operation) {
    case 0:  // sign-in
      // A successful sign-in drops any certificate question. An unsaved password moves to
      // `session_password_`. The credentials are queued with an empty password unless saving is
      // on.
      if (record.result == 0) {
        certificate_ = CertificateQuestion{};
        if (!save_password_) {
          // Kept in memory only, for a sign-out and back in that the
          // settings window asks for (event 18).
          session_password_ = password_;
          password_.clear();
        }
        writer_.Queue([id = room_id_, data = console::SignInData{nickname_, save_password_ ? password_ : std::string(),
                                                                   save_password_, auto_sign_in_}](
                          console::SettingsStore& store) {
          store.SaveRoomCredentials(id, data, console::CredentialsWrite::kEverything);
        });
      } else {
        ShowPanelWithMessage(room::kPanelSignOut, engine_.GetOperationErrorKey(record.result));
        // Again after the message: menus, buttons and focus as a switch sets them.
        if (record.result != control::op_result::cs_kicked) ShowPanel(room::kPanelSignOut);
      }
      break;
    case 1:  // sign-out
      ClearUsers();
      ShowPanel(room::kPanelSignOut);
      // A failed sign-out drops the sign-in-again request.
      if (record.result != 0) {
        sign_out_requested_ = false;
        ShowPanelWithMessage(L"", engine_.GetOperationErrorKey(record.result));
      } else if (sign_out_requested_) {
        // The session ends with this result (no FinishSession follows).
        SignInAfterRequestedSignOut();
      }
      break;
    case 5:  // registration
      OnRegistrationResult(record);
      break;
    case 4:  // password change
      // The new password replaces the stored one only when one is stored. The pending copy is
      // wiped in every case.
      if (record.result == 0 && !password_.empty() && !pending_password_.empty()) password_ = pending_password_;
      net::wipe_text(pending_password_);
      break;
    case 6:  // the server asks to clear the adult flag
      Ask(room_dialog::kClearAdult, engine_.GetText(L"sd_question_clear_adult"), engine_.GetText(L"ok"),
          engine_.GetText(L"cancel"));
      break;
    case 7:  // a newer version exists
      if (engine_.IsNewVersionMessageWanted()) {
        DialogRequestEvent notice;
        notice.style = dialog::kStyleTransparent;
        notice.kind = dialog::kKindWarning;
        notice.id = dialog::kIdNewVersion;
        notice.text = server_controls::FormatText(engine_.GetText(L"sd_new_version"), {skin::Utf8ToWide(record.text)});
        notice.check_box = true;
        notice.check_box_text = engine_.GetText(L"dont_show_message_again");
        engine_.Send(&notice, kModuleDialogs);
      }
      break;
    default:
      break;
  }
}

// The flag is cleared first, so later session ends are handled as ordinary ones. The session
// password is put back only into an empty password field.
void CMainDlg::SignInAfterRequestedSignOut() {
  sign_out_requested_ = false;
  // The switch to the form refilled it from the stored password, which is
  // empty when it is not saved.
  if (password_edit_->GetEditText().empty() && !session_password_.empty()) {
    password_edit_->SetEditText(skin::Utf8ToWide(session_password_));
  }
  SignIn();
}

// Confirming removal marks the window removed, signs out, and asks the main module to remove the
// window.
void CMainDlg::OnDialogResult(const DialogResultEvent& result) {
  switch (result.id) {
    case room_dialog::kRemoveRoom:
      if (result.button == dialog::kButton1) {
        removed_ = true;
        SignOut();
        RoomWindowEvent remove{events::kRemoveRoomWindow, Handle()};
        engine_.Send(&remove, kModuleMain);
      }
      break;
    case room_dialog::kClearAdult:
      // The answer is ignored once the session is gone. Button 1 clears the flag and signs out if
      // the core refuses; button 2 signs out; a cancel does nothing.
      if (!IsSignedIn() && !IsConnecting()) break;
      if (result.button == dialog::kButton1) {
        if (Operate(room_op::kClearAdultFlag) != 0) SignOut();
      } else if (result.button == dialog::kButton2) {
        SignOut();
      }
      break;
    case room_dialog::kCertificate:
      AnswerCertificate(result.button == dialog::kButton1);
      break;
    default:
      break;
  }
}

void CMainDlg::AskRemoval() {
  Ask(room_dialog::kRemoveRoom, engine_.GetText(L"sd_question_room_remove"), engine_.GetText(L"yes"),
      engine_.GetText(L"no"));
}

void CMainDlg::CloseDialog(std::int32_t id) {
  // The dialogs module closes an open dialog it gets a result for, as
  // Escape would.
  DialogResultEvent close;
  close.id = id;
  close.owner = Handle();
  close.button = dialog::kButtonCancel;
  engine_.Send(&close, kModuleDialogs);
}

// Only `changed` and `unconfirmed` certificates are kept, and each new record replaces the last.
// The question is asked when the session ends for it.
void CMainDlg::OnCertificate(const Messages::FromNet::Certificate& record) {
  if (record.event != control::certificate_event::changed && record.event != control::certificate_event::unconfirmed) {
    return;
  }
  certificate_.pending = true;
  certificate_.event = record.event;
  certificate_.address = record.address;
  certificate_.fingerprint = record.fingerprint;
  certificate_.known_fingerprint = record.known_fingerprint;
}

void CMainDlg::AskCertificate() {
  // It counts as "changed" only when a known fingerprint exists. Values are then nickname,
  // address, old and new fingerprint (four); otherwise three.
  const bool changed = certificate_.event == control::certificate_event::changed && !certificate_.known_fingerprint.empty();
  std::vector<std::wstring> values{skin::Utf8ToWide(nickname_), skin::Utf8ToWide(certificate_.address)};
  if (changed) values.push_back(room::FingerprintForPeople(certificate_.known_fingerprint));
  values.push_back(room::FingerprintForPeople(certificate_.fingerprint));
  const std::wstring text = server_controls::FormatText(
      engine_.GetText(changed ? L"sd_question_certificate_changed" : L"sd_question_certificate_unconfirmed"), values);
  Ask(room_dialog::kCertificate, text, engine_.GetText(L"certificate_trust"), engine_.GetText(L"certificate_refuse"));
}

void CMainDlg::AnswerCertificate(bool trust) {
  if (!certificate_.pending) return;
  // The question is copied and reset first, so a second answer finds nothing pending. The accept
  // is answered synchronously, then sign-in is tried again.
  CertificateQuestion question = certificate_;
  certificate_ = CertificateQuestion{};
  if (!trust) {
    ShowPanelWithMessage(room::kPanelSignOut,
                         engine_.GetStopReasonKey(control::reason::ssl_certificate_changed));
    return;
  }
  RoomOperationEvent accept(room_op::kAcceptCertificate, Handle(), nickname_);
  accept.certificate_address = question.address;
  accept.certificate_fingerprint = question.fingerprint;
  engine_.Send(&accept, kModuleCore);
  if (accept.result != 0) {
    ShowPanelWithMessage(room::kPanelSignOut, engine_.GetOperationErrorKey(accept.result));
    return;
  }
  SignIn();
}

void CMainDlg::OnRoomState(const Messages::FromNet::RoomState& record) {
  room_ = record.room;
  // The panel is switched only when it differs from the current one.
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
  // Without a window, the last placement is saved and the room is saved as hidden.
  state.position = window != nullptr ? window->Geometry() : placement_;
  state.visible = window != nullptr && window->IsVisible();
  return state;
}

void CMainDlg::CloseForShutdown() {
  StopRetry();
  // Signs out only when the room is not kept running and is signed in or connecting; the window is
  // then hidden.
  if (!keep_running_ && (IsSignedIn() || IsConnecting())) Operate(room_op::kSignOut);
  SetVisible(false);
}

void CMainDlg::CloseForRemoval() {
  StopRetry();
  // Removal signs out an active session whatever the keep-running flag says, and queues the
  // deletion of the room's record.
  if (IsSignedIn() || IsConnecting()) Operate(room_op::kSignOut);
  writer_.Queue([id = room_id_](console::SettingsStore& store) { store.DeleteRoomRecord(id); });
  SetVisible(false);
}
