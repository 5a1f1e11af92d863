#pragma once
// Event records: what the modules pass to each other through the engine
// (IEngine::Send and Deliver). Every record starts with its 32-bit type; the
// rest depends on the type. Records belong to the sender; a receiver that
// keeps data copies it. Append only: a number is never reused.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/message_loop.h"

namespace events {

inline constexpr std::int32_t kStart = 1;                // engine run -> all
inline constexpr std::int32_t kShutDown = 2;             // Shutdown -> engine, then all
inline constexpr std::int32_t kCloseEverything = 3;      // engine during shut-down -> all
inline constexpr std::int32_t kModalLoop = 5;            // skinned controls -> engine only
inline constexpr std::int32_t kLinkActivated = 6;        // simple dialogs -> engine, then all
inline constexpr std::int32_t kShowDialog = 7;           // any module -> module 2
inline constexpr std::int32_t kDialogResult = 8;         // module 2 -> engine, then all
inline constexpr std::int32_t kDisableOwner = 10;        // simple dialogs -> module 2
inline constexpr std::int32_t kEnableOwner = 11;         // simple dialogs -> module 2
inline constexpr std::int32_t kInitialise = 12;          // engine run -> module 0
inline constexpr std::int32_t kShowAllRooms = 13;        // tray, show/hide, second instance -> all
inline constexpr std::int32_t kHideAllRooms = 14;        // show/hide -> all
inline constexpr std::int32_t kNewRoomWindow = 15;       // global menu, room menu -> module 1
inline constexpr std::int32_t kCollectRoomList = 16;     // engine -> module 1
inline constexpr std::int32_t kCollectSignedInRooms = 17;  // exit command -> module 1
inline constexpr std::int32_t kSignRoomOut = 18;         // settings window -> module 1
inline constexpr std::int32_t kRemoveRoomWindow = 19;    // room window -> module 1
inline constexpr std::int32_t kOpenSettings = 20;        // room window -> module 3
inline constexpr std::int32_t kCloseSettings = 21;       // settings window -> module 3
inline constexpr std::int32_t kRoomOperation = 23;       // room and settings windows -> module 0
inline constexpr std::int32_t kFromNet = 24;             // thread switch -> all

}  // namespace events

// The common head of every record. Receivers look at `type` and cast to the
// record of that type.
struct Event {
  std::int32_t type = 0;
};

// 5: a modal loop (a popup menu, say) begins or ends.
struct ModalLoopEvent : Event {
  explicit ModalLoopEvent(bool begins_loop) : Event{events::kModalLoop}, begins(begins_loop) {}
  std::uint8_t begins = 0;
};

// Caller's values handed back unchanged with a dialog's result.
using DialogExtraValues = std::map<std::wstring, std::wstring>;

// 6: the link inside a simple dialog's text was clicked.
struct LinkActivatedEvent : Event {
  LinkActivatedEvent() : Event{events::kLinkActivated} {}
  std::int32_t kind = 0;
  std::int32_t dialog_id = 0;
  std::int32_t tag = -1;
  DialogExtraValues extra;
};

// Simple-dialog styles and kinds.
namespace dialog {
inline constexpr std::int32_t kStyleOpaque = 0;       // centred, owner disabled, opaque layout
inline constexpr std::int32_t kStyleTransparent = 1;  // centred, owner disabled, transparent layout
inline constexpr std::int32_t kStyleInside = 2;       // placed inside the owner, owner stays enabled
inline constexpr std::int32_t kKindWarning = 1;
inline constexpr std::int32_t kKindError = 2;
inline constexpr std::int32_t kKindYesNo = 3;
inline constexpr std::int32_t kKindYesNoCancel = 4;
inline constexpr std::int32_t kKindInput = 5;
inline constexpr std::int32_t kKindCombo = 6;
inline constexpr std::int32_t kKindAbout = 106;
inline constexpr std::int32_t kAssignId = -1;
// Dialog ids the engine itself answers.
inline constexpr std::int32_t kIdNewVersion = 1004;
inline constexpr std::int32_t kIdExitNotice = 1008;
inline constexpr std::int32_t kIdVersionNotSupported = 1009;
// Result buttons.
inline constexpr std::int32_t kButtonCancel = 0;
inline constexpr std::int32_t kButton1 = 1;
inline constexpr std::int32_t kButton2 = 2;
}  // namespace dialog

