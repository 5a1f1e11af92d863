/*
 * Simulates a central server on a loopback TCP port. One thread runs a poll loop over a wake pipe,
 * the listening socket and every client connection. Each new client is sent the key-exchange offer
 * at once, must answer with its key, and then sends encrypted lookup or registration requests.
 * Each request is checked, planned from the scenario as a reply_plan, passed through the
 * configured fault modes, then queued and flushed. start must succeed before the loop runs, and
 * stop wakes and joins it; the write counters are atomics, so stats can be read from another
 * thread.
 */
#include "tools/provider_sim/central_server.h"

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
#include <chrono>
#include <cstring>
#include <exception>
#include <map>
#include <thread>
#include <utility>
#include <vector>

#include "control/central_protocol.h"
#include "net/byte_stream.h"
#include "net/control_packet.h"
#include "net/message_cipher.h"
#include "tools/provider_sim/log_text.h"

namespace provider_sim {
namespace {

namespace central = control::central;
using net::bytes;
using clock_type = std::chrono::steady_clock;


// Returns nullopt when the item is absent, so callers can tell a missing item from an empty text.
std::optional<std::string> item_text(const net::item_map& items, std::uint16_t type) {
  const auto it = items.find(type);
  if (it == items.end()) return std::nullopt;
  return net::item_text(it->second);
}

// Empty when the lookup's three copies of the credentials agree.
std::string lookup_inconsistency(const net::item_map& items) {
  // Items 1 and 2 are the reference values. The credential block and the nested packet must each
  // repeat them exactly, and the first mismatch found is the one returned.
  const auto room = item_text(items, 1);
  const auto password = item_text(items, 2);
  if (!room || room->empty()) return "no room name in item 1";
  if (!password) return "no password in item 2";

  const auto block = items.find(0x22);
  if (block == items.end()) return "no credential block (item 0x22)";
  // The block is three counted strings, the first two compared with room and password.
  net::byte_stream credentials(block->second);
  const bytes block_room = credentials.get_counted();
  const bytes block_password = credentials.get_counted();
  credentials.get_counted();  // field 4
  // Two 8-bit values and a 16-bit one end the block.
  if (credentials.remaining() != 4) return "credential block (item 0x22) has the wrong size";
  if (net::item_text(block_room) != *room) return "item 0x22 names another room";
  if (net::item_text(block_password) != *password) return "item 0x22 holds another password";

  const auto nested_item = items.find(0x60);
  if (nested_item == items.end()) return "no nested packet (item 0x60)";
  const bytes nested_bytes = net::item_counted(nested_item->second);
  // The item must be exactly the counted string plus two more bytes, so anything trailing after
  // the string makes the request inconsistent.
  if (nested_bytes.size() + 2 != nested_item->second.size()) return "item 0x60 is not one counted string";
  net::control_packet nested;
  if (!nested.parse(nested_bytes.data(), nested_bytes.size())) return "item 0x60 is not a packet";
  // Fields 0 and 1 of the nested packet are compared byte for byte with the texts of items 1 and
  // 2.
  if (nested.get_field(0).as_bytes() != *room) return "item 0x60 names another room";
  if (nested.get_field(1).as_bytes() != *password) return "item 0x60 holds another password";
  return {};
}

// A registration only needs a non-empty name in item 1, repeated as the first counted string of
// item 0x22. Nothing else in the block is checked.
std::string registration_problem(const net::item_map& items) {
  const auto name = item_text(items, 1);
  if (!name || name->empty()) return "no room name in item 1";
  const auto block = items.find(0x22);
  if (block == items.end()) return "no field block (item 0x22)";
  net::byte_stream fields(block->second);
  if (net::item_text(fields.get_counted()) != *name) return "item 0x22 names another room";
  return {};
}

// Describes a reply before faults apply, so answer can log what would have been sent even when a
// fault suppresses it.
struct reply_plan {
  std::uint16_t reply_class = 0;
  std::uint16_t subtype = 0;
  std::vector<net::tlv_item> items;
  std::string description;  // for the log
};

// An error reply carries status 0 and the error code truncated to 16 bits.
reply_plan lookup_error_reply(std::uint32_t error, std::string description) {
  return {central::lookup_reply_class,
          central::lookup_reply_subtype,
          {net::make_u16_item(central::item_status, 0),
           net::make_u16_item(central::item_error, static_cast<std::uint16_t>(error))},
          std::move(description)};
}

// A success reply carries status 1 and the whole serialized answer packet as a text item.
reply_plan lookup_answer_reply(const net::control_packet& answer, std::string description) {
  return {central::lookup_reply_class,
          central::lookup_reply_subtype,
          {net::make_u16_item(central::item_status, 1), net::make_text_item(central::item_answer, answer.serialize())},
          std::move(description)};
}

// An unknown room gives error 2 before any password check. The expected password comes from the
// scenario's password store for this room, given the room's configured one.
reply_plan plan_lookup(const scenario& rooms, const std::string& name, const std::string& password) {
  const auto it = rooms.rooms.find(name);
  if (it == rooms.rooms.end()) return lookup_error_reply(error_room_not_exists, "room does not exist (error 2)");
  const room_entry& room = it->second;
  if (password != rooms.passwords->current(name, room.password)) {
    return lookup_error_reply(error_wrong_password, "wrong password (error 1)");
  }

  const lookup_outcome& o = room.outcome;
  const std::string code = std::to_string(o.code);
  // Address, refusal and answer_error go inside a successful reply. central_error, and any value
  // the switch does not name, fall through to an error reply carrying the outcome's code.
  switch (o.what) {
    case lookup_outcome::kind::address:
      return lookup_answer_reply(central::make_central_answer_address(o.host, o.port),
                                 "answered " + o.host + ":" + std::to_string(o.port));
    case lookup_outcome::kind::refusal:
      return lookup_answer_reply(central::make_central_answer_error(2, o.code), "refused with code " + code);
    case lookup_outcome::kind::answer_error:
      return lookup_answer_reply(central::make_central_answer_error(o.code, std::nullopt),
                                 "answer with error " + code);
    case lookup_outcome::kind::central_error:
      break;
  }
  return lookup_error_reply(o.code, "central error " + code);
}

reply_plan plan_registration(const registration_outcome& o) {
  reply_plan plan{central::registration_reply_class, central::registration_reply_subtype, {}, {}};
  plan.items.push_back(net::make_u32_item(1, o.status));
  if (!o.omit_item_2) plan.items.push_back(net::make_u32_item(2, 0));
  // Example: status 1 logs "accepted", 2 logs "name refused" and 5 logs "status 5". ", without
  // item 2" is appended when that item is left out.
  plan.description = o.status == 1 ? "accepted" : o.status == 2 ? "name refused" : "status " + std::to_string(o.status);
  if (o.omit_item_2) plan.description += ", without item 2";
  return plan;
}

// Per-client state, touched only by the loop thread.
struct connection {
  int fd = -1;
  unsigned id = 0;
  // Received bytes not yet taken as whole messages.
  bytes in;
  bytes out;
  // out[0, out_offset) has been sent, and has_output is true while bytes beyond it remain.
  std::size_t out_offset = 0;
  bool keyed = false;
  net::message_cipher cipher;
  // Each message sent on the connection takes the next number, starting at 1 with the key-exchange
  // offer.
  std::uint16_t sequence = 1;
  // When set, flush sends one byte per call, spaced by piece_interval_ms.
  bool pieces = false;
  bool silent = false;  // never answering: input is read and dropped
  // Set when send would block. The loop then polls for POLLOUT and skips flushing until the socket
  // is writable.
  bool want_write = false;
  // Closed connections stay in the list until the end of the loop pass, so references taken during
  // the pass remain valid.
  bool dead = false;
  clock_type::time_point next_piece_at{};
  // Refreshed by every read and every successful send. The connection is closed once
  // idle_timeout_ms has passed since it.
  clock_type::time_point last_activity{};

