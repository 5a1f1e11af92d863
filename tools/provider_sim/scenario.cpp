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
constexpr std::size_t max_host_bytes = 253;

class reader {
 public:
  explicit reader(const std::string& source) : source_(source) {}

  [[noreturn]] void fail(const std::string& where, const std::string& what) const {
    throw scenario_error(source_ + ": " + (where.empty() ? what : where + ": " + what));
  }

  void require_object(const json& j, const std::string& where) const {
    if (!j.is_object()) fail(where, "must be an object");
  }

  // Unknown keys are refused so that a misspelt one is not silently ignored.
  void only_keys(const json& j, const std::string& where, std::initializer_list<std::string_view> allowed) const {
    for (auto it = j.begin(); it != j.end(); ++it) {
      if (it.key() == "comment") continue;
      if (std::find(allowed.begin(), allowed.end(), it.key()) == allowed.end()) {
        fail(where, "unknown key \"" + it.key() + "\"");
      }
    }
  }

  std::uint64_t unsigned_number(const json& j, const std::string& where, std::uint64_t min, std::uint64_t max) const {
    const std::string range = "must be an integer from " + std::to_string(min) + " to " + std::to_string(max);
    if (!j.is_number_integer()) fail(where, range);
    if (!j.is_number_unsigned() && j.get<std::int64_t>() < 0) fail(where, range);
    const std::uint64_t v = j.get<std::uint64_t>();
    if (v < min || v > max) fail(where, range);
    return v;
  }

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

 private:
  const std::string& source_;
};

std::string key_path(const std::string& parent, const std::string& key) {
  return parent.empty() ? key : parent + "." + key;
}

fault_modes read_faults(const reader& r, const json& j, const std::string& where) {
  r.require_object(j, where);
  r.only_keys(j, where,
              {"close_after_key_exchange", "one_byte_pieces", "never_answer", "garbage_reply", "corrupt_record"});
  fault_modes f;
  if (j.contains("close_after_key_exchange")) {
    f.close_after_key_exchange = static_cast<std::uint32_t>(r.unsigned_number(
        j["close_after_key_exchange"], key_path(where, "close_after_key_exchange"), 0, 1000000));
  }
  if (j.contains("one_byte_pieces")) f.one_byte_pieces = r.flag(j["one_byte_pieces"], key_path(where, "one_byte_pieces"));

  const std::pair<const char*, reply_fault> reply_keys[] = {{"never_answer", reply_fault::never_answer},
                                                            {"garbage_reply", reply_fault::garbage},
                                                            {"corrupt_record", reply_fault::corrupt_record}};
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

lookup_outcome read_outcome(const reader& r, const json& j, const std::string& where) {
  static constexpr std::string_view outcome_keys[] = {"port", "central_error", "refusal", "answer_error", "offline"};
  std::vector<std::string_view> present;
  for (std::string_view key : outcome_keys) {
    if (j.contains(std::string(key))) present.push_back(key);
  }
  if (present.size() != 1) {
    r.fail(where, "needs exactly one of \"port\", \"central_error\", \"refusal\", \"answer_error\" or \"offline\"" +
                      std::string(present.empty() ? "" : " (found several)"));
  }
  if (j.contains("host") && present[0] != "port") r.fail(key_path(where, "host"), "only goes with \"port\"");

  lookup_outcome out;
  const std::string key(present[0]);
  const json& value = j[key];
  const std::string path = key_path(where, key);
  if (key == "port") {
    out.what = lookup_outcome::kind::address;
    out.port = static_cast<std::uint16_t>(r.unsigned_number(value, path, 1, 0xFFFF));
    if (j.contains("host")) {
      out.host = r.text(j["host"], key_path(where, "host"), max_host_bytes);
      const bool printable = std::all_of(out.host.begin(), out.host.end(), [](char c) {
        return static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x7F;
      });
      if (out.host.empty() || !printable) r.fail(key_path(where, "host"), "must be a host name or address");
    }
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
    if (out.code == 0 || out.code == 2) {
      r.fail(path, "0 and 2 have meanings of their own: use \"port\" or \"refusal\"");
    }
  } else {
    if (!r.flag(value, path)) r.fail(path, "can only be true (leave it out otherwise)");
    out.what = lookup_outcome::kind::central_error;
    out.code = error_room_offline;
  }
  return out;
}

room_entry read_room(const reader& r, const json& j, const std::string& where) {
  r.require_object(j, where);
  r.only_keys(j, where,
              {"password", "host", "port", "central_error", "refusal", "answer_error", "offline", "faults"});
  if (!j.contains("password")) r.fail(where, "needs a \"password\"");
  room_entry room;
  room.password = r.text(j["password"], key_path(where, "password"), max_text_bytes);
  room.outcome = read_outcome(r, j, where);
  if (j.contains("faults")) room.faults = read_faults(r, j["faults"], key_path(where, "faults"));
  return room;
}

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
  if (!j.is_number_integer()) r.fail(where, "must be \"accept\", \"refuse\", \"missing_item_2\" or a status number");
  out.status = static_cast<std::uint32_t>(r.unsigned_number(j, where, 0, 0xFFFFFFFF));
  return out;
}

}  // namespace

fault_modes fault_modes::over(const fault_modes& wider) const {
  fault_modes out = wider;
  if (close_after_key_exchange) out.close_after_key_exchange = close_after_key_exchange;
  if (one_byte_pieces) out.one_byte_pieces = one_byte_pieces;
  if (reply) out.reply = reply;
  return out;
}

const registration_outcome& scenario::registration_for(const std::string& name) const {
  const auto it = registrations.find(name);
  return it == registrations.end() ? registration_default : it->second;
}

scenario parse_scenario(std::string_view json_text, const std::string& source) {
  const reader r(source);
  json root;
  try {
    root = json::parse(json_text);
  } catch (const json::exception& e) {
    r.fail("", std::string("not valid JSON: ") + e.what());
  }
  r.require_object(root, "");
  r.only_keys(root, "", {"rooms", "registrations"});

  scenario out;
  if (root.contains("rooms")) {
    const json& rooms = root["rooms"];
    r.require_object(rooms, "rooms");
    for (auto it = rooms.begin(); it != rooms.end(); ++it) {
      const std::string where = "rooms." + it.key();
      if (it.key().empty()) r.fail("rooms", "a room name cannot be empty");
      if (it.key().size() > max_text_bytes) r.fail("rooms", "a room name is longer than 65535 bytes");
      out.rooms.emplace(it.key(), read_room(r, it.value(), where));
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
        if (it.key().empty()) r.fail("registrations.names", "a name cannot be empty");
        out.registrations.emplace(it.key(),
                                  read_registration(r, it.value(), "registrations.names." + it.key()));
      }
    }
  }
  return out;
}

scenario load_scenario(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw scenario_error(path + ": cannot open: " + std::strerror(errno));
  std::string text;
  char chunk[65536];
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    text.append(chunk, static_cast<std::size_t>(in.gcount()));
    if (text.size() > max_scenario_bytes) {
      throw scenario_error(path + ": larger than " + std::to_string(max_scenario_bytes) + " bytes");
    }
  }
  if (in.bad()) throw scenario_error(path + ": read error");
  return parse_scenario(text, path);
}

}  // namespace provider_sim
