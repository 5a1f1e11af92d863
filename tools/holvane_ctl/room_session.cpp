/*
 * Runs one signed-in room for the command-line tool across two threads. The control client's work
 * thread calls the on_ handlers, which print events and update the flags, counters and snapshot
 * results guarded by mutex_, notifying changed_ after each change. The caller thread calls sign_in
 * once after ctrl_start, then run. run reads command lines and executes each one, waiting on
 * changed_ for either the armed snapshot's answer or a rise in the operation counter for a kind.
 * When the session ends, ended_ is set and ended_signal_ is raised, so both the waits and the line
 * reading stop.
 */
#include "tools/holvane_ctl/room_session.h"

#include <utility>

#include "tools/holvane_ctl/words.h"

namespace holvane_ctl {

namespace {

using namespace std::chrono_literals;

// Generous: the central server alone may take 60 s before it gives up.
constexpr auto k_sign_in_limit = 90s;
// Time a single command waits for its answer; once it passes, the command reports that no answer
// came.
constexpr auto k_answer_limit = 60s;


// Texts for results the control client returns when it refuses a call locally; any other code gets
// the generic text, while sdk_error_key still supplies its specific key.
std::string call_result_text(std::int32_t result) {
  switch (result) {
    case control::ctrl_result::finished: return "the session has ended";
    case control::ctrl_result::not_logged_in: return "the room is not signed in";
    case control::ctrl_result::not_controlled_room: return "the session does not control this room";
    case control::ctrl_result::fetch_outstanding: return "a fetch is still outstanding";
    case control::ctrl_result::apply_outstanding: return "an apply is still outstanding";
    case control::ctrl_result::nothing_to_apply: return "nothing to apply: the values equal the room's";
    default: return "the control client refused the call";
  }
}

}  // namespace

room_session::room_session(event_printer& out, std::string room, certificate_policy certificates)
    : out_(out), room_(std::move(room)), certificates_(std::move(certificates)) {}

// Each lambda captures this, so the returned callbacks stay valid only while this object lives;
// the session id arguments are dropped.
control::ctrl_callbacks room_session::callbacks() {
  control::ctrl_callbacks c;
  c.certificate = [this](const control::certificate_report& report) { on_certificate(report); };
  c.session_event = [this](std::uint32_t, std::int32_t event, const std::string& text) { on_session_event(event, text); };
  c.operation_result = [this](std::int32_t kind, std::uint32_t, const std::string& text, std::int32_t result) {
    on_operation(kind, text, result);
  };
  c.snapshot_event = [this](control::ctrl_snapshot* s, std::int32_t event, const void* argument) {
    on_snapshot(s, event, argument);
  };
  return c;
}

// --- Work thread ---

// The library calls this before the login goes out, so the line stands
// before anything the password brings.
void room_session::on_certificate(const control::certificate_report& r) {
  // A certificate the library already pins is printed and handed to the save hook, with no change
  // to the session state.
  if (r.event == control::certificate_event::pinned) {
    out_.print("certificate", {{"state", json_text("pinned")},
                               {"address", json_text(r.address)},
                               {"fingerprint", json_text(r.fingerprint)}});
    if (certificates_.save) certificates_.save(r.address, r.room, r.fingerprint);
    return;
  }
  const bool changed = r.event == control::certificate_event::changed;
  out_.print("certificate", {{"state", json_text(changed ? "changed" : "unconfirmed")},
                             {"address", json_text(r.address)},
                             {"fingerprint", json_text(r.fingerprint)},
                             {"pinned", json_text(r.known_fingerprint)}});
  // Without accept_new the certificate is only reported; a failed acceptance likewise returns
  // before saving or marking anything.
  if (!certificates_.accept_new) return;
  if (control::ctrl_accept_certificate(r.address, r.fingerprint) != 0) return;
  if (certificates_.save) certificates_.save(r.address, r.room, r.fingerprint);
  out_.print("certificate", {{"state", json_text("accepted")},
                             {"address", json_text(r.address)},
                             {"fingerprint", json_text(r.fingerprint)}});
  // Set last and under the lock, because on_session_event and sign_in read this flag to turn the
  // coming refusal into a second attempt.
  std::lock_guard lock(mutex_);
  accepted_certificate_ = true;
}

void room_session::on_session_event(std::int32_t event, const std::string& text) {
  if (event == control::k_session_logged_in) {
    out_.print("signed_in", {{"room", json_text(room_)}});
    return;
  }
  // Only this reason, together with an accepted certificate, skips the report and ended_signal_,
  // so run never sees it; every other case falls through as an end.
  if (text == control::reason::ssl_certificate_changed) {
    std::lock_guard lock(mutex_);
    if (accepted_certificate_) {
      // Not the end: sign_in() tries again with the accepted certificate.
      ended_ = true;
      changed_.notify_all();
      return;
    }
  }
  // An event that is not a sign-in prints as finished when it is the finish event and as error
  // otherwise, with the library's key for the reason text.
  const std::string key(control::stop_reason_key(text));
  out_.print(event == control::k_session_finished ? "finished" : "error",
             {{"session_event", event_printer::number(event)}, {"reason", json_text(text)}, {"key", json_text(key)}});
  {
    std::lock_guard lock(mutex_);
    ended_ = true;
  }
  changed_.notify_all();
  // Raised after the flag is set and the waiters are woken, so the input wait in run returns and
  // the loop then finds ended_.
  ended_signal_.raise();
}

void room_session::on_operation(std::int32_t kind, const std::string& text, std::int32_t result) {
  out_.print("operation", {{"kind", event_printer::number(kind)},
                           {"text", json_text(text)},
                           {"result", event_printer::number(result)},
                           {"key", json_text(std::string(control::operation_error_key(result)))}});
  {
    // Every result is counted before the notify, so await_operation sees the count pass the value
    // it took before its request.
    std::lock_guard lock(mutex_);
    ++operations_[kind];
  }
  changed_.notify_all();
  // Only the sign-in answer goes further; a failed sign-in ends the session just as a session
  // event would.
  if (kind != control::operation_kind::sign_in) return;
  if (result != 0) {
    {
      std::lock_guard lock(mutex_);
      ended_ = true;
    }
    changed_.notify_all();
    ended_signal_.raise();
    return;
  }
  // Signed in: watch the room, its statistics, settings and users. Profile
  // and configuration fill from the login's data; operators are fetched.
  control::ctrl_snapshot* snapshot = nullptr;
  // Refresh is asked only for snapshots that were created; a kind that fails to create is skipped
  // without a report.
  for (std::int32_t k : {control::k_snapshot_roomlist, control::k_snapshot_statistics, control::k_snapshot_profile,
                         control::k_snapshot_config, control::k_snapshot_oplist}) {
    if (control::ctrl_create_snapshot(room_.c_str(), csid_, k, control::k_snapshot_flag_notify, &snapshot) == 0) {
      control::ctrl_refresh_snapshot(snapshot);
    }
  }
  // signed_in_ is set only once the user list snapshot exists, because the users command reads
  // users_; if it cannot be created, sign_in waits until its limit.
  if (control::ctrl_create_snapshot(room_.c_str(), csid_, control::k_snapshot_userlist, control::k_snapshot_flag_notify,
                                    &snapshot) == 0) {
    control::ctrl_refresh_snapshot(snapshot);
    {
      std::lock_guard lock(mutex_);
      users_ = snapshot;
      signed_in_ = true;
    }
    changed_.notify_all();
  }
}

void room_session::on_snapshot(control::ctrl_snapshot* snapshot, std::int32_t event, const void* argument) {
  {
    std::lock_guard lock(mutex_);
    const bool answer = event == control::k_snapshot_fetched || event == control::k_snapshot_applied;
    // A fetched or applied event belongs to the waiting command only when it comes for the armed
    // snapshot and carries an argument; the result is copied under the lock because the command
    // reads it after its wait.
    if (snapshot == armed_ && argument && answer) {
      if (event == control::k_snapshot_fetched) {
        fetch_result_ = *static_cast<const std::int32_t*>(argument);
      } else if (control::ctrl_snapshot_kind(snapshot) == control::k_snapshot_config) {
        config_applied_ = *static_cast<const control::config_apply_result*>(argument);
      } else if (control::ctrl_snapshot_kind(snapshot) == control::k_snapshot_profile) {
        profile_applied_ = *static_cast<const control::profile_apply_result*>(argument);
      } else {
        operators_applied_ = *static_cast<const control::operator_apply_result*>(argument);
      }
      answered_ = true;
      // Disarmed here, so later events from the same snapshot take the printing path below.
      armed_ = nullptr;
      changed_.notify_all();
      return;
    }
  }
  // Every other event is printed: the user list in full when fetched and as a change otherwise,
  // the statistics, the room's list entry, and settings changes through print_settings_change.
  const std::int32_t kind = control::ctrl_snapshot_kind(snapshot);
  if (kind == control::k_snapshot_userlist && event == control::k_snapshot_fetched) {
    std::vector<control::user_entry> users;
    control::ctrl_get_user_list(snapshot, users);
    out_.print("users", {{"full", "true"}, {"users", event_printer::users(users)}});
  } else if (kind == control::k_snapshot_userlist && event == control::k_snapshot_changed && argument) {
    const auto& change = *static_cast<const control::userlist_change*>(argument);
    out_.print("users", {{"full", "false"},
                         {"cleared", event_printer::boolean(change.cleared != 0)},
                         {"users", event_printer::users(change.upserted)},
                         {"removed", event_printer::names(change.removed)}});
  } else if (kind == control::k_snapshot_statistics && event == control::k_snapshot_changed && argument) {
    const auto& stats = *static_cast<const control::room_statistics*>(argument);
    out_.print("statistics", {{"visits", event_printer::unsigned_number(stats.visits)}});
  } else if (kind == control::k_snapshot_roomlist && event == control::k_snapshot_changed && argument) {
    const auto& change = *static_cast<const control::roomlist_change*>(argument);
    out_.print("room_state", {{"room", json_text(change.info.nickname)},
                              {"present", event_printer::boolean(change.present != 0)},
                              {"status", event_printer::number(change.info.status)},
                              {"users", event_printer::number(change.info.count)},
                              {"status_text", json_text(change.info.status_text)}});
  } else if (event == control::k_snapshot_changed && argument) {
    print_settings_change(kind, argument);
  }
}

// --- Caller thread: session ---

bool room_session::sign_in(const std::string& password) {
  // At most two attempts: the second runs only when the first ended after a changed certificate
  // was accepted. Each attempt takes a fresh session id from the client.
  for (int attempt = 0;; ++attempt) {
    csid_ = control::ctrl_take_session_id();
    const std::int32_t opened = control::ctrl_open_remote_session(room_.c_str(), csid_, password.c_str());
    if (opened != 0) {
      out_.print("error", {{"result", event_printer::number(opened)},
                           {"key", json_text(std::string(control::sdk_error_key(opened)))},
                           {"text", json_text(opened == control::ctrl_result::incorrect_login_info
                                                  ? "the room name or password is longer than a sign-in can carry"
                                                  : "the central server lookup did not start")}});
      return false;
    }
    std::unique_lock lock(mutex_);
    // wait_for returns the predicate's value, so true can also mean ended_, and the && signed_in_
    // tells the two apart; a sign-in the server refused sets ended_, returns true here and falls
    // through to the checks below.
    if (changed_.wait_for(lock, k_sign_in_limit, [&] { return signed_in_ || ended_; }) && signed_in_) return true;
    if (ended_ && accepted_certificate_ && attempt == 0) {
      // The refused connection is gone; the next one meets the accepted pin.
      ended_ = false;
      accepted_certificate_ = false;
      continue;
    }
    // An ended session was already reported by its callback, so only a timeout prints here, after
    // unlocking so the print does not hold mutex_.
    if (!ended_) {
      lock.unlock();
      out_.print("error", {{"text", json_text("no sign-in answer in time")}});
    }
    return false;
  }
}

int room_session::run(input_lines& input) {
  // next is given ended_signal_'s descriptor, which the work thread raises at the session's end;
  // the loop stops when next yields no line.
  while (const auto line = input.next(ended_signal_.fd())) {
    const auto w = split_words(*line);
    // A line whose quotes do not balance is reported and skipped; blank lines do nothing.
    if (!w) {
      usage_error("", "unbalanced quotes");
    } else if (!w->empty() && (*w)[0] == "quit") {
      break;
    } else if (!w->empty()) {
      execute(*w);
    }
    // Checked after each command, so an end during the command stops the loop before the next line
    // is read.
    std::lock_guard lock(mutex_);
    if (ended_) break;
  }
  bool ended_by_server = false;
  {
    std::lock_guard lock(mutex_);
    ended_by_server = ended_;
  }
  // The session is closed only when the tool ends it; a session the server ended is not closed and
  // yields k_exit_session_ended.
  if (!ended_by_server) control::ctrl_close_session(csid_);
  return ended_by_server ? k_exit_session_ended : k_exit_ok;
}

// Dispatches one non-empty word list by its first word; argument counts are checked before
// anything is sent, and each branch prints its own outcome before returning.
void room_session::execute(const words& w) {
  const std::string& command = w[0];
  if (command == "help") {
    out_.print("help", {{"text", json_text("commands: users, kick NICK, status TEXT, reset-statistics, clear-adult, "
                                           "signout, config [NAME...], set-config NAME VALUE..., operators, "
                                           "set-operator NICK LEVEL..., remove-operator NICK..., profile, "
                                           "set-profile ITEM VALUE..., change-password CURRENT NEW, "
                                           "change-email CURRENT_PASSWORD ADDRESS, quit")}});
  } else if (command == "users") {
    std::vector<control::user_entry> users;
    control::ctrl_snapshot* snapshot = nullptr;
    {
      std::lock_guard lock(mutex_);
      // users_ is copied under the lock because the work thread sets it at sign-in; until then it
      // is null and the command reports a failure.
      snapshot = users_;
    }
    const std::int32_t result = snapshot ? control::ctrl_get_user_list(snapshot, users) : control::ctrl_result::failed;
    if (result != 0) return call_failed(command, result);
    out_.print("users", {{"full", "true"}, {"users", event_printer::users(users)}});
  } else if (command == "kick") {
    if (w.size() != 2) return usage_error(command, "kick NICK");
    control::room_request_payload payload;
    payload.kicks.push_back({w[1], 0});
    room_request(command, control::k_request_kick, payload);
  } else if (command == "status") {
    std::string text;
    // Joins the words after the command with single spaces, so status back soon sends back soon,
    // and a bare status sends an empty text.
    for (std::size_t i = 1; i < w.size(); ++i) text += (i > 1 ? " " : "") + w[i];
    // No answer follows: the room's changed record shows the new text.
    const std::int32_t result = control::ctrl_set_custom_status(csid_, room_.c_str(), text.c_str());
    if (result != 0) call_failed(command, result);
  } else if (command == "clear-adult") {
    if (w.size() != 1) return usage_error(command, "clear-adult takes no arguments");
    const std::int32_t result = control::ctrl_clear_adult_flag(csid_, room_.c_str());
    if (result != 0) call_failed(command, result);
  } else if (command == "reset-statistics" || command == "signout") {
    if (w.size() != 1) return usage_error(command, command + " takes no arguments");
    room_request(command, command == "signout" ? control::k_request_sign_out : control::k_request_reset_statistics, {});
  } else if (command == "config") {
    show_config(w);
  } else if (command == "set-config") {
    set_config(w);
  } else if (command == "operators") {
    show_operators(w);
  } else if (command == "set-operator" || command == "remove-operator") {
    set_operators(w, command == "remove-operator");
  } else if (command == "profile") {
    show_profile(w);
  } else if (command == "set-profile") {
    set_profile(w);
  } else if (command == "change-password" || command == "change-email") {
    change_credentials(w, command == "change-password");
  } else {
    // Not echoed: it may be a password typed at the wrong prompt.
    usage_error("", "unknown command (try help)");
  }
}

// --- Caller thread: room requests ---

void room_session::room_request(const std::string& command, std::int32_t type,
                                const control::room_request_payload& payload) {
  // The answer's operation kind is the request type.
  const std::uint64_t seen = operations_seen(type);
  // seen was taken before sending, so an answer that arrives before the wait begins still counts:
  // with seen at 2, that answer raises the count to 3 and await_operation returns at once.
  const std::int32_t result = control::ctrl_room_request(room_.c_str(), payload, type, csid_);
  if (result != 0) return call_failed(command, result);
  // A refused call is reported by call_failed; the answer's own code was already printed by
  // on_operation, so success prints nothing more here.
  if (!await_operation(type, seen)) no_answer(command);
}

// Both changes use the change-password request with three texts: the current password, then the
// new password or an empty text, then the new address or an empty text. change-email pw NEW sends
// pw, an empty text and NEW.
void room_session::change_credentials(const words& w, bool password) {
  const std::string& command = w[0];
  // An empty new value is refused, while an empty current password is let through.
  if (w.size() != 3 || w[2].empty()) {
    return usage_error(command, password ? "change-password CURRENT NEW" : "change-email CURRENT_PASSWORD NEW_ADDRESS");
  }
  control::room_request_payload payload;
  payload.texts = {w[1], password ? w[2] : std::string(), password ? std::string() : w[2]};
  room_request(command, control::k_request_change_password, payload);
}

// --- Caller thread: waiting ---

void room_session::arm(control::ctrl_snapshot* snapshot) {
  // Clearing answered_ keeps an answer from an earlier command from satisfying the next wait;
  // arm(nullptr) disarms so that no snapshot matches.
  std::lock_guard lock(mutex_);
  armed_ = snapshot;
  answered_ = false;
}

bool room_session::await_snapshot() {
  std::unique_lock lock(mutex_);
  const bool answered = changed_.wait_for(lock, k_answer_limit, [&] { return answered_ || ended_; }) && answered_;
  // Disarmed however the wait ends, so an answer arriving after a timeout is no longer recorded as
  // a command answer.
  armed_ = nullptr;
  return answered;
}

std::uint64_t room_session::operations_seen(std::int32_t kind) {
  std::lock_guard lock(mutex_);
  return operations_[kind];
}

bool room_session::await_operation(std::int32_t kind, std::uint64_t seen) {
  std::unique_lock lock(mutex_);
  // True only when the counter has passed seen; an ended session wakes the wait but returns false.
  return changed_.wait_for(lock, k_answer_limit, [&] { return operations_[kind] > seen || ended_; }) &&
         operations_[kind] > seen;
}

// --- Caller thread: reports ---

void room_session::usage_error(const std::string& command, const std::string& text) {
  out_.print("error", {{"command", json_text(command)}, {"text", json_text(text)}});
}

// For calls the control client refused locally, keyed by sdk_error_key; answer_failed below covers
// refusals that came back from the room server and uses operation_error_key.
void room_session::call_failed(const std::string& command, std::int32_t result) {
  out_.print("error", {{"command", json_text(command)},
                       {"result", event_printer::number(result)},
                       {"key", json_text(std::string(control::sdk_error_key(result)))},
                       {"text", json_text(call_result_text(result))}});
}

void room_session::answer_failed(const std::string& command, std::int32_t result) {
  out_.print("error", {{"command", json_text(command)},
                       {"result", event_printer::number(result)},
                       {"key", json_text(std::string(control::operation_error_key(result)))},
                       {"text", json_text("the room server refused the request")}});
}

void room_session::no_answer(const std::string& command) {
  // ended_ is read under the lock, and the lock is released before printing, to choose between the
  // ended-session text and the timeout text.
  std::unique_lock lock(mutex_);
  const bool ended = ended_;
  lock.unlock();
  usage_error(command, ended ? "the session ended before the answer" : "no answer from the room server in time");
}

}  // namespace holvane_ctl
