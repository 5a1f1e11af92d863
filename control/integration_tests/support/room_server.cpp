/*
 * Runs a loopback TLS server on one background thread for tests. The constructor binds a
 * kernel-chosen port, opens a wake pipe and starts `run`, which each round polls the pipe, the
 * listening socket and every open peer for up to 100 ms. `accept_one` makes a peer shaped by the
 * current accept mode. `service` decrypts, cuts frames, records each parsed packet, wakes waiters
 * and calls the handler. Peers, packets, mode, handler and context share one recursive mutex, so a
 * handler running on the server thread with it held can still call the server's locked methods.
 */
#include "support/room_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include "net/frame_reassembler.h"
#include "net/tls_session.h"

namespace ctrl_test {

// Returns an empty string when the file can't be opened or holds no PEM certificate. Each digest
// byte becomes two upper-case hex digits, high nibble first, so byte 0x3A gives "3A".
std::string certificate_fingerprint(const std::string& cert_path) {
  FILE* f = std::fopen(cert_path.c_str(), "r");
  if (!f) return {};
  X509* cert = PEM_read_X509(f, nullptr, nullptr, nullptr);
  std::fclose(f);
  if (!cert) return {};
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  X509_digest(cert, EVP_sha256(), digest, &length);
  X509_free(cert);
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    out.push_back(hex[digest[i] >> 4]);
    out.push_back(hex[digest[i] & 15]);
  }
  return out;
}

namespace {

// Throws if the context can't be made or either file fails to load; the context is freed before
// the second throw. The minimum version and the security-level-0 cipher list let TLS 1.0 and older
// ciphers through.
SSL_CTX* make_context(const std::string& cert_path, const std::string& key_path) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  if (!ctx) throw std::runtime_error("SSL_CTX_new");
  SSL_CTX_set_min_proto_version(ctx, TLS1_VERSION);
  SSL_CTX_set_cipher_list(ctx, "DEFAULT:@SECLEVEL=0");
  if (SSL_CTX_use_certificate_file(ctx, cert_path.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_use_PrivateKey_file(ctx, key_path.c_str(), SSL_FILETYPE_PEM) != 1) {
    SSL_CTX_free(ctx);
    throw std::runtime_error("certificate files");
  }
  return ctx;
}

// Loops because `send` may take only part of the buffer. It stops at the first error or zero
// return, and the rest is dropped without a report. MSG_NOSIGNAL turns a write to a closed client
// into an error return instead of SIGPIPE.
void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

// A fd of -1 marks a closed peer. Closed peers stay in `peers_` until the server is destroyed, and
// `run`, `send` and `send_frames` skip them. Garbage and silent peers never get a TLS session.
struct room_server::peer final : room_server::connection {
  int fd = -1;
  int peer_id = 0;
  std::unique_ptr<net::tls_session> session;
  net::frame_reassembler frames;
  bool silent = false;

  ~peer() override { close(); }
  void send(const net::control_packet& packet) override {
    if (fd < 0 || !session) return;
    // The packet is framed, then encrypted; every ciphertext chunk the session emits goes straight
    // to the socket.
    session->encrypt_and_queue(net::frame_body(packet.serialize()), [this](std::string_view c) { write_all(fd, c); });
  }
  void send_frames(std::string_view frames) {
    if (fd < 0 || !session) return;
    session->encrypt_and_queue(frames, [this](std::string_view c) { write_all(fd, c); });
  }
  // `shutdown` before `close` makes the client see the end of the stream at once. Setting fd to -1
  // makes a second call do nothing.
  void close() override {
    if (fd < 0) return;
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
    fd = -1;
  }
  int id() const override { return peer_id; }
};

// Port 0 lets the kernel pick a free port, which `getsockname` reads back into `port_`. The wake
// pipe is made before the thread starts because `run` polls it from its first round.
room_server::room_server(const std::string& cert_path, const std::string& key_path) {
  context_ = make_context(cert_path, key_path);
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_fd_, 16) != 0) {
    throw std::runtime_error("listen");
  }
  socklen_t length = sizeof a;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&a), &length);
  port_ = ntohs(a.sin_port);
  if (::pipe(wake_) != 0) throw std::runtime_error("pipe");
  thread_ = std::thread([this] { run(); });
}

