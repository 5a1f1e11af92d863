#include "tools/holvane_ctl/event_printer.h"

#include <cstdio>

namespace holvane_ctl {

std::string json_text(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof(escaped), "\\u%04x", c);
          out += escaped;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

std::string event_printer::users(const std::vector<control::user_entry>& list) {
  std::string out = "[";
  for (const control::user_entry& u : list) {
    if (out.size() > 1) out += ",";
    out += "{\"nickname\":" + json_text(u.nickname) + ",\"flags\":" + std::to_string(u.field3) +
           ",\"gift\":" + std::to_string(u.field4) + ",\"top_level\":" + std::to_string(u.field6) +
           ",\"presence\":" + std::to_string(u.field7) + "}";
  }
  return out + "]";
}

std::string event_printer::names(const std::vector<std::string>& list) {
  std::string out = "[";
  for (const std::string& n : list) {
    if (out.size() > 1) out += ",";
    out += json_text(n);
  }
  return out + "]";
}

void event_printer::print(const std::string& event, const fields& values) {
  std::string line;
  if (json_) {
    line = "{\"event\":" + json_text(event);
    for (const auto& [name, value] : values) line += "," + json_text(name) + ":" + value;
    line += "}";
  } else {
    line = event;
    for (const auto& [name, value] : values) line += " " + name + "=" + value;
  }
  std::lock_guard lock(mutex_);
  out_ << line << std::endl;
}

}  // namespace holvane_ctl
