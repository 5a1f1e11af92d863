/*
 * Turns a client-supplied name into a quoted log text: at most 80 bytes, with printable ASCII kept
 * and every other byte, quotes and backslashes included, written as \xNN.
 */
#include "tools/provider_sim/log_text.h"

namespace provider_sim {

std::string printable_name(const std::string& name) {
  constexpr std::size_t max_shown = 80;
  std::string out = "\"";
  for (std::size_t i = 0; i < name.size() && i < max_shown; ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      static constexpr char hex[] = "0123456789abcdef";
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 0xF];
    }
  }
  // Example: a 100-byte name shows its first 80 bytes and ends in "..." after the closing quote.
  out += name.size() > max_shown ? "\"..." : "\"";
  return out;
}

}  // namespace provider_sim
