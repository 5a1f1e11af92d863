#include "control/tvs_control_client.h"

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>

#include "control/name_resolution.h"
#include "net/certificate_identity.h"
#include "net/clock.h"
#include "net/log.h"
#include "net/tls_connection.h"
#include "net/tls_library.h"
#include "net/tvs_control_connection.h"

namespace control {

namespace {

using control_connection = net::tls_connection<net::tvs_control_connection>;

std::int32_t snapshot_kind_of_data(std::uint8_t data_kind) {
  switch (data_kind) {
    case k_data_users: return k_snapshot_userlist;
    case k_data_config: return k_snapshot_config;
    case k_data_operators: return k_snapshot_oplist;
    default: return -1;
  }
}

std::uint8_t data_kind_of_snapshot(std::int32_t kind) {
  switch (kind) {
    case k_snapshot_userlist: return k_data_users;
    case k_snapshot_config: return k_data_config;
    default: return k_data_operators;
  }
}

std::uint32_t cached_bit_of_snapshot(std::int32_t kind) {
  switch (kind) {
    case k_snapshot_userlist: return k_cached_users;
    case k_snapshot_config: return k_cached_config;
    default: return k_cached_operators;
  }
}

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

bool is_dotted_address(const std::string& host) {
  in_addr a{};
  return inet_pton(AF_INET, host.c_str(), &a) == 1;
}

void put_text(net::control_packet& p, std::int32_t id, const std::string& text) {
  if (!text.empty()) p.add_field(net::make_field_bytes(id, text));
}

// Kind 5: pending edits laid over a fresh copy of the operators.
void reapply_operator_edits(ctrl_snapshot& s) {
  for (const auto& [nick, edit] : s.operator_edits) {
    if (edit.removal) {
      s.operators.erase(nick);
    } else {
      s.operators[nick] = edit.level;
    }
  }
}

// Change lists carried by 116 / 118 / 120 (and their results).
profile_change read_profile_pairs(const net::control_packet& p) {
  profile_change c;
  const std::uint32_t n = bounded_count(p, p.get_field(2).as_u32());
  for (std::uint32_t k = 0; k < n; ++k) {
    const auto b = static_cast<std::int32_t>(3 + 2 * k);
    c.items.emplace_back(static_cast<std::int32_t>(p.get_field(b).as_u32()), text_of(p, b + 1));
  }
  return c;
}

config_change read_config_pairs(const net::control_packet& p) {
  config_change c;
  const std::uint32_t n = bounded_count(p, p.get_field(2).as_u32());
  for (std::uint32_t k = 0; k < n; ++k) {
    const auto b = static_cast<std::int32_t>(3 + 2 * k);
    c.items.emplace_back(text_of(p, b), text_of(p, b + 1));
  }
  return c;
}

operator_change read_operator_lists(const net::control_packet& p, std::uint32_t& additions, std::uint32_t& removals) {
  operator_change c;
  additions = bounded_count(p, p.get_field(2).as_u32());
  for (std::uint32_t k = 0; k < additions; ++k) {
    const auto b = static_cast<std::int32_t>(3 + 2 * k);
    c.set.push_back(operator_entry{fold_nickname(text_of(p, b)), static_cast<std::int32_t>(p.get_field(b + 1).as_u32())});
  }
  const auto rb = static_cast<std::int32_t>(2 * additions + 3);
  removals = bounded_count(p, p.get_field(rb).as_u32());
  for (std::uint32_t k = 0; k < removals; ++k) {
    c.removed.push_back(fold_nickname(text_of(p, rb + 1 + static_cast<std::int32_t>(k))));
  }
  return c;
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
      resolver_(std::make_unique<async_resolver>(std::chrono::milliseconds(config.timing.resolve_timeout_ms),
                                                 config.resolve_host ? config.resolve_host : resolve_ipv4)),
      pins_(config.certificate_pins) {
  net::tcp_timing t;
  t.connect_timeout_ms = config.timing.connect_timeout_ms;
  t.connect_check_period_ms = config.timing.connect_check_period_ms;
  set_timing(t);

  central_client_settings central;
  central.identity.installation = installation;
  central.identity.version = config.version;
  central.request_timeout_ms = config.timing.central_request_timeout_ms;
  central.connect_timeout_ms = config.timing.connect_timeout_ms;
  central.pacing = config.pacing;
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
  next_housekeeping_ = clock_now() + timing_settings_.housekeeping_period_s;
}

tvs_control_client::~tvs_control_client() { stop_all(); }

void tvs_control_client::start_all() {
  start();
  central_->start();
}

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
  return std::find_if(sessions_.begin(), sessions_.end(), [&](const auto& e) { return e.second.csid == csid; });
}

remote_session* tvs_control_client::find_by_cid(net::cid_t cid) {
  const auto it = sessions_.find(cid);
  return it == sessions_.end() ? nullptr : &it->second;
}

void tvs_control_client::orderly_close(net::cid_t cid) { send_raw_to(cid, std::string_view()); }

void tvs_control_client::raise_session_event(std::uint32_t csid, std::int32_t event, const std::string& text) {
  if (callbacks_.session_event) callbacks_.session_event(csid, event, text);
}

// --- Façade: sessions ---

std::int32_t tvs_control_client::open_session(const std::string& room, std::uint32_t csid,
                                              const std::string& password) {
  std::lock_guard lock(session_mutex_);
  if (!central_->start_lookup(csid, room, password)) return ctrl_result::failed;
  pending_lookups_[csid] = {room, net::secret_text(password)};
  return ctrl_result::success;
}

std::int32_t tvs_control_client::close_session(std::uint32_t csid) {
  std::lock_guard lock(session_mutex_);
  pending_lookups_.erase(csid);
  const auto it = find_by_csid(csid);
  if (it == sessions_.end()) return ctrl_result::no_such_session;
  it->second.closing = true;
  it->second.finish_reason = std::string(reason::client_closed_connection);
  orderly_close(it->first);
  return ctrl_result::success;
}

void tvs_control_client::accept_certificate(const std::string& address, const std::string& fingerprint) {
  std::lock_guard lock(pin_mutex_);
  pins_[address] = fingerprint;
}

// --- Façade: operations ---

std::int32_t tvs_control_client::send_room_command(std::uint32_t csid, const net::control_packet& packet) {
  std::lock_guard lock(session_mutex_);
  const auto it = find_by_csid(csid);
  if (it == sessions_.end()) return ctrl_result::finished;
  if (it->second.state != 1) return ctrl_result::not_logged_in;
  send_to(it->first, packet.serialize());
  return ctrl_result::success;
}

std::int32_t tvs_control_client::room_request(const std::string& room, const room_request_payload& payload,
                                              std::int32_t type, std::uint32_t csid) {
  if (type == k_request_register) {
    central_->start_registration(room, payload.registration, payload.registration_number);
    return ctrl_result::success;
  }
  if (type < k_request_sign_out || type > k_request_change_password) return ctrl_result::failed;
  net::control_packet p(cmd::room_request);
  p.add_field(net::make_field_u8(1, static_cast<std::uint8_t>(type)));
  put_text(p, 2, room);
  if (type == k_request_kick && !payload.kicks.empty()) {
    net::control_packet list(-1);
    list.add_field(net::make_field_u32(1, static_cast<std::uint32_t>(payload.kicks.size())));
    for (std::size_t i = 0; i < payload.kicks.size(); ++i) {
      put_text(list, static_cast<std::int32_t>(2 + 2 * i), payload.kicks[i].nickname);
      list.add_field(net::make_field_u8(static_cast<std::int32_t>(3 + 2 * i), payload.kicks[i].flag));
    }
    p.add_field(net::make_field_bytes(3, list.serialize()));
  } else if (type == k_request_change_password) {
    net::control_packet texts(-1);
    for (std::size_t i = 0; i < 3; ++i) put_text(texts, static_cast<std::int32_t>(1 + i), payload.texts[i]);
    p.add_field(net::make_field_bytes(3, texts.serialize()));
  }
  return send_room_command(csid, p);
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
  c->set_connect_deadline(net::now_ms() + timing().connect_timeout_ms);
  // The TLS session is attached before the socket exists: a connection
  // without one hands received bytes to the frame reader in the clear, and
  // the socket thread may read before on_connected runs on the work thread.
  // Bytes injected in that window would pass for packets of the TLS peer.
  if (!net::attach_session(*c)) return nullptr;
  return c;
}

void tvs_control_client::on_tick() {
  const std::int64_t now = clock_now();
  if (now < next_housekeeping_) return;
  next_housekeeping_ = now + timing_settings_.housekeeping_period_s;
  housekeeping(now);
}

void tvs_control_client::housekeeping(std::int64_t now) {
  {
    std::lock_guard lock(session_mutex_);
    const std::string keep_alive = net::control_packet(cmd::keep_alive).serialize();
    for (auto& [cid, s] : sessions_) {
      if (s.state == 1 && !s.closing && now - s.last_keep_alive > timing_settings_.keep_alive_period_s) {
        send_to(cid, keep_alive);
        s.last_keep_alive = now;
      }
    }
  }
  std::vector<ctrl_snapshot*> doomed;
  {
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
  if (!p.parse(data)) return;
  if (p.command == k_result_lookup) {
    on_lookup_answer(p);
  } else if (p.command == k_result_registration) {
    std::lock_guard callback_lock(callback_mutex_);
    if (callbacks_.operation_result) {
      callbacks_.operation_result(5, 0, text_of(p, 1), static_cast<std::int32_t>(p.get_field(0).as_u32()));
    }
  }
}

void tvs_control_client::on_lookup_answer(const net::control_packet& p) {
  const std::uint32_t csid = p.get_field(1).as_u32();
  {
    std::lock_guard lock(session_mutex_);
    if (pending_lookups_.find(csid) == pending_lookups_.end()) return;  // closed meanwhile
  }
  // Forgets the pending lookup; false when the caller closed it meanwhile.
  const auto take_pending = [&] {
    std::lock_guard lock(session_mutex_);
    return pending_lookups_.erase(csid) != 0;
  };
  const auto fail = [&](std::int32_t event, std::string_view text) {
    if (!take_pending()) return;
    std::lock_guard callback_lock(callback_mutex_);
    raise_session_event(csid, event, std::string(text));
  };
  const std::string local_error = text_of(p, 0);
  if (!local_error.empty()) return fail(3, local_error);
  net::control_packet answer;
  if (!answer.parse(p.get_field(2).as_bytes())) return fail(3, reason::cs_unknown_error);
  const std::uint32_t error = answer.get_field(0).as_u32();
  if (error != 0) {
    net::log_line(1, "got error from cloud: %d", static_cast<int>(error));
    if (error != 2) return fail(3, reason::cs_system_down);
    const std::uint32_t code = answer.get_field(1).as_u32();
    net::log_line(1, "got additional error from cloud: %d", static_cast<int>(code));
    return fail(4, central_refusal_reason(code));
  }
  const std::string host = text_of(answer, 1);
  const std::uint16_t port = answer.get_field(2).as_u16();
  net::log_line(1, "got %s:%d from cloud", host.c_str(), port);
  in_addr dotted{};
  if (inet_pton(AF_INET, host.c_str(), &dotted) == 1) return connect_session(csid, host, port, dotted.s_addr);
  // A name may take long to resolve, or never resolve: the answer comes back
  // through the work queue, and the session waits in pending_lookups_.
  const bool resolving = resolver_->resolve(host, [this, csid, host, port](std::optional<std::uint32_t> address) {
    net::control_packet resolved(0);
    resolved.add_field(net::make_field_u32(0, csid));
    resolved.add_field(net::make_field_bytes(1, host));
    resolved.add_field(net::make_field_u16(2, port));
    if (address) resolved.add_field(net::make_field_u32(3, *address));
    insert_packet(resolved.serialize(), net::k_no_cid, k_event_host_resolved, net::k_kind_outgoing);
  });
  if (!resolving) fail(3, reason::cs_unknown_error);
}

void tvs_control_client::on_host_resolved(const std::string& data) {
  net::control_packet p;
  if (!p.parse(data)) return;
  const net::packet_field address = p.get_field(3);
  connect_session(p.get_field(0).as_u32(), text_of(p, 1), p.get_field(2).as_u16(),
                  address.present() ? std::optional<std::uint32_t>(address.as_u32()) : std::nullopt);
}

// connect() is called without the session lock: on_connected() runs under
// the core's set mutex and takes the session lock, so the two must not nest
// the other way round.
void tvs_control_client::connect_session(std::uint32_t csid, const std::string& host, std::uint16_t port,
                                         std::optional<std::uint32_t> address) {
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
  if (!address || !tls_ready_ || !connect(*address, port, cid, 0, false)) {
    {
      std::lock_guard lock(session_mutex_);
      if (pending_lookups_.erase(csid) == 0) return;
    }
    std::lock_guard callback_lock(callback_mutex_);
    raise_session_event(csid, 3, std::string(reason::cs_unknown_error));
    return;
  }
  std::lock_guard lock(session_mutex_);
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
  s.address = *address;
  s.port = port;
  if (!is_dotted_address(host)) s.host_name = host;
}

void tvs_control_client::on_connected(net::cid_t cid) {
  std::lock_guard lock(session_mutex_);
  remote_session* s = find_by_cid(cid);
  if (!s || s->closing) return;
  s->connected = true;
  net::control_packet hello(cmd::hello);
  hello.add_field(net::make_field_u8(0, 2));
  hello.add_field(net::make_field_u8(1, 2));
  hello.add_field(net::make_field_u8(2, 236));
  hello.add_field(net::make_field_text(3, "windows"));
  for (int i = 0; i < 4; ++i) hello.add_field(net::make_field_u32(4 + i, installation_[static_cast<std::size_t>(i)]));
  bool attached = false;
  visit_connection(cid, [&](net::tcp_connection_proto& c) {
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
    const auto it = sessions_.find(old_cid);
    if (it == sessions_.end()) return;
    address = it->second.address;
    port = it->second.port;
    closing = it->second.closing;
  }
  // Sessions change cid only here, on the work thread, so the entry is still
  // under the old cid after the unlocked connect.
  net::cid_t cid = net::k_no_cid;
  const bool connected = !closing && connect(address, port, cid, 0, false);
  std::uint32_t csid = 0;
  std::int32_t event = 3;
  std::string text(reason::cs_unknown_error);
  {
    std::lock_guard lock(session_mutex_);
    const auto it = sessions_.find(old_cid);
    if (connected) {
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
      if (closed_meanwhile) orderly_close(cid);
      return;
    }
    csid = it->second.csid;
    if (it->second.closing) {
      // Closed by the caller between the drop and the retry.
      event = 2;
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
  s->peer_known = true;
  s->peer_verify_result = static_cast<std::int32_t>(p.get_field(1).as_u32());
  s->peer_fingerprint = text_of(p, 2);
  s->peer_certificate = p.get_field(3).as_bytes();
}

void tvs_control_client::on_disconnected(net::cid_t cid) {
  std::lock_guard callback_lock(callback_mutex_);
  std::unique_lock lock(session_mutex_);
  const auto it = sessions_.find(cid);
  if (it == sessions_.end()) return;
  remote_session& s = it->second;
  std::string finish;
  if (s.closing) {
    finish = s.finish_reason;
  } else if (!s.connected) {
    if (++s.attempts >= 3) {
      finish = std::string(reason::connection_not_opened);
    } else {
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
  raise_session_event(csid, 2, finish);
}

// --- Packets ---

bool tvs_control_client::check_certificate(net::cid_t cid, remote_session& s, notes& out) {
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
  // A trusted chain alone says nothing about whose certificate it is: it
  // counts only when the certificate names the server connected to.
  if (s.peer_verify_result == 0 && net::certificate_names_peer(s.peer_certificate, ip_text(s.address), s.host_name)) {
    return true;
  }
  const std::string address = address_text(s.address, s.port);
  const std::string fingerprint = s.peer_fingerprint;
  const std::uint32_t csid = s.csid;
  std::lock_guard pin_lock(pin_mutex_);
  const auto pin = pins_.find(address);
  if (pin == pins_.end()) {
    pins_[address] = fingerprint;
    net::log_line(1, "Control client: pinned the certificate of %s", address.c_str());
    out.push_back([this, csid, address, fingerprint] {
      if (callbacks_.certificate) callbacks_.certificate(csid, certificate_event::pinned, address, fingerprint);
    });
    return true;
  }
  if (pin->second == fingerprint) return true;
  net::log_line(1, "Control client: the certificate of %s has changed", address.c_str());
  s.closing = true;
  s.finish_reason = std::string(reason::ssl_certificate_changed);
  orderly_close(cid);
  out.push_back([this, csid, address, fingerprint] {
    if (callbacks_.certificate) callbacks_.certificate(csid, certificate_event::changed, address, fingerprint);
  });
  return false;
}

void tvs_control_client::on_packet(const std::string& body, net::cid_t cid) {
  net::control_packet p;
  if (!p.parse(body)) return;
  std::lock_guard callback_lock(callback_mutex_);
  notes reports;  // about the certificate
  notes out;
  bool passed = false;
  {
    std::lock_guard lock(session_mutex_);
    remote_session* s = find_by_cid(cid);
    if (!s || s->closing) return;
    passed = check_certificate(cid, *s, reports);
    if (passed && reports.empty()) handle_packet(p, cid, *s, out);
  }
  if (!reports.empty()) {
    // Reported before this packet (the greeting, which the login and its
    // password answer) is handled, so the callback can still close the session.
    for (auto& note : reports) note();
    if (passed) {
      std::lock_guard lock(session_mutex_);
      remote_session* s = find_by_cid(cid);
      if (s && !s->closing) handle_packet(p, cid, *s, out);
    }
  }
  for (auto& note : out) note();
}

void tvs_control_client::handle_packet(const net::control_packet& p, net::cid_t cid, remote_session& s,
                                       notes& out) {
  const std::uint32_t csid = s.csid;
  const auto operation = [&](std::int32_t kind, std::string text, std::int32_t result) {
    out.push_back([this, kind, csid, text = std::move(text), result] {
      if (callbacks_.operation_result) callbacks_.operation_result(kind, csid, text, result);
    });
  };
  switch (p.command) {
    case cmd::greeting: {
      s.greeted = true;
      net::control_packet login(cmd::login);
      put_text(login, 1, s.room);
      put_text(login, 2, s.password.str());
      std::string body = login.serialize();
      send_to(cid, body);
      net::wipe_text(body);
      break;
    }
    case cmd::login_answer: handle_login_answer(p, s, out); break;
    case cmd::disconnect_notice: handle_disconnect_notice(p, cid, s); break;
    case cmd::operation_result:
      operation(p.get_field(1).as_u8(), text_of(p, 2), static_cast<std::int32_t>(p.get_field(0).as_u32()));
      break;
    case cmd::clear_adult_flag: operation(6, text_of(p, 0), 0); break;
    case cmd::new_version: operation(7, text_of(p, 0), 0); break;
    case cmd::fetch_answer: handle_fetch_answer(p, cid, s, out); break;
    case cmd::invalidate: handle_invalidate(p, s); break;
    case cmd::room_list_change: handle_room_list_change(p, s, out); break;
    case cmd::statistics_update: handle_statistics(p, s, out); break;
    case cmd::users_update:
    case cmd::users_cleared: handle_users(p, cid, s, out); break;
    case cmd::profile:
    case cmd::profile_result:
    case cmd::config:
    case cmd::config_result:
    case cmd::operators:
    case cmd::operators_result: handle_edit_packet(p, s, out); break;
    default: break;
  }
}

void tvs_control_client::handle_login_answer(const net::control_packet& p, remote_session& s, notes& out) {
  const std::uint32_t csid = s.csid;
  if (p.get_field(1).as_u8() != 0) {
    s.state = 3;
    net::log_line(1, "Control client: login failed for session (csid %u)", csid);
    out.push_back([this, csid] { raise_session_event(csid, 3, std::string()); });
    return;
  }
  const std::uint32_t n = bounded_count(p, p.get_field(5).as_u32());
  for (std::uint32_t i = 0; i < n; ++i) {
    const auto b = static_cast<std::int32_t>(6 + 4 * i);
    room_info info = read_room_info(p.get_field(b).as_bytes());
    room_data& room = s.rooms[info.nickname];
    room.info = std::move(info);
    room.cached = k_cached_config;
    room.users.clear();
    room.operators.clear();
    room.statistics = read_statistics(p.get_field(b + 1).as_bytes());
    room.profile = read_profile(p.get_field(b + 2).as_bytes());
    room.config = read_config_list(p.get_field(b + 3).as_bytes());
  }
  s.state = 1;
  net::log_line(1, "Control client: session (csid %u) is logged in", csid);
  out.push_back([this, csid] { raise_session_event(csid, 1, std::string()); });
}

void tvs_control_client::handle_disconnect_notice(const net::control_packet& p, net::cid_t cid, remote_session& s) {
  s.closing = true;
  s.finish_reason = text_of(p, 1);
  if (s.finish_reason == reason::room_offline) {
    const std::uint32_t code = p.get_field(2).as_u32();
    net::log_line(1, "additional disconnect stopcode: %d", static_cast<int>(code));
    s.finish_reason = std::string(disconnect_refusal_reason(code));
  }
  orderly_close(cid);
}

// --- Snapshots: fetch answers and updates ---

void tvs_control_client::fill_from_cache(ctrl_snapshot& snap, const remote_session& s, const room_data* room) {
  switch (snap.kind) {
    case k_snapshot_roomlist:
      snap.rooms.clear();
      for (const auto& [name, r] : s.rooms) snap.rooms[name] = r.info;
      break;
    case k_snapshot_statistics: snap.statistics = room ? room->statistics : s.server_statistics; break;
    case k_snapshot_userlist: if (room) snap.users = room->users; break;
    case k_snapshot_profile: if (room) snap.profile = room->profile; break;
    case k_snapshot_config: if (room) snap.config = room->config; break;
    case k_snapshot_oplist:
      if (room) snap.operators = room->operators;
      reapply_operator_edits(snap);
      break;
    default: break;
  }
  snap.filled = true;
}

void tvs_control_client::handle_fetch_answer(const net::control_packet& p, net::cid_t cid, remote_session& s,
                                             notes& out) {
  const auto result = static_cast<std::int32_t>(p.get_field(0).as_u32());
  const std::uint8_t data_kind = p.get_field(1).as_u8();
  const std::string room_name = text_of(p, 2);
  const std::int32_t snapshot_kind = snapshot_kind_of_data(data_kind);
  if (snapshot_kind < 0) return;
  const auto room_it = s.rooms.find(room_name);
  room_data* room = room_it == s.rooms.end() ? nullptr : &room_it->second;
  if (room && (result == 0 || result == op_result::no_changes)) {
    if (result == 0) {
      const std::string data = p.get_field(3).as_bytes();
      if (data_kind == k_data_users) {
        room->users.clear();
        for (auto& u : read_user_list(data)) room->users[u.nickname] = std::move(u);
        if (stop_if_too_many_users(cid, s, *room)) return;
      } else if (data_kind == k_data_config) {
        room->config = read_config_list(data);
      } else {
        room->operators = read_operator_records(data);
      }
    }
    room->cached |= cached_bit_of_snapshot(snapshot_kind);
  }
  ctrl_snapshot* target = nullptr;
  bool matched = false;
  while (!s.requests.empty()) {
    const pending_request r = s.requests.front();
    s.requests.pop_front();
    if (r.request == 1 && r.snapshot_kind == snapshot_kind && r.room == room_name) {
      target = r.snapshot;
      matched = true;
      break;
    }
  }
  if (!matched || !target) return;
  if (result == 0 || result == op_result::no_changes) {
    std::lock_guard snap_lock(target->lock);
    if (room) {
      fill_from_cache(*target, s, room);
    }
    target->fetching = false;
  }
  out.push_back([this, target, result] {
    if (callbacks_.snapshot_event) callbacks_.snapshot_event(target, 1, &result);
  });
}

void tvs_control_client::handle_invalidate(const net::control_packet& p, remote_session& s) {
  const std::uint8_t data_kind = p.get_field(1).as_u8();
  const auto it = s.rooms.find(text_of(p, 2));
  if (it == s.rooms.end()) return;
  if (data_kind == k_data_users) {
    it->second.cached &= ~k_cached_users;
    it->second.users.clear();
  } else if (data_kind == k_data_operators) {
    it->second.cached &= ~k_cached_operators;
    it->second.operators.clear();
  } else if (data_kind == k_data_config) {
    it->second.cached &= ~k_cached_config;
    it->second.config.clear();
  }
}

namespace {

// Registered, filled snapshots of a room and kind; snapshot locks are taken
// by the caller one at a time.
std::vector<ctrl_snapshot*> registered(remote_session& s, const std::string& room, std::int32_t kind) {
  std::vector<ctrl_snapshot*> out;
  const auto [first, last] = s.snapshots.equal_range(room);
  for (auto it = first; it != last; ++it) {
    if (it->second->kind != kind) continue;
    std::lock_guard lock(it->second->lock);
    if (it->second->filled) out.push_back(it->second);
  }
  return out;
}

}  // namespace

void tvs_control_client::handle_room_list_change(const net::control_packet& p, remote_session& s, notes& out) {
  const std::uint8_t change = p.get_field(1).as_u8();
  auto notice = std::make_shared<roomlist_change>();
  if (change == 0 || change == 1) {
    notice->present = 1;
    notice->info = read_room_info(p.get_field(3).as_bytes());
    const auto it = s.rooms.find(notice->info.nickname);
    if (change == 0) {
      if (it == s.rooms.end()) {
        room_data& r = s.rooms[notice->info.nickname];
        r.info = notice->info;
        r.statistics = read_statistics(p.get_field(4).as_bytes());
        r.profile = read_profile(p.get_field(5).as_bytes());
        r.config = read_config_list(p.get_field(6).as_bytes());
        r.cached = k_cached_config;
      }
    } else {
      if (it == s.rooms.end()) return;
      it->second.info = notice->info;
    }
  } else if (change == 2) {
    const auto it = s.rooms.find(text_of(p, 2));
    if (it == s.rooms.end()) return;
    notice->info = it->second.info;
    s.rooms.erase(it);
  } else {
    return;
  }
  for (ctrl_snapshot* snap : registered(s, std::string(), k_snapshot_roomlist)) {
    {
      std::lock_guard lock(snap->lock);
      if (notice->present) {
        snap->rooms[notice->info.nickname] = notice->info;
      } else {
        snap->rooms.erase(notice->info.nickname);
      }
    }
    out.push_back([this, snap, notice] {
      if (callbacks_.snapshot_event) callbacks_.snapshot_event(snap, 2, notice.get());
    });
  }
}

void tvs_control_client::handle_statistics(const net::control_packet& p, remote_session& s, notes& out) {
  const std::string room_name = text_of(p, 1);
  auto stats = std::make_shared<room_statistics>(read_statistics(p.get_field(2).as_bytes()));
  if (room_name.empty()) {
    s.server_statistics = *stats;
  } else {
    const auto it = s.rooms.find(room_name);
    if (it == s.rooms.end()) return;
    it->second.statistics = *stats;
  }
  for (ctrl_snapshot* snap : registered(s, room_name, k_snapshot_statistics)) {
    {
      std::lock_guard lock(snap->lock);
      snap->statistics = *stats;
    }
    out.push_back([this, snap, stats] {
      if (callbacks_.snapshot_event) callbacks_.snapshot_event(snap, 2, stats.get());
    });
  }
}

bool tvs_control_client::stop_if_too_many_users(net::cid_t cid, remote_session& s, room_data& room) {
  if (room.users.size() <= max_room_users_) return false;
  net::log_line(1, "Control client: session (csid %u) is stopped, its room holds more than %zu users", s.csid,
                max_room_users_);
  // Nothing more is read from this session: its memory goes now, not at the end.
  room.users.clear();
  room.cached &= ~k_cached_users;
  s.closing = true;
  s.finish_reason = std::string(reason::too_many_users);
  orderly_close(cid);
  return true;
}

void tvs_control_client::handle_users(const net::control_packet& p, net::cid_t cid, remote_session& s, notes& out) {
  const std::string room_name = text_of(p, 1);
  const auto it = s.rooms.find(room_name);
  if (it == s.rooms.end()) return;
  auto change = std::make_shared<userlist_change>();
  if (p.command == cmd::users_cleared) {
    change->cleared = 1;
  } else {
    const std::uint32_t n = bounded_count(p, p.get_field(2).as_u32());
    for (std::uint32_t i = 0; i < n; ++i) {
      change->upserted.push_back(read_user_entry(p.get_field(static_cast<std::int32_t>(3 + i)).as_bytes()));
    }
    const auto mb = static_cast<std::int32_t>(n + 3);
    const std::uint32_t m = bounded_count(p, p.get_field(mb).as_u32());
    for (std::uint32_t j = 0; j < m; ++j) change->removed.push_back(text_of(p, mb + 1 + static_cast<std::int32_t>(j)));
  }
  const auto apply = [&](std::map<std::string, user_entry>& users) {
    if (change->cleared) users.clear();
    for (const auto& u : change->upserted) users[u.nickname] = u;
    for (const auto& r : change->removed) users.erase(r);
  };
  apply(it->second.users);
  if (stop_if_too_many_users(cid, s, it->second)) return;
  for (ctrl_snapshot* snap : registered(s, room_name, k_snapshot_userlist)) {
    {
      std::lock_guard lock(snap->lock);
      apply(snap->users);
    }
    out.push_back([this, snap, change] {
      if (callbacks_.snapshot_event) callbacks_.snapshot_event(snap, 2, change.get());
    });
  }
}

void tvs_control_client::handle_edit_packet(const net::control_packet& p, remote_session& s, notes& out) {
  const bool is_result = p.command == cmd::profile_result || p.command == cmd::config_result ||
                         p.command == cmd::operators_result;
  const std::int32_t kind = (p.command == cmd::profile || p.command == cmd::profile_result) ? k_snapshot_profile
                            : (p.command == cmd::config || p.command == cmd::config_result) ? k_snapshot_config
                                                                                             : k_snapshot_oplist;
  const std::string room_name = text_of(p, 1);
  const auto result = is_result ? static_cast<std::int32_t>(p.get_field(0).as_u32()) : 0;
  const std::uint8_t needs_sign_in = p.get_field(65535).as_u8();

  ctrl_snapshot* applying = nullptr;
  if (is_result) {
    while (!s.requests.empty()) {
      const pending_request r = s.requests.front();
      s.requests.pop_front();
      if (r.request == 2 && r.snapshot_kind == kind && r.room == room_name) {
        applying = r.snapshot;
        break;
      }
    }
  }

  // The change itself and, for results, the item results that follow it.
  auto profile_items = std::make_shared<profile_change>();
  auto config_items = std::make_shared<config_change>();
  auto operator_items = std::make_shared<operator_change>();
  std::map<std::int32_t, std::int32_t> profile_results;
  std::map<std::string, std::int32_t> config_results;
  std::int32_t tail = 0;
  if (kind == k_snapshot_profile) {
    *profile_items = read_profile_pairs(p);
    tail = static_cast<std::int32_t>(2 * profile_items->items.size() + 3);
  } else if (kind == k_snapshot_config) {
    *config_items = read_config_pairs(p);
    tail = static_cast<std::int32_t>(2 * config_items->items.size() + 3);
  } else {
    std::uint32_t a = 0;
    std::uint32_t r = 0;
    *operator_items = read_operator_lists(p, a, r);
    tail = static_cast<std::int32_t>(2 * a + 4 + r);
  }
  if (is_result) {
    const std::uint32_t m = bounded_count(p, p.get_field(tail).as_u32());
    for (std::uint32_t j = 0; j < m; ++j) {
      const auto b = static_cast<std::int32_t>(tail + 1 + 2 * static_cast<std::int32_t>(j));
      const auto item_result = static_cast<std::int32_t>(p.get_field(b + 1).as_u32());
      if (kind == k_snapshot_profile) {
        profile_results[static_cast<std::int32_t>(p.get_field(b).as_u32())] = item_result;
      } else if (kind == k_snapshot_config) {
        config_results[text_of(p, b)] = item_result;
      }
    }
  }

  const auto room_it = s.rooms.find(room_name);
  room_data* room = room_it == s.rooms.end() ? nullptr : &room_it->second;
  const bool apply_change = !is_result || result == 0;

  // The cache and every registered snapshot take the change.
  const auto apply_to = [&](room_profile* profile, config_map* config, std::map<std::string, std::int32_t>* ops) {
    if (profile) {
      for (const auto& [item, text] : profile_items->items) set_profile_item(*profile, item, text);
    }
    if (config) {
      for (const auto& [name, value] : config_items->items) {
        const auto c = config->find(name);
        if (c != config->end()) c->second.value = value;
      }
    }
    if (ops) {
      for (const auto& o : operator_items->set) (*ops)[o.nickname] = o.level;
      for (const auto& r : operator_items->removed) ops->erase(r);
    }
  };
  if (apply_change && room) {
    apply_to(kind == k_snapshot_profile ? &room->profile : nullptr, kind == k_snapshot_config ? &room->config : nullptr,
             kind == k_snapshot_oplist && (room->cached & k_cached_operators) ? &room->operators : nullptr);
  }

  if (applying) {
    std::lock_guard lock(applying->lock);
    auto notice_profile = std::make_shared<profile_apply_result>();
    auto notice_config = std::make_shared<config_apply_result>();
    auto notice_ops = std::make_shared<operator_apply_result>();
    notice_profile->result = notice_config->result = notice_ops->result = result;
    notice_profile->needs_sign_in = notice_config->needs_sign_in = needs_sign_in;
    if (result == 0) {
      for (const auto& [item, text] : applying->profile_edits) {
        const auto r = profile_results.find(item);
        if (r != profile_results.end()) notice_profile->items.push_back({r->second, item, text});
      }
      for (const auto& [name, edit] : applying->config_edits) {
        const auto r = config_results.find(name);
        if (r == config_results.end()) continue;
        config_entry e = edit;
        const auto current = applying->config.find(name);
        if (current != applying->config.end()) {
          e.type = current->second.type;
          e.number = current->second.number;
          e.extra = current->second.extra;
        }
        notice_config->items.emplace_back(r->second, e);
      }
      notice_ops->change = *operator_items;
      if (applying->filled) {
        apply_to(kind == k_snapshot_profile ? &applying->profile : nullptr,
                 kind == k_snapshot_config ? &applying->config : nullptr,
                 kind == k_snapshot_oplist ? &applying->operators : nullptr);
      }
    }
    if (result == 0 || (applying->flags & k_snapshot_flag_apply_at_once)) {
      applying->profile_edits.clear();
      applying->config_edits.clear();
      applying->operator_edits.clear();
      if (kind == k_snapshot_oplist && result != 0 && room) applying->operators = room->operators;
    }
    applying->applying = false;
    const void* argument = kind == k_snapshot_profile  ? static_cast<const void*>(notice_profile.get())
                           : kind == k_snapshot_config ? static_cast<const void*>(notice_config.get())
                                                       : static_cast<const void*>(notice_ops.get());
    out.push_back([this, applying, argument, notice_profile, notice_config, notice_ops] {
      if (callbacks_.snapshot_event) callbacks_.snapshot_event(applying, 3, argument);
    });
  }
  if (!apply_change || !room) return;
  for (ctrl_snapshot* snap : registered(s, room_name, kind)) {
    if (snap == applying) continue;
    {
      std::lock_guard lock(snap->lock);
      apply_to(kind == k_snapshot_profile ? &snap->profile : nullptr, kind == k_snapshot_config ? &snap->config : nullptr,
               kind == k_snapshot_oplist ? &snap->operators : nullptr);
      if (kind == k_snapshot_oplist) reapply_operator_edits(*snap);
    }
    const void* argument = kind == k_snapshot_profile  ? static_cast<const void*>(profile_items.get())
                           : kind == k_snapshot_config ? static_cast<const void*>(config_items.get())
                                                       : static_cast<const void*>(operator_items.get());
    out.push_back([this, snap, argument, profile_items, config_items, operator_items] {
      if (callbacks_.snapshot_event) callbacks_.snapshot_event(snap, 2, argument);
    });
  }
}

// --- Façade: snapshots ---

std::int32_t tvs_control_client::create_snapshot(const std::string& room, std::uint32_t csid, std::int32_t kind,
                                                 std::int32_t flags, ctrl_snapshot** out) {
  if (out) *out = nullptr;
  std::lock_guard lock(session_mutex_);
  const auto it = find_by_csid(csid);
  if (it == sessions_.end()) return ctrl_result::finished;
  if (it->second.state != 1) return ctrl_result::not_logged_in;
  if (kind < k_snapshot_roomlist || kind > k_snapshot_oplist) return ctrl_result::failed;
  const std::string key = kind == k_snapshot_roomlist ? std::string() : room;
  if (kind != k_snapshot_roomlist && !it->second.rooms.contains(key)) return ctrl_result::not_controlled_room;
  auto* snap = new ctrl_snapshot(csid, kind, key, flags);
  // Without an out-parameter nobody holds the snapshot and it is retired at
  // once: registered, server changes would reach it after housekeeping frees it.
  if ((flags & k_snapshot_flag_notify) && out) it->second.snapshots.emplace(key, snap);
  std::lock_guard retire_lock(retire_mutex_);
  live_snapshots_.insert(snap);
  if (out) {
    *out = snap;
  } else {
    retired_.push_back(snap);
  }
  return ctrl_result::success;
}

std::int32_t tvs_control_client::send_fetch(net::cid_t cid, remote_session& s, ctrl_snapshot& snap) {
  if (snap.fetching) return ctrl_result::fetch_outstanding;
  snap.fetching = true;
  net::control_packet p(cmd::fetch);
  p.add_field(net::make_field_u8(1, data_kind_of_snapshot(snap.kind)));
  put_text(p, 2, snap.room);
  send_to(cid, p.serialize());
  s.requests.push_back(pending_request{1, snap.kind, snap.room, &snap});
  return ctrl_result::fetch_sent;
}

std::int32_t tvs_control_client::refresh_snapshot(ctrl_snapshot* snap) {
  if (!snap) return ctrl_result::failed;
  std::lock_guard lock(session_mutex_);
  const auto it = find_by_csid(snap->csid);
  if (it == sessions_.end()) return ctrl_result::finished;
  remote_session& s = it->second;
  std::lock_guard snap_lock(snap->lock);
  if (snap->kind < k_snapshot_roomlist || snap->kind > k_snapshot_oplist) return ctrl_result::failed;
  snap->filled = false;
  if (snap->kind == k_snapshot_roomlist) {
    fill_from_cache(*snap, s, nullptr);
    return ctrl_result::success;
  }
  const auto room = s.rooms.find(snap->room);
  if (room == s.rooms.end()) return ctrl_result::not_controlled_room;
  if (snap->kind == k_snapshot_statistics || snap->kind == k_snapshot_profile ||
      (room->second.cached & cached_bit_of_snapshot(snap->kind))) {
    fill_from_cache(*snap, s, &room->second);
    return ctrl_result::success;
  }
  return send_fetch(it->first, s, *snap);
}

std::int32_t tvs_control_client::apply_snapshot(ctrl_snapshot* snap) {
  if (!snap) return ctrl_result::failed;
  std::lock_guard lock(session_mutex_);
  std::lock_guard snap_lock(snap->lock);
  return apply_locked(*snap);
}

std::int32_t tvs_control_client::apply_now(ctrl_snapshot* snap) { return apply_snapshot(snap); }

std::int32_t tvs_control_client::apply_locked(ctrl_snapshot& snap) {
  if (snap.kind < k_snapshot_profile || snap.kind > k_snapshot_oplist) {
    return snap.kind >= k_snapshot_roomlist && snap.kind < k_snapshot_profile ? ctrl_result::nothing_to_apply
                                                                              : ctrl_result::failed;
  }
  const bool empty = snap.kind == k_snapshot_profile ? snap.profile_edits.empty()
                     : snap.kind == k_snapshot_config ? snap.config_edits.empty()
                                                       : snap.operator_edits.empty();
  if (empty || snap.applying) return ctrl_result::nothing_to_apply;
  const auto it = find_by_csid(snap.csid);
  if (it == sessions_.end()) return ctrl_result::finished;
  if (!snap.room.empty() && !it->second.rooms.contains(snap.room)) return ctrl_result::not_controlled_room;
  net::control_packet p;
  put_text(p, 1, snap.room);
  if (snap.kind == k_snapshot_profile) {
    p.command = cmd::profile;
    p.add_field(net::make_field_u32(2, static_cast<std::uint32_t>(snap.profile_edits.size())));
    std::int32_t k = 0;
    for (const auto& [item, text] : snap.profile_edits) {
      p.add_field(net::make_field_u32(3 + 2 * k, static_cast<std::uint32_t>(item)));
      put_text(p, 4 + 2 * k, text);
      ++k;
    }
  } else if (snap.kind == k_snapshot_config) {
    p.command = cmd::config;
    p.add_field(net::make_field_u32(2, static_cast<std::uint32_t>(snap.config_edits.size())));
    std::int32_t k = 0;
    for (const auto& [name, edit] : snap.config_edits) {
      put_text(p, 3 + 2 * k, name);
      put_text(p, 4 + 2 * k, edit.value);
      ++k;
    }
  } else {
    p.command = cmd::operators;
    std::vector<std::pair<std::string, std::int32_t>> additions;
    std::vector<std::string> removals;
    for (const auto& [nick, edit] : snap.operator_edits) {
      if (edit.removal) {
        removals.push_back(nick);
      } else {
        additions.emplace_back(nick, edit.level);
      }
    }
    const auto a = static_cast<std::int32_t>(additions.size());
    p.add_field(net::make_field_u32(2, static_cast<std::uint32_t>(a)));
    for (std::int32_t k = 0; k < a; ++k) {
      put_text(p, 3 + 2 * k, additions[static_cast<std::size_t>(k)].first);
      p.add_field(net::make_field_u32(4 + 2 * k, static_cast<std::uint32_t>(additions[static_cast<std::size_t>(k)].second)));
    }
    p.add_field(net::make_field_u32(2 * a + 3, static_cast<std::uint32_t>(removals.size())));
    for (std::size_t k = 0; k < removals.size(); ++k) put_text(p, 2 * a + 4 + static_cast<std::int32_t>(k), removals[k]);
  }
  send_to(it->first, p.serialize());
  it->second.requests.push_back(pending_request{2, snap.kind, snap.room, &snap});
  snap.applying = true;
  return ctrl_result::success;
}

std::int32_t tvs_control_client::release_snapshot(ctrl_snapshot* snap) {
  if (!snap) return ctrl_result::success;
  std::lock_guard lock(session_mutex_);
  const auto it = find_by_csid(snap->csid);
  if (it != sessions_.end()) {
    auto& table = it->second.snapshots;
    for (auto e = table.begin(); e != table.end();) {
      e = e->second == snap ? table.erase(e) : std::next(e);
    }
    for (auto& r : it->second.requests) {
      if (r.snapshot == snap) r.snapshot = nullptr;
    }
  }
  std::lock_guard retire_lock(retire_mutex_);
  retired_.push_back(snap);
  return ctrl_result::success;
}

}  // namespace control
