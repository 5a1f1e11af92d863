#include "console/room/main_module.h"

#include "console/room/main_dlg.h"
#include "toolkit/host.h"

CMainModule::CMainModule(IEngineEx& engine, HostAccess host)
    : engine_(engine), host_(std::move(host)), writer_(engine.GetSettings()) {}

CMainModule::~CMainModule() = default;

int CMainModule::OnEvent(Event* event) {
  switch (event->type) {
    case events::kStart:
      Start();
      break;
    case events::kCloseEverything:
      CloseEverything();
      break;
    case events::kShowAllRooms:
      for (const auto& window : windows_) window->ShowAndRaise();
      break;
    case events::kHideAllRooms:
      for (const auto& window : windows_) window->SetVisible(false);
      break;
    case events::kNewRoomWindow: {
      console::RoomRecord record;
      record.id = console::NewRoomId();
      if (CMainDlg* window = Create(record, false)) window->ShowAndRaise();
      RefreshRemove();
      break;
    }
    case events::kCollectRoomList: {
      auto* collect = static_cast<CollectRoomListEvent*>(event);
      if (collect->rooms == nullptr) break;
      for (const auto& window : windows_) {
        collect->rooms->push_back(RoomListEntry{window->FormNickname(), window->StatusPicture(), window->Handle()});
      }
      break;
    }
    case events::kFromNet: {
      const auto* net = static_cast<const FromNetEvent*>(event);
      // A window hidden by its close box still follows its room.
      if (CMainDlg* window = FindWindow(net->window)) window->OnNetRecord(*event);
      break;
    }
    default:
      break;
  }
  return 0;
}

void CMainModule::Start() {
  if (host_ == nullptr || host_() == nullptr) return;
  std::vector<console::RoomRecord> records = engine_.GetSettings().LoadRoomRecords();
  for (const console::RoomRecord& record : records) Create(record, false);
  if (windows_.empty()) {
    console::RoomRecord record;
    record.id = console::NewRoomId();
    // The first window asks for everything: nothing is remembered yet.
    record.auto_signin = false;
    Create(record, true);
  }
  RefreshRemove();
  for (const auto& window : windows_) {
    if (window->AutoStart()) window->SignIn();
  }
}

void CMainModule::CloseEverything() {
  std::vector<console::SettingsStore::RoomState> rooms;
  for (const auto& window : windows_) rooms.push_back(window->SavedState());
  if (!rooms.empty()) {
    writer_.Queue([rooms = std::move(rooms)](console::SettingsStore& store) { store.SaveRoomsOnExit(rooms); });
  }
  std::vector<std::unique_ptr<CMainDlg>> closing = std::move(windows_);
  windows_.clear();
  for (const auto& window : closing) window->CloseForShutdown();
}

CMainDlg* CMainModule::Create(const console::RoomRecord& record, bool first_window) {
  toolkit::IToolkitHost* host = host_ != nullptr ? host_() : nullptr;
  if (host == nullptr) return nullptr;
  auto window = std::make_unique<CMainDlg>(engine_, *host, writer_, record, first_window);
  if (!window->Build()) return nullptr;
  windows_.push_back(std::move(window));
  return windows_.back().get();
}

CMainDlg* CMainModule::FindWindow(platform::WindowHandle handle) const {
  if (handle == 0) return nullptr;
  for (const auto& window : windows_) {
    if (window->Handle() == handle) return window.get();
  }
  return nullptr;
}

void CMainModule::RefreshRemove() {
  for (const auto& window : windows_) window->EnableRemove(windows_.size() > 1);
}