// The byte in the pipe wakes `poll` at once instead of after up to 100 ms. The thread is joined
// before `peers_` is cleared, so no `service` call is still using a peer.
room_server::~room_server() {
  stop_ = true;
  const char b = 0;
  (void)!::write(wake_[1], &b, 1);
  thread_.join();
  peers_.clear();
  ::close(listen_fd_);
  ::close(wake_[0]);
  ::close(wake_[1]);
  SSL_CTX_free(context_);
}

void room_server::set_handler(handler h) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(h);
}

void room_server::set_accept_mode(accept_mode mode) {
  std::lock_guard lock(mutex_);
  mode_ = mode;
}

// `accept_one` reads `context_` under the same mutex, so only connections accepted after this call
// get the new certificate.
void room_server::set_certificate(const std::string& cert_path, const std::string& key_path) {
  std::lock_guard lock(mutex_);
  SSL_CTX_free(context_);
  context_ = make_context(cert_path, key_path);
}

std::vector<net::control_packet> room_server::packets() {
  std::lock_guard lock(mutex_);
  return packets_;
}

bool room_server::wait_packets(const std::function<bool(const std::vector<net::control_packet>&)>& ready,
                               std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return ready(packets_); });
}

std::size_t room_server::count(std::int32_t command) {
  std::lock_guard lock(mutex_);
  std::size_t n = 0;
  for (const auto& p : packets_) n += p.command == command ? 1 : 0;
  return n;
}

// Walks from the newest peer back and sends to the first one still open. With no open peer,
// nothing is sent.
void room_server::send(const net::control_packet& packet) {
  std::lock_guard lock(mutex_);
  for (auto it = peers_.rbegin(); it != peers_.rend(); ++it) {
    if ((*it)->fd >= 0) {
      (*it)->send(packet);
      return;
    }
  }
}

void room_server::send_frames(std::string_view frames) {
  std::lock_guard lock(mutex_);
  for (auto it = peers_.rbegin(); it != peers_.rend(); ++it) {
    if ((*it)->fd >= 0) {
      (*it)->send_frames(frames);
      return;
    }
  }
}

// `accepted_` is counted and waiters are woken before the mode applies, so connections closed at
// once are counted too.
void room_server::accept_one() {
  const int fd = ::accept(listen_fd_, nullptr, nullptr);
  if (fd < 0) return;
  // Packets go out one write each, like a room server's: without this Nagle
  // would hold the second of two until the client's acknowledgement.
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  accepted_.fetch_add(1);
  std::lock_guard lock(mutex_);
  changed_.notify_all();
  if (mode_ == accept_mode::close_at_once) {
    ::close(fd);
    return;
  }
  // Each new peer gets the next id, starting at 1.
  auto p = std::make_unique<peer>();
  p->fd = fd;
  p->peer_id = next_id_++;
  if (mode_ == accept_mode::plain_greeting) {
    // The greeting goes out unencrypted before any TLS session exists on this connection.
    write_all(fd, net::frame_body(net::control_packet(control::room_command::greeting).serialize()));
  }
  p->silent = mode_ == accept_mode::silent;
  // A peer without a session is either silent or garbage; `service` tells them apart by the
  // `silent` flag.
  if (mode_ != accept_mode::garbage && !p->silent) {
    p->session = net::tls_session::create(context_, net::tls_role::server);
  }
  peers_.push_back(std::move(p));
}

