#pragma once
// CMainDlg: one room window, built from the layout "mainwindow". It keeps the
// room's sign-in data, switches between its panels (one pane of the layout
// per panel: the sign-in form, connecting, the room view), asks the core
// module for sign-in, sign-out and disconnect, and shows what the core
// module's records report. GUI thread only.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "console/core/net_messages.h"
#include "console/engine/engine.h"
#include "console/room/store_writer.h"
#include "console/room_record.h"
#include "control/control_client.h"
#include "toolkit/base_dialog.h"

namespace server_controls {
class TreeUserList;
}
namespace toolkit {
struct ListNotification;
class CButtonTS;
class CComboBoxTS;
class CFieldFrameTS;
class CImageSetTS;
class CEditTS;
class CMenuTS;
class CPictureTS;
class CTextTS;
}  // namespace toolkit

// Window commands (menu and control ids).
namespace room_cmd {
inline constexpr std::int32_t kSignOnOff = 30001;
inline constexpr std::int32_t kDisconnect = 30002;
inline constexpr std::int32_t kNewWindow = 30004;
inline constexpr std::int32_t kRemoveWindow = 30006;
inline constexpr std::int32_t kHide = 30007;
inline constexpr std::int32_t kSettings = 30101;
inline constexpr std::int32_t kHelp = 30201;
inline constexpr std::int32_t kForgotPassword = 30202;
inline constexpr std::int32_t kAbout = 30206;

inline constexpr std::int32_t kRegisterButton = 1301;
inline constexpr std::int32_t kNicknameEdit = 1302;
inline constexpr std::int32_t kPasswordEdit = 1304;
inline constexpr std::int32_t kAutoSignInCheck = 1305;
inline constexpr std::int32_t kSavePasswordCheck = 1306;
inline constexpr std::int32_t kSignOnButton = 1307;
inline constexpr std::int32_t kForgotPasswordButton = 1308;
inline constexpr std::int32_t kCancelButton = 1309;
inline constexpr std::int32_t kErrorLink = 1310;
inline constexpr std::int32_t kStatusEdit = 1311;
inline constexpr std::int32_t kSetStatusButton = 1312;
inline constexpr std::int32_t kUserTree = 1313;
inline constexpr std::int32_t kInviteLink = 1314;
inline constexpr std::int32_t kResetStatisticsButton = 1315;
inline constexpr std::int32_t kKickUser = 30501;
inline constexpr std::int32_t kNicknameRegEdit = 1317;
inline constexpr std::int32_t kPasswordRegEdit = 1318;
inline constexpr std::int32_t kCountryListCheck = 1324;
inline constexpr std::int32_t kSubmitRegButton = 1401;
inline constexpr std::int32_t kBackRegButton = 1402;
inline constexpr std::int32_t kCancelRegButton = 1403;
}  // namespace room_cmd

// Simple dialogs a room window asks.
namespace room_dialog {
inline constexpr std::int32_t kClearAdult = 1003;
inline constexpr std::int32_t kRemoveRoom = 1005;
// Ours: a room server's certificate changed or could not be confirmed.
inline constexpr std::int32_t kCertificate = 1010;
}  // namespace room_dialog

// Private messages of the window (the settings window uses them).
inline constexpr platform::MessageId kMsgGetKeepRunning = 3029;  // returns 1 or 0
inline constexpr platform::MessageId kMsgSetKeepRunning = 3030;  // wparam: the flag; saved at once

// Timer of the window: sign in again after a refused sign-in command.
inline constexpr std::uintptr_t kTimerSignInRetry = 102;
inline constexpr unsigned kSignInRetryMs = 30000;

class CMainDlg final : public toolkit::CBaseDlgTS {
 public:
  CMainDlg(IEngineEx& engine, toolkit::IToolkitHost& host, room::StoreWriter& writer,
           const console::RoomRecord& record, bool first_window);
  ~CMainDlg() override;

  // Builds the window from its layout and places it; false when the layout
  // or one of the controls the window reads is missing.
  bool Build();

