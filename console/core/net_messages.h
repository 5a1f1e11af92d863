#pragma once
// Messages::FromNet: the records the core module builds on the control
// client's work thread and posts across the thread switch. The engine
// delivers each as events::kFromNet (FromNetEvent: kind and room window) to all
// modules on the GUI thread; the window whose handle the record carries
// casts it by kind. Texts are 8-bit as received (UTF-8; receivers convert
// with skin::Utf8ToWide, which falls back to Latin-1 for bad bytes).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "console/engine/thread_switch.h"
#include "control/control_client.h"

namespace Messages::FromNet {

inline constexpr std::int32_t kFinishSession = 0;
inline constexpr std::int32_t kOperationResult = 1;
inline constexpr std::int32_t kRoomState = 2;
inline constexpr std::int32_t kStatistic = 3;
inline constexpr std::int32_t kUserList = 4;
inline constexpr std::int32_t kConfigFilled = 6;  // BaseMsg only
inline constexpr std::int32_t kSettingsApplyResult = 7;
inline constexpr std::int32_t kProfileApplyResult = 8;
inline constexpr std::int32_t kOperatorsChanged = 9;  // BaseMsg only
// A room server's certificate was pinned on first use, or differs from its
// pin (the session then ends with "ssl_certificate_changed" and the window
// asks the owner; a yes is the room operation room_op::kAcceptCertificate).
inline constexpr std::int32_t kCertificate = 10;
// Another session changed the room's configuration, profile or operators:
// the snapshot the settings window reads holds the new data already.
inline constexpr std::int32_t kSettingsChanged = 11;

class FinishSession final : public BaseMsg {
 public:
  FinishSession(platform::WindowHandle window, std::int32_t event, std::string reason_id)
      : BaseMsg(kFinishSession, window), session_event(event), reason(std::move(reason_id)) {}
  std::int32_t session_event;  // 2 finished, 3 failed, 4 refused by the central server
  std::string reason;          // reason identifier (GetStopReasonKey maps it)
};

class OperationResult final : public BaseMsg {
 public:
  OperationResult(std::int32_t kind, std::string text_value, std::int32_t result_code)
      : BaseMsg(kOperationResult, 0), operation(kind), text(std::move(text_value)), result(result_code) {}
  std::int32_t operation;   // operation kind: 0 sign-in, 1 sign-out, 5 registration, ...
  std::string text;         // for kind 5 the registered nickname
  std::string second_text;  // for kind 5 the registration's password
  std::int32_t result;      // operation result code
};

class RoomState final : public BaseMsg {
 public:
  RoomState(platform::WindowHandle window, control::room_info info) : BaseMsg(kRoomState, window), room(std::move(info)) {}
  control::room_info room;
};

class Statistic final : public BaseMsg {
 public:
  Statistic(platform::WindowHandle window, control::room_statistics value)
      : BaseMsg(kStatistic, window), statistics(value) {}
  control::room_statistics statistics;
};

class UserList final : public BaseMsg {
 public:
  explicit UserList(platform::WindowHandle window) : BaseMsg(kUserList, window) {}
  // A full list replaces whatever the window shows (also when it is empty:
  // the server cleared the room); otherwise `users` are upserted and then
  // `removed` are taken away.
  bool full = false;
  std::vector<control::user_entry> users;
  std::vector<std::string> removed;
};

class SettingsApplyResult final : public BaseMsg {
 public:
  SettingsApplyResult(platform::WindowHandle window, const control::config_apply_result& applied)
      : BaseMsg(kSettingsApplyResult, window),
        result(applied.result),
        items(applied.items),
        needs_sign_in(applied.needs_sign_in) {}
  std::int32_t result;
  std::vector<std::pair<std::int32_t, control::config_entry>> items;  // item result, entry
  std::uint8_t needs_sign_in;
};

class ProfileApplyResult final : public BaseMsg {
 public:
  ProfileApplyResult(platform::WindowHandle window, const control::profile_apply_result& applied)
      : BaseMsg(kProfileApplyResult, window),
        result(applied.result),
        items(applied.items),
        needs_sign_in(applied.needs_sign_in) {}
  std::int32_t result;
  std::vector<control::profile_item_result> items;  // item result, item id, text
  std::uint8_t needs_sign_in;
};

class SettingsChanged final : public BaseMsg {
 public:
  SettingsChanged(platform::WindowHandle window, std::int32_t kind) : BaseMsg(kSettingsChanged, window), snapshot_kind(kind) {}
  std::int32_t snapshot_kind;  // control::k_snapshot_profile, _config or _oplist
};

class Certificate final : public BaseMsg {
 public:
  Certificate(platform::WindowHandle window, control::certificate_event what, std::string server,
              std::string sha256, std::string known = {})
      : BaseMsg(kCertificate, window),
        event(what),
        address(std::move(server)),
        fingerprint(std::move(sha256)),
        known_fingerprint(std::move(known)) {}
  control::certificate_event event;
  std::string address;      // "ip:port" of the room server
  std::string fingerprint;  // SHA-256, 64 upper-case hex digits
  // The one trusted before for the address or the room; empty when none.
  std::string known_fingerprint;
};

}  // namespace Messages::FromNet
