#pragma once
// CGUIBase: the engine. It owns the skin, the image engine and the four
// modules, runs the start-up and shut-down sequences around the message
// loop, routes events between the modules and answers its hidden window's
// messages (session end, hot key, the thread switch). Every platform piece
// is handed in, so the whole run can be driven by a headless loop in tests.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/engine/engine.h"
#include "console/engine/global_menu.h"
#include "console/engine/gui_module.h"
#include "platform/desktop_shell.h"
#include "platform/message_loop.h"

namespace toolkit {
class CSharedToolTipTS;
}

namespace console::engine {

class CGUIBase;

// Window messages and ids of the engine window.
inline constexpr platform::MessageId kMsgTrayCallback = 3026;
inline constexpr int kHotKeyShowHide = 0xC002;

using ModuleFactory = std::function<std::shared_ptr<Modules::IGUIModule>(int slot, IEngineEx& engine)>;

enum class CrashHandling { kInstall, kNone };

struct EngineConfig {
  // Required: the settings the registry face forwards to, and the modules.
  SettingsStore* settings = nullptr;
  ModuleFactory make_module;

  // Empty: the running executable's folder (platform::ExecutableFolder()).
  std::string executable_folder;
  // Empty: platform::AppDataFolder() (with its trailing '/').
  std::string app_data_folder;

  // Null: the console's own (CImageEngine over the skin archive, CloudParser).
  std::function<std::shared_ptr<skin::IImageEngine>()> make_image_engine;
  std::function<std::shared_ptr<skin::ISkinParser>(skin::IImageEngine&)> make_skin_parser;

  // Null: no tray icon or hot key in this run (tests, tools).
  std::function<std::unique_ptr<platform::ITrayIcon>(platform::MessageLoop&, platform::WindowHandle,
                                                     platform::MessageId)>
      make_tray_icon;
  std::function<std::unique_ptr<platform::IGlobalHotKeys>(platform::MessageLoop&)> make_hot_keys;
  // Null: no global menu, and every room window counts as hidden (show/hide
  // always shows). The toolkit's side of the tray menu and the room windows.
  std::function<std::unique_ptr<IGlobalMenuDesktop>(CGUIBase&)> make_global_menu;
  // The tray icon drawn at the sizes panels use, as image references;
  // preferred at their size over the skin's "tray_icon" (16 px). Missing
  // ones are left out.
  std::vector<std::wstring> tray_icon_sizes = {L"skin:base\\tray_16.png", L"skin:base\\tray_22.png",
                                               L"skin:base\\tray_24.png", L"skin:base\\tray_32.png"};
  // Null: no tooltips in this run. The shared skinned tooltip of every
  // control, made before the modules and destroyed after them.
  std::function<std::shared_ptr<toolkit::CSharedToolTipTS>(platform::MessageLoop&)> make_tooltip;

  // Null: platform::OpenLinkWithDesktop (xdg-open, no shell).
  std::function<bool(const std::string&)> open_link;
  CrashHandling crash_handler = CrashHandling::kInstall;
  // Null: standard error, one line each.
  std::function<void(std::string_view)> log;
  // Development aid: runs once, on the GUI thread, when the message loop has
  // started (the skin is loaded and the modules have had events::kStart).
  std::function<void()> on_loop_running;
};

class CGUIBase final : public IEngineEx, private platform::IWindowProc {
 public:
  // Result of Run besides 0: the run could not start.
  static constexpr int kRunNoWindow = 1;
  static constexpr int kRunSkinFailed = 2;

  CGUIBase(platform::MessageLoop& loop, EngineConfig config);
  ~CGUIBase() override;
  CGUIBase(const CGUIBase&) = delete;
  CGUIBase& operator=(const CGUIBase&) = delete;

  // GUI thread. The whole run: start-up, the message loop, tear-down.
  // 0 after a normal run; kRunNoWindow or kRunSkinFailed when it could not
  // start (the reason is logged).
  int Run();

  // Any thread (a signal watcher, the single-instance listener). Posts a
  // shut-down request to the engine window, or keeps it until the window
  // exists.
  void RequestShutdown();
  // Any thread. Posts events::kShowAllRooms (show every room window) to all modules.
  void RequestShowAll();

  // IEngine
  int Deliver(Event* event, int module) override;
  int Send(Event* event, int module) override;
  platform::WindowHandle GetEngineWindow() const override;

