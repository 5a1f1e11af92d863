/*
 * Turns a JSON scenario into a scenario value: named room servers, rooms with their lookup
 * outcomes, faults and hosted data, and registration outcomes. A reader holding the source name
 * checks each value's type and range. It throws scenario_error with a dotted key path at the first
 * problem, so parsing stops there. parse_scenario reads "room_servers" before "rooms" because a
 * room's "server" must name a known server. It checks "room_added" events only after every room is
 * read, and reads "registrations" last. load_scenario reads a file under a size cap and passes its
 * text on; the over() helpers merge narrower fault settings onto wider ones.
 */
#include "tools/provider_sim/scenario.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <sstream>

namespace provider_sim {
namespace {

using json = nlohmann::json;

// Room names and passwords travel as 16-bit counted strings.
constexpr std::size_t max_text_bytes = 0xFFFF;
// Cap on the "host" text a "port" outcome may carry.
constexpr std::size_t max_host_bytes = 253;

// Every check either returns the converted value or throws through fail, so callers never see a
// half-checked value.
class reader {
 public:
  // The source name is held by reference, so the string passed in must outlive the reader;
  // parse_scenario keeps its own parameter alive for the whole parse.
  explicit reader(const std::string& source) : source_(source) {}

  // Builds "source: where: what", or "source: what" when where is empty, which is how root-level
  // problems are reported. For example, source "s.json", where "rooms.a.port" and what "must
  // be..." give "s.json: rooms.a.port: must be...".
  [[noreturn]] void fail(const std::string& where, const std::string& what) const {
    throw scenario_error(source_ + ": " + (where.empty() ? what : where + ": " + what));
  }

  void require_object(const json& j, const std::string& where) const {
    if (!j.is_object()) fail(where, "must be an object");
  }

  // Unknown keys are refused so that a misspelt one is not silently ignored.
  void only_keys(const json& j, const std::string& where, std::initializer_list<std::string_view> allowed) const {
    // Checks keys only, not values; callers read the allowed keys themselves afterwards.
    for (auto it = j.begin(); it != j.end(); ++it) {
      // A "comment" key is accepted in every object checked here, so scenarios can carry notes.
      if (it.key() == "comment") continue;
      if (std::find(allowed.begin(), allowed.end(), it.key()) == allowed.end()) {
        fail(where, "unknown key \"" + it.key() + "\"");
      }
    }
  }

  // Only JSON integers pass the first test, so 3.0 is refused even though it is whole. The error
  // text names the inclusive range, for example "must be an integer from 1 to 65535".
  std::uint64_t unsigned_number(const json& j, const std::string& where, std::uint64_t min, std::uint64_t max) const {
    const std::string range = "must be an integer from " + std::to_string(min) + " to " + std::to_string(max);
    if (!j.is_number_integer()) fail(where, range);
    // A negative signed integer is refused before the unsigned get, which would otherwise wrap it
    // to a huge value that could pass a wide maximum such as ~0ull.
    if (!j.is_number_unsigned() && j.get<std::int64_t>() < 0) fail(where, range);
    const std::uint64_t v = j.get<std::uint64_t>();
    if (v < min || v > max) fail(where, range);
    return v;
  }

  // The limit counts bytes of the string as stored, not characters.
  std::string text(const json& j, const std::string& where, std::size_t max_bytes) const {
    if (!j.is_string()) fail(where, "must be a string");
    std::string s = j.get<std::string>();
    if (s.size() > max_bytes) fail(where, "longer than " + std::to_string(max_bytes) + " bytes");
    return s;
  }

  bool flag(const json& j, const std::string& where) const {
    if (!j.is_boolean()) fail(where, "must be true or false");
    return j.get<bool>();
  }

  // The negated test also refuses a NaN, because a NaN compares false with both bounds.
  double real(const json& j, const std::string& where, double min, double max) const {
    const std::string range = "must be a number from " + trimmed(min) + " to " + trimmed(max);
    if (!j.is_number()) fail(where, range);
    const double v = j.get<double>();
    if (!(v >= min && v <= max)) fail(where, range);
    return v;
  }

  // The caller's max must fit T, since the value is cast without further checks; callers pass 0xFF
  // for std::uint8_t and 0xFFFFFFFF for std::uint32_t.
  template <typename T>
  T unsigned_as(const json& j, const std::string& where, std::uint64_t max) const {
    return static_cast<T>(unsigned_number(j, where, 0, max));
  }

