#pragma once
// CMainModule: module 1, one room window per remembered room. It creates the
// windows at start (one empty window when no room is remembered), opens new
// ones on request, routes the events that name a window to it and closes
// them all at shut-down, saving their rooms' data in one write.

#include <functional>
#include <memory>
#include <vector>

#include "console/engine/engine.h"
#include "console/engine/gui_module.h"
#include "console/room/store_writer.h"

class CMainDlg;
namespace toolkit {
class IToolkitHost;
}

class CMainModule final : public Modules::IGUIModule {
 public:
  // The toolkit's host is asked for when the first window is made: the
  // program makes it after the engine.
  using HostAccess = std::function<toolkit::IToolkitHost*()>;

  CMainModule(IEngineEx& engine, HostAccess host);
  ~CMainModule() override;
  int OnEvent(Event* event) override;

  // In creation order.
  const std::vector<std::unique_ptr<CMainDlg>>& Windows() const { return windows_; }

 private:
  void Start();
  void CloseEverything();
  CMainDlg* Create(const console::RoomRecord& record, bool first_window);
  CMainDlg* FindWindow(platform::WindowHandle handle) const;
  void Remove(platform::WindowHandle handle);
  void RefreshRemove();

  IEngineEx& engine_;
  HostAccess host_;
  // Declared before the windows: they queue writes to it until they go.
  room::StoreWriter writer_;
  std::vector<std::unique_ptr<CMainDlg>> windows_;
  // Removed windows, hidden; they go with the module.
  std::vector<std::unique_ptr<CMainDlg>> closed_;
};
