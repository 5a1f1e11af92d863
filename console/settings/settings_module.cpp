/*
 * Keeps at most one settings window per room window and routes engine events to them: open and
 * close events create or retire a window, a dialog result goes to the window whose handle owns the
 * dialog, and the show-all and hide-all events toggle every window. Room nicknames are learned
 * from network records into rooms_, and Open refuses a room window that has none yet. A record
 * that ends the session erases the nickname and closes that room's window. A closed window moves
 * to retired_ and is deleted when a message posted to the module's own lazily created window
 * arrives, so a dialog is not destroyed while its own handler may still be running.
 */
#include "console/settings/settings_module.h"

#include <algorithm>

#include "console/core/net_messages.h"
#include "console/settings/settings_dlg.h"
#include "toolkit/host.h"
#include "toolkit/messages.h"

namespace {
// Posted to the module's own window: delete the retired windows.
constexpr platform::MessageId kMsgDeleteRetired = 0x0400 + 31;
}  // namespace

CSettingsModule::CSettingsModule(IEngineEx& engine) : engine_(engine) {}

CSettingsModule::~CSettingsModule() {
  // Both window lists are emptied before the module's message window is destroyed.
  windows_.clear();
  retired_.clear();
  if (handle_ != 0) engine_.GetMessageLoop().DestroyWindow(handle_);
}

CSettingsDlg* CSettingsModule::WindowOf(platform::WindowHandle room_window) const {
  for (const auto& window : windows_) {
    if (window->Owner() == room_window) return window.get();
  }
  return nullptr;
}

// Every event type returns 0, and unknown types fall through to the default and are ignored.
int CSettingsModule::OnEvent(Event* event) {
  switch (event->type) {
    case events::kOpenSettings:
      Open(static_cast<const RoomWindowEvent*>(event)->window, {});
      break;
    case events::kCloseSettings:
      Close(static_cast<const RoomWindowEvent*>(event)->window);
      break;
    case events::kFromNet:
      OnNetRecord(*event);
      break;
    case events::kDialogResult: {
      const auto* result = static_cast<const DialogResultEvent*>(event);
      // Only the first window whose handle equals the result's owner receives the result.
      for (const auto& window : windows_) {
        if (window->Handle() == result->owner) {
          window->OnDialogResult(*result);
          break;
        }
      }
      break;
    }
    case events::kCloseEverything:
      CloseAll();
      break;
    case events::kShowAllRooms:
      for (const auto& window : windows_) window->SetVisible(true);
      break;
    case events::kHideAllRooms:
      for (const auto& window : windows_) window->SetVisible(false);
      break;
    default:
      break;
  }
  return 0;
}

void CSettingsModule::Open(platform::WindowHandle room_window, const std::wstring& page) {
  // A second open request for the same room window builds nothing new: it shows the existing
  // window and brings it forward, the topmost on-then-off pair lifting it above other windows
  // without leaving it pinned there.
  if (CSettingsDlg* open = WindowOf(room_window)) {
    open->SetVisible(true);
    if (platform::IPlatformWindow* window = open->GetWindow()) {
      window->SetTopmost(true);
      window->SetTopmost(false);
      window->Raise();
      window->Activate();
    }
    return;
  }
  // A room window whose nickname has not yet arrived in a record cannot get a settings window, and
  // the request is dropped silently.
  const auto room = rooms_.find(room_window);
  if (room == rooms_.end()) return;
  platform::MessageLoop& loop = engine_.GetMessageLoop();
  if (!loop.IsWindow(room_window)) return;
  // The room window answers kMsgQueryDialog with a pointer to its toolkit dialog, and the new
  // window shares that dialog's host; a null dialog or host ends the request.
  auto* owner = reinterpret_cast<toolkit::CDialogTS*>(loop.SendMessage(room_window, toolkit::kMsgQueryDialog));
  toolkit::IToolkitHost* host = owner != nullptr ? owner->GetEngine() : nullptr;
  if (host == nullptr) return;
  auto window = std::make_unique<CSettingsDlg>(engine_, *host, owner->GetWindow(), room_window, room->second);
  // When Build fails, the unique_ptr destroys the new window here, and the room window has not yet
  // been disabled.
  if (!window->Build(page)) return;
  CSettingsDlg& shown = *window;
  windows_.push_back(std::move(window));
  // The room window stays disabled while its settings window is open; Close enables it again and
  // activates it if it is visible.
  if (owner->GetWindow() != nullptr) owner->GetWindow()->SetEnabled(false);
  shown.SetVisible(true);
  if (shown.GetWindow() != nullptr) {
    shown.GetWindow()->SetTopmost(true);
    shown.GetWindow()->SetTopmost(false);
    shown.GetWindow()->Raise();
    shown.GetWindow()->Activate();
  }
}