  const std::wstring& RoomId() const { return room_id_; }
  const std::wstring& CurrentPanel() const { return panel_; }
  bool IsSignedIn() const;
  bool IsConnecting() const;
  // Marked at creation: the module signs it in once every window exists.
  bool AutoStart() const { return auto_start_; }
  // The nickname in the sign-in form.
  std::wstring FormNickname() const;
  std::wstring StatusPicture() const;

  void ShowPanel(const std::wstring& panel);
  void EnableRemove(bool enable);
  void ShowAndRaise();

  // Registration flows.
  void OpenRegistration();
  void SubmitRegistration();
  void CancelRegistration();
  // The location list the form shows: (display text, alias).
  const std::vector<std::pair<std::wstring, std::wstring>>& Locations() const { return locations_; }

  // Sign-in flows.
  void SignIn();
  void SignOut();
  void CancelSignIn();
  void Disconnect();
  // Event 18: sign out now and in again once the session has ended.
  void SignOutAndBackIn();

  // Event 24 for this window.
  void OnNetRecord(Event& event);
  // Event 8 for a dialog this window owns.
  void OnDialogResult(const DialogResultEvent& result);
  // Event 23 with command 14: the new password of a running change.
  void RememberNewPassword(const std::string& password) { pending_password_ = password; }

  bool IsRemoved() const { return removed_; }

  // Closing at shut-down (event 3): sign out unless the room keeps running,
  // then destroy the window. The module saves the rooms' data before.
  console::SettingsStore::RoomState SavedState() const;
  void CloseForShutdown();
  // Closing after the removal was confirmed (event 19): the room signs out
  // and its record goes.
  void CloseForRemoval();

  // The room's actions (also the menu's and the controls').
  void AskRemoval();
  void SetCustomStatus();
  void ResetStatistics();
  // The user tree's context menu for the selected user; false when none is
  // selected. `at` is in screen coordinates.
  bool ShowUserMenu(platform::Point at);
  // Kicks the user remembered when the context menu opened.
  void KickRemembered();
  const std::wstring& RememberedUser() const { return menu_user_; }
  // The menu bar's menu (null without a menu tracker).
  toolkit::CMenuTS* Menu() const;
  // A control of the layout by name, anywhere in the window; null when none.
  toolkit::CObjectTS* Control(const std::wstring& name) const;

 protected:
  void OnCommand(std::int32_t id) override;
  std::intptr_t OnMessage(const platform::Message& message) override;
  bool PreFilterKey(const platform::KeyEvent& event) override;

 private:
  // Sends a room operation for this window; returns its result.
  std::int32_t Operate(std::int32_t command);
  void ReadForm();
  void FillForm();
  void RefreshFormButtons();
  void RefreshMenu();
  void RefreshCaption();
  void RefreshConnectingTexts();
  void RefreshRoomView();
  void SetIcons();
  void ShowPanelWithMessage(const std::wstring& panel, const std::wstring& key,
                            std::int32_t dialog_id = dialog::kAssignId);
  void Ask(std::int32_t id, const std::wstring& text, const std::wstring& yes, const std::wstring& no);
  void OnStatusFocus(bool gained);
  void OnUserTreeNotice(const toolkit::ListNotification& notice);
  void CloseDialog(std::int32_t id);
  void OnCertificate(const Messages::FromNet::Certificate& record);
  void AskCertificate();
  void AnswerCertificate(bool trust);
  void ClearUsers();
  void StartRetry();
  void StopRetry();
  void OnFinishSession(const Messages::FromNet::FinishSession& record);
  void OnRegistrationResult(const Messages::FromNet::OperationResult& record);
  bool BindRegistration();
  void ResetRegistration();
  void FillLocations();
  void ClearRegistrationMarks();
  void RefreshStrength();
  bool OnRegistrationKey(const platform::KeyEvent& event);
  void SignInAfterRequestedSignOut();
  void OnOperationResult(const Messages::FromNet::OperationResult& record);
  void OnRoomState(const Messages::FromNet::RoomState& record);

