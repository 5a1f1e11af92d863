#include "tools/holvane_ctl/room_session.h"

#include <algorithm>
#include <utility>

#include "tools/holvane_ctl/words.h"

namespace holvane_ctl {

namespace {

using namespace std::chrono_literals;

// Generous: the central server alone may take 60 s before it gives up.
constexpr auto k_sign_in_limit = 90s;
constexpr auto k_answer_limit = 60s;

// Operation kinds of the room requests that answer with a result.
constexpr std::int32_t k_kind_sign_in = 0;
constexpr std::int32_t k_kind_change_credentials = 4;

const std::map<std::string, std::int32_t>& operator_levels() {
  static const std::map<std::string, std::int32_t> table = {
      {"friend", 1}, {"operator", 2}, {"operator+", 3}, {"owner", 4}};
  return table;
}

// Profile items by number and by name; item 6 is the flags byte.
const std::vector<std::string>& profile_item_names() {
  static const std::vector<std::string> names = {"text", "email", "homepage", "location", "comments", "flags"};
  return names;
}

std::int32_t profile_item(const std::string& word) {
  const auto& names = profile_item_names();
  if (word.size() == 1 && word[0] >= '1' && word[0] <= '6') return word[0] - '0';
  const auto it = std::find(names.begin(), names.end(), word);
  return it == names.end() ? 0 : static_cast<std::int32_t>(it - names.begin()) + 1;
}

std::int32_t operator_level(const std::string& word) {
  if (word.size() == 1 && word[0] >= '1' && word[0] <= '4') return word[0] - '0';
  const auto it = operator_levels().find(word);
  return it == operator_levels().end() ? 0 : it->second;
}

// Results of façade calls that have no string key of their own.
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

const std::vector<std::string>& known_config_names() {
  static const std::vector<std::string> names = {
      "line_breaks_count", "talk_time_limit",       "block_mic_time",     "punish_expire_time",
      "spam_protection",   "disable_cams",          "teens_only",         "deny_bots",
      "disable_talk_controls", "commands_enabled",  "only_owners_set_topic", "disable_hyperlinks",
      "no_pop_feature",    "audio_mode",            "audio_mode1_count",  "room_password",
      "password_protected_room", "add_owner_password", "allow_web_clients", "motd",
      "require_agreement"};
  return names;
}

room_session::room_session(event_printer& out, std::string room) : out_(out), room_(std::move(room)) {}

control::ctrl_callbacks room_session::callbacks() {
  control::ctrl_callbacks c;
  c.certificate = [this](std::uint32_t, control::certificate_event event, const std::string& address,
                         const std::string& fingerprint) {
    out_.print("certificate", {{"state", json_text(event == control::certificate_event::pinned ? "pinned" : "changed")},
                               {"address", json_text(address)},
                               {"fingerprint", json_text(fingerprint)}});
  };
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

void room_session::on_session_event(std::int32_t event, const std::string& text) {
  if (event == 1) {
    out_.print("signed_in", {{"room", json_text(room_)}});
    return;
  }
  const std::string key(control::stop_reason_key(text));
  out_.print(event == 2 ? "finished" : "error",
             {{"session_event", event_printer::number(event)}, {"reason", json_text(text)}, {"key", json_text(key)}});
  {
    std::lock_guard lock(mutex_);
    ended_ = true;
  }
  changed_.notify_all();
  ended_signal_.raise();
}

void room_session::on_operation(std::int32_t kind, const std::string& text, std::int32_t result) {
  out_.print("operation", {{"kind", event_printer::number(kind)},
                           {"text", json_text(text)},
                           {"result", event_printer::number(result)},
                           {"key", json_text(std::string(control::operation_error_key(result)))}});
  {
    std::lock_guard lock(mutex_);
    ++operations_[kind];
  }
  changed_.notify_all();
  if (kind != k_kind_sign_in) return;
  if (result != 0) {
    {
      std::lock_guard lock(mutex_);
      ended_ = true;
    }
    changed_.notify_all();
    ended_signal_.raise();
    return;
  }
  // Signed in: watch the room, its statistics and its users.
  control::ctrl_snapshot* snapshot = nullptr;
  for (std::int32_t k : {control::k_snapshot_roomlist, control::k_snapshot_statistics}) {
    if (control::ctrl_create_snapshot(room_.c_str(), csid_, k, control::k_snapshot_flag_notify, &snapshot) == 0) {
      control::ctrl_refresh_snapshot(snapshot);
    }
  }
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
    if (snapshot == armed_ && argument && (event == 1 || event == 3)) {
      if (event == 1) {
        fetch_result_ = *static_cast<const std::int32_t*>(argument);
      } else if (control::ctrl_snapshot_kind(snapshot) == control::k_snapshot_config) {
        config_applied_ = *static_cast<const control::config_apply_result*>(argument);
      } else if (control::ctrl_snapshot_kind(snapshot) == control::k_snapshot_profile) {
        profile_applied_ = *static_cast<const control::profile_apply_result*>(argument);
      } else {
        operators_applied_ = *static_cast<const control::operator_apply_result*>(argument);
      }
      answered_ = true;
      armed_ = nullptr;
      changed_.notify_all();
      return;
    }
  }
  const std::int32_t kind = control::ctrl_snapshot_kind(snapshot);
  if (kind == control::k_snapshot_userlist && event == 1) {
    std::vector<control::user_entry> users;
    control::ctrl_get_user_list(snapshot, users);
    out_.print("users", {{"full", "true"}, {"users", event_printer::users(users)}});
  } else if (kind == control::k_snapshot_userlist && event == 2 && argument) {
    const auto& change = *static_cast<const control::userlist_change*>(argument);
    out_.print("users", {{"full", "false"},
                         {"cleared", event_printer::boolean(change.cleared != 0)},
                         {"users", event_printer::users(change.upserted)},
                         {"removed", event_printer::names(change.removed)}});
  } else if (kind == control::k_snapshot_statistics && event == 2 && argument) {
    const auto& stats = *static_cast<const control::room_statistics*>(argument);
    out_.print("statistics", {{"visits", event_printer::number(static_cast<std::int64_t>(stats.visits))}});
  } else if (kind == control::k_snapshot_roomlist && event == 2 && argument) {
    const auto& change = *static_cast<const control::roomlist_change*>(argument);
    out_.print("room_state", {{"room", json_text(change.info.nickname)},
                              {"present", event_printer::boolean(change.present != 0)},
                              {"status", event_printer::number(change.info.status)},
                              {"users", event_printer::number(change.info.count)},
                              {"status_text", json_text(change.info.status_text)}});
  }
}

// --- Caller thread: session ---

bool room_session::sign_in(const std::string& password) {
  csid_ = control::ctrl_take_session_id();
  const std::int32_t opened = control::ctrl_open_remote_session(room_.c_str(), csid_, password.c_str());
  if (opened != 0) {
    out_.print("error", {{"result", event_printer::number(opened)},
                         {"key", json_text(std::string(control::sdk_error_key(opened)))},
                         {"text", json_text("the central server lookup did not start")}});
    return false;
  }
  std::unique_lock lock(mutex_);
  if (changed_.wait_for(lock, k_sign_in_limit, [&] { return signed_in_ || ended_; }) && signed_in_) return true;
  if (!ended_) {
    lock.unlock();
    out_.print("error", {{"text", json_text("no sign-in answer in time")}});
  }
  return false;
}

int room_session::run(input_lines& input) {
  while (const auto line = input.next(ended_signal_.fd())) {
    const auto w = split_words(*line);
    if (!w) {
      usage_error("", "unbalanced quotes");
    } else if (!w->empty() && (*w)[0] == "quit") {
      break;
    } else if (!w->empty()) {
      execute(*w);
    }
    std::lock_guard lock(mutex_);
    if (ended_) break;
  }
  bool ended_by_server = false;
  {
    std::lock_guard lock(mutex_);
    ended_by_server = ended_;
  }
  if (!ended_by_server) control::ctrl_close_session(csid_);
  return ended_by_server ? k_exit_session_ended : k_exit_ok;
}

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
    usage_error(command, "unknown command: " + command + " (try help)");
  }
}