  // IRegistry: the settings store's.
  void DeleteRoomRecord(std::wstring_view id) override;
  std::array<std::uint8_t, 16>& KeyBuffer() override;
  const std::array<std::uint8_t, 16>& KeyBuffer() const override;

  // IEngineEx
  std::wstring GetStatusImagePath(int state, int a, int b, int c) const override;
  bool OpenUrl(const std::wstring& url) override;
  bool OpenLink(const std::wstring& target) override;
  void ShowWarning(std::int32_t dialog_id, platform::WindowHandle owner, const std::wstring& text,
                   platform::WindowHandle focus_back) override;
  void ShowError(std::int32_t dialog_id, platform::WindowHandle owner, const std::wstring& text,
                 platform::WindowHandle focus_back) override;
  bool IsValidEmail(std::wstring_view text) const override;
  int GetPasswordStrength(std::wstring_view password, std::wstring_view nickname) const override;
  void Shutdown() override;
  bool FindBoundParameter(std::wstring_view control, std::wstring& parameter) const override;
  std::wstring FindBoundControl(std::wstring_view parameter) const override;
  std::wstring GetStopReasonKey(std::string_view identifier) const override;
  std::wstring GetSdkErrorKey(std::int32_t code) const override;
  std::wstring GetOperationErrorKey(std::int32_t code) const override;
  bool IsNewVersionMessageWanted() override;
  void GetVersion(int& major, int& minor, int& build, int& revision) const override;
  void GetProductInfo(std::wstring& product_name, std::wstring& copyright) const override;
  SettingsStore& GetSettings() override { return *config_.settings; }

  // GUI thread; for tests.
  int ModalLoopCount() const { return modal_loops_; }
  bool IsGlobalMenuOpen() const { return global_menu_open_; }
  bool IsExitNoticeShown() const { return exit_notice_shown_; }
  // GUI thread. The shared tooltip while the engine runs, else null.
  toolkit::CSharedToolTipTS* GetToolTip() const;
  const std::vector<RoomListEntry>& RoomList() const { return room_list_; }
  // One line of the run's log (config.log, else standard error).
  void Log(std::string_view line) const;

 private:
  std::intptr_t OnMessage(const platform::Message& message) override;
  void ShowSimpleDialog(std::int32_t kind, std::int32_t dialog_id, platform::WindowHandle owner,
                        const std::wstring& text, platform::WindowHandle focus_back);
  void OnModalLoop(bool begins);
  void RemoveMessageHook();
  void OnDialogResult(const DialogResultEvent& result);
  void OnHotKey(std::uintptr_t id);
  void LoadBindings();
  void ShowTrayAndHotKey();
  void OnTrayCallback(std::intptr_t mouse);
  void OpenGlobalMenu();
  // Clears the room list and lets module 1 fill it.
  void CollectRoomList();
  // The global commands 30999-31100 (show/hide, new room window, run on
  // startup, exit, show room i).
  void OnGlobalCommand(std::uintptr_t id);
  void ShowOrHideRooms();
  // Event 13 to every module, then restores the room windows still off the
  // screen.
  void ShowAllRooms();
  void ToggleRunOnStartup();
  void Exit();
  bool IsRunOnStartup() const;
  void TearDown(bool crash_handler_installed);

  platform::MessageLoop& loop_;
  EngineConfig config_;
  platform::WindowHandle window_ = 0;  // GUI thread
  std::vector<RoomListEntry> room_list_;
  std::map<std::wstring, std::wstring, std::less<>> parameter_of_control_;
  std::map<std::wstring, std::wstring, std::less<>> control_of_parameter_;
  int modal_loops_ = 0;
  // Set with the exit notice and never cleared: the run is on its way out.
  bool exit_notice_shown_ = false;
  bool global_menu_open_ = false;
  std::unique_ptr<IGlobalMenuDesktop> global_menu_;
  // The switch as last asked for; the file catches up on the task thread.
  std::optional<bool> run_on_startup_;
  bool shutting_down_ = false;
  std::unique_ptr<platform::ITrayIcon> tray_;
  std::unique_ptr<platform::IGlobalHotKeys> hot_keys_;
  bool hot_key_registered_ = false;
  platform::MessageId loop_running_message_ = 0;
  platform::MessageId show_all_message_ = 0;

  std::mutex request_lock_;
  bool shutdown_requested_ = false;  // under request_lock_
};

}  // namespace console::engine