  bool has_output() const { return out_offset < out.size(); }
};

void set_no_delay(int fd) {
  int one = 1;
  // Disabling Nagle's algorithm makes each one-byte send leave as its own segment instead of being
  // coalesced.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

}  // namespace

struct central_server::impl {
  scenario rooms;
  central_options options;
  log_sink log;

  central::server_key_exchange key_exchange;
  bytes offer;
  int listen_fd = -1;
  int wake_read = -1, wake_write = -1;
  std::uint16_t bound_port = 0;
  std::atomic<bool> stopping{false};
  // Written by the loop thread and read by stats from any thread; each counter is read on its own.
  std::atomic<std::uint64_t> write_calls{0}, bytes_written{0};
  std::thread thread;

  // Loop thread only.
  std::vector<std::unique_ptr<connection>> connections;
  unsigned next_id = 1;
  // Counts closes before the reply per request kind and room name. It outlives connections, so a
  // client that reconnects continues the count.
  std::map<std::pair<std::uint32_t, std::string>, std::uint32_t> closes_done;

  impl(scenario s, central_options o, log_sink l) : rooms(std::move(s)), options(std::move(o)), log(std::move(l)) {}

  // Also releases descriptors left open when start fails part-way.
  ~impl() {
    for (int fd : {listen_fd, wake_read, wake_write}) {
      if (fd >= 0) ::close(fd);
    }
  }