// --- Caller thread: room requests ---

void room_session::room_request(const std::string& command, std::int32_t type,
                                const control::room_request_payload& payload) {
  // The answer's operation kind is the request type.
  const std::uint64_t seen = operations_seen(type);
  const std::int32_t result = control::ctrl_room_request(room_.c_str(), payload, type, csid_);
  if (result != 0) return call_failed(command, result);
  if (!await_operation(type, seen)) no_answer(command);
}

void room_session::change_credentials(const words& w, bool password) {
  const std::string& command = w[0];
  if (w.size() != 3 || w[2].empty()) {
    return usage_error(command, password ? "change-password CURRENT NEW" : "change-email CURRENT_PASSWORD NEW_ADDRESS");
  }
  control::room_request_payload payload;
  payload.texts = {w[1], password ? w[2] : std::string(), password ? std::string() : w[2]};
  room_request(command, control::k_request_change_password, payload);
  static_assert(control::k_request_change_password == k_kind_change_credentials);
}

// --- Caller thread: snapshots ---

room_session::snapshot_ptr room_session::filled_snapshot(const std::string& command, std::int32_t kind) {
  control::ctrl_snapshot* raw = nullptr;
  std::int32_t result = control::ctrl_create_snapshot(room_.c_str(), csid_, kind, 0, &raw);
  snapshot_ptr snapshot(raw);
  if (result != 0) {
    call_failed(command, result);
    return nullptr;
  }
  arm(raw);
  result = control::ctrl_refresh_snapshot(raw);
  if (result != control::ctrl_result::fetch_sent) arm(nullptr);  // filled from the cache, or refused
  if (result == control::ctrl_result::fetch_sent) {
    if (!await_snapshot()) {
      no_answer(command);
      return nullptr;
    }
    std::int32_t fetched = 0;
    {
      std::lock_guard lock(mutex_);
      fetched = fetch_result_;
    }
    if (fetched != 0 && fetched != control::op_result::no_changes) {
      answer_failed(command, fetched);
      return nullptr;
    }
  } else if (result != 0) {
    call_failed(command, result);
    return nullptr;
  }
  return snapshot;
}

