/*
 * Serves one simulated room server over TLS on a loopback port, from its own thread. A poll loop
 * accepts sockets, decrypts and reassembles frames, parses control packets and hands them to
 * room_host, then turns the actions returned into encrypted output. Injected faults act here on
 * the socket side: at protocol steps (oversize frame, corrupted record, stall, drop) and by a byte
 * limit. The host and the connection map are touched only by the loop thread. start must come
 * first; stop, also run by the destructor, sets a flag and writes to a wake pipe so poll returns.
 */
#include "tools/provider_sim/room_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <map>
#include <thread>
#include <vector>

#include "net/frame_reassembler.h"
#include "net/tls_session.h"

namespace provider_sim {
namespace {

// Per-socket state. `out` holds ciphertext, and out_offset counts its already-sent prefix.
// want_write is set when send would block and cleared when poll reports POLLOUT. A dead connection
// stays in the map until the end of the loop iteration.
struct connection {
  int fd = -1;
  session_id id = 0;
  std::unique_ptr<net::tls_session> tls;
  net::frame_reassembler frames;
  std::string out;
  std::size_t out_offset = 0;
  bool want_write = false;
  bool dead = false;
  bool closing = false;     // close once the queued bytes are out
  bool dropping = false;    // nothing more is queued
  bool stalled = false;     // input is read and dropped, nothing is answered
  bool corrupt_next = false;
  bool handshake_logged = false;
  bool spared = false;      // past the server's faulty connections: no faults
  std::uint64_t written = 0;
  // When set, the total number of bytes the connection may write before it is closed.
  std::optional<std::uint64_t> byte_limit;
  // Refreshed by every read and every successful send; drives the idle close.
  sim_clock::time_point last_activity{};

  bool has_output() const { return out_offset < out.size(); }
};

}  // namespace

struct room_server::impl {
  scenario rooms;
  room_server_options options;
  log_sink log;
  int listen_fd = -1;
  // stop writes one byte here so a blocked poll returns and the loop sees `stopping`.
  int wake_read = -1, wake_write = -1;
  std::uint16_t bound_port = 0;
  std::atomic<bool> stopping{false};
  std::thread thread;

  // Loop thread only (built before it starts).
  std::unique_ptr<room_host> host;
  std::map<session_id, std::unique_ptr<connection>> connections;
  // Starting at 1 means no session gets id 0, which to_room takes to mean "except nobody".
  session_id next_id = 1;

  impl(const scenario& s, room_server_options o, log_sink l) : rooms(s), options(std::move(o)), log(std::move(l)) {}

  // Connection sockets are closed by run before it returns; these three are closed here.
  ~impl() {
    for (int fd : {listen_fd, wake_read, wake_write}) {
      if (fd >= 0) ::close(fd);
    }
  }

  void say(const connection& c, const std::string& what) const {
    if (log) log("room server " + options.name + " #" + std::to_string(c.id) + " " + what);
  }