  void say(const connection& c, const std::string& what) const {
    if (log) log("central #" + std::to_string(c.id) + " " + what);
  }

  bool start(std::string& error) {
    if (thread.joinable()) {
      error = "already started";
      return false;
    }
    if (!key_exchange.ok()) {
      error = "cannot generate the Diffie-Hellman key pair";
      return false;
    }
    // The offer is computed once and sent to every client.
    offer = key_exchange.offer_payload();
    auto fail = [&](const char* step) {
      // errno is read here, right after the failing call and before anything else can change it.
      error = std::string(step) + ": " + std::strerror(errno);
      return false;
    };
    listen_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listen_fd < 0) return fail("socket");
    int one = 1;
    setsockopt(listen_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Only loopback is bound. With port 0 the kernel picks a free port, which getsockname then
    // reports into bound_port.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(options.port);
    if (::bind(listen_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      return fail(("bind 127.0.0.1:" + std::to_string(options.port)).c_str());
    }
    if (::listen(listen_fd, 64) != 0) return fail("listen");
    socklen_t length = sizeof address;
    if (::getsockname(listen_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return fail("getsockname");
    bound_port = ntohs(address.sin_port);
    int pipe_fds[2];
    // The pipe lets stop wake a poll that would otherwise sleep until its timeout.
    if (::pipe2(pipe_fds, O_NONBLOCK | O_CLOEXEC) != 0) return fail("pipe");
    wake_read = pipe_fds[0];
    wake_write = pipe_fds[1];
    // The thread starts only after every descriptor it uses exists.
    thread = std::thread([this] { run(); });
    pthread_setname_np(thread.native_handle(), "sim-central");
    return true;
  }

  void stop() {
    // Returns at once when never started or already joined, so a second call does nothing.
    if (!thread.joinable()) return;
    // stopping is set before the wake byte, so the loop sees it when poll returns. The write is
    // retried only on EINTR, because a full pipe already holds a wake byte.
    stopping = true;
    const char byte = 1;
    while (::write(wake_write, &byte, 1) < 0 && errno == EINTR) {
    }
    thread.join();
  }

  // The event loop.
  void run() {
    std::vector<pollfd> fds;
    while (!stopping) {
      fds.clear();
      // Slots 0 and 1 are the wake pipe and the listener, and connection i is at slot i + 2.
      fds.push_back({wake_read, POLLIN, 0});
      fds.push_back({listen_fd, POLLIN, 0});
      // Only connections present at poll time have a slot. accept_all appends new ones, which must
      // not be read against fds.
      const std::size_t polled = connections.size();
      for (const auto& c : connections) {
        fds.push_back({c->fd, static_cast<short>(POLLIN | (c->want_write ? POLLOUT : 0)), 0});
      }
      const int ready = ::poll(fds.data(), fds.size(), poll_timeout_ms());
      // On EINTR the pass goes on with ready negative, so no readiness is handled but flushing and
      // idle checks still run.
      if (ready < 0 && errno != EINTR) {
        if (log) log(std::string("central: poll failed: ") + std::strerror(errno) + ", no longer serving");
        break;
      }
      if (stopping) break;
      const auto now = clock_type::now();

      if (ready > 0 && (fds[1].revents & POLLIN)) accept_all(now);
      for (std::size_t i = 0; ready > 0 && i < polled; ++i) {
        connection& c = *connections[i];
        const short revents = fds[i + 2].revents;
        // Writable again, so clearing the flag lets the flush below continue.
        if (revents & POLLOUT) c.want_write = false;
        // Hang-ups and errors also go to read_from, where recv reports the end or the error and
        // the connection is closed.
        if (revents & (POLLIN | POLLHUP | POLLERR)) read_from(c, now);
      }
      // Flushes output queued during this pass and resumes paced pieces, skipping a connection
      // that waits for POLLOUT.
      for (const auto& c : connections) {
        if (!c->dead && c->has_output() && !c->want_write) flush(*c, now);
        if (!c->dead && now - c->last_activity > std::chrono::milliseconds(idle_timeout_ms)) {
          say(*c, "idle for too long, closing");
          close(*c);
        }
      }
      // Dead connections leave the list only here, after every loop over it.
      std::erase_if(connections, [](const auto& c) { return c->dead; });
    }
    // On stop or after a poll failure, every remaining client is closed.
    for (const auto& c : connections) close(*c);
    connections.clear();
  }

  int poll_timeout_ms() const {
    const auto now = clock_type::now();
    // Starts from a full idle timeout, so with no connections poll sleeps that long unless woken.
    auto next = now + std::chrono::milliseconds(idle_timeout_ms);
    for (const auto& c : connections) {
      next = std::min(next, c->last_activity + std::chrono::milliseconds(idle_timeout_ms));
      // A paced connection waiting for its next byte shortens the wait. One blocked on POLLOUT
      // does not, since poll will report writability.
      if (c->pieces && c->has_output() && !c->want_write) next = std::min(next, c->next_piece_at);
    }
    // A deadline already passed polls without waiting. Example: 0.4 ms left gives 1 ms, not 0.
    if (next <= now) return 0;
    // Round up so that a pending piece is due when poll returns.
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(next - now).count());
  }

  void accept_all(clock_type::time_point now) {
    for (;;) {
      const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) return;  // EAGAIN, or an aborted connection: try again on the next readiness
      auto c = std::make_unique<connection>();
      c->fd = fd;
      c->id = next_id++;
      c->last_activity = now;
      // The limit is checked after the id is taken, so the refused client still gets a numbered
      // log line; it is closed without being added.
      if (connections.size() >= max_connections) {
        say(*c, "too many connections, closing");
        ::close(fd);
        continue;
      }
      // Piece-by-piece from the start when the command line asks for it.
      if (options.faults.one_byte_pieces.value_or(false)) {
        c->pieces = true;
        set_no_delay(fd);
      }
      // The server speaks first: the offer goes out as soon as the client is accepted, as message
      // 1.
      send_message(*c, central::type_key_exchange, offer);
      flush(*c, now);
      connections.push_back(std::move(c));
    }
  }

  void close(connection& c) {
    // Closing twice is a no-op, so the several paths that can close a connection in one pass never
    // close the descriptor again.
    if (c.dead) return;
    ::close(c.fd);
    c.fd = -1;
    c.dead = true;
  }

  void send_message(connection& c, std::uint8_t type, const bytes& payload) {
    const bytes message = central::encode_message(type, c.sequence++, payload);
    queue(c, message);
  }

  void queue(connection& c, const bytes& data) {
    // The limit counts unsent bytes plus the new data. Example: with 100 bytes queued, 60 sent and
    // 30 added, the count is 70. Exceeding it closes the connection and drops the data.
    if (c.out.size() - c.out_offset + data.size() > max_pending_output) {
      say(c, "client does not read its replies, closing");
      close(c);
      return;
    }
    // Already-sent bytes are removed before appending, so the buffer holds only unsent output.
    if (c.out_offset > 0) {
      c.out.erase(c.out.begin(), c.out.begin() + static_cast<std::ptrdiff_t>(c.out_offset));
      c.out_offset = 0;
    }
    c.out.insert(c.out.end(), data.begin(), data.end());
  }

  void flush(connection& c, clock_type::time_point now) {
    while (!c.dead && c.has_output()) {
      // now is fixed for the call, and each piece sets next_piece_at past it, so a paced
      // connection sends at most one byte per flush.
      if (c.pieces && now < c.next_piece_at) return;
      const std::size_t n = c.pieces ? 1 : c.out.size() - c.out_offset;
      // MSG_NOSIGNAL turns a send to a closed peer into an EPIPE error instead of a SIGPIPE.
      const ssize_t sent = ::send(c.fd, c.out.data() + c.out_offset, n, MSG_NOSIGNAL);
      if (sent < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
          c.want_write = true;
          return;
        }
        close(c);  // the client is gone; nothing to tell it
        return;
      }
      c.out_offset += static_cast<std::size_t>(sent);
      write_calls.fetch_add(1, std::memory_order_relaxed);
      bytes_written.fetch_add(static_cast<std::uint64_t>(sent), std::memory_order_relaxed);
      c.last_activity = now;
      if (c.pieces) c.next_piece_at = now + std::chrono::milliseconds(piece_interval_ms);
    }
    // Once everything is sent, the buffer is emptied so offsets start over.
    if (!c.has_output()) {
      c.out.clear();
      c.out_offset = 0;
    }
  }