// 7: show a simple dialog (fields in the order of the request).
struct DialogRequestEvent : Event {
  DialogRequestEvent() : Event{events::kShowDialog} {}
  std::int32_t style = dialog::kStyleOpaque;
  std::int32_t kind = dialog::kKindWarning;
  std::int32_t id = dialog::kAssignId;
  platform::WindowHandle owner = 0;
  std::wstring title;
  std::wstring text;
  std::wstring label;
  std::wstring image;
  std::wstring input_text;
  std::int32_t input_limit = 0;
  std::array<std::wstring, 3> button_texts;
  std::wstring focus;
  std::array<std::int32_t, 4> position{};  // x, y, width, height; style 2 only
  std::int32_t alignment = 0;              // style 2 only
  bool password = false;
  bool check_box = false;
  std::wstring check_box_text;
  bool checked = false;
  std::wstring cue_text;
  std::wstring link_text;
  bool below_owner = false;
  bool restore_owner = false;
  bool flash_owner = false;
  platform::WindowHandle focus_back = 0;
  std::int32_t tag = -1;
  DialogExtraValues extra;
  std::int32_t assigned_id = 0;  // filled in by module 2
};

// 8: a simple dialog closed.
struct DialogResultEvent : Event {
  DialogResultEvent() : Event{events::kDialogResult} {}
  std::int32_t reserved[2] = {0, 0};
  std::int32_t kind = 0;
  std::int32_t id = 0;
  platform::WindowHandle owner = 0;
  std::wstring input;
  bool has_check_box = false;
  bool checked = false;
  std::int32_t tag = -1;
  DialogExtraValues extra;
  std::int32_t button = dialog::kButtonCancel;
};

// 10 and 11: a simple dialog disables or re-enables its owner; module 2
// counts them per window.
struct OwnerEvent : Event {
  OwnerEvent(std::int32_t event_type, platform::WindowHandle owner) : Event{event_type}, window(owner) {}
  platform::WindowHandle window = 0;
};

// 12: the core module starts the control client with the registry's
// 16-byte key buffer (filled by the client with the installation value).
struct InitialiseEvent : Event {
  explicit InitialiseEvent(std::array<std::uint8_t, 16>* buffer) : Event{events::kInitialise}, key_buffer(buffer) {}
  std::array<std::uint8_t, 16>* key_buffer = nullptr;
};

// One room window as the tray menu and the show/hide command see it.
struct RoomListEntry {
  std::wstring nickname;
  std::wstring status_picture;
  platform::WindowHandle window = 0;
};

// 16: every room window appends its entry to the engine's room list.
struct CollectRoomListEvent : Event {
  explicit CollectRoomListEvent(std::vector<RoomListEntry>* list) : Event{events::kCollectRoomList}, rooms(list) {}
  std::vector<RoomListEntry>* rooms = nullptr;
};

// 17: every signed-in room window appends its display name (the exit
// question names them).
struct CollectSignedInRoomsEvent : Event {
  explicit CollectSignedInRoomsEvent(std::vector<std::wstring>* list)
      : Event{events::kCollectSignedInRooms}, names(list) {}
  std::vector<std::wstring>* names = nullptr;
};

// 18, 19, 20 and 21: an event about one room window, named by its handle.
struct RoomWindowEvent : Event {
  RoomWindowEvent(std::int32_t event_type, platform::WindowHandle room_window)
      : Event{event_type}, window(room_window) {}
  platform::WindowHandle window = 0;
};

// 24: the event part of a record from the network side (Messages::BaseMsg):
// its kind and the room window it is for.
struct FromNetEvent : Event {
  FromNetEvent() : Event{events::kFromNet} {}
  std::int32_t kind = 0;
  platform::WindowHandle window = 0;
};