// Called from `run` with the mutex held. A read of zero bytes or an error closes the peer.
void room_server::service(peer& p) {
  char buffer[65536];
  const ssize_t n = ::recv(p.fd, buffer, sizeof buffer, 0);
  if (n <= 0) {
    p.close();
    return;
  }
  if (p.silent) return;  // read and dropped: the handshake never goes on
  if (!p.session) {
    // Garbage mode answers the client's hello with bytes that are not TLS.
    // (Before the client speaks, its connection is not yet TLS.)
    write_all(p.fd, std::string(64, 'G'));
    return;
  }
  // Handshake replies the session produces are written to the socket from inside `receive`.
  auto result = p.session->receive(reinterpret_cast<const std::uint8_t*>(buffer), static_cast<std::size_t>(n),
                                   [&p](std::string_view c) { write_all(p.fd, c); });
  if (result.failed_now) {
    p.close();
    return;
  }
  // Reads that only moved the handshake forward give no plaintext.
  if (result.plaintext.empty()) return;
  // A frame can span several reads; the reassembler keeps the partial bytes and calls back once
  // per complete body. Bodies that don't parse are skipped.
  p.frames.feed(result.plaintext.data(), result.plaintext.size(), [&](std::string_view body) {
    net::control_packet packet;
    if (!packet.parse(body)) return;
    packets_.push_back(packet);
    changed_.notify_all();
    // The fd check skips the handler once an earlier packet's handler has closed this connection.
    if (handler_ && p.fd >= 0) handler_(p, packet);
  });
}

// Each round rebuilds the poll list under the lock: fds[0] is the wake pipe, fds[1] the listener,
// and fds[i + 2] belongs to order[i]. `poll` runs unlocked, so test-thread calls aren't blocked
// while it waits. The 100 ms timeout lets `stop_` be checked again.
void room_server::run() {
  while (!stop_) {
    std::vector<pollfd> fds;
    fds.push_back({wake_[0], POLLIN, 0});
    fds.push_back({listen_fd_, POLLIN, 0});
    std::vector<peer*> order;
    {
      std::lock_guard lock(mutex_);
      for (auto& p : peers_) {
        if (p->fd < 0) continue;
        fds.push_back({p->fd, POLLIN, 0});
        order.push_back(p.get());
      }
    }
    if (::poll(fds.data(), fds.size(), 100) <= 0) continue;
    // Accepting first can add to `peers_`. The pointers in `order` stay valid because the peer
    // objects don't move when the vector grows.
    if (fds[1].revents & POLLIN) accept_one();
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < order.size(); ++i) {
      // POLLHUP and POLLERR are serviced too, so the `recv` in `service` sees the hang-up and
      // closes the peer.
      if (order[i]->fd >= 0 && (fds[i + 2].revents & (POLLIN | POLLHUP | POLLERR))) service(*order[i]);
    }
  }
}