  // Binds the loopback address only. The port actually bound is read back through getsockname, so
  // with port 0 the system's choice is reported. On failure, descriptors already opened are left
  // for the destructor.
  bool start(std::string& error) {
    if (thread.joinable()) {
      error = "already started";
      return false;
    }
    if (!options.tls) {
      error = "no TLS context";
      return false;
    }
    // Reads errno, so it must be called right after the failing call.
    auto fail = [&](const std::string& step) {
      error = step + ": " + std::strerror(errno);
      return false;
    };
    listen_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listen_fd < 0) return fail("socket");
    int one = 1;
    setsockopt(listen_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(options.port);
    if (::bind(listen_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      return fail("bind 127.0.0.1:" + std::to_string(options.port));
    }
    if (::listen(listen_fd, 64) != 0) return fail("listen");
    socklen_t length = sizeof address;
    if (::getsockname(listen_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return fail("getsockname");
    bound_port = ntohs(address.sin_port);
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_NONBLOCK | O_CLOEXEC) != 0) return fail("pipe");
    wake_read = pipe_fds[0];
    wake_write = pipe_fds[1];
    // The host is built before the thread starts, so the loop thread sees it without locking.
    room_host_options host_options;
    host_options.churn = options.churn;
    host_options.faults = options.faults;
    host_options.log = log;
    host_options.keep_alive_limit = options.keep_alive_limit;
    host = std::make_unique<room_host>(rooms, options.name, host_options, sim_clock::now());
    thread = std::thread([this] { run(); });
    // Linux limits thread names to 15 characters plus the terminator, hence the cut.
    pthread_setname_np(thread.native_handle(), ("sim-room-" + options.name).substr(0, 15).c_str());
    return true;
  }

  // Does nothing before start or after an earlier stop, since a joined thread is no longer
  // joinable. The pipe is never read: the byte only wakes poll, and the loop leaves on the flag.
  void stop() {
    if (!thread.joinable()) return;
    stopping = true;
    const char byte = 1;
    while (::write(wake_write, &byte, 1) < 0 && errno == EINTR) {
    }
    thread.join();
  }

  // Each pass rebuilds the poll set: index 0 is the wake pipe, 1 the listener, and i + 2 the
  // connection at polled[i]. Then it accepts, reads, runs the host's timers, flushes, closes
  // finished or idle connections, and drops the dead ones last.
  void run() {
    std::vector<pollfd> fds;
    std::vector<connection*> polled;
    while (!stopping) {
      fds.clear();
      polled.clear();
      fds.push_back({wake_read, POLLIN, 0});
      fds.push_back({listen_fd, POLLIN, 0});
      for (const auto& [id, c] : connections) {
        fds.push_back({c->fd, static_cast<short>(POLLIN | (c->want_write ? POLLOUT : 0)), 0});
        polled.push_back(c.get());
      }
      const int ready = ::poll(fds.data(), fds.size(), poll_timeout_ms());
      // On EINTR, `ready` is negative, so the accept and read steps are skipped but timers and
      // flushes still run.
      if (ready < 0 && errno != EINTR) {
        if (log) log("room server " + options.name + ": poll failed: " + std::strerror(errno) + ", no longer serving");
        break;
      }
      if (stopping) break;
      auto now = sim_clock::now();
      // New connections enter the map but not `polled`, and std::map inserts move no nodes, so the
      // pointers gathered above stay valid.
      if (ready > 0 && (fds[1].revents & POLLIN)) accept_all(now);
      for (std::size_t i = 0; ready > 0 && i < polled.size(); ++i) {
        connection& c = *polled[i];
        const short revents = fds[i + 2].revents;
        // POLLOUT clears the flag so the flush below tries to send again.
        if (revents & POLLOUT) c.want_write = false;
        if (!c.dead && (revents & (POLLIN | POLLHUP | POLLERR))) read_from(c, now);
      }
      now = sim_clock::now();
      apply(host->tick(now), now);
      for (auto& [id, c] : connections) {
        if (!c->dead && c->has_output() && !c->want_write) flush(*c, now);
        if (!c->dead && c->closing && !c->has_output()) close(*c);
        // Separate from the host's keep-alive limit: any connection with no read or write for
        // room_idle_timeout_ms is closed here.
        if (!c->dead && now - c->last_activity > std::chrono::milliseconds(room_idle_timeout_ms)) {
          say(*c, "idle for too long, closing");
          close(*c);
        }
      }
      // Erased only here, after every loop over the map, so references held during the pass stay
      // valid.
      std::erase_if(connections, [](const auto& entry) { return entry.second->dead; });
    }
    for (auto& [id, c] : connections) close(*c);
    connections.clear();
  }

  // The earliest of the host's deadline and each connection's idle deadline, and never more than
  // one idle timeout away. Rounding up keeps poll from waking just before a deadline and spinning
  // at 0: 2.3 ms left gives 3.
  int poll_timeout_ms() const {
    const auto now = sim_clock::now();
    auto next = std::min(host->next_deadline(), now + std::chrono::milliseconds(room_idle_timeout_ms));
    for (const auto& [id, c] : connections) {
      next = std::min(next, c->last_activity + std::chrono::milliseconds(room_idle_timeout_ms));
    }
    if (next <= now) return 0;
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(next - now).count());
  }

  // Accepts until accept4 fails, which happens once the backlog is empty. Ids are given before the
  // checks, so rejected sockets use up ids too.
  void accept_all(sim_clock::time_point now) {
    for (;;) {
      const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) return;
      // Updates go out as they happen; Nagle would hold a small one back
      // until the client acknowledged the one before.
      const int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      auto c = std::make_unique<connection>();
      c->fd = fd;
      c->id = next_id++;
      c->last_activity = now;
      if (connections.size() >= max_connections) {
        say(*c, "too many connections, closing");
        ::close(fd);
        continue;
      }
      c->tls = net::tls_session::create(options.tls.get(), net::tls_role::server);
      if (!c->tls) {
        say(*c, "cannot set up TLS, closing");
        ::close(fd);
        continue;
      }
      // With faulty_connections at 2, connections 1 and 2 get faults and 3 onward none; when
      // unset, no connection is spared.
      c->spared = options.faulty_connections && c->id > *options.faulty_connections;
      // The server-wide limit applies from the start; reach replaces it with the session's own at
      // after_login.
      if (!c->spared) c->byte_limit = options.faults.drop_after_bytes;
      say(*c, "connected");
      host->open_session(c->id, now);
      // Taken before the move; the connection object keeps its address inside the unique_ptr.
      connection& ref = *c;
      connections.emplace(c->id, std::move(c));
      // Reached only after open_session, so faults_for can find the session.
      reach(ref, protocol_step::on_connect, now);
    }
  }

