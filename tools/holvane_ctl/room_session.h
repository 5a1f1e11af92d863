#pragma once
// One signed-in room: the control client's callbacks print its events, and
// the command loop turns lines from standard input into operations. Each
// command prints its outcome before the next line is read, so a script sees
// answers in the order of its commands.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "control/control_client.h"
#include "tools/holvane_ctl/event_printer.h"
#include "tools/holvane_ctl/input_lines.h"

namespace holvane_ctl {

inline constexpr int k_exit_ok = 0;
inline constexpr int k_exit_failed = 1;
inline constexpr int k_exit_usage = 2;
inline constexpr int k_exit_session_ended = 3;

// How the session treats room server certificates that the library reports.
struct certificate_policy {
  // A changed or unconfirmed certificate is trusted, stored and the sign-in
  // tried once more.
  bool accept_new = false;
  // Keeps a pin for the address and the room (upper-case fingerprint); work thread.
  std::function<void(const std::string& address, const std::string& room, const std::string& fingerprint)> save;
};

// The configuration parameters of the settings pages, listed by `config`.
const std::vector<std::string>& known_config_names();

class room_session {
 public:
  room_session(event_printer& out, std::string room, certificate_policy certificates = {});
  room_session(const room_session&) = delete;
  room_session& operator=(const room_session&) = delete;

  // Callbacks for ctrl_start; they refer to this object, which must outlive ctrl_stop.
  control::ctrl_callbacks callbacks();

  // After ctrl_start: opens the session and waits for the room's sign-in.
  bool sign_in(const std::string& password);
  // Commands until quit, the end of input or the end of the session; the exit status.
  int run(input_lines& input);

 private:
  using words = std::vector<std::string>;
  struct snapshot_release {
    void operator()(control::ctrl_snapshot* s) const { control::ctrl_release_snapshot(s); }
  };
  using snapshot_ptr = std::unique_ptr<control::ctrl_snapshot, snapshot_release>;

  // Work thread.
  void on_certificate(const control::certificate_report& report);
  void on_session_event(std::int32_t event, const std::string& text);
  void on_operation(std::int32_t kind, const std::string& text, std::int32_t result);
  void on_snapshot(control::ctrl_snapshot* snapshot, std::int32_t event, const void* argument);
  // The room's profile, configuration or operators changed (by anyone).
  void print_settings_change(std::int32_t kind, const void* change);

  // Caller thread.
  void execute(const words& w);
  void room_request(const std::string& command, std::int32_t type, const control::room_request_payload& payload);
  void show_config(const words& w);
  void set_config(const words& w);
  void show_operators(const words& w);
  void set_operators(const words& w, bool removal);
  void show_profile(const words& w);
  void set_profile(const words& w);
  void change_credentials(const words& w, bool password);

  // A snapshot of `kind`, filled (fetched when the cache lacks it); null after
  // printing why not.
  snapshot_ptr filled_snapshot(const std::string& command, std::int32_t kind);
  // Applies `snapshot`'s edits and waits for the answer; false after printing why not.
  bool apply(const std::string& command, control::ctrl_snapshot* snapshot);
  // The snapshot whose answer (event 1 or 3) the command waits for; armed
  // before the request goes out, so the answer cannot come first.
  void arm(control::ctrl_snapshot* snapshot);
  // Waits for the armed snapshot's answer, or for an operation result of
  // `kind` beyond the `seen` counted before the request; false when the
  // session ended or time ran out.
  bool await_snapshot();
  bool await_operation(std::int32_t kind, std::uint64_t seen);
  std::uint64_t operations_seen(std::int32_t kind);

  void usage_error(const std::string& command, const std::string& text);
  void call_failed(const std::string& command, std::int32_t result);
  void answer_failed(const std::string& command, std::int32_t result);
  void no_answer(const std::string& command);

  event_printer& out_;
  const std::string room_;
  const certificate_policy certificates_;
  std::uint32_t csid_ = 0;
  wake_pipe ended_signal_;

  // Shared with the work thread.
  std::mutex mutex_;
  std::condition_variable changed_;
  bool signed_in_ = false;
  bool ended_ = false;
  bool accepted_certificate_ = false;  // a changed certificate was accepted: sign in again
  control::ctrl_snapshot* users_ = nullptr;
  std::map<std::int32_t, std::uint64_t> operations_;  // results seen per kind
  control::ctrl_snapshot* armed_ = nullptr;
  bool answered_ = false;
  std::int32_t fetch_result_ = 0;
  control::config_apply_result config_applied_;
  control::profile_apply_result profile_applied_;
  control::operator_apply_result operators_applied_;
};

}  // namespace holvane_ctl
