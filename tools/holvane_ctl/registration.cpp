/*
 * Registers a new room with the central server through a control client that this code starts and
 * stops itself, outside any room session. The password is checked locally first. Then a callback
 * watches operation results for a registration answer about this room, records its code under a
 * mutex and wakes the waiting caller. The caller sends the request, waits with a limit, stops the
 * client and turns a missing or non-zero code into a printed error and a failing exit status.
 */
#include "tools/holvane_ctl/registration.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "tools/holvane_ctl/room_session.h"

namespace holvane_ctl {

namespace {

using namespace std::chrono_literals;

// The central server client answers within 60 s and a tick; a registration
// that could not even start answers never, so the wait has its own limit.
constexpr auto k_registration_limit = 75s;

}  // namespace

// Checks only the length in bytes and the byte range: a 5-character password is refused, while 6
// printable characters pass.
std::string registration_password_problem(const std::string& password) {
  if (password.size() < 6 || password.size() > 19) return "the password must be 6 to 19 characters";
  for (unsigned char c : password) {
    if (c < 32 || c > 127) return "the password may hold only characters from space to DEL";
  }
  return {};
}

// The callback refers to locals of this function, so on every path after ctrl_start the client is
// stopped before those locals go out of scope.
int register_room(event_printer& out, const options& opt, const std::string& password, control::ctrl_config config) {
  if (const std::string problem = registration_password_problem(password); !problem.empty()) {
    out.print("error", {{"text", json_text(problem)}});
    return k_exit_failed;
  }
  std::mutex mutex;
  std::condition_variable answered;
  std::optional<std::int32_t> result;
  control::ctrl_callbacks callbacks;
  callbacks.operation_result = [&](std::int32_t kind, std::uint32_t, const std::string& text, std::int32_t code) {
    // Answers of other kinds, or about other rooms, are ignored, so only this room's registration
    // can set the result.
    if (kind != control::operation_kind::registration || text != opt.room) return;
    out.print("operation", {{"kind", event_printer::number(kind)},
                            {"text", json_text(text)},
                            {"result", event_printer::number(code)},
                            {"key", json_text(std::string(control::operation_error_key(code)))}});
    {
      std::lock_guard lock(mutex);
      result = code;
    }
    answered.notify_all();
  };
  if (control::ctrl_start(nullptr, callbacks, config) != 0) {
    out.print("error", {{"text", json_text("the control client did not start")}});
    control::ctrl_stop();
    return k_exit_failed;
  }
  // The registration record: password, e-mail, two empty texts, the flags,
  // then the location alias.
  control::room_request_payload payload;
  payload.registration = {password, opt.email, std::string(), std::string(), opt.location};
  payload.registration_number = opt.registration_flags;
  control::ctrl_room_request(opt.room.c_str(), payload, control::k_request_register, 0);
  std::optional<std::int32_t> outcome;
  {
    std::unique_lock lock(mutex);
    // The predicate guards against spurious wake-ups, and a notify sent before the wait began
    // still counts because the result is already set.
    answered.wait_for(lock, k_registration_limit, [&] { return result.has_value(); });
    outcome = result;
  }
  control::ctrl_stop();
  if (!outcome) {
    out.print("error", {{"command", json_text("register")},
                        {"text", json_text("no answer from the central server in time")}});
    return k_exit_failed;
  }
  if (*outcome != 0) {
    out.print("error", {{"command", json_text("register")},
                        {"result", event_printer::number(*outcome)},
                        {"key", json_text(std::string(control::operation_error_key(*outcome)))},
                        {"text", json_text("the central server did not register the room")}});
    return k_exit_failed;
  }
  return k_exit_ok;
}

}  // namespace holvane_ctl