  void read_from(connection& c, clock_type::time_point now) {
    // Reads until the non-blocking socket has nothing more.
    std::uint8_t buffer[16384];
    for (;;) {
      const ssize_t got = ::recv(c.fd, buffer, sizeof buffer, 0);
      // A zero-byte read means the peer closed its side.
      if (got == 0) {
        close(c);
        return;
      }
      if (got < 0) {
        if (errno == EINTR) continue;
        // EAGAIN ends this round of reading, and any other error closes the connection.
        if (errno != EAGAIN && errno != EWOULDBLOCK) close(c);
        return;
      }
      c.last_activity = now;
      // A silent connection keeps its activity time fresh while its input is discarded, so a
      // client that keeps sending keeps it open.
      if (c.silent) continue;
      c.in.insert(c.in.end(), buffer, buffer + got);
      // An exception from parsing or answering closes only this connection, and the loop keeps
      // serving the others.
      try {
        process_input(c, now);
      } catch (const std::exception& e) {
        say(c, std::string("internal error: ") + e.what() + ", closing");
        close(c);
      }
      // Stops reading once the connection is closed or has turned silent. Later bytes of a silent
      // one are dropped on the next readiness.
      if (c.dead || c.silent) return;
    }
  }

  void protocol_error(connection& c, const std::string& what) {
    say(c, "protocol error: " + what + ", closing");
    close(c);
  }

