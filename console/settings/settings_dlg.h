#pragma once
// CSettingsDlg: the settings window of one room window, built from the
// layout "settings_dlg". It never talks to the network: it asks the core
// module for the room's configuration, profile and operators (room
// operations 11 to 17) and takes the results as the core module's records.
// Each room page's controls are tied to room parameters by the binding set;
// values move through IObjectValueTS with the parameter's access flags.
// GUI thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "console/core/net_messages.h"
#include "console/core/room_operation.h"
#include "console/engine/gui_module.h"
#include "console/engine/engine.h"
#include "control/control_client.h"
#include "toolkit/base_dialog.h"

namespace toolkit {
class CButtonTS;
class CEditTS;
class CImageSetTS;
class CListViewTS;
class CComboBoxTS;
class CTextTS;
class CToolTipTS;
struct ListNotification;
}  // namespace toolkit

// Window commands (control ids of the layout).
namespace settings_cmd {
inline constexpr std::int32_t kOk = 1;
inline constexpr std::int32_t kCancel = 2;
inline constexpr std::int32_t kMainTabRoom = 1401;
inline constexpr std::int32_t kMainTabProfile = 1402;
inline constexpr std::int32_t kApply = 1403;
inline constexpr std::int32_t kRoomTabFirst = 1411;  // 1411-1414
inline constexpr std::int32_t kProfileTabFirst = 1421;  // 1421-1423
inline constexpr std::int32_t kWebClientsLink = 1439;
inline constexpr std::int32_t kAudioModeCombo = 1505;
inline constexpr std::int32_t kKeepRunningCheck = 1520;
inline constexpr std::int32_t kBold = 1541;
inline constexpr std::int32_t kItalic = 1542;
inline constexpr std::int32_t kLink = 1543;
inline constexpr std::int32_t kOperatorList = 1551;
inline constexpr std::int32_t kOperatorNickname = 1552;
inline constexpr std::int32_t kOperatorAdd = 1554;
inline constexpr std::int32_t kOperatorRemove = 1555;
inline constexpr std::int32_t kProfileOnTheWeb = 1567;
}  // namespace settings_cmd

namespace settings_dialog {
inline constexpr std::int32_t kApplyQuestion = 1002;
inline constexpr std::int32_t kSignInAgainAudio = 1006;
inline constexpr std::int32_t kSignInAgainProfile = 1007;
}  // namespace settings_dialog

class CSettingsDlg final : public toolkit::CBaseDlgTS {
 public:
  CSettingsDlg(IEngineEx& engine, toolkit::IToolkitHost& host, platform::IPlatformWindow* owner_window,
               platform::WindowHandle owner, std::string room_nickname);
  ~CSettingsDlg() override;

  // Builds the window from its layout; false when the layout or a control
  // the window reads is missing. Shows nothing yet.
  bool Build(const std::wstring& first_page);

  platform::WindowHandle Owner() const { return owner_; }
  const std::string& Room() const { return room_; }
  const std::wstring& CurrentPage() const { return page_; }
  bool IsLoading() const { return loading_; }
  int PendingAction() const { return pending_; }
  bool ApplyEnabled() const;
  // A control of the layout by name, anywhere in the window; null when none.
  toolkit::CObjectTS* Control(const std::wstring& name) const;
  // The last error text shown at a control, and that control's name.
  const std::wstring& LastErrorText() const { return error_text_; }
  const std::wstring& LastErrorControl() const { return error_control_; }
  const std::vector<control::operator_entry>& Operators() const { return operators_; }

  // Switches to `page` as its tab would (asking first when Apply is on).
  void RequestPage(const std::wstring& page);
  // Shows `page` and, with `reload`, loads its values.
  void ShowPage(const std::wstring& page, bool reload);

  // Event 24 for this window's room.
  void OnNetRecord(Event& event);
  // Event 8 for a dialog this window owns.
  void OnDialogResult(const DialogResultEvent& result);
  // Event 21 reached the window: it hides and goes.
  void CloseNow();