  // A second call does nothing; the host forgets the session right away, though the entry stays in
  // the map until the end of the pass.
  void close(connection& c) {
    if (c.dead) return;
    ::close(c.fd);
    c.fd = -1;
    c.dead = true;
    host->close_session(c.id);
    say(c, "closed after " + std::to_string(c.written) + " bytes");
  }

  // Ciphertext for the socket, through the faults that act on records.
  void queue(connection& c, std::string_view data) {
    // Receives the TLS layer's ciphertext. Once dropping, nothing more is queued, so only bytes
    // already queued go out.
    if (c.dead || c.dropping || data.empty()) return;
    // Caps the unsent bytes: a client that stops reading is closed rather than buffered without
    // bound.
    if (c.out.size() - c.out_offset + data.size() > max_room_pending_output) {
      say(c, "client does not read, closing");
      close(c);
      return;
    }
    // Discards the sent prefix before appending, so the buffer holds only bytes still to send.
    if (c.out_offset > 0) {
      c.out.erase(0, c.out_offset);
      c.out_offset = 0;
    }
    const std::size_t start = c.out.size();
    c.out.append(data);
    // A one-shot flag: only the next non-empty chunk is altered, and XOR with a nonzero mask
    // always changes that byte.
    if (c.corrupt_next) {
      // The last byte of a record belongs to its integrity check.
      c.out.back() = static_cast<char>(c.out.back() ^ 0x5A);
      c.corrupt_next = false;
      say(c, "corrupted a TLS record of " + std::to_string(c.out.size() - start) + " bytes");
    }
  }

  // Captures the connection by reference; it stays valid while the map entry exists.
  net::tls_session::ciphertext_sink sink(connection& c) {
    return [this, &c](std::string_view data) { queue(c, data); };
  }

  void send_packet(connection& c, const net::control_packet& p) {
    // A stalled connection still reads but never answers.
    if (c.dead || c.dropping || c.stalled || c.closing) return;
    // A true result is taken as a failed write: the connection closes once its queued bytes are
    // out.
    if (c.tls->encrypt_and_queue(net::frame_body(p.serialize()), sink(c))) {
      say(c, "TLS write failed, closing");
      c.closing = true;
    }
  }

  // Spared connections see no faults; others get the room's faults over the server's. Several
  // faults can fire at one step, in this order: the oversize frame is queued before the corrupt
  // flag is set, so the corruption hits a later record.
  void reach(connection& c, protocol_step step, sim_clock::time_point now) {
    if (c.dead || c.dropping) return;
    const session_faults faults = c.spared ? session_faults{} : host->faults_for(c.id);
    // `written` is not reset, so the new limit still counts bytes from the start of the
    // connection.
    if (step == protocol_step::after_login) c.byte_limit = faults.drop_after_bytes;
    const std::string at = std::string(step_name(step));
    if (faults.oversize_at == step) {
      std::string body(oversize_frame_body, '\0');
      body[0] = static_cast<char>(0x6D);  // command 109, so only the size is wrong
      say(c, "sending an oversize frame of " + std::to_string(body.size()) + " bytes " + at);
      c.tls->encrypt_and_queue(net::frame_body(body), sink(c));
    }
    if (faults.corrupt_at == step) {
      c.corrupt_next = true;
      say(c, "will corrupt the next TLS record " + at);
    }
    if (faults.stall_at == step) {
      c.stalled = true;
      say(c, "stalling " + at);
    }
    // Setting both lets the bytes already queued drain, then flush closes the connection.
    if (faults.drop_at == step) {
      c.dropping = true;
      c.closing = true;
      say(c, "dropping the connection " + at);
    }
    flush(c, now);
  }

  // First queues every action, so several packets for one session go out together, then flushes
  // each session touched. Actions for unknown or dead sessions are skipped.
  void apply(const action_list& actions, sim_clock::time_point now) {
    for (const session_action& a : actions) {
      const auto it = connections.find(a.session);
      if (it == connections.end() || it->second->dead) continue;
      connection& c = *it->second;
      switch (a.what) {
        case session_action::kind::send:
          send_packet(c, a.packet);
          break;
        case session_action::kind::step:
          reach(c, a.step, now);
          break;
        case session_action::kind::close:
          // The close alert is left out when the connection is already stalled, dropping or
          // closing.
          if (!c.dropping && !c.stalled && !c.closing) c.tls->encrypt_and_queue({}, sink(c));  // close alert
          c.closing = true;
          break;
      }
    }
    for (const session_action& a : actions) {
      const auto it = connections.find(a.session);
      if (it != connections.end() && !it->second->dead) flush(*it->second, now);
    }
  }

