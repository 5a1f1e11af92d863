#pragma once
// Where central server requests go: one of the login hosts, or the
// alternative server named by the marker file beside the executable.

#include <cstdint>
#include <optional>
#include <string>

namespace control {

struct central_host {
  std::string host;
  std::uint16_t port = 2779;
};

struct central_endpoint {
  // A host name with one "%d", filled with an index from 0 to 9 per request.
  std::string login_host_pattern = "cs%d.holvane.net";
  std::uint16_t login_port = 2779;
  // When set, every request goes here instead.
  std::optional<central_host> alternative;

  // The host for one request; `index` is the request's own draw (0..9).
  central_host choose(unsigned index) const;
};

// The marker file's rule: absent → nullopt; empty (or blank) → 127.0.0.1:2779;
// otherwise "host:port" (or "host"). A malformed file gives nullopt and
// `error` says why, so the caller can tell the owner instead of silently
// talking to the login hosts.
std::optional<central_host> read_alternative_central(const std::string& path, std::string* error);

// "host:port" text; nullopt when malformed (port 1..65535).
std::optional<central_host> parse_central_host(const std::string& text);

// The marker file beside the executable.
inline constexpr const char* alternative_central_file = "local_cs.dat";

}  // namespace control
