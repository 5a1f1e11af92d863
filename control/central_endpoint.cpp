#include "control/central_endpoint.h"

#include <cctype>
#include <charconv>
#include <fstream>
#include <sstream>

namespace control {
namespace {

std::string trimmed(const std::string& s) {
  std::size_t begin = 0, end = s.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(s[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(s[end - 1]))) --end;
  return s.substr(begin, end - begin);
}

bool valid_host(const std::string& host) {
  if (host.empty() || host.size() > 253) return false;
  for (char c : host) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') return false;
  }
  return true;
}

}  // namespace

central_host central_endpoint::choose(unsigned index) const {
  if (alternative) return *alternative;
  // Textual, so that a pattern from configuration can never act as a format.
  const std::string& pattern = login_host_pattern;
  const std::size_t at = pattern.find("%d");
  if (at == std::string::npos) return {pattern, login_port};
  const char digit = static_cast<char>('0' + index % 10);
  return {pattern.substr(0, at) + digit + pattern.substr(at + 2), login_port};
}

std::optional<central_host> parse_central_host(const std::string& text) {
  const std::string t = trimmed(text);
  const std::size_t colon = t.rfind(':');
  central_host result;
  result.host = colon == std::string::npos ? t : t.substr(0, colon);
  if (!valid_host(result.host)) return std::nullopt;
  if (colon != std::string::npos) {
    const std::string port_text = t.substr(colon + 1);
    unsigned port = 0;
    const auto [end, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
    if (ec != std::errc() || end != port_text.data() + port_text.size() || port == 0 || port > 65535) {
      return std::nullopt;
    }
    result.port = static_cast<std::uint16_t>(port);
  }
  return result;
}

std::optional<central_host> read_alternative_central(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream content;
  content << in.rdbuf();
  const std::string text = trimmed(content.str().substr(0, 4096));
  if (text.empty()) return central_host{"127.0.0.1", 2779};
  auto parsed = parse_central_host(text);
  if (!parsed && error) *error = path + ": expected host:port, found \"" + text.substr(0, 80) + "\"";
  return parsed;
}

}  // namespace control
