/*
 * Keeps the room windows and turns engine events into calls on them. Start builds one window per
 * stored room record, or a single first window when none of them builds, and then signs in the
 * windows set to start on their own. Later events add, remove, show, hide or list windows, and
 * events that name a window by handle reach it through FindWindow. Every change to the window
 * count is followed by RefreshRemove. CloseEverything queues all rooms' saved states as one write
 * to writer_ before it closes the windows.
 */
#include "console/room/main_module.h"

#include <algorithm>

#include "console/core/room_operation.h"
#include "console/room/main_dlg.h"
#include "toolkit/host.h"

CMainModule::CMainModule(IEngineEx& engine, HostAccess host)
    : engine_(engine), host_(std::move(host)), writer_(engine.GetSettings()) {}

CMainModule::~CMainModule() = default;

// Always returns 0. An event naming a handle that no live window has is ignored, including handles
// of windows already removed.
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
    // Create returns null when there is no host or Build fails, and then nothing is shown.
    // RefreshRemove still runs so the remove command matches the count.
    case events::kNewRoomWindow: {
      console::RoomRecord record;
      record.id = console::NewRoomId();
      if (CMainDlg* window = Create(record, false)) window->ShowAndRaise();
      RefreshRemove();
      break;
    }
    case events::kCollectRoomList: {
      // The cast relies on the event's type tag matching its class. A null list pointer is
      // skipped.
      auto* collect = static_cast<CollectRoomListEvent*>(event);
      if (collect->rooms == nullptr) break;
      for (const auto& window : windows_) {
        collect->rooms->push_back(RoomListEntry{window->FormNickname(), window->StatusPicture(), window->Handle()});
      }
      break;
    }
    case events::kDialogResult: {
      const auto* result = static_cast<const DialogResultEvent*>(event);
      if (CMainDlg* window = FindWindow(result->owner)) window->OnDialogResult(*result);
      break;
    }
    case events::kCollectSignedInRooms: {
      auto* collect = static_cast<CollectSignedInRoomsEvent*>(event);
      if (collect->names == nullptr) break;
      for (const auto& window : windows_) {
        if (window->IsSignedIn()) collect->names->push_back(window->FormNickname());
      }
      break;
    }
    case events::kSignRoomOut:
      if (CMainDlg* window = FindWindow(static_cast<const RoomWindowEvent*>(event)->window)) {
        window->SignOutAndBackIn();
      }
      break;
    case events::kRemoveRoomWindow:
      Remove(static_cast<const RoomWindowEvent*>(event)->window);
      break;
    case events::kRoomOperation: {
      // The settings window's password change: the room window keeps the
      // new password until the result.
      const auto* op = static_cast<const RoomOperationEvent*>(event);
      if (op->command != room_op::kChangeCredentials) break;
      // Only the credentials-change command is handled here. The window receives the second entry
      // of credentials.
      if (CMainDlg* window = FindWindow(op->window)) window->RememberNewPassword(op->credentials[1]);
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
  // Without a host callback, or with one that yields null, Start creates no window and signs
  // nothing in.
  if (host_ == nullptr || host_() == nullptr) return;
  std::vector<console::RoomRecord> records = engine_.GetSettings().LoadRoomRecords();
  for (const console::RoomRecord& record : records) Create(record, false);
  // Also true when stored records exist but every one failed to build.
  if (windows_.empty()) {
    console::RoomRecord record;
    record.id = console::NewRoomId();
    // The first window asks for everything: nothing is remembered yet.
    record.auto_signin = false;
    Create(record, true);
  }
  RefreshRemove();
  // Sign-in starts only after all windows exist and their remove state is set.
  for (const auto& window : windows_) {
    if (window->AutoStart()) window->SignIn();
  }
}

void CMainModule::CloseEverything() {
  std::vector<console::SettingsStore::RoomState> rooms;
  // The states are collected while the windows still exist, so the write does not touch them
  // later.
  for (const auto& window : windows_) rooms.push_back(window->SavedState());
  if (!rooms.empty()) {
    writer_.Queue([rooms = std::move(rooms)](console::SettingsStore& store) { store.SaveRoomsOnExit(rooms); });
  }
  // The windows are moved out first, so events raised while they close find none of them in
  // windows_. The clear leaves the moved-from vector in a known empty state. The windows are
  // deleted when closing goes out of scope.
  std::vector<std::unique_ptr<CMainDlg>> closing = std::move(windows_);
  windows_.clear();
  for (const auto& window : closing) window->CloseForShutdown();
}

void CMainModule::Remove(platform::WindowHandle handle) {
  // A single window is never removed.
  if (windows_.size() < 2) return;
  const auto it = std::find_if(windows_.begin(), windows_.end(),
                               [handle](const std::unique_ptr<CMainDlg>& window) { return window->Handle() == handle; });
  if (it == windows_.end()) return;
  // The window is taken out of windows_ before CloseForRemoval, so events during its close no
  // longer reach it. closed_ keeps it alive until the module is destroyed.
  std::unique_ptr<CMainDlg> window = std::move(*it);
  windows_.erase(it);
  window->CloseForRemoval();
  // Deleted from the loop, not inside its own dialog's answer.
  closed_.push_back(std::move(window));
  RefreshRemove();
}

CMainDlg* CMainModule::Create(const console::RoomRecord& record, bool first_window) {
  // The host is asked for on every creation, not cached. A window whose Build fails is dropped and
  // null is returned.
  toolkit::IToolkitHost* host = host_ != nullptr ? host_() : nullptr;
  if (host == nullptr) return nullptr;
  auto window = std::make_unique<CMainDlg>(engine_, *host, writer_, record, first_window);
  if (!window->Build()) return nullptr;
  windows_.push_back(std::move(window));
  return windows_.back().get();
}

CMainDlg* CMainModule::FindWindow(platform::WindowHandle handle) const {
  // Handle 0 never matches a window.
  if (handle == 0) return nullptr;
  for (const auto& window : windows_) {
    if (window->Handle() == handle) return window.get();
  }
  return nullptr;
}

void CMainModule::RefreshRemove() {
  // Remove is enabled only while more than one window exists, the same bound that Remove itself
  // checks.
  for (const auto& window : windows_) window->EnableRemove(windows_.size() > 1);
}
