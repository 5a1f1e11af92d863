#pragma once
// One line per event, as text or as a JSON object whose "event" field names
// it. Any thread: lines never interleave.

#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "control/control_client.h"

namespace holvane_ctl {

// A JSON string literal, quotes included.
std::string json_text(const std::string& text);

class event_printer {
 public:
  event_printer(std::ostream& out, bool json) : out_(out), json_(json) {}

  // Fields are (name, already-encoded JSON value); the text form prints them
  // as name=value.
  using fields = std::vector<std::pair<std::string, std::string>>;
  void print(const std::string& event, const fields& values);

  bool json() const { return json_; }

  static std::string number(std::int64_t v) { return std::to_string(v); }
  // Counters the server sends as unsigned 64-bit values.
  static std::string unsigned_number(std::uint64_t v) { return std::to_string(v); }
  static std::string boolean(bool v) { return v ? "true" : "false"; }
  static std::string users(const std::vector<control::user_entry>& list);
  static std::string names(const std::vector<std::string>& list);
  // A JSON object of already-encoded values; an array of encoded values.
  static std::string object(const fields& values);
  static std::string array(const std::vector<std::string>& encoded);

 private:
  std::mutex mutex_;
  std::ostream& out_;
  bool json_;
};

}  // namespace holvane_ctl