  void process_input(connection& c, clock_type::time_point now) {
    // Handles every whole message already buffered and returns on need_more to wait for further
    // input.
    while (!c.dead && !c.silent) {
      central::message m;
      switch (central::extract_message(c.in, m)) {
        case central::extract_result::need_more:
          return;
        case central::extract_result::garbage:
          protocol_error(c, "bytes without the message marker");
          return;
        case central::extract_result::message:
          break;
      }
      // Clients may only send key-exchange messages, and the request kinds travel inside their
      // payload.
      if (m.type != central::type_key_exchange) {
        protocol_error(c, "message of type " + std::to_string(m.type) + " from a client");
        return;
      }
      handle_payload(c, m.payload, now);
    }
  }

  void handle_payload(connection& c, const bytes& payload, clock_type::time_point now) {
    net::byte_stream head(payload);
    // The payload starts with a little-endian 32-bit kind, read here only to choose the path and
    // the error text.
    head.set_little_endian(true);
    const std::uint32_t kind = head.get_u32();
    // Until keyed, the only acceptable payload is the client's key answer, so a lookup or
    // registration before it is an error.
    if (!c.keyed) {
      if (kind != central::payload_client_key) {
        protocol_error(c, kind == central::payload_lookup || kind == central::payload_registration
                              ? "request before the key exchange"
                              : "expected the key answer");
        return;
      }
      central::session_key key{};
      // Both accepting the answer and installing the key in the cipher must succeed before the
      // connection counts as keyed.
      if (!key_exchange.accept_answer(payload, key) || !c.cipher.set_key(key)) {
        protocol_error(c, "malformed key answer");
        return;
      }
      c.keyed = true;
      return;
    }
    // After keying, every payload is read as an encrypted request. A failed read gives an error
    // whose text depends on the kind.
    const auto request = central::read_request(payload, c.cipher);
    if (!request) {
      protocol_error(c, kind == central::payload_client_key ? "second key answer"
                                                            : "unknown request kind " + std::to_string(kind) +
                                                                  " or a torn record");
      return;
    }
    // Any request that is not a lookup is handled as a registration.
    if (request->kind == central::payload_lookup) {
      handle_lookup(c, request->items, now);
    } else {
      handle_registration(c, request->items, now);
    }
  }

  void handle_lookup(connection& c, const net::item_map& items, clock_type::time_point now) {
    const std::string name = item_text(items, 1).value_or("");
    const std::string problem = lookup_inconsistency(items);
    // An inconsistent request gets an error reply without consulting the room. The name is still
    // used below to pick faults.
    reply_plan plan = problem.empty()
                          ? plan_lookup(rooms, name, item_text(items, 2).value_or(""))
                          : lookup_error_reply(error_inconsistent_request,
                                               "inconsistent request (" + problem + "), error " +
                                                   std::to_string(error_inconsistent_request));
    const auto room = rooms.rooms.find(name);
    // A known room's own fault modes are layered over the command-line ones, while an unknown room
    // gets the command-line ones alone.
    const fault_modes faults = room == rooms.rooms.end() ? options.faults : room->second.faults.over(options.faults);
    answer(c, "lookup " + printable_name(name), central::payload_lookup, name, faults, std::move(plan), now);
  }

