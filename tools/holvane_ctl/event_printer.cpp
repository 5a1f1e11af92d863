/*
 * Builds each event line, either as one JSON object or as the event word followed by name=value
 * pairs, and writes it whole under a lock. The static helpers return already-encoded JSON values
 * for callers to put into fields. json_text quotes every string, so bytes from the network cannot
 * break a line.
 */
#include "tools/holvane_ctl/event_printer.h"

#include <cstdio>

namespace holvane_ctl {

namespace {

// Length of the well-formed UTF-8 sequence at `at`, 0 when it is not one
// (stray continuation bytes, overlong forms, surrogates, beyond U+10FFFF).
std::size_t utf8_sequence(const std::string& text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  // Only the second byte's range is narrowed. E0 and F0 raise its floor, which refuses overlong
  // forms. ED lowers its ceiling, which refuses surrogates, and F4 lowers it to stop at U+10FFFF.
  // Leads C0, C1, F5 and up, and bare continuation bytes, fall to the else branch.
  unsigned char low = 0x80, high = 0xBF;  // range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text counts as malformed.
  if (at + length > text.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  }
  return length;
}

}  // namespace

// Texts come from the network and need not be UTF-8; a byte that is not part
// of a well-formed sequence becomes U+FFFD, so every line stays valid JSON.
std::string json_text(const std::string& text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char escaped[8];
          std::snprintf(escaped, sizeof(escaped), "\\u%04x", c);
          out += escaped;
        } else if (c < 0x80) {
          out += static_cast<char>(c);
        } else if (const std::size_t n = utf8_sequence(text, i); n > 0) {
          out.append(text, i, n);
          i += n - 1;
        } else {
          // Only this one byte is replaced and the scan goes on at the next, so a cut-off E2 82 at
          // the end yields two U+FFFD.
          out += "\\ufffd";
        }
    }
  }
  return out + "\"";
}

std::string event_printer::users(const std::vector<control::user_entry>& list) {
  std::string out = "[";
  for (const control::user_entry& u : list) {
    // A comma goes before every element but the first: a size above 1 means something already
    // follows the bracket.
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

std::string event_printer::object(const fields& values) {
  std::string out = "{";
  for (const auto& [name, value] : values) {
    if (out.size() > 1) out += ",";
    out += json_text(name) + ":" + value;
  }
  return out + "}";
}

std::string event_printer::array(const std::vector<std::string>& encoded) {
  std::string out = "[";
  for (const std::string& v : encoded) {
    if (out.size() > 1) out += ",";
    out += v;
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
    // The text form writes names raw but values as encoded, so a string value keeps its JSON
    // quotes.
    for (const auto& [name, value] : values) line += " " + name + "=" + value;
  }
  // The line is built before the lock, which guards only the write; std::endl flushes each line.
  std::lock_guard lock(mutex_);
  out_ << line << std::endl;
}

}  // namespace holvane_ctl
