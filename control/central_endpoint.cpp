/*
 * Works out where central server requests go and reads the optional marker file that overrides it.
 * choose() returns the alternative server when one is set; otherwise it fills the login host
 * pattern with one digit from the caller's index. read_alternative_central() opens the file, reads
 * at most 4096 bytes and hands the trimmed text to parse_central_host(), which splits it at the
 * last colon and checks the host and port.
 */
#include "control/central_endpoint.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>

namespace control {
namespace {

std::string trimmed(const std::string& s) {
  std::size_t begin = 0, end = s.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(s[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(s[end - 1]))) --end;
  return s.substr(begin, end - begin);
}

// Accepts only letters, digits, '.' and '-' and at most 253 characters, so a colon left in the
// host (such as an IPv6 literal) makes the whole text invalid.
bool valid_host(const std::string& host) {
  if (host.empty() || host.size() > 253) return false;
  for (char c : host) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') return false;
  }
  return true;
}

}  // namespace

// Only the first "%d" is replaced, by the last decimal digit of the index: for the pattern
// "a%d.b", index 13 gives "a3.b". A pattern with no "%d" is used unchanged for every index.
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
  // The last colon separates the port, so "host:80" splits into "host" and 80. Text with no colon
  // keeps the default port 2779 from central_host.
  const std::size_t colon = t.rfind(':');
  central_host result;
  result.host = colon == std::string::npos ? t : t.substr(0, colon);
  if (!valid_host(result.host)) return std::nullopt;
  if (colon != std::string::npos) {
    const std::string port_text = t.substr(colon + 1);
    unsigned port = 0;
    // The whole remainder must be digits: "host:" (empty port), "host:80x" and "host:0" all return
    // nullopt.
    const auto [end, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
    if (ec != std::errc() || end != port_text.data() + port_text.size() || port == 0 || port > 65535) {
      return std::nullopt;
    }
    result.port = static_cast<std::uint16_t>(port);
  }
  return result;
}

std::optional<central_host> read_alternative_central(const std::string& path, std::string* error) {
  // The file itself, never through a link, and no wait on a FIFO.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  // A missing file (ENOENT) returns nullopt without setting `error`, so the caller uses the login
  // hosts. Any other open failure also returns nullopt but reports the reason.
  if (fd < 0) {
    if (errno != ENOENT && error) *error = path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    if (error) *error = path + ": not a regular file";
    return std::nullopt;
  }
  std::string content(4096, '\0');
  std::size_t got = 0;
  // Stops at end of file, or on any error other than EINTR, keeping whatever was read so far.
  while (got < content.size()) {
    const ssize_t n = ::read(fd, content.data() + got, content.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  content.resize(got);
  const std::string text = trimmed(content);
  if (text.empty()) return central_host{"127.0.0.1", 2779};
  auto parsed = parse_central_host(text);
  if (!parsed && error) *error = path + ": expected host:port, found \"" + text.substr(0, 80) + "\"";
  return parsed;
}

}  // namespace control