room_server::handler standard_room(std::shared_ptr<room_script> script) {
  return [script](room_server::connection& c, const net::control_packet& p) {
    using namespace control;
    switch (p.command) {
      case room_command::hello: c.send(net::control_packet(room_command::greeting)); break;
      case room_command::login: {
        // Field 1 of the login holds the room name and field 2 the password.
        const std::string room = text_of(p, 1);
        net::control_packet answer(room_command::login_answer);
        const bool ok = script->login_result == 0 && text_of(p, 2) == script->password;
        // On success the result is 0. Otherwise it is the script's `login_result`, or 1 when that
        // is 0 and only the password was wrong.
        answer.add_field(net::make_field_u8(1, ok ? 0 : (script->login_result ? script->login_result : 1)));
        if (ok) {
          std::vector<room_info> rooms = script->rooms;
          if (rooms.empty()) {
            room_info r;
            r.nickname = room;
            r.status = 3;
            r.status_text = "hello";
            rooms.push_back(r);
          }
          answer.add_field(net::make_field_u32(5, static_cast<std::uint32_t>(rooms.size())));
          for (std::size_t i = 0; i < rooms.size(); ++i) {
            // Each room takes four consecutive field ids from 6: room 0 uses 6–9 and room 1 uses
            // 10–13.
            const auto b = static_cast<std::int32_t>(6 + 4 * i);
            answer.add_field(net::make_field_bytes(b, write_room_info(rooms[i])));
            answer.add_field(net::make_field_bytes(b + 1, write_statistics(script->statistics)));
            answer.add_field(net::make_field_bytes(b + 2, write_profile(script->profile)));
            answer.add_field(net::make_field_bytes(b + 3, write_config_list(script->config)));
          }
        }
        c.send(answer);
        // The sign-in result is kind 0 (field 1) and carries the room name (field 2).
        if (ok && script->sign_in_result) {
          net::control_packet result(room_command::operation_result);
          result.add_field(net::make_field_u32(0, 0));
          result.add_field(net::make_field_u8(1, 0));
          result.add_field(net::make_field_bytes(2, room));
          c.send(result);
        }
        break;
      }
      case room_command::fetch: {
        // Field 1 selects the list. Any kind other than users or config is answered with the
        // operator records.
        const std::uint8_t kind = p.get_field(1).as_u8();
        net::control_packet answer(room_command::fetch_answer);
        answer.add_field(net::make_field_u32(0, 0));
        answer.add_field(net::make_field_u8(1, kind));
        answer.add_field(net::make_field_bytes(2, text_of(p, 2)));
        if (kind == data_kind::users) {
          answer.add_field(net::make_field_bytes(3, write_user_list(script->users)));
        } else if (kind == data_kind::config) {
          answer.add_field(net::make_field_bytes(3, write_config_list(script->config)));
        } else {
          answer.add_field(net::make_field_bytes(3, write_operator_records(script->operators)));
        }
        c.send(answer);
        break;
      }
      case room_command::profile:
      case room_command::config:
      case room_command::operators: {
        // The apply is answered with the same changes, the script's result
        // and one item result per edit.
        net::control_packet answer(p.command + 1);
        for (const auto& [id, field] : p.all_fields()) answer.add_field(field);
        answer.add_field(net::make_field_u32(0, script->apply_result));
        answer.add_field(net::make_field_u8(65535, 0));
        const std::uint32_t n = p.get_field(2).as_u32();
        // Field 2 holds the edit count n, and the request's edits start at field 3. The item block
        // starts at 2n + 3: for n = 2, tail is 7, and the keys from fields 3 and 5 are re-added as
        // 8 and 10, with item results at 9 and 11.
        std::int32_t tail = static_cast<std::int32_t>(2 * n + 3);
        std::uint32_t m = n;
        if (p.command == room_command::operators) {
          // For operators, the field at tail holds a further count r, which moves tail to 2n + 4 +
          // r. For n = 2 and r = 1, field 9 gets a count of 0 and no items.
          const std::uint32_t r = p.get_field(tail).as_u32();
          tail = static_cast<std::int32_t>(2 * n + 4 + r);
        }
        if (p.command != room_command::operators) {
          answer.add_field(net::make_field_u32(tail, m));
          for (std::uint32_t j = 0; j < m; ++j) {
            const auto b = static_cast<std::int32_t>(tail + 1 + 2 * static_cast<std::int32_t>(j));
            // The copied field keeps its own id; re-add it under the item's.
            net::packet_field key = p.get_field(3 + 2 * static_cast<std::int32_t>(j));
            key.id = b;
            answer.add_field(key);
            answer.add_field(net::make_field_u32(b + 1, script->item_result));
          }
        } else {
          answer.add_field(net::make_field_u32(tail, 0));
        }
        // A held answer is stored instead of sent, with the server mutex still held.
        if (script->hold_applies) {
          std::lock_guard lock(script->held_mutex);
          script->held.push_back(std::move(answer));
          break;
        }
        c.send(answer);
        break;
      }
      default: break;
    }
  };
}

// The answers are moved out under `held_mutex` and sent after it is released. Each goes to
// whichever connection is newest and open at that moment.
void release_held_answers(room_server& server, room_script& script) {
  std::vector<net::control_packet> held;
  {
    std::lock_guard lock(script.held_mutex);
    held.swap(script.held);
  }
  for (const auto& answer : held) server.send(answer);
}

}  // namespace ctrl_test
