#pragma once
// A simulated room server: TLS on 127.0.0.1, length-framed control packets,
// and the room control protocol of room_host for the scenario's rooms on it.
// One poll() loop on a thread of its own serves every connection; it also
// carries out the session faults at the protocol steps where they strike.

#include <chrono>
#include <cstdint>
#include <optional>
#include <memory>
#include <string>

#include "tools/provider_sim/central_server.h"
#include "tools/provider_sim/room_protocol.h"
#include "tools/provider_sim/scenario.h"

typedef struct ssl_ctx_st SSL_CTX;

namespace provider_sim {

struct room_server_options {
  std::string name;        // the scenario's name for the server
  std::uint16_t port = 0;  // on 127.0.0.1; 0 picks a free port
  std::shared_ptr<SSL_CTX> tls;
  double churn = 0;        // for rooms that set none
  session_faults faults;   // for every session; a room's own faults win
  // Connection faults (drop, stall, corrupt, oversize; the server's and the
  // rooms') strike only the first N connections, so a client's retries can be
  // seen to get through. Refused logins are not connection faults.
  std::optional<std::uint32_t> faulty_connections;
  std::chrono::milliseconds keep_alive_limit = provider_sim::keep_alive_limit;
};

class room_server {
 public:
  room_server(const scenario& rooms, room_server_options options, log_sink log);
  ~room_server();  // stops
  room_server(const room_server&) = delete;
  room_server& operator=(const room_server&) = delete;

  bool start(std::string& error);
  void stop();
  std::uint16_t port() const;

 private:
  struct impl;
  std::unique_ptr<impl> impl_;
};

// Bodies from clients are small; a frame announcing more ends the connection.
inline constexpr std::size_t max_client_frame = 1 << 20;
// Room servers queue whole user lists and the oversize frame.
inline constexpr std::size_t max_room_pending_output = 64u << 20;
// One byte more than the client takes in one body.
inline constexpr std::size_t oversize_frame_body = (20u << 20) + 1;
// A connection that is silent this long is closed without a word (a
// session past its refusal, a stalled one).
inline constexpr int room_idle_timeout_ms = 300000;

}  // namespace provider_sim
