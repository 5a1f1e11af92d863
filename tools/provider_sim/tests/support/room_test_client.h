#pragma once
// A blocking room control client for the simulator's tests: the console's
// TLS session in the client role over a plain socket, with length frames.
// Every wait has a deadline; nothing here asserts.

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "net/control_packet.h"
#include "net/frame_reassembler.h"
#include "net/tls_session.h"
#include "support/central_test_client.h"

namespace provider_sim::testing {

class room_test_client {
 public:
  room_test_client();
  ~room_test_client();
  room_test_client(const room_test_client&) = delete;
  room_test_client& operator=(const room_test_client&) = delete;

  bool connect(std::uint16_t port);
  bool send(const net::control_packet& packet);
  // The next packet; nullopt when the connection ends, TLS fails or time is up.
  std::optional<net::control_packet> read_packet(std::chrono::milliseconds deadline = default_deadline);
  // The next packet with this command, skipping others.
  std::optional<net::control_packet> read_command(std::int32_t command,
                                                  std::chrono::milliseconds deadline = default_deadline);
  // Hello, greeting, login; the login answer, or nullopt.
  std::optional<net::control_packet> log_in(const std::string& room, const std::string& password);

  bool tls_failed() const { return tls_failed_; }
  bool closed() const { return closed_; }
  bool timed_out() const { return timed_out_; }
  std::string protocol() const;
  std::uint64_t bytes_received() const { return bytes_received_; }
  // Size of the largest body received so far.
  std::size_t largest_body() const { return largest_body_; }

 private:
  bool pump(std::chrono::steady_clock::time_point until);

  int fd_ = -1;
  std::unique_ptr<net::tls_session> tls_;
  net::frame_reassembler frames_;
  std::deque<net::control_packet> ready_;
  bool tls_failed_ = false;
  bool closed_ = false;
  bool timed_out_ = false;
  std::uint64_t bytes_received_ = 0;
  std::size_t largest_body_ = 0;
};

// The hello a console sends.
net::control_packet hello_packet();

}  // namespace provider_sim::testing
