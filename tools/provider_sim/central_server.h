#pragma once
// The simulated central server: answers room lookups and registrations over
// the central protocol (key exchange, AES-256-CFB records) from a scenario,
// with optional faults. One poll() loop on a thread of its own serves every
// connection; all state except the log sink belongs to that thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "tools/provider_sim/scenario.h"

namespace provider_sim {

// Receives one line per request or protocol error, without a newline. Called
// on the server's thread. Never given a password.
using log_sink = std::function<void(const std::string& line)>;

// What the server has written; exact once it is stopped.
struct central_stats {
  std::uint64_t write_calls = 0;
  std::uint64_t bytes_written = 0;
};

struct central_options {
  std::uint16_t port = 2779;  // on 127.0.0.1; 0 picks a free port
  fault_modes faults;         // for every request; a room's own faults win
};

class central_server {
 public:
  central_server(scenario rooms, central_options options, log_sink log);
  ~central_server();  // stops
  central_server(const central_server&) = delete;
  central_server& operator=(const central_server&) = delete;

  // Binds and starts serving. False with `error` set when it cannot.
  bool start(std::string& error);
  void stop();
  std::uint16_t port() const;  // the bound port, once started
  central_stats stats() const;

 private:
  struct impl;
  std::unique_ptr<impl> impl_;
};

// Limits that keep a misbehaving client from growing the server without end.
inline constexpr std::size_t max_connections = 256;
inline constexpr std::size_t max_pending_output = 1 << 20;
inline constexpr int idle_timeout_ms = 120000;
// Pause between the single-byte writes of the piece-by-piece mode, so that
// the pieces reach the client as separate reads.
inline constexpr int piece_interval_ms = 1;
// Server-level error for a lookup whose copies of the name and password
// disagree; the client shows it as an unknown error.
inline constexpr std::uint32_t error_inconsistent_request = 3;
// Registration status for a request without a usable name.
inline constexpr std::uint32_t status_malformed_registration = 3;

}  // namespace provider_sim
