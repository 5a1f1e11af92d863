#pragma once
// A small TLS room server for the control client's tests: one poll() thread
// accepts loopback connections, runs the server side of TLS through
// net::tls_session, cuts frames and hands each control packet to a handler.
// The standard handler plays a room: greeting, login, login answer, sign-in
// result and fetch answers.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "control/control_client.h"
#include "control/room_records.h"
#include "net/control_packet.h"

typedef struct ssl_ctx_st SSL_CTX;

namespace ctrl_test {

// SHA-256 of a PEM certificate, 64 upper-case hex digits.
std::string certificate_fingerprint(const std::string& cert_path);

class room_server {
 public:
  enum class accept_mode {
    tls,           // TLS, packets to the handler
    close_at_once, // accept, then close
    garbage,       // answer the client's first bytes with bytes that are not TLS
    plain_greeting, // a greeting frame in the clear at once, before any TLS
    silent,        // accept, read, never answer: a handshake that stalls
  };

  class connection {
   public:
    virtual ~connection() = default;
    virtual void send(const net::control_packet& packet) = 0;
    virtual void close() = 0;
    virtual int id() const = 0;
  };
  // Server thread, server mutex held.
  using handler = std::function<void(connection&, const net::control_packet&)>;

  room_server(const std::string& cert_path, const std::string& key_path);
  ~room_server();
  room_server(const room_server&) = delete;
  room_server& operator=(const room_server&) = delete;

  std::uint16_t port() const { return port_; }
  void set_handler(handler h);
  void set_accept_mode(accept_mode mode);
  // New connections use this certificate.
  void set_certificate(const std::string& cert_path, const std::string& key_path);

  // Every packet received, in order, over all connections.
  std::vector<net::control_packet> packets();
  std::size_t accepted() const { return accepted_.load(); }
  // Waits until `ready` holds for the packets received so far.
  bool wait_packets(const std::function<bool(const std::vector<net::control_packet>&)>& ready,
                    std::chrono::milliseconds limit = std::chrono::seconds(60));
  std::size_t count(std::int32_t command);
  // Sends to the newest open connection.
  void send(const net::control_packet& packet);
  // Frames made ahead (net::frame_body of serialized packets), encrypted and
  // written together: a peer that floods the client. Blocks while the client
  // does not read.
  void send_frames(std::string_view frames);

 private:
  struct peer;
  void run();
  void accept_one();
  void service(peer& p);

  int listen_fd_ = -1;
  int wake_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  std::recursive_mutex mutex_;
  std::condition_variable_any changed_;
  SSL_CTX* context_ = nullptr;
  handler handler_;
  accept_mode mode_ = accept_mode::tls;
  std::vector<std::unique_ptr<peer>> peers_;
  std::vector<net::control_packet> packets_;
  std::atomic<std::size_t> accepted_{0};
  std::atomic<bool> stop_{false};
  int next_id_ = 1;
  std::thread thread_;
};

// What the standard handler plays.
struct room_script {
  std::string password = "secret";
  std::uint8_t login_result = 0;
  std::vector<control::room_info> rooms;  // default: one room named as the login
  control::room_statistics statistics{1234, 7};
  control::room_profile profile{"one", "two", "three", "four", 42, "six"};
  std::vector<control::config_entry> config{{1, "audio_mode", "2", 0, ""}, {2, "welcome", "hi", 0, "x"}};
  std::vector<control::user_entry> users;
  std::vector<control::operator_entry> operators;
  bool sign_in_result = true;  // a 107 of kind 0 after the login answer
  std::uint32_t apply_result = 0;  // of 117, 119, 121
  std::uint32_t item_result = 0;
  // While set, apply answers wait in `held` until release_held_answers: a test
  // can look at an apply that is outstanding without racing the answer.
  std::atomic<bool> hold_applies{false};
  std::mutex held_mutex;
  std::vector<net::control_packet> held;
};

// Sends the held apply answers to the newest connection.
void release_held_answers(room_server& server, room_script& script);

room_server::handler standard_room(std::shared_ptr<room_script> script);

}  // namespace ctrl_test
