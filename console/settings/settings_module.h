#pragma once
// CSettingsModule: module 3, at most one settings window per room window.
// Event 20 opens (or raises) the window of a signed-in room window, event 21
// closes it; the room's records reach its window, and a sign-out or an
// ended session closes it. The room's nickname is the one its sign-in
// result and room state name (the module sees every record). The toolkit's
// host is the room window's own. GUI thread only.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "console/engine/engine.h"
#include "console/engine/gui_module.h"
#include "platform/message_loop.h"

class CSettingsDlg;

class CSettingsModule final : public Modules::IGUIModule, private platform::IWindowProc {
 public:
  explicit CSettingsModule(IEngineEx& engine);
  ~CSettingsModule() override;
  CSettingsModule(const CSettingsModule&) = delete;
  CSettingsModule& operator=(const CSettingsModule&) = delete;
  int OnEvent(Event* event) override;

  // The open windows, in opening order.
  const std::vector<std::unique_ptr<CSettingsDlg>>& Windows() const { return windows_; }
  // The settings window of a room window; null when it has none.
  CSettingsDlg* WindowOf(platform::WindowHandle room_window) const;

 private:
  void Open(platform::WindowHandle room_window, const std::wstring& page);
  void Close(platform::WindowHandle settings_window);
  void CloseAll();
  void OnNetRecord(Event& event);
  std::intptr_t OnMessage(const platform::Message& message) override;

  IEngineEx& engine_;
  // Room window -> the room's nickname (UTF-8), from its records.
  std::map<platform::WindowHandle, std::string> rooms_;
  std::vector<std::unique_ptr<CSettingsDlg>> windows_;
  // Closed windows, deleted from the loop, never inside their own handlers.
  std::vector<std::unique_ptr<CSettingsDlg>> retired_;
  platform::WindowHandle handle_ = 0;
};
