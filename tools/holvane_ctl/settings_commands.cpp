/*
 * Implements the configuration, operator and profile commands on the caller thread, plus the
 * printing of settings changes on the work thread. Each command checks its words, then creates a
 * snapshot with no flags and fills it from the cache or a fetch. It then reads or edits the
 * snapshot and, for changes, applies it and waits for on_snapshot to record the answer. The
 * snapshot is held in a snapshot_ptr, so it is released on every return path. Apply results are
 * copied out of the session fields under mutex_ before printing.
 */
#include "tools/holvane_ctl/room_session.h"

// The settings commands: configuration, operators and profile, each through a
// snapshot of its own that lives for one command.

#include <algorithm>

namespace holvane_ctl {

namespace {

// Level names that set-operator accepts, each mapped to its number from 1 to 4.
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

// Accepts a single digit from 1 to 6, or a name from the table whose position plus one is the
// item: 3 and homepage both give 3, while 7, 0 or an unknown name give 0, which callers treat as
// invalid.
std::int32_t profile_item(const std::string& word) {
  const auto& names = profile_item_names();
  if (word.size() == 1 && word[0] >= '1' && word[0] <= '6') return word[0] - '0';
  const auto it = std::find(names.begin(), names.end(), word);
  return it == names.end() ? 0 : static_cast<std::int32_t>(it - names.begin()) + 1;
}

// The same scheme for levels: 4 and owner both give 4, while 5 or an unknown word give 0.
std::int32_t operator_level(const std::string& word) {
  if (word.size() == 1 && word[0] >= '1' && word[0] <= '4') return word[0] - '0';
  const auto it = operator_levels().find(word);
  return it == operator_levels().end() ? 0 : it->second;
}

}  // namespace

// The default list for config when no names are given, in the order the values are printed.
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

// --- Work thread ---

void room_session::print_settings_change(std::int32_t kind, const void* change) {
  // Profile changes name items 1 to 6 from the table; any other item number is printed with an
  // empty name.
  if (kind == control::k_snapshot_profile) {
    std::vector<std::string> items;
    for (const auto& [item, text] : static_cast<const control::profile_change*>(change)->items) {
      const bool named = item >= 1 && item <= 6;
      items.push_back(event_printer::object(
          {{"item", event_printer::number(item)},
           {"name", json_text(named ? profile_item_names()[static_cast<std::size_t>(item - 1)] : std::string())},
           {"text", json_text(text)}}));
    }
    out_.print("changed", {{"what", json_text("profile")}, {"items", event_printer::array(items)}});
  } else if (kind == control::k_snapshot_config) {
    // Names only: the values may be the room's access passwords.
    std::vector<std::string> names;
    for (const auto& item : static_cast<const control::config_change*>(change)->items) names.push_back(item.first);
    out_.print("changed", {{"what", json_text("config")}, {"names", event_printer::names(names)}});
  } else if (kind == control::k_snapshot_oplist) {
    const auto& operators = *static_cast<const control::operator_change*>(change);
    std::vector<std::string> set;
    for (const auto& o : operators.set) {
      set.push_back(event_printer::object({{"nickname", json_text(o.nickname)}, {"level", event_printer::number(o.level)}}));
    }
    out_.print("changed", {{"what", json_text("operators")},
                           {"set", event_printer::array(set)},
                           {"removed", event_printer::names(operators.removed)}});
  }
}

// --- Caller thread: snapshots ---

room_session::snapshot_ptr room_session::filled_snapshot(const std::string& command, std::int32_t kind) {
  // The snapshot_ptr takes raw before the result is checked, so whatever creation returned is
  // released on every path.
  control::ctrl_snapshot* raw = nullptr;
  std::int32_t result = control::ctrl_create_snapshot(room_.c_str(), csid_, kind, 0, &raw);
  snapshot_ptr snapshot(raw);
  if (result != 0) {
    call_failed(command, result);
    return nullptr;
  }
  // Arming comes before the refresh because on_snapshot records only answers for the armed
  // snapshot; an answer arriving before arming would be lost.
  arm(raw);
  result = control::ctrl_refresh_snapshot(raw);
  if (result != control::ctrl_result::fetch_sent) arm(nullptr);  // filled from the cache, or refused
  // Three outcomes: fetch_sent waits for the fetched event, 0 returns the snapshot at once, and
  // any other code is reported as a refused call.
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
    // A fetch that answers no_changes still leaves a usable snapshot; any other non-zero code is
    // the server's refusal.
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

// Arms before the apply for the same reason as the fetch, and disarms when the client refuses so
// that no snapshot stays armed; on success the result sits in the field that matches the
// snapshot's kind.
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
  // Names given on the line are looked up as typed; without them every known name is asked for.
  const std::vector<std::string> names = w.size() > 1 ? words(w.begin() + 1, w.end()) : known_config_names();
  // Each slot starts with type -1, the marker checked below.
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
  // JSON output nests the values under one key, while text output prints each name as its own
  // field; missing names follow in both.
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
  // The word count must be odd and at least 3, that is the command plus name-value pairs:
  // set-config motd hi has 3 words, and a dangling name makes the count even and is refused.
  if (w.size() < 3 || w.size() % 2 == 0) return usage_error(command, "set-config NAME VALUE [NAME VALUE...]");
  snapshot_ptr snapshot = filled_snapshot(command, control::k_snapshot_config);
  if (!snapshot) return;
  // Names the room lacks would be dropped silently; say so instead.
  std::vector<control::config_entry> slots;
  for (std::size_t i = 1; i < w.size(); i += 2) slots.push_back({-1, w[i], {}, 0, {}});
  control::ctrl_get_config(slots, snapshot.get());
  std::vector<std::pair<std::string, std::string>> items;
  for (std::size_t i = 1; i < w.size(); i += 2) {
    // Slot k belongs to the pair that starts at word 2k+1, so (i - 1) / 2 maps i = 1 to slot 0 and
    // i = 3 to slot 1.
    if (slots[(i - 1) / 2].type < 0) {
      usage_error(command, "the room has no parameter " + w[i]);
    } else {
      items.emplace_back(w[i], w[i + 1]);
    }
  }
  // Unknown names are reported one by one and the known ones still go out; only when none is known
  // is nothing applied.
  if (items.empty()) return;
  const std::int32_t result = control::ctrl_set_config(snapshot.get(), items);
  if (result != 0) return call_failed(command, result);
  // After a successful apply the answer is in config_applied_, copied under the lock because the
  // work thread wrote it.
  if (!apply(command, snapshot.get())) return;
  control::config_apply_result applied;
  {
    std::lock_guard lock(mutex_);
    applied = config_applied_;
  }
  // Values are left out: they may be the room's access passwords.
  std::vector<std::string> item_results;
  // Each item's own code and key are printed beside the overall result.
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
  // JSON output gives an array of nickname-level objects; text output uses each nickname as a
  // field name, with its level as the value.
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
  // remove-operator takes one or more nicknames as typed, with no check beyond their count.
  if (removal) {
    if (w.size() < 2) return usage_error(command, "remove-operator NICK...");
    removals.assign(w.begin() + 1, w.end());
  } else {
    if (w.size() < 3 || w.size() % 2 == 0) return usage_error(command, "set-operator NICK LEVEL [NICK LEVEL...]");
    // All pairs are checked before any snapshot exists, so one bad level or empty nickname refuses
    // the whole command: set-operator a owner b 9 sends nothing.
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
  // Additions and removals edit the same kind of operator snapshot, and the apply answer lists
  // what was set and what was removed.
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
  // As with operators, every item is parsed before the snapshot is created: set-profile flags 1
  // homepage site gives items 6 and 3.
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
  // Item results are named like the change events, so numbers outside 1 to 6 get an empty name.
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

}  // namespace holvane_ctl