bool room_session::apply(const std::string& command, control::ctrl_snapshot* snapshot) {
  arm(snapshot);
  const std::int32_t result = control::ctrl_apply_snapshot(snapshot);
  if (result != 0) {
    arm(nullptr);
    call_failed(command, result);
    return false;
  }
  if (!await_snapshot()) {
    no_answer(command);
    return false;
  }
  return true;
}

void room_session::show_config(const words& w) {
  snapshot_ptr snapshot = filled_snapshot(w[0], control::k_snapshot_config);
  if (!snapshot) return;
  std::vector<control::config_entry> slots;
  const std::vector<std::string> names = w.size() > 1 ? words(w.begin() + 1, w.end()) : known_config_names();
  for (const std::string& name : names) slots.push_back({-1, name, {}, 0, {}});
  const std::int32_t result = control::ctrl_get_config(slots, snapshot.get());
  if (result != 0) return call_failed(w[0], result);
  // A slot the snapshot does not have keeps its type.
  event_printer::fields values;
  std::vector<std::string> missing;
  for (const control::config_entry& slot : slots) {
    if (slot.type < 0) {
      missing.push_back(json_text(slot.name));
    } else {
      values.emplace_back(slot.name, json_text(slot.value));
    }
  }
  event_printer::fields fields;
  if (out_.json()) {
    fields.emplace_back("values", event_printer::object(values));
  } else {
    fields = values;
  }
  if (!missing.empty()) fields.emplace_back("missing", event_printer::array(missing));
  out_.print("config", fields);
}