  // std::to_string prints six decimals, so 86400 gives "86400.000000", which loses its zeros and
  // then its dot to become "86400". 0.5 becomes "0.5", and 0 becomes "0".
  static std::string trimmed(double v) {
    std::string s = std::to_string(v);
    while (s.size() > 1 && s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s;
  }

 private:
  const std::string& source_;
};

// Joins a path with a dot unless the parent is the root. For example, ("rooms.a", "faults") gives
// "rooms.a.faults", and ("", "rooms") gives "rooms".
std::string key_path(const std::string& parent, const std::string& key) {
  return parent.empty() ? key : parent + "." + key;
}

// Reads a room's "faults" object. Absent keys leave their fields unset so that fault_modes::over
// can fill them from a wider setting.
fault_modes read_faults(const reader& r, const json& j, const std::string& where) {
  r.require_object(j, where);
  r.only_keys(j, where,
              {"close_after_key_exchange", "one_byte_pieces", "never_answer", "garbage_reply", "corrupt_record"});
  fault_modes f;
  if (j.contains("close_after_key_exchange")) {
    // A count of 0 to 1000000; the cast to 32 bits cannot lose anything within that range.
    f.close_after_key_exchange = static_cast<std::uint32_t>(r.unsigned_number(
        j["close_after_key_exchange"], key_path(where, "close_after_key_exchange"), 0, 1000000));
  }
  if (j.contains("one_byte_pieces")) f.one_byte_pieces = r.flag(j["one_byte_pieces"], key_path(where, "one_byte_pieces"));

  const std::pair<const char*, reply_fault> reply_keys[] = {{"never_answer", reply_fault::never_answer},
                                                            {"garbage_reply", reply_fault::garbage},
                                                            {"corrupt_record", reply_fault::corrupt_record}};
  // Only a true flag sets a reply fault. A second true flag fails, so at most one of the three
  // reply faults is ever chosen.
  for (const auto& [key, fault] : reply_keys) {
    if (!j.contains(key) || !r.flag(j[key], key_path(where, key))) continue;
    if (f.reply) r.fail(where, "never_answer, garbage_reply and corrupt_record exclude each other");
    f.reply = fault;
  }
  // An explicit false for every reply fault still means: answer normally here.
  if (!f.reply && (j.contains("never_answer") || j.contains("garbage_reply") || j.contains("corrupt_record"))) {
    f.reply = reply_fault::none;
  }
  return f;
}

// Chooses what a lookup of the room yields: an address, a central error, a refusal or an answer
// error. "offline" is read as a central error too.
lookup_outcome read_outcome(const reader& r, const json& j, const std::string& where,
                            const std::map<std::string, room_server_entry>& servers) {
  static constexpr std::string_view outcome_keys[] = {"port", "central_error", "refusal", "answer_error", "offline",
                                                      "server"};
  std::vector<std::string_view> present;
  for (std::string_view key : outcome_keys) {
    if (j.contains(std::string(key))) present.push_back(key);
  }
  // Fails when none or several of the six keys are present, so present[0] below is always the
  // single key.
  if (present.size() != 1) {
    r.fail(where,
           "needs exactly one of \"server\", \"port\", \"central_error\", \"refusal\", \"answer_error\" or "
           "\"offline\"" +
                      std::string(present.empty() ? "" : " (found several)"));
  }
  // A "host" beside any other outcome key is refused rather than ignored.
  if (j.contains("host") && present[0] != "port") r.fail(key_path(where, "host"), "only goes with \"port\"");

  lookup_outcome out;
  const std::string key(present[0]);
  const json& value = j[key];
  const std::string path = key_path(where, key);
  if (key == "port") {
    out.what = lookup_outcome::kind::address;
    // Port 0 is refused here, unlike a room server's "port", because a literal address must be
    // usable as it stands.
    out.port = static_cast<std::uint16_t>(r.unsigned_number(value, path, 1, 0xFFFF));
    if (j.contains("host")) {
      out.host = r.text(j["host"], key_path(where, "host"), max_host_bytes);
      // Every byte must lie from 0x21 to 0x7E, which rules out spaces, control bytes and any
      // non-ASCII byte.
      const bool printable = std::all_of(out.host.begin(), out.host.end(), [](char c) {
        return static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x7F;
      });
      if (out.host.empty() || !printable) r.fail(key_path(where, "host"), "must be a host name or address");
    }
  } else if (key == "server") {
    out.what = lookup_outcome::kind::address;
    out.server = r.text(value, path, max_text_bytes);
    // The server map must already be filled, which is why parse_scenario reads "room_servers"
    // first. The port stays unset here and is later filled by set_room_server_port.
    if (!servers.contains(out.server)) r.fail(path, "no room server \"" + out.server + "\" in \"room_servers\"");
  } else if (key == "central_error") {
    // Item 16 of the reply is 16 bits wide.
    out.what = lookup_outcome::kind::central_error;
    out.code = static_cast<std::uint32_t>(r.unsigned_number(value, path, 0, 0xFFFF));
  } else if (key == "refusal") {
    out.what = lookup_outcome::kind::refusal;
    out.code = static_cast<std::uint32_t>(r.unsigned_number(value, path, 0, 0xFFFFFFFF));
  } else if (key == "answer_error") {
    out.what = lookup_outcome::kind::answer_error;
    out.code = static_cast<std::uint32_t>(r.unsigned_number(value, path, 0, 0xFFFFFFFF));
    // The range check comes first, so a value such as 0 gets this more pointed message only after
    // passing the type test.
    if (out.code == 0 || out.code == 2) {
      r.fail(path, "0 and 2 have meanings of their own: use \"port\" or \"refusal\"");
    }
  } else {
    // "offline" is a flag that must be true and is stored as the central error error_room_offline.
    if (!r.flag(value, path)) r.fail(path, "can only be true (leave it out otherwise)");
    out.what = lookup_outcome::kind::central_error;
    out.code = error_room_offline;
  }
  return out;
}

// The keys that describe a room hosted on a simulated server; read_room refuses each of them
// unless the room also names a "server".
constexpr const char* hosted_keys[] = {"info",          "statistics",     "profile", "configuration",
                                       "configuration_access", "users",         "generated_users", "operators", "churn",
                                       "sign_in_result", "single_session", "events",  "session_faults"};

// Nicknames of users and operators travel as texts; operator records carry
// at most 255 bytes.
constexpr std::size_t max_nickname_bytes = 255;
// Upper bound on a room's "users" list.
constexpr std::size_t max_listed_users = 10000;
// Upper bound on a room's "events" list.
constexpr std::size_t max_events = 1000;
// Events may fire up to 86400 seconds, one day, after the sign-in.
constexpr double max_event_seconds = 86400;

// Every key is optional; fields not given keep the defaults of room_info_record.
room_info_record read_info(const reader& r, const json& j, const std::string& where) {
  r.require_object(j, where);
  r.only_keys(j, where,
              {"second_text", "password_protected", "flags", "gift", "gift_level", "disconnectable", "count", "status",
               "value8", "value12", "membership", "status_text"});
  room_info_record info;
  // Reads an optional 32-bit field into the given member, leaving it untouched when the key is
  // absent.
  auto u32 = [&](const char* key, std::uint32_t& out) {
    if (j.contains(key)) out = r.unsigned_as<std::uint32_t>(j[key], key_path(where, key), 0xFFFFFFFF);
  };
  if (j.contains("second_text")) info.second_text = r.text(j["second_text"], key_path(where, "second_text"), max_text_bytes);
  u32("flags", info.flags);
  // Runs after "flags" is read, so a true value ORs bit 1 into any flags given. A false value does
  // not clear a bit set through "flags".
  if (j.contains("password_protected") && r.flag(j["password_protected"], key_path(where, "password_protected"))) {
    info.flags |= 1;
  }
  u32("gift", info.gift);
  u32("gift_level", info.gift_level);
  u32("disconnectable", info.disconnectable);
  u32("count", info.count);
  // The status is one byte, 0 to 255.
  if (j.contains("status")) info.status = r.unsigned_as<std::uint8_t>(j["status"], key_path(where, "status"), 0xFF);
  u32("value8", info.value8);
  u32("value12", info.value12);
  u32("membership", info.membership);
  if (j.contains("status_text")) info.status_text = r.text(j["status_text"], key_path(where, "status_text"), max_text_bytes);
  return info;
}

statistics_record read_statistics(const reader& r, const json& j, const std::string& where) {
  r.require_object(j, where);
  r.only_keys(j, where, {"visits", "second"});
  statistics_record s;
  // Visits may use the full 64-bit range.
  if (j.contains("visits")) s.visits = r.unsigned_number(j["visits"], key_path(where, "visits"), 0, ~0ull);
  if (j.contains("second")) s.second = r.unsigned_as<std::uint32_t>(j["second"], key_path(where, "second"), 0xFFFFFFFF);
  return s;
}

// The five text keys fill texts[0] to texts[4] in the order of item_keys, so that order must match
// the record's meaning of each slot.
profile_record read_profile(const reader& r, const json& j, const std::string& where) {
  r.require_object(j, where);
  static constexpr const char* item_keys[] = {"text", "admin_email", "homepage", "location", "comments"};
  r.only_keys(j, where, {"text", "admin_email", "homepage", "location", "comments", "flags"});
  profile_record p;
  for (int i = 0; i < 5; ++i) {
    if (j.contains(item_keys[i])) p.texts[i] = r.text(j[item_keys[i]], key_path(where, item_keys[i]), max_text_bytes);
  }
  // Stored in 32 bits but limited to one byte's range.
  if (j.contains("flags")) p.flags = r.unsigned_as<std::uint32_t>(j["flags"], key_path(where, "flags"), 0xFF);
  return p;
}

// Starts from default_config, so parameters not listed keep their defaults. Each listed value must
// be a string that config_value_problem accepts. Only .value is changed; the access number stays
// as the defaults set it.
std::map<std::string, config_record> read_configuration(const reader& r, const json& j, const std::string& where) {
  r.require_object(j, where);
  std::map<std::string, config_record> config = default_config();
  for (auto it = j.begin(); it != j.end(); ++it) {
    if (it.key() == "comment") continue;
    const std::string path = key_path(where, it.key());
    const config_parameter* p = find_config_parameter(it.key());
    // An unknown parameter is reported at the parent path, with its name in the message.
    if (!p) r.fail(where, "unknown parameter \"" + it.key() + "\"");
    const std::string value = r.text(it.value(), path, max_text_bytes);
    const std::string problem = config_value_problem(*p, value);
    if (!problem.empty()) r.fail(path, problem);
    config[it.key()].value = value;
  }
  return config;
}

// Takes either a raw number or a list of names whose bits are ORed together. An empty list gives
// 0, and a name listed twice changes nothing.
std::uint32_t read_user_flags(const reader& r, const json& j, const std::string& where) {
  if (j.is_number()) return r.unsigned_as<std::uint32_t>(j, where, 0xFFFFFFFF);
  if (!j.is_array()) r.fail(where, "must be a number or a list of flag names");
  std::uint32_t flags = 0;
  for (const json& name : j) {
    const std::string n = name.is_string() ? name.get<std::string>() : std::string();
    const auto known = std::find_if(std::begin(user_flag_names), std::end(user_flag_names),
                                    [&](const user_flag_name& f) { return f.name == n; });
    if (known == std::end(user_flag_names)) {
      // Builds the comma-separated list of known names for the error message.
      std::string list;
      for (const user_flag_name& f : user_flag_names) list += (list.empty() ? "" : ", ") + std::string(f.name);
      r.fail(where, "unknown flag " + name.dump() + " (known: " + list + ")");
    }
    flags |= known->bit;
  }
  return flags;
}

// A nickname has 1 to 255 bytes.
std::string read_nickname(const reader& r, const json& j, const std::string& where) {
  std::string n = r.text(j, where, max_nickname_bytes);
  if (n.empty()) r.fail(where, "a nickname cannot be empty");
  return n;
}

// Each entry must be an object with a "nickname". Nicknames compare exactly here, case included,
// so "Ann" and "ann" are two users; a repeat of the same spelling fails.
void read_users(const reader& r, const json& j, const std::string& where, std::map<std::string, user_record>& users) {
  if (!j.is_array()) r.fail(where, "must be a list");
  if (j.size() > max_listed_users) r.fail(where, "more than " + std::to_string(max_listed_users) + " users");
  for (std::size_t i = 0; i < j.size(); ++i) {
    const std::string at = where + "[" + std::to_string(i) + "]";
    const json& u = j[i];
    r.require_object(u, at);
    r.only_keys(u, at, {"nickname", "flags", "gift", "top_level", "presence", "detail", "field5"});
    if (!u.contains("nickname")) r.fail(at, "needs a \"nickname\"");
    const std::string nickname = read_nickname(r, u["nickname"], key_path(at, "nickname"));
    user_record rec;
    if (u.contains("flags")) rec.flags = read_user_flags(r, u["flags"], key_path(at, "flags"));
    if (u.contains("gift")) rec.gift = r.unsigned_as<std::uint32_t>(u["gift"], key_path(at, "gift"), 0xFFFFFFFF);
    if (u.contains("top_level")) {
      rec.top_level = r.unsigned_as<std::uint32_t>(u["top_level"], key_path(at, "top_level"), 0xFFFFFFFF);
    }
    if (u.contains("presence")) {
      rec.presence = r.unsigned_as<std::uint32_t>(u["presence"], key_path(at, "presence"), 0xFFFFFFFF);
    }
    if (u.contains("detail")) rec.detail = r.unsigned_as<std::uint8_t>(u["detail"], key_path(at, "detail"), 0xFF);
    if (u.contains("field5")) rec.field5 = r.unsigned_as<std::uint32_t>(u["field5"], key_path(at, "field5"), 0xFFFFFFFF);
    if (!users.emplace(nickname, rec).second) r.fail(at, "user \"" + nickname + "\" is listed twice");
  }
}

// Keys are nicknames, values their levels from 1 to max_operator_level. Wrapping the key in a JSON
// value reuses read_nickname's length and emptiness checks.
std::map<std::string, std::uint8_t> read_operators(const reader& r, const json& j, const std::string& where) {
  r.require_object(j, where);
  std::map<std::string, std::uint8_t> out;
  for (auto it = j.begin(); it != j.end(); ++it) {
    if (it.key() == "comment") continue;
    const std::string path = key_path(where, it.key());
    // Lower-casing before storing means lookups elsewhere must lower-case too, and "Ann" and "ann"
    // count as the same operator.
    const std::string nickname = lower_case(read_nickname(r, json(it.key()), path));
    const auto level =
        static_cast<std::uint8_t>(r.unsigned_number(it.value(), path, 1, max_operator_level));
    // Duplicates can only arise through lower-casing here, hence the note in the message.
    if (!out.emplace(nickname, level).second) r.fail(path, "listed twice (nicknames compare without case)");
  }
  return out;
}

// A name that is not a string, or not one of the five step names, fails.
protocol_step read_step(const reader& r, const json& j, const std::string& where, bool room_level) {
  const std::string name = j.is_string() ? j.get<std::string>() : std::string();
  const auto step = step_from_name(name);
  if (!step) {
    r.fail(where, "must be one of \"on_connect\", \"after_hello\", \"after_greeting\", \"after_login\", "
                  "\"after_sign_in\"");
  }
  // The room is known only from the login on.
  if (room_level && *step != protocol_step::after_login && *step != protocol_step::after_sign_in) {
    r.fail(where, "a room's session fault can only be \"after_login\" or \"after_sign_in\"");
  }
  return *step;
}

// Either a numeric result from 1 to 255 alone, or a non-empty reason of at most 255 bytes with an
// optional code.
login_refusal read_refusal(const reader& r, const json& j, const std::string& where) {
  r.require_object(j, where);
  r.only_keys(j, where, {"reason", "code", "result"});
  login_refusal out;
  // Equality of the two tests catches both "neither" and "both".
  if (j.contains("result") == j.contains("reason")) r.fail(where, "needs either \"reason\" or \"result\"");
  if (j.contains("result")) {
    out.result = static_cast<std::uint32_t>(r.unsigned_number(j["result"], key_path(where, "result"), 1, 255));
    if (j.contains("code")) r.fail(key_path(where, "code"), "only goes with \"reason\"");
    return out;
  }
  out.reason = r.text(j["reason"], key_path(where, "reason"), 255);
  if (out.reason.empty()) r.fail(key_path(where, "reason"), "cannot be empty");
  if (j.contains("code")) out.code = r.unsigned_as<std::uint32_t>(j["code"], key_path(where, "code"), 0xFFFFFFFF);
  return out;
}

// Reads a room's "session_faults". Unset members are later filled from the server-wide faults by
// session_faults::over.
session_faults read_session_faults(const reader& r, const json& j, const std::string& where) {
  r.require_object(j, where);
  r.only_keys(j, where, {"drop_after_bytes", "drop_at", "stall_at", "corrupt_at", "oversize_at", "refuse_login"});
  session_faults f;
  if (j.contains("drop_after_bytes")) {
    f.drop_after_bytes = r.unsigned_number(j["drop_after_bytes"], key_path(where, "drop_after_bytes"), 0, 1ull << 40);
  }
  // Pointers to members let one loop read the four step faults with the same room-level check.
  const std::pair<const char*, std::optional<protocol_step> session_faults::*> steps[] = {
      {"drop_at", &session_faults::drop_at},
      {"stall_at", &session_faults::stall_at},
      {"corrupt_at", &session_faults::corrupt_at},
      {"oversize_at", &session_faults::oversize_at}};
  for (const auto& [key, member] : steps) {
    if (j.contains(key)) f.*member = read_step(r, j[key], key_path(where, key), true);
  }
  if (j.contains("refuse_login")) f.refuse_login = read_refusal(r, j["refuse_login"], key_path(where, "refuse_login"));
  return f;
}

// An event is one action at a time offset. Only "notice" may carry a "code"; "visits" stores its
// number in the same code field.
room_event read_event(const reader& r, const json& j, const std::string& where) {
  r.require_object(j, where);
  static constexpr const char* action_keys[] = {"notice",       "adult_question", "newer_version",
                                                "invalidate",   "status_text",    "room_removed",
                                                "room_added",   "visits",         "users_gone"};
  r.only_keys(j, where,
              {"after", "code", "notice", "adult_question", "newer_version", "invalidate", "status_text",
               "room_removed", "room_added", "visits", "users_gone"});
  std::vector<std::string> present;
  for (const char* key : action_keys) {
    if (j.contains(key)) present.emplace_back(key);
  }
  // Requires exactly one action key, so present[0] below is always defined.
  if (present.size() != 1) {
    r.fail(where, "needs exactly one of \"notice\", \"adult_question\", \"newer_version\", \"invalidate\", "
                  "\"status_text\", \"room_removed\", \"room_added\", \"visits\", \"users_gone\"");
  }
  if (!j.contains("after")) r.fail(where, "needs \"after\" (seconds after the sign-in)");
  room_event e;
  e.after_seconds = r.real(j["after"], key_path(where, "after"), 0, max_event_seconds);
  const std::string& key = present[0];
  const std::string path = key_path(where, key);
  const json& value = j[key];
  if (j.contains("code") && key != "notice") r.fail(key_path(where, "code"), "only goes with \"notice\"");
  if (key == "notice") {
    e.what = room_event::kind::notice;
    e.text = r.text(value, path, 255);
    if (e.text.empty()) r.fail(path, "cannot be empty");
    if (j.contains("code")) e.code = r.unsigned_as<std::uint32_t>(j["code"], key_path(where, "code"), 0xFFFFFFFF);
  } else if (key == "newer_version" || key == "status_text") {
    e.what = key == "newer_version" ? room_event::kind::newer_version : room_event::kind::status_text;
    e.text = r.text(value, path, max_text_bytes);
  } else if (key == "room_added") {
    e.what = room_event::kind::room_added;
    e.text = r.text(value, path, max_text_bytes);  // checked once every room is read
  } else if (key == "invalidate") {
    // A value that is not a string becomes empty and fails with the list of allowed kinds.
    const std::string kind = value.is_string() ? value.get<std::string>() : std::string();
    e.what = room_event::kind::invalidate;
    if (kind == "users") {
      e.data_kind = control::data_kind::users;
    } else if (kind == "operators") {
      e.data_kind = control::data_kind::operators;
    } else if (kind == "configuration") {
      e.data_kind = control::data_kind::config;
    } else {
      r.fail(path, "must be \"users\", \"operators\" or \"configuration\"");
    }
  } else if (key == "visits") {
    e.what = room_event::kind::visits;
    e.code = r.unsigned_as<std::uint32_t>(value, path, 0xFFFFFFFF);
  } else {
    // The remaining three actions are flags that must be true.
    if (!r.flag(value, path)) r.fail(path, "can only be true (leave it out otherwise)");
    e.what = key == "adult_question" ? room_event::kind::adult_question
             : key == "room_removed" ? room_event::kind::room_removed
                                     : room_event::kind::users_gone;
  }
  return e;
}

// Reads the hosted parts from the room object itself, since hosted keys sit beside "password" and
// "server".
hosted_room read_hosted(const reader& r, const json& j, const std::string& where) {
  hosted_room h;
  // Defaults first, so a room without "configuration" still has every parameter, and
  // "configuration_access" below has entries to change.
  h.record.config = default_config();
  if (j.contains("info")) h.record.info = read_info(r, j["info"], key_path(where, "info"));
  if (j.contains("statistics")) h.record.statistics = read_statistics(r, j["statistics"], key_path(where, "statistics"));
  if (j.contains("profile")) h.record.profile = read_profile(r, j["profile"], key_path(where, "profile"));
  if (j.contains("configuration")) {
    h.record.config = read_configuration(r, j["configuration"], key_path(where, "configuration"));
  }
  // Read after "configuration", so a parameter can have both its value and its access flags set.
  // Only .number changes here.
  if (j.contains("configuration_access")) {
    // The access flags the room reports with a parameter (1: read-only).
    const json& access = j["configuration_access"];
    const std::string path = key_path(where, "configuration_access");
    r.require_object(access, path);
    // Unknown names are caught by find_config_parameter rather than only_keys, and a "comment" key
    // is skipped here too.
    for (auto it = access.begin(); it != access.end(); ++it) {
      if (it.key() == "comment") continue;
      if (!find_config_parameter(it.key())) r.fail(path, "unknown parameter \"" + it.key() + "\"");
      // Each access value is one byte, 0 to 255.
      h.record.config[it.key()].number = r.unsigned_as<std::uint32_t>(it.value(), key_path(path, it.key()), 0xFF);
    }
  }
  if (j.contains("users")) read_users(r, j["users"], key_path(where, "users"), h.record.users);
  if (j.contains("generated_users")) {
    h.generated_users = r.unsigned_number(j["generated_users"], key_path(where, "generated_users"), 0, max_generated_users);
  }
  if (j.contains("operators")) h.record.operators = read_operators(r, j["operators"], key_path(where, "operators"));
  if (j.contains("churn")) h.churn = r.real(j["churn"], key_path(where, "churn"), 0, max_churn_per_second);
  if (j.contains("sign_in_result")) {
    h.sign_in_result = r.unsigned_as<std::uint32_t>(j["sign_in_result"], key_path(where, "sign_in_result"), 0xFFFFFFFF);
  }
  if (j.contains("single_session")) h.single_session = r.flag(j["single_session"], key_path(where, "single_session"));
  if (j.contains("events")) {
    const json& events = j["events"];
    const std::string path = key_path(where, "events");
    if (!events.is_array()) r.fail(path, "must be a list");
    if (events.size() > max_events) r.fail(path, "more than " + std::to_string(max_events) + " events");
    for (std::size_t i = 0; i < events.size(); ++i) {
      // Events keep the order they are listed in.
      h.events.push_back(read_event(r, events[i], path + "[" + std::to_string(i) + "]"));
    }
  }
  if (j.contains("session_faults")) {
    h.faults = read_session_faults(r, j["session_faults"], key_path(where, "session_faults"));
  }
  // The lock picture follows the password switch, as the server keeps them.
  if (h.record.config["password_protected_room"].value == "on") h.record.info.flags |= 1;
  return h;
}

// "password" is required but may be empty. The outcome is read first, since it decides whether the
// hosted keys are allowed at all.
room_entry read_room(const reader& r, const json& j, const std::string& where,
                     const std::map<std::string, room_server_entry>& servers) {
  r.require_object(j, where);
  r.only_keys(j, where, {"password", "host", "port", "central_error", "refusal", "answer_error", "offline", "faults",
                         "server", "info", "statistics", "profile", "configuration", "configuration_access", "users", "generated_users",
                         "operators", "churn", "sign_in_result", "single_session", "events", "session_faults"});
  if (!j.contains("password")) r.fail(where, "needs a \"password\"");
  room_entry room;
  room.password = r.text(j["password"], key_path(where, "password"), max_text_bytes);
  room.outcome = read_outcome(r, j, where, servers);
  if (j.contains("faults")) room.faults = read_faults(r, j["faults"], key_path(where, "faults"));
  if (j.contains("server")) {
    room.hosted = read_hosted(r, j, where);
    // The hosted room remembers its server, which the "room_added" check in parse_scenario
    // compares.
    room.hosted->server = room.outcome.server;
  } else {
    for (const char* key : hosted_keys) {
      if (j.contains(key)) r.fail(key_path(where, key), "only goes with \"server\"");
    }
  }
  return room;
}

// "accept" gives status 1 and "refuse" gives status 2. "missing_item_2" keeps status 1 but omits
// item 2, and any integer up to 0xFFFFFFFF is taken as the status itself.
registration_outcome read_registration(const reader& r, const json& j, const std::string& where) {
  registration_outcome out;
  if (j.is_string()) {
    const std::string s = j.get<std::string>();
    if (s == "accept") {
      out.status = 1;
    } else if (s == "refuse") {
      out.status = 2;
    } else if (s == "missing_item_2") {
      out.omit_item_2 = true;
      out.status = 1;
    } else {
      r.fail(where, "must be \"accept\", \"refuse\", \"missing_item_2\" or a status number");
    }
    return out;
  }
  // Checked first so that a non-integer gets the same message as an unknown string, not a bare
  // range error.
  if (!j.is_number_integer()) r.fail(where, "must be \"accept\", \"refuse\", \"missing_item_2\" or a status number");
  out.status = static_cast<std::uint32_t>(r.unsigned_number(j, where, 0, 0xFFFFFFFF));
  return out;
}

}  // namespace

std::string_view step_name(protocol_step step) {
  switch (step) {
    case protocol_step::on_connect: return "on_connect";
    case protocol_step::after_hello: return "after_hello";
    case protocol_step::after_greeting: return "after_greeting";
    case protocol_step::after_login: return "after_login";
    case protocol_step::after_sign_in: return "after_sign_in";
  }
  // Reached only for a value outside the five steps.
  return "?";
}

// Searches the five steps through step_name, so each name is spelt in one place only.
std::optional<protocol_step> step_from_name(std::string_view name) {
  for (protocol_step s : {protocol_step::on_connect, protocol_step::after_hello, protocol_step::after_greeting,
                          protocol_step::after_login, protocol_step::after_sign_in}) {
    if (step_name(s) == name) return s;
  }
  return std::nullopt;
}

// Copies the wider faults and then replaces each member this one has set. For example, a room with
// stall_at after_login over a server with drop_at on_connect yields both faults.
session_faults session_faults::over(const session_faults& wider) const {
  session_faults out = wider;
  if (drop_after_bytes) out.drop_after_bytes = drop_after_bytes;
  if (drop_at) out.drop_at = drop_at;
  if (stall_at) out.stall_at = stall_at;
  if (corrupt_at) out.corrupt_at = corrupt_at;
  if (oversize_at) out.oversize_at = oversize_at;
  if (refuse_login) out.refuse_login = refuse_login;
  return out;
}

// Gives every room whose outcome names this server the port the server actually uses.
void scenario::set_room_server_port(const std::string& server, std::uint16_t port) {
  for (auto& [name, room] : rooms) {
    if (room.outcome.server == server) room.outcome.port = port;
  }
}

// Same merge as session_faults::over: a set member here wins, and an explicit reply of none still
// counts as set.
fault_modes fault_modes::over(const fault_modes& wider) const {
  fault_modes out = wider;
  if (close_after_key_exchange) out.close_after_key_exchange = close_after_key_exchange;
  if (one_byte_pieces) out.one_byte_pieces = one_byte_pieces;
  if (reply) out.reply = reply;
  return out;
}

// Falls back to the default for unlisted names. The returned reference lives as long as the
// scenario and its maps stay unchanged.
const registration_outcome& scenario::registration_for(const std::string& name) const {
  const auto it = registrations.find(name);
  return it == registrations.end() ? registration_default : it->second;
}

scenario parse_scenario(std::string_view json_text, const std::string& source) {
  const reader r(source);
  json root;
  try {
    // Syntax errors are turned into scenario_error with no key path, since they belong to no key.
    root = json::parse(json_text);
  } catch (const json::exception& e) {
    r.fail("", std::string("not valid JSON: ") + e.what());
  }
  r.require_object(root, "");
  r.only_keys(root, "", {"rooms", "registrations", "room_servers"});

  scenario out;
  // Read before "rooms" so that read_outcome can check each room's "server" against this map.
  if (root.contains("room_servers")) {
    const json& servers = root["room_servers"];
    r.require_object(servers, "room_servers");
    for (auto it = servers.begin(); it != servers.end(); ++it) {
      if (it.key() == "comment") continue;
      const std::string where = "room_servers." + it.key();
      // A server name has 1 to 64 bytes.
      if (it.key().empty() || it.key().size() > 64) r.fail("room_servers", "a server name must have 1 to 64 bytes");
      r.require_object(it.value(), where);
      r.only_keys(it.value(), where, {"port", "tls1_only"});
      room_server_entry e;
      if (it.value().contains("port")) {
        // Port 0 is accepted here, unlike a room's "port" outcome.
        e.port = static_cast<std::uint16_t>(r.unsigned_number(it.value()["port"], key_path(where, "port"), 0, 0xFFFF));
      }
      if (it.value().contains("tls1_only")) e.tls1_only = r.flag(it.value()["tls1_only"], key_path(where, "tls1_only"));
      out.room_servers.emplace(it.key(), e);
    }
  }
  if (root.contains("rooms")) {
    const json& rooms = root["rooms"];
    r.require_object(rooms, "rooms");
    // No "comment" key is skipped here: every key is a room name.
    for (auto it = rooms.begin(); it != rooms.end(); ++it) {
      const std::string where = "rooms." + it.key();
      if (it.key().empty()) r.fail("rooms", "a room name cannot be empty");
      if (it.key().size() > max_text_bytes) r.fail("rooms", "a room name is longer than 65535 bytes");
      out.rooms.emplace(it.key(), read_room(r, it.value(), where, out.room_servers));
    }
    // A second pass over the rooms, because a "room_added" event may name a room that comes later
    // in the object.
    for (const auto& [name, room] : out.rooms) {
      if (!room.hosted) continue;
      for (std::size_t i = 0; i < room.hosted->events.size(); ++i) {
        const room_event& e = room.hosted->events[i];
        if (e.what != room_event::kind::room_added) continue;
        const auto other = out.rooms.find(e.text);
        // The named room must exist, be hosted on the same server and differ from the room whose
        // event it is.
        if (other == out.rooms.end() || !other->second.hosted || other->second.hosted->server != room.hosted->server ||
            e.text == name) {
          r.fail("rooms." + name + ".events[" + std::to_string(i) + "].room_added",
                 "must name another room of room server \"" + room.hosted->server + "\"");
        }
      }
    }
  }
  if (root.contains("registrations")) {
    const json& regs = root["registrations"];
    r.require_object(regs, "registrations");
    r.only_keys(regs, "registrations", {"default", "names"});
    if (regs.contains("default")) {
      out.registration_default = read_registration(r, regs["default"], "registrations.default");
    }
    if (regs.contains("names")) {
      const json& names = regs["names"];
      r.require_object(names, "registrations.names");
      for (auto it = names.begin(); it != names.end(); ++it) {
        // Every key of "names" counts as a registration name, "comment" included.
        if (it.key().empty()) r.fail("registrations.names", "a name cannot be empty");
        out.registrations.emplace(it.key(),
                                  read_registration(r, it.value(), "registrations.names." + it.key()));
      }
    }
  }
  return out;
}

// Reads the whole file in binary mode, then parses it with the path as the source name for error
// messages.
scenario load_scenario(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw scenario_error(path + ": cannot open: " + std::strerror(errno));
  std::string text;
  char chunk[65536];
  // The loop also takes the last, partial chunk: read fails there, but gcount still reports the
  // bytes it got.
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    text.append(chunk, static_cast<std::size_t>(in.gcount()));
    // Checked after each chunk, so an oversized file is abandoned at most one chunk past the cap.
    if (text.size() > max_scenario_bytes) {
      throw scenario_error(path + ": larger than " + std::to_string(max_scenario_bytes) + " bytes");
    }
  }
  // bad() marks a real read failure; end of file alone leaves it clear.
  if (in.bad()) throw scenario_error(path + ": read error");
  return parse_scenario(text, path);
}

}  // namespace provider_sim
