/*
 * Plays a console on the room control port: a TLS client session runs over a plain loopback
 * socket. The socket I/O is done here, and the session only turns plaintext into ciphertext and
 * back. send frames a serialised packet, encrypts it and writes all of it. pump reads one chunk,
 * hands it to the session, writes back whatever the session answers, and splits the plaintext into
 * framed packets queued in ready_. read_packet and read_command drain that queue, pumping until a
 * packet arrives or the deadline, a close or a TLS failure stops them; a close and a TLS failure
 * stick, so later pumps return at once.
 */
#include "support/room_test_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "control/room_protocol_codes.h"
#include "net/tls_library.h"

namespace provider_sim::testing {
namespace {

using clock_type = std::chrono::steady_clock;

// The console's client settings: TLS 1.0 and up, its cipher list.
SSL_CTX* client_context() {
  // The context is built once on first use and shared by every client. The server's certificate is
  // not verified.
  static SSL_CTX* const context = [] {
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_min_proto_version(ctx, TLS1_VERSION);
    SSL_CTX_set_cipher_list(ctx, net::client_cipher_list);
    SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
    return ctx;
  }();
  return context;
}

}  // namespace

net::control_packet hello_packet() {
  net::control_packet p(control::room_command::hello);
  p.add_field(net::make_field_u8(0, 2));
  p.add_field(net::make_field_u8(1, 2));
  p.add_field(net::make_field_u8(2, 236));
  p.add_field(net::make_field_text(3, "windows"));
  // Fields 4 to 7 carry i times 0x01020304, so field 4 holds 0x04080C10 and field 5 holds
  // 0x050A0F14.
  for (std::int32_t i = 4; i <= 7; ++i) p.add_field(net::make_field_u32(i, 0x01020304u * static_cast<std::uint32_t>(i)));
  return p;
}

// create can give null, which connect checks before opening a socket.
room_test_client::room_test_client() : tls_(net::tls_session::create(client_context(), net::tls_role::client)) {}

room_test_client::~room_test_client() {
  if (fd_ >= 0) ::close(fd_);
}

bool room_test_client::connect(std::uint16_t port) {
  if (!tls_) return false;
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  return ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

bool room_test_client::send(const net::control_packet& packet) {
  std::string ciphertext;
  // The session may hand ciphertext out in several pieces, so they are collected before the write
  // loop.
  tls_->encrypt_and_queue(net::frame_body(packet.serialize()),
                          [&](std::string_view data) { ciphertext.append(data); });
  std::size_t done = 0;
  while (done < ciphertext.size()) {
    const ssize_t n = ::send(fd_, ciphertext.data() + done, ciphertext.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::string room_test_client::protocol() const {
  return tls_->handshake_complete() ? tls_->peer_info().protocol : std::string();
}

// Returns true when the caller should keep waiting, and false once the client is closed, TLS has
// failed or the deadline has passed. A poll timeout or EINTR returns true so the caller's loop
// rechecks the deadline.
bool room_test_client::pump(clock_type::time_point until) {
  if (closed_ || tls_failed_) return false;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - clock_type::now()).count();
  if (left <= 0) {
    timed_out_ = true;
    return false;
  }
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(left)) <= 0) return true;  // loop rechecks the deadline
  std::uint8_t buffer[65536];
  const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
  if (n < 0 && errno == EINTR) return true;
  if (n <= 0) {
    closed_ = true;
    return false;
  }
  bytes_received_ += static_cast<std::uint64_t>(n);
  std::string answer;
  const auto r = tls_->receive(buffer, static_cast<std::size_t>(n), [&](std::string_view d) { answer.append(d); });
  // Bytes the session wants to send in reply go straight back, so the handshake progresses while
  // the client is only reading.
  if (!answer.empty()) ::send(fd_, answer.data(), answer.size(), MSG_NOSIGNAL);
  // frames_ keeps partial frames across calls. A body that does not parse is dropped but still
  // counts toward largest_body_.
  frames_.feed(r.plaintext.data(), r.plaintext.size(), [&](std::string_view body) {
    largest_body_ = std::max(largest_body_, body.size());
    net::control_packet packet;
    if (packet.parse(body)) ready_.push_back(std::move(packet));
  });
  // Packets from this chunk are queued before the failure is recorded, so read_packet can still
  // return them.
  if (r.failed_now) {
    tls_failed_ = true;
    return false;
  }
  return true;
}

std::optional<net::control_packet> room_test_client::read_packet(std::chrono::milliseconds deadline) {
  const auto until = clock_type::now() + deadline;
  // Queued packets are returned first, even after a close or a TLS failure.
  while (ready_.empty() && pump(until)) {
  }
  if (ready_.empty()) return std::nullopt;
  net::control_packet p = std::move(ready_.front());
  ready_.pop_front();
  return p;
}

std::optional<net::control_packet> room_test_client::read_command(std::int32_t command,
                                                                  std::chrono::milliseconds deadline) {
  const auto until = clock_type::now() + deadline;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - clock_type::now());
    // The time left is clamped at zero, so a zero wait still returns a packet that is already
    // queued. Skipped packets use up the shared deadline.
    auto p = read_packet(std::max(left, std::chrono::milliseconds(0)));
    if (!p || p->command == command) return p;
  }
}

// Any first reply other than the greeting aborts. The packet that answers the login is returned
// whatever its command.
std::optional<net::control_packet> room_test_client::log_in(const std::string& room, const std::string& password) {
  if (!send(hello_packet())) return std::nullopt;
  const auto greeting = read_packet();
  if (!greeting || greeting->command != control::room_command::greeting) return std::nullopt;
  net::control_packet login(control::room_command::login);
  login.add_field(net::make_field_bytes(1, room));
  login.add_field(net::make_field_bytes(2, password));
  if (!send(login)) return std::nullopt;
  return read_packet();
}

}  // namespace provider_sim::testing