  void handle_registration(connection& c, const net::item_map& items, clock_type::time_point now) {
    const std::string name = item_text(items, 1).value_or("");
    const std::string problem = registration_problem(items);
    reply_plan plan;
    if (problem.empty()) {
      plan = plan_registration(rooms.registration_for(name));
    } else {
      plan = plan_registration(registration_outcome{false, status_malformed_registration});
      plan.description = "malformed request (" + problem + "), status " + std::to_string(status_malformed_registration);
    }
    // Registrations use only the command-line faults, never a room's.
    answer(c, "registration " + printable_name(name), central::payload_registration, name, options.faults,
           std::move(plan), now);
  }

  // Sends the planned reply through the faults, and logs the request's line.
  void answer(connection& c, const std::string& request, std::uint32_t kind, const std::string& name,
              const fault_modes& faults, reply_plan plan, clock_type::time_point now) {
    // Example: with closes 2, the first two requests of this kind for this room are closed before
    // any reply, across connections, and the third is answered.
    const std::uint32_t closes = faults.close_after_key_exchange.value_or(0);
    std::uint32_t& done = closes_done[{kind, name}];
    if (done < closes) {
      ++done;
      close(c);
      say(c, request + ": closed before the reply (" + std::to_string(done) + " of " + std::to_string(closes) +
                 "), would have " + plan.description);
      return;
    }
    const reply_fault fault = faults.reply.value_or(reply_fault::none);
    // The connection stays open but drops all further input, so only the idle timeout or the
    // client ends it.
    if (fault == reply_fault::never_answer) {
      c.silent = true;
      c.in.clear();
      say(c, request + ": never answering, would have " + plan.description);
      return;
    }
    // The reply is built and encrypted with the connection's cipher, and a nullopt result closes
    // the connection.
    auto payload = central::reply_payload(plan.reply_class, plan.subtype, plan.items, c.cipher);
    if (!payload) {
      say(c, request + ": reply too large, closing");
      close(c);
      return;
    }
    std::string note;
    if (fault == reply_fault::corrupt_record) {
      // The record follows the 10-byte reply header: p, c (16-bit LE each),
      // then c bytes. One byte less, announced consistently, leaves a
      // ciphertext that is not a whole number of blocks.
      bytes& p = *payload;
      // Example: an announced length of 32 becomes 31, and the last byte is removed.
      const std::size_t c_length = static_cast<std::size_t>(p[12] | (p[13] << 8)) - 1;
      p[12] = static_cast<std::uint8_t>(c_length);
      p[13] = static_cast<std::uint8_t>(c_length >> 8);
      p.pop_back();
      note = " (record corrupted)";
    }
    bytes message = central::encode_message(central::type_reply, c.sequence++, *payload);
    if (fault == reply_fault::garbage) {
      // Overwriting the first byte removes the marker that starts a message.
      message[0] = 0x00;
      note = " (sent as garbage without the marker)";
    }
    // The one-byte fault can turn on pacing mid-connection, from this reply onward.
    if (faults.one_byte_pieces.value_or(false) && !c.pieces) {
      c.pieces = true;
      set_no_delay(c.fd);
    }
    if (c.pieces) note += " (in 1-byte pieces)";
    // queue may close the connection when too much is pending, in which case flush does nothing.
    queue(c, message);
    flush(c, now);
    say(c, request + ": " + plan.description + note);
  }
};

central_server::central_server(scenario rooms, central_options options, log_sink log)
    : impl_(std::make_unique<impl>(std::move(rooms), std::move(options), std::move(log))) {}

// Stopping first joins the loop thread before impl and its descriptors are destroyed.
central_server::~central_server() { stop(); }

bool central_server::start(std::string& error) { return impl_->start(error); }

void central_server::stop() { impl_->stop(); }

// Zero until start has read the bound port.
std::uint16_t central_server::port() const { return impl_->bound_port; }

// The counters cover every connection since start.
central_stats central_server::stats() const {
  return {impl_->write_calls.load(std::memory_order_relaxed), impl_->bytes_written.load(std::memory_order_relaxed)};
}

}  // namespace provider_sim