void CSettingsModule::Close(platform::WindowHandle settings_window) {
  const auto it = std::find_if(windows_.begin(), windows_.end(),
                               [settings_window](const auto& window) { return window->Handle() == settings_window; });
  if (it == windows_.end()) return;
  // The window is taken out of windows_ first, so WindowOf no longer finds it while its owner is
  // re-enabled and the window closes.
  std::unique_ptr<CSettingsDlg> window = std::move(*it);
  windows_.erase(it);
  platform::MessageLoop& loop = engine_.GetMessageLoop();
  if (loop.IsWindow(window->Owner())) {
    if (auto* owner = reinterpret_cast<toolkit::CDialogTS*>(loop.SendMessage(window->Owner(), toolkit::kMsgQueryDialog))) {
      if (owner->GetWindow() != nullptr) {
        owner->GetWindow()->SetEnabled(true);
        if (owner->GetWindow()->IsVisible()) owner->GetWindow()->Activate();
      }
    }
  }
  window->CloseNow();
  // The window stays alive in retired_ until kMsgDeleteRetired arrives. If the module's window
  // cannot be created, it stays there until CloseAll or destruction.
  retired_.push_back(std::move(window));
  if (handle_ == 0) handle_ = loop.CreateWindow(this);
  if (handle_ != 0) loop.PostMessage(handle_, kMsgDeleteRetired);
}

void CSettingsModule::CloseAll() {
  while (!windows_.empty()) Close(windows_.front()->Handle());
  retired_.clear();
}

std::intptr_t CSettingsModule::OnMessage(const platform::Message& message) {
  if (message.id == kMsgDeleteRetired) retired_.clear();
  return 0;
}

void CSettingsModule::OnNetRecord(Event& event) {
  using namespace Messages::FromNet;
  const auto& net = static_cast<const FromNetEvent&>(event);
  // Records not tied to a room window are ignored.
  if (net.window == 0) return;
  const Messages::BaseMsg& record = Messages::BaseMsg::Of(event);
  bool ends = false;
  if (net.kind == kOperationResult) {
    const auto& result = static_cast<const OperationResult&>(record);
    // Only a successful operation 0 that carries text names the room; a room state with a
    // non-empty nickname does the same just below.
    if (result.operation == 0 && result.result == 0 && !result.text.empty()) rooms_[net.window] = result.text;
    // A sign-out's result, or the central server removed the room.
    ends = result.operation == 1 || (result.operation == 0 && result.result == 18);
  } else if (net.kind == kRoomState) {
    const auto& state = static_cast<const RoomState&>(record);
    if (!state.room.nickname.empty()) rooms_[net.window] = state.room.nickname;
  } else if (net.kind == kFinishSession) {
    ends = true;
  }
  // Nicknames are stored before the lookup. An ending record erases the nickname, so a later open
  // for that room window is refused until a new one arrives.
  CSettingsDlg* window = WindowOf(net.window);
  if (ends) {
    rooms_.erase(net.window);
    if (window != nullptr) Close(window->Handle());
    return;
  }
  // Only records that do not end the session reach the room's window.
  if (window != nullptr) window->OnNetRecord(event);
}