  bool OnKeyPress(const platform::KeyEvent& event) override;
  bool OnCloseRequest() override;

 protected:
  void OnCommand(std::int32_t id) override;
  std::intptr_t OnMessage(const platform::Message& message) override;
  bool PreFilterKey(const platform::KeyEvent& event) override;

 private:
  struct Bound {
    toolkit::CObjectTS* control = nullptr;
    std::wstring parameter;
  };
  std::vector<Bound> BoundControls(const std::wstring& page) const;
  toolkit::CObjectTS* PagePane(const std::wstring& page) const;
  std::int32_t Operate(RoomOperationEvent& op, int module = kModuleCore);

  void ShowLoading(bool loading);
  // Lays the window out and paints it again, once per page change.
  void Refresh();
  void SelectTabs();
  void LoadPage();
  void LoadConfig();
  void FillConfig(const std::vector<control::config_entry>& entries, bool keep_edits);
  void LoadOperators(const std::wstring& select_after = {}, int index_hint = -1);
  void LoadProfile();
  void FillProfile(const control::room_profile& profile, bool keep_edits);
  void LoadChangePage();

  void Apply();
  void ApplyConfig();
  void ApplyOperators();
  void ApplyProfile();
  void ApplyChange();
  // Carries out the pending action; false when there was none to carry out.
  bool DoPending();
  void AskApply(int pending);
  void Ask(std::int32_t id, const std::wstring& key);
  void SendKeepRunning();
  void Close();

  void OnSettingsApplied(const Messages::FromNet::SettingsApplyResult& record);
  void OnProfileApplied(const Messages::FromNet::ProfileApplyResult& record);
  void OnCredentialsResult(const Messages::FromNet::OperationResult& record);
  void OnChangedElsewhere(std::int32_t snapshot_kind);

  void RefreshApply();
  void RefreshAudioMode();
  void RefreshStrength(const wchar_t* edit, const wchar_t* meter);
  void RefreshOperatorButtons();
  void OnOperatorNotice(const toolkit::ListNotification& notice);
  void AddOperator();
  void RemoveOperator();
  void WrapMotd(wchar_t tag);
  void ShowErrorAt(const std::wstring& control, const std::wstring& text);
  void ClearErrors();
  void MarkError(toolkit::CObjectTS* control, bool error);
  bool HasFocusIn(const wchar_t* name) const;

  IEngineEx& engine_;
  // The room window's, until the window is placed.
  platform::IPlatformWindow* owner_window_ = nullptr;
  platform::WindowHandle owner_ = 0;
  std::string room_;
  std::wstring page_;
  bool loading_ = false;
  int pending_ = 0;
  bool closing_ = false;
  int batch_ = 0;
  bool refresh_pending_ = false;
  // Values as loaded (by parameter), the base of Apply and of changes
  // from elsewhere.
  std::map<std::wstring, std::wstring> loaded_;
  bool keep_running_loaded_ = false;
  control::room_profile profile_;
  bool profile_filled_ = false;
  std::vector<control::operator_entry> operators_;
  bool operators_pending_ = false;
  std::wstring error_text_;
  std::wstring error_control_;
  std::vector<toolkit::CObjectTS*> marked_;

  toolkit::CButtonTS* ok_button_ = nullptr;
  toolkit::CButtonTS* apply_button_ = nullptr;
  toolkit::CButtonTS* keep_running_ = nullptr;
  toolkit::CListViewTS* operator_list_ = nullptr;
  toolkit::CEditTS* operator_nickname_ = nullptr;
  toolkit::CComboBoxTS* operator_role_ = nullptr;
  toolkit::CButtonTS* operator_add_ = nullptr;
  toolkit::CButtonTS* operator_remove_ = nullptr;
  std::unique_ptr<toolkit::CToolTipTS> balloon_;
};