void room_session::set_config(const words& w) {
  const std::string& command = w[0];
  if (w.size() < 3 || w.size() % 2 == 0) return usage_error(command, "set-config NAME VALUE [NAME VALUE...]");
  snapshot_ptr snapshot = filled_snapshot(command, control::k_snapshot_config);
  if (!snapshot) return;
  // Names the room lacks would be dropped silently; say so instead.
  std::vector<control::config_entry> slots;
  for (std::size_t i = 1; i < w.size(); i += 2) slots.push_back({-1, w[i], {}, 0, {}});
  control::ctrl_get_config(slots, snapshot.get());
  std::vector<std::pair<std::string, std::string>> items;
  for (std::size_t i = 1; i < w.size(); i += 2) {
    if (slots[(i - 1) / 2].type < 0) {
      usage_error(command, "the room has no parameter " + w[i]);
    } else {
      items.emplace_back(w[i], w[i + 1]);
    }
  }
  if (items.empty()) return;
  const std::int32_t result = control::ctrl_set_config(snapshot.get(), items);
  if (result != 0) return call_failed(command, result);
  if (!apply(command, snapshot.get())) return;
  control::config_apply_result applied;
  {
    std::lock_guard lock(mutex_);
    applied = config_applied_;
  }
  // Values are left out: they may be the room's access passwords.
  std::vector<std::string> item_results;
  for (const auto& [item_result, entry] : applied.items) {
    item_results.push_back(event_printer::object({{"name", json_text(entry.name)},
                                                  {"result", event_printer::number(item_result)},
                                                  {"key", json_text(std::string(control::operation_error_key(item_result)))}}));
  }
  out_.print("applied", {{"what", json_text("config")},
                         {"result", event_printer::number(applied.result)},
                         {"key", json_text(std::string(control::operation_error_key(applied.result)))},
                         {"needs_sign_in", event_printer::boolean(applied.needs_sign_in != 0)},
                         {"items", event_printer::array(item_results)}});
}

void room_session::show_operators(const words& w) {
  if (w.size() != 1) return usage_error(w[0], "operators takes no arguments");
  snapshot_ptr snapshot = filled_snapshot(w[0], control::k_snapshot_oplist);
  if (!snapshot) return;
  std::vector<control::operator_entry> list;
  const std::int32_t result = control::ctrl_get_operators(list, snapshot.get());
  if (result != 0) return call_failed(w[0], result);
  if (out_.json()) {
    std::vector<std::string> entries;
    for (const auto& o : list) {
      entries.push_back(
          event_printer::object({{"nickname", json_text(o.nickname)}, {"level", event_printer::number(o.level)}}));
    }
    out_.print("operators", {{"operators", event_printer::array(entries)}});
  } else {
    event_printer::fields fields;
    for (const auto& o : list) fields.emplace_back(json_text(o.nickname), event_printer::number(o.level));
    out_.print("operators", fields);
  }
}

void room_session::set_operators(const words& w, bool removal) {
  const std::string& command = w[0];
  std::vector<control::operator_entry> additions;
  std::vector<std::string> removals;
  if (removal) {
    if (w.size() < 2) return usage_error(command, "remove-operator NICK...");
    removals.assign(w.begin() + 1, w.end());
  } else {
    if (w.size() < 3 || w.size() % 2 == 0) return usage_error(command, "set-operator NICK LEVEL [NICK LEVEL...]");
    for (std::size_t i = 1; i < w.size(); i += 2) {
      const std::int32_t level = operator_level(w[i + 1]);
      if (level == 0 || w[i].empty()) {
        return usage_error(command, "LEVEL is 1-4 or friend, operator, operator+, owner; NICK is not empty");
      }
      additions.push_back({w[i], level});
    }
  }
  snapshot_ptr snapshot = filled_snapshot(command, control::k_snapshot_oplist);
  if (!snapshot) return;
  const std::int32_t result = removal ? control::ctrl_remove_operators(removals, snapshot.get())
                                      : control::ctrl_set_operators(additions, snapshot.get());
  if (result != 0) return call_failed(command, result);
  if (!apply(command, snapshot.get())) return;
  control::operator_apply_result applied;
  {
    std::lock_guard lock(mutex_);
    applied = operators_applied_;
  }
  std::vector<std::string> set;
  for (const auto& o : applied.change.set) {
    set.push_back(event_printer::object({{"nickname", json_text(o.nickname)}, {"level", event_printer::number(o.level)}}));
  }
  out_.print("applied", {{"what", json_text("operators")},
                         {"result", event_printer::number(applied.result)},
                         {"key", json_text(std::string(control::operation_error_key(applied.result)))},
                         {"set", event_printer::array(set)},
                         {"removed", event_printer::names(applied.change.removed)}});
}