  // Sends until the buffer is empty or the socket would block. Under a byte limit each send is
  // capped to what remains: with limit 1000, 900 written and 300 pending, 100 go out and the next
  // pass closes the connection.
  void flush(connection& c, sim_clock::time_point now) {
    while (!c.dead && c.has_output() && !c.want_write) {
      std::size_t n = c.out.size() - c.out_offset;
      if (c.byte_limit) {
        if (c.written >= *c.byte_limit) {
          say(c, "dropping the connection after " + std::to_string(c.written) + " bytes");
          close(c);
          return;
        }
        n = static_cast<std::size_t>(std::min<std::uint64_t>(n, *c.byte_limit - c.written));
      }
      // MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE.
      const ssize_t sent = ::send(c.fd, c.out.data() + c.out_offset, n, MSG_NOSIGNAL);
      if (sent < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
          c.want_write = true;
          return;
        }
        close(c);
        return;
      }
      c.out_offset += static_cast<std::size_t>(sent);
      c.written += static_cast<std::uint64_t>(sent);
      c.last_activity = now;
    }
    // Reached when the loop stops while output remains and the limit is already spent.
    if (!c.dead && c.byte_limit && c.written >= *c.byte_limit && c.has_output()) {
      say(c, "dropping the connection after " + std::to_string(c.written) + " bytes");
      close(c);
      return;
    }
    // Once drained the buffer is reset, and a connection marked closing is closed here.
    if (!c.dead && !c.has_output()) {
      c.out.clear();
      c.out_offset = 0;
      if (c.closing) close(c);
    }
  }

  // Reads until the socket would block. End of stream or a hard error closes the connection. An
  // exception while processing closes only this connection.
  void read_from(connection& c, sim_clock::time_point now) {
    std::uint8_t buffer[16384];
    for (;;) {
      const ssize_t got = ::recv(c.fd, buffer, sizeof buffer, 0);
      if (got == 0) {
        close(c);
        return;
      }
      if (got < 0) {
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) close(c);
        return;
      }
      c.last_activity = now;
      // Stalled or dropping connections keep reading, which keeps them from the idle close, but
      // their bytes are discarded.
      if (c.stalled || c.dropping) continue;
      try {
        process(c, buffer, static_cast<std::size_t>(got), now);
      } catch (const std::exception& e) {
        say(c, std::string("internal error: ") + e.what() + ", closing");
        close(c);
      }
      if (c.dead) return;
    }
  }

  // TLS receive may itself emit ciphertext, such as handshake replies, through the sink. Complete
  // frames are collected first and handled after the size check.
  void process(connection& c, const std::uint8_t* data, std::size_t length, sim_clock::time_point now) {
    const auto result = c.tls->receive(data, length, sink(c));
    if (!c.handshake_logged && c.tls->handshake_complete()) {
      c.handshake_logged = true;
      say(c, "TLS handshake done (" + c.tls->peer_info().protocol + ")");
    }
    std::vector<std::string> bodies;
    c.frames.feed(result.plaintext.data(), result.plaintext.size(),
                  [&](std::string_view body) { bodies.emplace_back(body); });
    // A partial frame buffered beyond max_client_frame plus 4 bytes closes the connection before
    // any body from this read is handled.
    if (c.frames.buffered() > max_client_frame + 4) {
      say(c, "protocol error: a frame larger than " + std::to_string(max_client_frame) + " bytes, closing");
      close(c);
      return;
    }
    for (const std::string& body : bodies) {
      // Stops once an earlier packet's actions stalled, dropped or closed the connection.
      if (c.dead || c.stalled || c.dropping || c.closing) break;
      net::control_packet p;
      if (!p.parse(body)) {
        say(c, "dropped a body of " + std::to_string(body.size()) + " bytes that does not parse");
        continue;
      }
      apply(host->handle(c.id, p, now), now);
    }
    // Checked after the bodies, so packets decrypted before the failure are still handled.
    if (result.failed_now && !c.dead) {
      say(c, "TLS failure, closing");
      close(c);
      return;
    }
    // Sends whatever this read produced, handshake replies included.
    flush(c, now);
  }
};

// The scenario is copied into impl.
room_server::room_server(const scenario& rooms, room_server_options options, log_sink log)
    : impl_(std::make_unique<impl>(rooms, std::move(options), std::move(log))) {}

// Joins the loop thread before impl and its connections are destroyed.
room_server::~room_server() { stop(); }

bool room_server::start(std::string& error) { return impl_->start(error); }

void room_server::stop() { impl_->stop(); }

// 0 until start succeeds; afterwards the port actually bound.
std::uint16_t room_server::port() const { return impl_->bound_port; }

}  // namespace provider_sim