  IEngineEx& engine_;
  room::StoreWriter& writer_;
  // The room record's data.
  std::wstring room_id_;
  std::string nickname_;  // UTF-8
  std::string password_;  // UTF-8
  bool save_password_ = true;
  bool auto_sign_in_ = true;
  bool keep_running_ = true;
  platform::Rect placement_;
  bool visible_ = true;
  bool first_window_ = false;
  bool auto_start_ = false;
  bool remove_enabled_ = false;
  // The room as last reported.
  control::room_info room_;
  control::room_statistics statistics_;
  std::string last_reason_;
  bool sign_out_requested_ = false;
  bool sign_out_in_progress_ = false;
  std::wstring panel_;
  bool removed_ = false;
  // The password of the last successful sign-in while it is not saved.
  std::string session_password_;
  // Kept while a password change runs; becomes the password on success.
  std::string pending_password_;
  // The user the tree's context menu was opened for.
  std::wstring menu_user_;
  // A room server's certificate that waits for the owner's answer: set by
  // the certificate record, asked about when the session ends for it.
  struct CertificateQuestion {
    bool pending = false;
    bool asked = false;
    control::certificate_event event = control::certificate_event::changed;
    std::string address;
    std::string fingerprint;
    std::string known_fingerprint;
  } certificate_;

  // Controls the window reads (owned by the layout's tree).
  toolkit::CEditTS* nickname_edit_ = nullptr;
  toolkit::CEditTS* password_edit_ = nullptr;
  toolkit::CButtonTS* save_password_check_ = nullptr;
  toolkit::CButtonTS* auto_sign_in_check_ = nullptr;
  toolkit::CButtonTS* sign_on_button_ = nullptr;
  toolkit::CButtonTS* cancel_button_ = nullptr;
  toolkit::CTextTS* logging_text_ = nullptr;
  toolkit::CTextTS* error_text_ = nullptr;
  toolkit::CObjectTS* error_link_ = nullptr;
  toolkit::CObjectTS* logging_animation_ = nullptr;
  toolkit::CObjectTS* reconnecting_animation_ = nullptr;
  toolkit::CPictureTS* status_picture_ = nullptr;
  toolkit::CTextTS* room_name_ = nullptr;
  toolkit::CTextTS* status_text_ = nullptr;
  toolkit::CPictureTS* lock_picture_ = nullptr;
  toolkit::CPictureTS* gift_picture_ = nullptr;
  toolkit::CTextTS* visits_text_ = nullptr;
  toolkit::CEditTS* status_edit_ = nullptr;
  toolkit::CButtonTS* set_status_button_ = nullptr;
  server_controls::TreeUserList* users_ = nullptr;
  // The registration form.
  toolkit::CEditTS* nickname_reg_edit_ = nullptr;
  toolkit::CEditTS* password_reg_edit_ = nullptr;
  toolkit::CEditTS* retype_password_reg_edit_ = nullptr;
  toolkit::CEditTS* email_reg_edit_ = nullptr;
  toolkit::CComboBoxTS* video_combo_ = nullptr;
  toolkit::CComboBoxTS* server_type_combo_ = nullptr;
  toolkit::CComboBoxTS* location_combo_ = nullptr;
  toolkit::CButtonTS* country_list_check_ = nullptr;
  toolkit::CButtonTS* feature_news_check_ = nullptr;
  toolkit::CButtonTS* run_on_startup_check_ = nullptr;
  toolkit::CTextTS* strength_text_ = nullptr;
  toolkit::CImageSetTS* strength_images_ = nullptr;
  toolkit::CButtonTS* back_reg_button_ = nullptr;
  std::vector<std::pair<std::wstring, std::wstring>> locations_;
  // Remembered at submit: applied when the registration succeeds.
  bool register_run_on_startup_ = false;
  // The nickname of the registration that runs (UTF-8), for its cancel.
  std::string registering_;
  toolkit::CObjectTS* pane_registration_ = nullptr;
  toolkit::CObjectTS* pane_registration_loading_ = nullptr;
  toolkit::CObjectTS* pane_signout_ = nullptr;
  toolkit::CObjectTS* pane_connecting_ = nullptr;
  toolkit::CObjectTS* pane_signin_ = nullptr;
};