void room_session::show_profile(const words& w) {
  if (w.size() != 1) return usage_error(w[0], "profile takes no arguments");
  snapshot_ptr snapshot = filled_snapshot(w[0], control::k_snapshot_profile);
  if (!snapshot) return;
  control::room_profile profile;
  const std::int32_t result = control::ctrl_get_profile(profile, snapshot.get());
  if (result != 0) return call_failed(w[0], result);
  // Items 1-6 in item order; items 4 and 5 travel in swapped wire fields.
  out_.print("profile", {{"text", json_text(profile.text1)},
                         {"email", json_text(profile.text2)},
                         {"homepage", json_text(profile.text3)},
                         {"location", json_text(profile.text6)},
                         {"comments", json_text(profile.text4)},
                         {"flags", event_printer::number(profile.number)}});
}

void room_session::set_profile(const words& w) {
  const std::string& command = w[0];
  if (w.size() < 3 || w.size() % 2 == 0) return usage_error(command, "set-profile ITEM VALUE [ITEM VALUE...]");
  std::vector<std::pair<std::int32_t, std::string>> items;
  for (std::size_t i = 1; i < w.size(); i += 2) {
    const std::int32_t item = profile_item(w[i]);
    if (item == 0) return usage_error(command, "ITEM is 1-6 or text, email, homepage, location, comments, flags");
    items.emplace_back(item, w[i + 1]);
  }
  snapshot_ptr snapshot = filled_snapshot(command, control::k_snapshot_profile);
  if (!snapshot) return;
  const std::int32_t result = control::ctrl_set_profile(snapshot.get(), items);
  if (result != 0) return call_failed(command, result);
  if (!apply(command, snapshot.get())) return;
  control::profile_apply_result applied;
  {
    std::lock_guard lock(mutex_);
    applied = profile_applied_;
  }
  std::vector<std::string> item_results;
  for (const auto& r : applied.items) {
    const bool named = r.item >= 1 && r.item <= 6;
    item_results.push_back(event_printer::object(
        {{"item", event_printer::number(r.item)},
         {"name", json_text(named ? profile_item_names()[static_cast<std::size_t>(r.item - 1)] : std::string())},
         {"result", event_printer::number(r.result)},
         {"key", json_text(std::string(control::operation_error_key(r.result)))}}));
  }
  out_.print("applied", {{"what", json_text("profile")},
                         {"result", event_printer::number(applied.result)},
                         {"key", json_text(std::string(control::operation_error_key(applied.result)))},
                         {"needs_sign_in", event_printer::boolean(applied.needs_sign_in != 0)},
                         {"items", event_printer::array(item_results)}});
}

// --- Caller thread: waiting ---

void room_session::arm(control::ctrl_snapshot* snapshot) {
  std::lock_guard lock(mutex_);
  armed_ = snapshot;
  answered_ = false;
}

bool room_session::await_snapshot() {
  std::unique_lock lock(mutex_);
  const bool answered = changed_.wait_for(lock, k_answer_limit, [&] { return answered_ || ended_; }) && answered_;
  armed_ = nullptr;
  return answered;
}

std::uint64_t room_session::operations_seen(std::int32_t kind) {
  std::lock_guard lock(mutex_);
  return operations_[kind];
}

bool room_session::await_operation(std::int32_t kind, std::uint64_t seen) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, k_answer_limit, [&] { return operations_[kind] > seen || ended_; }) &&
         operations_[kind] > seen;
}

// --- Caller thread: reports ---

void room_session::usage_error(const std::string& command, const std::string& text) {
  out_.print("error", {{"command", json_text(command)}, {"text", json_text(text)}});
}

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
  std::unique_lock lock(mutex_);
  const bool ended = ended_;
  lock.unlock();
  usage_error(command, ended ? "the session ended before the answer" : "no answer from the room server in time");
}

}  // namespace holvane_ctl
