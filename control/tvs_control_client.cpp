/*
 * Runs remote room control sessions, driven by events on the network core's work thread.
 * open_session starts a central lookup and parks the room and password in pending_lookups_. The
 * answer returns as a k_event_central_result event; a host name is resolved by async_resolver and
 * comes back as k_event_host_resolved; and connect_session turns the lookup into a remote_session
 * keyed by connection id. On connect a hello goes out, the greeting is answered with the login,
 * and each packet first passes check_certificate. Where both locks are held, callback_mutex_ is
 * taken before session_mutex_.
 */
#include "control/tvs_control_client.h"

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>

#include "control/details/held_bytes.h"
#include "control/details/tvs_shared.h"
#include "control/name_resolution.h"
#include "net/certificate_identity.h"
#include "net/clock.h"
#include "net/log.h"
#include "net/tls_connection.h"
#include "net/tls_library.h"
#include "net/tvs_control_connection.h"

// The room control client, part 1: the life of a session. Start and stop,
// the central server lookup that starts a session, the connection and its
// retries, the certificate check, the login, and the end of the session.
// Incoming packets are dispatched here (handle_packet) to the parts that own
// them: tvs_operations.cpp, tvs_snapshots.cpp, tvs_server_updates.cpp.

namespace control {

using details::put_text;

namespace {

using control_connection = net::tls_connection<net::tvs_control_connection>;

// The address is in network byte order, as in s_addr. The zeroed buffer gives an empty string
// should inet_ntop write nothing.
std::string ip_text(std::uint32_t address) {
  char buffer[INET_ADDRSTRLEN] = {};
  in_addr a{};
  a.s_addr = address;
  inet_ntop(AF_INET, &a, buffer, sizeof buffer);
  return buffer;
}

std::string address_text(std::uint32_t address, std::uint16_t port) {
  return ip_text(address) + ":" + std::to_string(port);
}

// Only a to f are raised, so ab12 becomes AB12, and fingerprints then compare as plain strings
// whatever case they arrive in.
std::string upper_hex(std::string hex) {
  for (char& c : hex) {
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  }
  return hex;
}

// True only for IPv4 dotted text. It decides whether a session keeps a host name for the
// certificate name check.
bool is_dotted_address(const std::string& host) {
  in_addr a{};
  return inet_pton(AF_INET, host.c_str(), &a) == 1;
}

}  // namespace

tvs_control_client::tvs_control_client(net::traffic_record& traffic, const ctrl_callbacks& callbacks,
                                       const ctrl_config& config, const std::array<std::uint32_t, 4>& installation,
                                       bool tls_ready)
    : net::tcp_client(config.pacing),
      traffic_(traffic),
      callbacks_(callbacks),
      timing_settings_(config.timing),
      installation_(installation),
      tls_ready_(tls_ready),
      max_room_users_(config.max_room_users),
      max_session_rooms_(config.max_session_rooms),
      max_session_bytes_(config.max_session_bytes),
      max_record_text_(config.max_record_text),
      resolver_(std::make_unique<async_resolver>(std::chrono::milliseconds(config.timing.resolve_timeout_ms),
                                                 config.resolve_host ? config.resolve_host : resolve_ipv4)),
      pins_unconfirmed_(config.pins_unconfirmed) {
  // Configured pins are normalized the same way as later ones: fingerprints in upper case and room
  // pins under the folded nickname, so lookups in check_certificate match regardless of case.
  for (const auto& [address, fingerprint] : config.certificate_pins) pins_[address] = upper_hex(fingerprint);
  for (const auto& [room, fingerprint] : config.room_certificates) room_pins_[fold_nickname(room)] = upper_hex(fingerprint);
  net::tcp_timing t;
  t.connect_timeout_ms = config.timing.connect_timeout_ms;
  t.connect_check_period_ms = config.timing.connect_check_period_ms;
  set_timing(t);

  central_client_settings central;
  central.identity.installation = installation;
  central.identity.version = config.version;
  central.request_timeout_ms = config.timing.central_request_timeout_ms;
  central.connect_timeout_ms = config.timing.connect_timeout_ms;
  central.resolve_timeout_ms = config.timing.resolve_timeout_ms;
  central.resolve_host = config.resolve_host;
  central.pacing = config.pacing;
  // An explicit override wins over the local file. A file that cannot be used leaves alternative
  // empty, and the login hosts are used.
  if (config.central_override) {
    central.endpoint.alternative = config.central_override;
  } else if (config.local_endpoint) {
    std::string error;
    central.endpoint.alternative = read_alternative_central(config.local_endpoint_file, &error);
    if (!central.endpoint.alternative) {
      net::log_line(1, "Control client: %s is not usable (%s), using the login hosts",
                    config.local_endpoint_file.c_str(), error.c_str());
    }
  }
  central_ = std::make_unique<cs_control_client>(traffic_, *this, central);
  if (!tls_ready_) {
    net::log_line(1, "Control client: SSL/TLS context was not initialized, remote sessions will not be allowed");
  }
  // The first housekeeping pass is due one full period after construction, measured by clock_now
  // in seconds.
  next_housekeeping_ = clock_now() + timing_settings_.housekeeping_period_s;
}

// stop_all guards itself with stopped_, so an explicit stop before destruction is not repeated.
tvs_control_client::~tvs_control_client() { stop_all(); }

void tvs_control_client::start_all() {
  start();
  central_->start();
}

// The order matters: the core stops first, the resolver goes before the central client stops, and
// only then are snapshots freed and the sessions, with their passwords, dropped.
void tvs_control_client::stop_all() {
  if (stopped_) return;
  stopped_ = true;
  stop();
  resolver_.reset();  // no resolution reports after this
  central_->stop();
  stop();  // empties results the central client queued while stopping
  net::log_line(1, "Control client: stopping CS client");
  central_.reset();
  net::log_line(1, "Control client: freeing snapshots");
  {
    // Released or not: the caller may not use a snapshot after stop.
    std::lock_guard lock(retire_mutex_);
    // Every live snapshot is deleted here. retired_ is only emptied, so a pointer listed in both
    // is not freed twice.
    for (ctrl_snapshot* s : live_snapshots_) delete s;
    live_snapshots_.clear();
    retired_.clear();
  }
  // The TLS library keeps no per-thread state to free for the threads
  // recorded in threads_ (they are kept for diagnostics only).
  net::log_line(1, "Control client: stopped");
  std::lock_guard lock(session_mutex_);
  sessions_.clear();
  pending_lookups_.clear();
}

// A configured clock_seconds replaces the wall clock for housekeeping and keep-alive timing; login
// deadlines use net::now_ms instead.
std::int64_t tvs_control_client::clock_now() const {
  if (timing_settings_.clock_seconds) return timing_settings_.clock_seconds();
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::size_t tvs_control_client::session_count() const {
  std::lock_guard lock(session_mutex_);
  return sessions_.size();
}

std::size_t tvs_control_client::retired_count() const {
  std::lock_guard lock(retire_mutex_);
  return retired_.size();
}

// --- Session lock held ---

tvs_control_client::session_table::iterator tvs_control_client::find_by_csid(std::uint32_t csid) {
  // Sessions are keyed by connection id, so finding one by csid is a linear scan that returns the
  // first match. The caller holds session_mutex_.
  return std::find_if(sessions_.begin(), sessions_.end(), [&](const auto& e) { return e.second.csid == csid; });
}

remote_session* tvs_control_client::find_by_cid(net::cid_t cid) {
  // The pointer points into sessions_ and stays valid only while the lock is held and the entry is
  // not erased.
  const auto it = sessions_.find(cid);
  return it == sessions_.end() ? nullptr : &it->second;
}

// Closes by passing an empty body to send_raw_to. The session stays in sessions_ until
// on_disconnected removes it and raises the finish event.
void tvs_control_client::orderly_close(net::cid_t cid) { send_raw_to(cid, std::string_view()); }

void tvs_control_client::raise_session_event(std::uint32_t csid, std::int32_t event, const std::string& text) {
  // Every caller holds callback_mutex_, directly or through on_packet's notes, so session events
  // never overlap other callbacks.
  if (callbacks_.session_event) callbacks_.session_event(csid, event, text);
}

// --- Façade: sessions ---

std::int32_t tvs_control_client::open_session(const std::string& room, std::uint32_t csid,
                                              std::string_view password) {
  // The lock spans both steps, so on_lookup_answer, which checks pending_lookups_ under the same
  // lock, cannot see the answer before the entry exists. A repeated csid overwrites its entry.
  std::lock_guard lock(session_mutex_);
  if (!central_->start_lookup(csid, room, password)) return ctrl_result::failed;
  pending_lookups_[csid] = {room, net::secret_text(password)};
  return ctrl_result::success;
}

std::int32_t tvs_control_client::close_session(std::uint32_t csid) {
  std::lock_guard lock(session_mutex_);
  // Erasing the pending lookup makes a later answer or resolution for this csid drop silently. A
  // csid still in its lookup is cancelled, yet the call reports no_such_session and no event
  // follows.
  pending_lookups_.erase(csid);
  const auto it = find_by_csid(csid);
  if (it == sessions_.end()) return ctrl_result::no_such_session;
  // The session is only marked here; on_disconnected later raises k_session_finished with this
  // reason.
  it->second.closing = true;
  it->second.finish_reason = std::string(reason::client_closed_connection);
  orderly_close(it->first);
  return ctrl_result::success;
}

void tvs_control_client::accept_certificate(const std::string& address, const std::string& fingerprint) {
  std::lock_guard lock(pin_mutex_);
  // Only a session whose certificate is not yet checked sees the new pin; an accepted certificate
  // is not checked again on the same connection.
  pins_[address] = upper_hex(fingerprint);
}

// --- Network core operations ---

void tvs_control_client::on_thread_started(std::thread::id thread_id) {
  net::tcp_client::on_thread_started(thread_id);
  std::lock_guard lock(thread_mutex_);
  threads_.push_back(thread_id);
}

std::unique_ptr<net::tcp_connection_proto> tvs_control_client::make_connection(const sockaddr_in& address,
                                                                               std::uintptr_t) {
  auto c = std::make_unique<control_connection>(traffic_, address, *this);
  // The deadline is absolute: now plus the core's connect_timeout_ms.
  c->set_connect_deadline(net::now_ms() + timing().connect_timeout_ms);
  // The TLS session is attached before the socket exists: a connection
  // without one hands received bytes to the frame reader in the clear, and
  // the socket thread may read before on_connected runs on the work thread.
  // Bytes injected in that window would pass for packets of the TLS peer.
  if (!net::attach_session(*c)) return nullptr;
  return c;
}

void tvs_control_client::on_tick() {
  HOLVANE_ASSERT_ON_THREAD(work_thread_);
  // Login deadlines are checked on every tick, but housekeeping runs at most once per period. With
  // a 30-second period and a pass at 100, the next is due at 130.
  check_login_deadlines();
  const std::int64_t now = clock_now();
  if (now < next_housekeeping_) return;
  next_housekeeping_ = now + timing_settings_.housekeeping_period_s;
  housekeeping(now);
}

void tvs_control_client::check_login_deadlines() {
  HOLVANE_ASSERT_ON_THREAD(work_thread_);
  const std::int64_t now = net::now_ms();
  std::lock_guard lock(session_mutex_);
  for (auto& [cid, s] : sessions_) {
    // A room server that stalls in the handshake or never answers the login
    // would otherwise hold the session (and its password) for ever.
    if (s.state != session_state::connecting || !s.connected || s.closing || s.login_deadline_ms == 0 ||
        now < s.login_deadline_ms) {
      // Skipped unless the session is connected, still waiting for its login answer, not already
      // closing and holding a deadline, which on_connected sets.
      continue;
    }
    net::log_line(1, "Control client: session (csid %u) got no login answer in %lld ms", s.csid,
                  static_cast<long long>(timing_settings_.login_timeout_ms));
    // Marked before the close, so on_disconnected reports connection_timeout instead of retrying.
    s.closing = true;
    s.finish_reason = std::string(reason::connection_timeout);
    orderly_close(cid);
  }
}

void tvs_control_client::housekeeping(std::int64_t now) {
  HOLVANE_ASSERT_ON_THREAD(work_thread_);
  {
    std::lock_guard lock(session_mutex_);
    // Serialized once and sent to each logged-in session whose last keep-alive is older than the
    // period.
    const std::string keep_alive = net::control_packet(room_command::keep_alive).serialize();
    for (auto& [cid, s] : sessions_) {
      if (s.state == session_state::logged_in && !s.closing && now - s.last_keep_alive > timing_settings_.keep_alive_period_s) {
        send_to(cid, keep_alive);
        s.last_keep_alive = now;
      }
    }
  }
  std::vector<ctrl_snapshot*> doomed;
  {
    // Taken in the same callback-then-session order as on_packet and on_disconnected, then retire,
    // so this pass cannot deadlock against them. The deletes run only after all three locks are
    // released.
    std::lock_guard callback_lock(callback_mutex_);
    std::lock_guard session_lock(session_mutex_);
    std::lock_guard retire_lock(retire_mutex_);
    doomed.swap(retired_);
    for (ctrl_snapshot* s : doomed) live_snapshots_.erase(s);
  }
  for (ctrl_snapshot* s : doomed) delete s;
  housekeeping_passes_.fetch_add(1);
}

void tvs_control_client::on_event(std::string data, net::cid_t cid, std::int32_t code) {
  HOLVANE_ASSERT_ON_THREAD(work_thread_);
  // Each event comes from the core or from this client's own insert_packet calls; unknown codes
  // are ignored.
  switch (code) {
    case net::k_event_tls_failure: on_tls_failure(cid); break;
    case net::k_event_tls_established: on_tls_established(data, cid); break;
    case net::k_event_control_packet: on_packet(data, cid); break;
    case k_event_central_result: on_central_result(data); break;
    case k_event_deferred_connect: on_deferred_connect(cid); break;
    case k_event_host_resolved: on_host_resolved(data); break;
    default: break;
  }
}

// --- Session start ---

void tvs_control_client::on_central_result(const std::string& data) {
  net::control_packet p;
  // An unparseable result is dropped without any event.
  if (!p.parse(data)) return;
  if (p.command == k_result_lookup) {
    on_lookup_answer(p);
  } else if (p.command == k_result_registration) {
    std::lock_guard callback_lock(callback_mutex_);
    if (callbacks_.operation_result) {
      // The registration callback gets the text of field 1 and the code in field 0.
      callbacks_.operation_result(operation_kind::registration, 0, text_of(p, 1), static_cast<std::int32_t>(p.get_field(0).as_u32()));
    }
  }
}

void tvs_control_client::on_lookup_answer(const net::control_packet& p) {
  // Field 1 carries the csid the lookup was started for.
  const std::uint32_t csid = p.get_field(1).as_u32();
  {
    std::lock_guard lock(session_mutex_);
    // A lookup closed since it started is dropped here without any event.
    if (pending_lookups_.find(csid) == pending_lookups_.end()) return;  // closed meanwhile
  }
  // Forgets the pending lookup; false when the caller closed it meanwhile.
  const auto take_pending = [&] {
    std::lock_guard lock(session_mutex_);
    return pending_lookups_.erase(csid) != 0;
  };
  // The failure is raised only if this call removed the pending entry, so a close racing with the
  // answer gives one outcome.
  const auto fail = [&](std::int32_t event, std::string_view text) {
    if (!take_pending()) return;
    std::lock_guard callback_lock(callback_mutex_);
    raise_session_event(csid, event, std::string(text));
  };
  const std::string local_error = text_of(p, 0);
  // Field 0 holds a local error text; when it is set, the central answer is not looked at.
  if (!local_error.empty()) return fail(k_session_failed, local_error);
  net::control_packet answer;
  // Field 2 is the central server's own answer packet.
  if (!answer.parse(p.get_field(2).as_bytes())) return fail(k_session_failed, reason::cs_unknown_error);
  const std::uint32_t error = answer.get_field(0).as_u32();
  if (error != 0) {
    net::log_line(1, "got error from cloud: %d", static_cast<int>(error));
    // Error 2 is a refusal whose code in field 1 is mapped by central_refusal_reason, so 1 becomes
    // af_wrong_password. Any other non-zero error reads as cs_system_down.
    if (error != 2) return fail(k_session_failed, reason::cs_system_down);
    const std::uint32_t code = answer.get_field(1).as_u32();
    net::log_line(1, "got additional error from cloud: %d", static_cast<int>(code));
    return fail(k_session_refused, central_refusal_reason(code));
  }
  const std::string host = text_of(answer, 1);
  const std::uint16_t port = answer.get_field(2).as_u16();
  net::log_line(1, "got %s:%d from cloud", host.c_str(), port);
  in_addr dotted{};
  // A dotted address connects at once. The entry stays in pending_lookups_ until connect_session
  // removes it.
  if (inet_pton(AF_INET, host.c_str(), &dotted) == 1) return connect_session(csid, host, port, dotted.s_addr);
  // A name may take long to resolve, or never resolve: the answer comes back
  // through the work queue, and the session waits in pending_lookups_.
  const bool resolving = resolver_->resolve(host, [this, csid, host, port](std::optional<std::uint32_t> address) {
    // Packs the csid, host and port, and field 3 only when an address was found, so
    // on_host_resolved can tell a failure by its absence.
    net::control_packet resolved(0);
    resolved.add_field(net::make_field_u32(0, csid));
    resolved.add_field(net::make_field_bytes(1, host));
    resolved.add_field(net::make_field_u16(2, port));
    if (address) resolved.add_field(net::make_field_u32(3, *address));
    insert_packet(resolved.serialize(), net::k_no_cid, k_event_host_resolved, net::k_kind_outgoing);
  });
  // A resolution the resolver refuses, for instance with max_waiting lookups already waiting,
  // fails the session.
  if (!resolving) fail(k_session_failed, reason::cs_unknown_error);
}

void tvs_control_client::on_host_resolved(const std::string& data) {
  net::control_packet p;
  if (!p.parse(data)) return;
  const net::packet_field address = p.get_field(3);
  // A missing field 3 becomes nullopt, which connect_session reports as cs_cannot_resolve.
  connect_session(p.get_field(0).as_u32(), text_of(p, 1), p.get_field(2).as_u16(),
                  address.present() ? std::optional<std::uint32_t>(address.as_u32()) : std::nullopt);
}

// connect() is called without the session lock: on_connected() runs under
// the core's set mutex and takes the session lock, so the two must not nest
// the other way round.
void tvs_control_client::connect_session(std::uint32_t csid, const std::string& host, std::uint16_t port,
                                         std::optional<std::uint32_t> address) {
  // The room and password are copied out so the lock can be dropped before connect.
  std::string room;
  net::secret_text password;
  {
    std::lock_guard lock(session_mutex_);
    const auto it = pending_lookups_.find(csid);
    if (it == pending_lookups_.end()) return;  // closed meanwhile
    room = it->second.first;
    password = it->second.second;
  }
  net::cid_t cid = net::k_no_cid;
  // No address, no TLS context or a refused connect each end the lookup; only the missing address
  // is reported as cs_cannot_resolve.
  if (!address || !tls_ready_ || !connect(*address, port, cid, 0, false)) {
    {
      std::lock_guard lock(session_mutex_);
      // If the caller closed the lookup in the meantime, nothing is reported.
      if (pending_lookups_.erase(csid) == 0) return;
    }
    std::lock_guard callback_lock(callback_mutex_);
    raise_session_event(csid, k_session_failed,
                        std::string(address ? reason::cs_unknown_error : reason::cs_cannot_resolve));
    return;
  }
  std::lock_guard lock(session_mutex_);
  // Checked again after the unlocked connect: a close that came in between leaves a connection
  // with no session, and that connection is closed here.
  if (pending_lookups_.erase(csid) == 0) {
    orderly_close(cid);  // closed while connecting; no session, no event
    return;
  }
  net::log_line(1, "Control client: remote room control session (csid %u) with room '%s' at %s:%d is started", csid,
                room.c_str(), host.c_str(), port);
  remote_session& s = sessions_[cid];
  s.csid = csid;
  s.room = room;
  s.password = password;
  // address is set here, because the failure branch above returned whenever it was missing.
  s.address = *address;
  s.port = port;
  // A name is kept so that the certificate can match the host name as well as the address.
  if (!is_dotted_address(host)) s.host_name = host;
}

void tvs_control_client::on_connected(net::cid_t cid) {
  HOLVANE_ASSERT_ON_THREAD(work_thread_);
  std::lock_guard lock(session_mutex_);
  remote_session* s = find_by_cid(cid);
  // A connection whose session is already closing gets no hello.
  if (!s || s->closing) return;
  s->connected = true;
  // The login deadline starts with the connection, not with the lookup.
  s->login_deadline_ms = net::now_ms() + timing_settings_.login_timeout_ms;
  // The client identification room servers expect, then the installation value.
  net::control_packet hello(room_command::hello);
  hello.add_field(net::make_field_u8(0, 2));
  hello.add_field(net::make_field_u8(1, 2));
  hello.add_field(net::make_field_u8(2, 236));
  hello.add_field(net::make_field_text(3, "windows"));
  // Fields 4 to 7 carry the four installation words in order.
  for (int i = 0; i < 4; ++i) hello.add_field(net::make_field_u32(4 + i, installation_[static_cast<std::size_t>(i)]));
  bool attached = false;
  visit_connection(cid, [&](net::tcp_connection_proto& c) {
    // A session attached in make_connection is kept, or one is attached now. If neither works, the
    // connection is closed instead of talking in the clear.
    if (auto* tls = dynamic_cast<control_connection*>(&c)) attached = tls->has_session() || net::attach_session(*tls);
  });
  if (attached) {
    send_to(cid, hello.serialize());
  } else {
    send_close_request(cid, net::k_kind_outgoing);
  }
}

void tvs_control_client::on_deferred_connect(net::cid_t old_cid) {
  std::uint32_t address = 0;
  std::uint16_t port = 0;
  bool closing = false;
  {
    std::lock_guard lock(session_mutex_);
    // Only the address, port and closing flag are read; connect then runs without the lock, as in
    // connect_session.
    const auto it = sessions_.find(old_cid);
    if (it == sessions_.end()) return;
    address = it->second.address;
    port = it->second.port;
    closing = it->second.closing;
  }
  // Sessions change cid only here, on the work thread, so the entry is still
  // under the old cid after the unlocked connect.
  net::cid_t cid = net::k_no_cid;
  // A session closed since the drop is not reconnected.
  const bool connected = !closing && connect(address, port, cid, 0, false);
  std::uint32_t csid = 0;
  std::int32_t event = k_session_failed;
  // Without a new connection the session ends as failed with cs_unknown_error, unless the caller
  // had closed it.
  std::string text(reason::cs_unknown_error);
  {
    std::lock_guard lock(session_mutex_);
    const auto it = sessions_.find(old_cid);
    if (connected) {
      // The session moves to the new cid and keeps its attempts count, so the limit of three in
      // on_disconnected covers every reconnection.
      remote_session moved = std::move(it->second);
      // A new connection shows its certificate again.
      moved.certificate_checked = false;
      moved.peer_known = false;
      moved.peer_verify_result = -1;
      moved.peer_fingerprint.clear();
      moved.peer_certificate.clear();
      sessions_.erase(it);
      const bool closed_meanwhile = moved.closing;
      sessions_[cid] = std::move(moved);
      // A close recorded during the connect is carried out on the new connection.
      if (closed_meanwhile) orderly_close(cid);
      return;
    }
    csid = it->second.csid;
    if (it->second.closing) {
      // Closed by the caller between the drop and the retry.
      event = k_session_finished;
      text = it->second.finish_reason;
    }
    sessions_.erase(it);
  }
  std::lock_guard callback_lock(callback_mutex_);
  raise_session_event(csid, event, text);
}

// --- Session end ---

void tvs_control_client::on_tls_failure(net::cid_t cid) {
  std::lock_guard lock(session_mutex_);
  remote_session* s = find_by_cid(cid);
  // A session already closing keeps its first reason.
  if (!s || s->closing) return;
  s->closing = true;
  s->finish_reason = std::string(reason::ssl_closed);
  orderly_close(cid);
}

void tvs_control_client::on_tls_established(const std::string& data, net::cid_t cid) {
  net::control_packet p;
  if (!p.parse(data)) return;
  std::lock_guard lock(session_mutex_);
  remote_session* s = find_by_cid(cid);
  if (!s) return;
  // Field 1 is the verification result, 0 when the chain verified; field 2 is the fingerprint and
  // field 3 the certificate. check_certificate reads only these copies.
  s->peer_known = true;
  s->peer_verify_result = static_cast<std::int32_t>(p.get_field(1).as_u32());
  s->peer_fingerprint = text_of(p, 2);
  s->peer_certificate = p.get_field(3).as_bytes();
}

void tvs_control_client::on_disconnected(net::cid_t cid) {
  HOLVANE_ASSERT_ON_THREAD(work_thread_);
  // The callback lock comes first, as in on_packet, and the event is raised only after the session
  // lock is released.
  std::lock_guard callback_lock(callback_mutex_);
  std::unique_lock lock(session_mutex_);
  const auto it = sessions_.find(cid);
  if (it == sessions_.end()) return;
  remote_session& s = it->second;
  std::string finish;
  // A session closed by either side ends with its recorded reason and is never retried.
  if (s.closing) {
    finish = s.finish_reason;
  } else if (!s.connected) {
    // For a connection that was never made, attempts 1 and 2 retry and the third ends with
    // connection_not_opened.
    if (++s.attempts >= 3) {
      finish = std::string(reason::connection_not_opened);
    } else {
      // The retry is queued rather than run here, so the reconnect happens in on_deferred_connect
      // with the session still under this cid.
      insert_packet(std::string(), cid, k_event_deferred_connect, net::k_kind_outgoing);
      return;
    }
  } else if (s.greeted) {
    finish = std::string(reason::connection_closed);
  } else if (++s.attempts >= 3) {
    finish = std::string(reason::connection_closed);
  } else {
    insert_packet(std::string(), cid, k_event_deferred_connect, net::k_kind_outgoing);
    return;
  }
  const std::uint32_t csid = s.csid;
  sessions_.erase(it);
  net::log_line(1, "Control client: session (csid %u) is finished, reason '%s'", csid, finish.c_str());
  net::log_line(2, "Control client: connection (cid %llu) is closed", static_cast<unsigned long long>(cid));
  lock.unlock();
  raise_session_event(csid, k_session_finished, finish);
}

// --- Packets ---

bool tvs_control_client::check_certificate(net::cid_t cid, remote_session& s, notes& out) {
  // Checked once per connection; on_deferred_connect clears the flag for a new connection.
  if (s.certificate_checked) return true;
  // From the handshake event, not the connection: a peer that sends its first
  // packet and closes at once may be gone from the core's table by now.
  if (!s.peer_known || s.peer_fingerprint.empty()) {
    // Data without a finished handshake cannot come from a TLS peer.
    s.closing = true;
    s.finish_reason = std::string(reason::ssl_closed);
    orderly_close(cid);
    return false;
  }
  s.certificate_checked = true;
  certificate_report report;
  report.csid = s.csid;
  report.address = address_text(s.address, s.port);
  report.room = s.room;
  report.fingerprint = upper_hex(s.peer_fingerprint);
  // A trusted chain alone says nothing about whose certificate it is: it
  // counts only when the certificate names the server connected to.
  const bool chain_trusted =
      s.peer_verify_result == 0 && net::certificate_names_peer(s.peer_certificate, ip_text(s.address), s.host_name);
  const std::string room = fold_nickname(s.room);
  std::lock_guard pin_lock(pin_mutex_);
  const auto address_pin = pins_.find(report.address);
  const auto room_pin = room_pins_.find(room);
  const bool has_address_pin = address_pin != pins_.end();
  const bool has_room_pin = room_pin != room_pins_.end();
  if (has_address_pin) {
    report.known_fingerprint = address_pin->second;
  } else if (has_room_pin) {
    report.known_fingerprint = room_pin->second;
  }
  const bool address_match = has_address_pin && address_pin->second == report.fingerprint;
  const bool room_match = has_room_pin && room_pin->second == report.fingerprint;
  // The address's pin decides where there is one; the room's pin where the
  // room comes to an address not seen before.
  const bool pinned = has_address_pin ? address_match : room_match;
  // With no pins at all, a certificate is taken on first sight unless pins_unconfirmed_ is set.
  const bool first_sight = !has_address_pin && !has_room_pin && !pins_unconfirmed_;
  // Accepted when the chain is trusted (verify result 0 and a certificate naming the peer's IP or
  // kept host name), when the deciding pin matches, or on first sight.
  if (chain_trusted || pinned || first_sight) {
    // Silent only when both pins already hold this fingerprint. For example, with address pin AB,
    // no room pin and fingerprint AB, pinned is true but room_match is false, so the room pin is
    // set and a pinned report is queued.
    if (address_match && room_match) return true;
    // Remembered for both, so that a later certificate that is not
    // chain-trusted is measured against this one.
    pins_[report.address] = report.fingerprint;
    room_pins_[room] = report.fingerprint;
    net::log_line(1, "Control client: pinned the certificate of %s", report.address.c_str());
    report.event = certificate_event::pinned;
    // Reports go into out and run only after the session lock is released, so a callback that
    // takes that lock does not deadlock.
    out.push_back([this, report] {
      if (callbacks_.certificate) callbacks_.certificate(report);
    });
    return true;
  }
  // Rejected: changed when any pin exists, unconfirmed when there is none and pins_unconfirmed_ is
  // set. Either way the session closes with ssl_certificate_changed.
  report.event = has_address_pin || has_room_pin ? certificate_event::changed : certificate_event::unconfirmed;
  net::log_line(1, "Control client: the certificate of %s is %s", report.address.c_str(),
                report.event == certificate_event::changed ? "not the one pinned" : "unconfirmed (pins were lost)");
  s.closing = true;
  s.finish_reason = std::string(reason::ssl_certificate_changed);
  orderly_close(cid);
  out.push_back([this, report] {
    if (callbacks_.certificate) callbacks_.certificate(report);
  });
  return false;
}

void tvs_control_client::on_packet(const std::string& body, net::cid_t cid) {
  net::control_packet p;
  if (!p.parse(body)) return;
  // Held for the whole packet, so the certificate reports and the packet's own notes run in order
  // and never beside another callback.
  std::lock_guard callback_lock(callback_mutex_);
  notes reports;  // about the certificate
  notes out;
  bool passed = false;
  {
    std::lock_guard lock(session_mutex_);
    remote_session* s = find_by_cid(cid);
    if (!s || s->closing) return;
    // False for a rejected certificate or for data before a finished handshake; such a packet is
    // never handled.
    passed = check_certificate(cid, *s, reports);
    // With no report to make, the packet is handled at once under the same lock.
    if (passed && reports.empty()) handle_packet(p, cid, *s, out);
  }
  if (!reports.empty()) {
    // Reported before this packet (the greeting, which the login and its
    // password answer) is handled, so the callback can still close the session.
    for (auto& note : reports) note();
    if (passed) {
      std::lock_guard lock(session_mutex_);
      // Looked up again, because the report callback may have closed the session while the lock
      // was free.
      remote_session* s = find_by_cid(cid);
      if (s && !s->closing) handle_packet(p, cid, *s, out);
    }
  }
  // Notes from the handler run last, after the session lock is released.
  for (auto& note : out) note();
}

void tvs_control_client::handle_packet(const net::control_packet& p, net::cid_t cid, remote_session& s,
                                       notes& out) {
  // Commands not listed are ignored. Each handler runs with the session lock held and queues its
  // callbacks in out.
  switch (p.command) {
    case room_command::greeting: send_login(cid, s); break;
    case room_command::login_answer: handle_login_answer(p, cid, s, out); break;
    case room_command::disconnect_notice: handle_disconnect_notice(p, cid, s); break;
    case room_command::operation_result:
    case room_command::clear_adult_flag:
    case room_command::newer_version: handle_operation_packet(p, s, out); break;
    case room_command::fetch_answer: handle_fetch_answer(p, cid, s, out); break;
    case room_command::invalidate: handle_invalidate(p, s); break;
    case room_command::room_list_change: handle_room_list_change(p, cid, s, out); break;
    case room_command::statistics: handle_statistics(p, s, out); break;
    case room_command::users_changed:
    case room_command::users_gone: handle_users(p, cid, s, out); break;
    case room_command::profile:
    case room_command::profile_result:
    case room_command::config:
    case room_command::config_result:
    case room_command::operators:
    case room_command::operators_result: handle_edit_packet(p, cid, s, out); break;
    default: break;
  }
}

void tvs_control_client::send_login(net::cid_t cid, remote_session& s) {
  // Set before sending, so a drop from here on ends the session in on_disconnected instead of
  // being retried.
  s.greeted = true;
  net::control_packet login(room_command::login);
  put_text(login, 1, s.room);
  put_text(login, 2, s.password.str());
  std::string body = login.serialize();
  // Both the packet and its serialized copy are wiped; s.password itself is kept until the login
  // answer arrives.
  login.wipe();
  send_to(cid, body);
  net::wipe_text(body);  // the password stays in memory no longer than needed
}

void tvs_control_client::handle_login_answer(const net::control_packet& p, net::cid_t cid, remote_session& s,
                                             notes& out) {
  const std::uint32_t csid = s.csid;
  // Answered: the login is never sent again on this session (a lost
  // connection after it ends the session), so its password goes now.
  s.password = net::secret_text();
  // A non-zero field 1 means the login was refused. The session stays open in state login_refused,
  // and the event carries no text.
  if (p.get_field(1).as_u8() != 0) {
    s.state = session_state::login_refused;
    net::log_line(1, "Control client: login failed for session (csid %u)", csid);
    out.push_back([this, csid] { raise_session_event(csid, k_session_failed, std::string()); });
    return;
  }
  // Field 5 claims the room count, and present_records caps it by the fields present. Room i takes
  // four fields from 6 + 4i (info, statistics, profile, config), so room 1 uses fields 10 to 13.
  const std::uint32_t n = present_records(p, p.get_field(5).as_u32(), 6, 4).count;
  for (std::uint32_t i = 0; i < n; ++i) {
    const auto b = static_cast<std::int32_t>(6 + 4 * i);
    room_info info = read_room_info(bytes_of(p, b));
    if (info.nickname.empty()) break;  // not a room record: the list was cut short
    room_profile profile = read_profile(bytes_of(p, b + 2));
    config_map config = read_config_list(bytes_of(p, b + 3));
    if (text_too_long(std::max({details::longest_text(info), details::longest_text(profile),
                                details::longest_text(config)}))) {
      // A text over the limit ends the session before the room is stored.
      return stop_out_of_protocol(cid, s, reason::text_too_long);
    }
    // An entry under the same nickname is replaced in full: its users and operators are emptied
    // and cached is reset to k_cached_config.
    room_data& room = s.rooms[info.nickname];
    room.info = std::move(info);
    room.cached = k_cached_config;
    room.users.clear();
    room.operators.clear();
    room.statistics = read_statistics(bytes_of(p, b + 1));
    room.profile = std::move(profile);
    room.config = std::move(config);
    room.held = held_parts{};
    room.held.info = details::held_bytes(room.info);
    room.held.profile = details::held_bytes(room.profile);
    room.held.config = details::held_bytes(room.config);
    // Limits are checked after each room, so the session stops as soon as the stored rooms exceed
    // them.
    if (stop_if_over_limits(cid, s)) return;
  }
  s.state = session_state::logged_in;
  net::log_line(1, "Control client: session (csid %u) is logged in", csid);
  // The session counts as logged in only after every room is stored.
  out.push_back([this, csid] { raise_session_event(csid, k_session_logged_in, std::string()); });
}

void tvs_control_client::handle_disconnect_notice(const net::control_packet& p, net::cid_t cid, remote_session& s) {
  s.closing = true;
  // Field 1 gives the reason. room_offline is refined by the code in field 2, and unlisted codes
  // stay room_offline.
  s.finish_reason = text_of(p, 1);
  if (s.finish_reason == reason::room_offline) {
    const std::uint32_t code = p.get_field(2).as_u32();
    net::log_line(1, "additional disconnect stopcode: %d", static_cast<int>(code));
    s.finish_reason = std::string(disconnect_refusal_reason(code));
  }
  // on_disconnected reports k_session_finished with this reason once the connection is gone.
  orderly_close(cid);
}

}  // namespace control
