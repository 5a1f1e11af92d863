/*
 * Runs lookups and registrations against the central server one at a time, each through its own
 * central_request connector. start_request either starts a request at once or, while another is
 * active, keeps its serialized packet in secret text. Work-thread events are given to connectors,
 * or routed to one by the request id in field 0. A finished or expired request is removed, its
 * outcome is posted to the owner as one result packet, and if it was the active one the lowest
 * queued id starts next. All of this runs under the recursive mutex_.
 */
#include "control/cs_control_client.h"

#include "control/result_codes.h"
#include "net/clock.h"

namespace control {

cs_control_client::cs_control_client(net::traffic_record& traffic, net::tcp_server& owner,
                                     central_client_settings settings)
    : tcp_server(net::outgoing_connections::allowed, settings.pacing),
      traffic_(traffic),
      owner_(owner),
      settings_(std::move(settings)),
      host_draw_(static_cast<std::uint32_t>(net::now_ms())),
      resolver_(std::make_unique<async_resolver>(std::chrono::milliseconds(settings_.resolve_timeout_ms),
                                                 settings_.resolve_host ? settings_.resolve_host : resolve_ipv4)) {
  net::tcp_timing timing;
  timing.connect_timeout_ms = settings_.connect_timeout_ms;
  set_timing(timing);
}

cs_control_client::~cs_control_client() {
  resolver_.reset();  // no resolution reaches the queue after this
  stop();
  std::lock_guard lock(mutex_);
  requests_.clear();
}

std::uint32_t cs_control_client::take_request_id() {
  const std::uint32_t id = next_request_id_;
  // Wraps from 0xFFFFFFFF to 1 and never hands out 0, since an active_request_id_ of 0 means no
  // request is running.
  next_request_id_ = next_request_id_ == 0xFFFFFFFFu ? 1 : next_request_id_ + 1;
  return id;
}

void cs_control_client::set_next_request_id(std::uint32_t id) {
  std::lock_guard lock(mutex_);
  // Zero is raised to 1 for the same reason take_request_id skips it.
  next_request_id_ = id == 0 ? 1 : id;
}

std::size_t cs_control_client::pending_requests() const {
  std::lock_guard lock(mutex_);
  return requests_.size();
}

bool cs_control_client::start_lookup(std::uint32_t cookie, const std::string& room, std::string_view password) {
  net::control_packet request = central::make_lookup_packet(room, password);
  const bool started = start_request(request_kind::lookup, room, cookie, request);
  // The packet carries the password; start_request has already started it or serialized it, so it
  // is wiped here.
  request.wipe();
  return started;
}

bool cs_control_client::start_registration(const std::string& room, const std::array<std::string, 5>& values,
                                           std::uint32_t number) {
  return start_request(request_kind::registration, room, 0, central::make_registration_packet(room, values, number));
}

bool cs_control_client::start_request(request_kind kind, const std::string& name, std::uint32_t cookie,
                                      const net::control_packet& request) {
  std::lock_guard lock(mutex_);
  request_record record;
  record.name = name;
  record.cookie = cookie;
  record.kind = kind;
  // The deadline counts from creation, so time spent queued uses up the same budget. With the
  // default 60000 ms, a request made at 1000 and still queued at 61001 expires.
  record.deadline_ms = net::now_ms() + settings_.request_timeout_ms;
  const std::uint32_t id = next_request_id_;
  // The endpoint picks a host from a draw between 0 and 9.
  const central_host host = settings_.endpoint.choose(static_cast<unsigned>(host_draw_() % 10));
  record.connector = std::make_unique<central_request>(id, host, settings_.identity, *this, traffic_,
                                                       settings_.connect_timeout_ms, *resolver_);
  // Another request is active, so this one is only stored and its connector is not started; the
  // temporary serialized copy is wiped.
  if (active_request_id_ != 0) {
    std::string body = request.serialize();
    record.stored_request = net::secret_text(body);
    net::wipe_text(body);
  } else {
    // On failure no record is kept and the id is not consumed, so the next request reuses it.
    if (!record.connector->start(request)) return false;
    active_request_id_ = id;
  }
  requests_.emplace(id, std::move(record));
  // The id advances only once the record is stored under it.
  take_request_id();
  return true;
}

void cs_control_client::dispatch_event(std::string data, net::cid_t cid, std::int32_t code, std::int32_t kind) {
  std::lock_guard lock(mutex_);
  switch (code) {
    case net::k_event_connected:
      // Connect outcomes carry only a cid, so every record's connector gets them.
      for (auto& [id, record] : requests_) record.connector->on_connected(cid);
      break;
    case net::k_event_connect_failed:
      for (auto& [id, record] : requests_) record.connector->on_connect_failed(cid);
      break;
    case net::k_event_closed:
      // Every closed connection leaves the core's table, but only outgoing ones are passed on to
      // connectors.
      remove_connection(cid);
      if (kind != net::k_kind_outgoing) break;
      for (auto& [id, record] : requests_) record.connector->on_closed(cid);
      break;
    case k_event_central_data: {
      net::control_packet p;
      if (!p.parse(data)) break;
      // Field 0 names the request; packets for ids no longer held are dropped.
      const auto it = requests_.find(p.get_field(0).as_u32());
      if (it == requests_.end()) break;
      try {
        it->second.connector->on_data(cid, p.get_field(1).as_bytes());
      } catch (const std::exception&) {
        // A broken message must not take the work thread with it; the
        // request then ends by its deadline.
      }
      break;
    }
    case k_event_central_resolved: {
      net::control_packet p;
      if (!p.parse(data)) break;
      const auto it = requests_.find(p.get_field(0).as_u32());
      if (it == requests_.end()) break;  // ended meanwhile
      const net::packet_field address = p.get_field(1);
      it->second.connector->on_resolved(address.present() ? std::optional<std::uint32_t>(address.as_u32())
                                                          : std::nullopt);
      break;
    }
    case k_event_central_finished: {
      net::control_packet p;
      if (!p.parse(data)) break;
      const std::uint32_t id = p.get_field(0).as_u32();
      if (requests_.find(id) == requests_.end()) break;
      const net::packet_field inner = p.get_field(1);
      const std::string inner_bytes = inner.as_bytes();
      // The inner answer is passed only for command 0 with field 1 present; otherwise null is
      // passed, with field 2 as the loss reason.
      finish(id, p.command == 0 && inner.present() ? &inner_bytes : nullptr, p.get_field(2).as_bytes());
      break;
    }
    default:
      break;
  }
}

void cs_control_client::finish(std::uint32_t id, const std::string* inner_bytes, std::string_view loss) {
  auto it = requests_.find(id);
  if (it == requests_.end()) return;
  const bool was_active = id == active_request_id_;
  if (was_active) active_request_id_ = 0;
  // The record is moved out and erased before its connector is reset and the result is posted.
  request_record record = std::move(it->second);
  requests_.erase(it);
  record.connector.reset();  // closes its connection
  post_result(record, inner_bytes, loss);
  // Finishing a queued request leaves the active one running; only an active finish starts the
  // next.
  if (was_active) start_next();
}

void cs_control_client::post_result(const request_record& record, const std::string* inner_bytes,
                                    std::string_view loss) {
  net::control_packet result;
  if (record.kind == request_kind::lookup) {
    result = net::control_packet(k_result_lookup);
    net::control_packet inner;
    if (!inner_bytes) {
      // With no answer, a known loss reason is reported, else the response timeout.
      result.add_field(net::make_field_bytes(0, loss.empty() ? reason::cs_response_timeout : loss));
    } else if (!inner.parse(*inner_bytes)) {
      result.add_field(net::make_field_bytes(0, reason::cs_unknown_error));
    } else if (inner.command == central::inner_lookup_answered) {
      result.add_field(net::make_field_bytes(2, inner.get_field(0).as_bytes()));
    } else {
      std::string_view error = reason::cs_unknown_error;
      // Codes 1, 2, 11 and 15 get their own reasons; any other code reports an unknown error.
      switch (inner.get_field(0).as_u32()) {
        case 1: error = reason::cs_incorrect_password; break;
        case 2: error = reason::cs_room_not_exists; break;
        case 11: error = reason::cs_room_offline; break;
        case 15: error = reason::cs_system_down; break;
        default: break;
      }
      result.add_field(net::make_field_bytes(0, error));
    }
    result.add_field(net::make_field_u32(1, record.cookie));
  } else {
    result = net::control_packet(k_result_registration);
    std::uint32_t code = k_registration_failed;
    net::control_packet inner;
    if (!inner_bytes) {
      code = k_registration_no_answer;
    } else if (!inner.parse(*inner_bytes)) {
      code = k_registration_failed;
    } else if (inner.command == central::inner_registration_accepted) {
      code = k_registration_ok;
    } else if (inner.command == central::inner_registration_refused) {
      const net::packet_field reason_field = inner.get_field(0);
      const std::uint32_t why = reason_field.as_u32();
      // An absent reason or 0 gives refused, 1 gives name refused, and for example 7 gives failed.
      // Inner commands other than accepted or refused keep the failed code.
      code = !reason_field.present() || why == 0 ? k_registration_refused
             : why == 1                          ? k_registration_name_refused
                                                 : k_registration_failed;
    }
    result.add_field(net::make_field_u32(0, code));
    result.add_field(net::make_field_bytes(1, record.name));
  }
  // The result goes into the owner's queue as event 3002, with no connection attached.
  owner_.insert_packet(result.serialize(), net::k_no_cid, k_event_central_result, net::k_kind_outgoing);
}

void cs_control_client::post_failure(const request_record& record) {
  const std::string unparsable;  // parses to nothing: an unknown failure
  post_result(record, &unparsable);
}

void cs_control_client::start_next() {
  // std::map orders by id, so begin() is the oldest queued request. A request that cannot be
  // parsed or started is reported as a failure and the loop tries the next one, until one starts
  // or none remain.
  while (!requests_.empty()) {
    auto it = requests_.begin();
    net::control_packet request;
    const bool started = request.parse(it->second.stored_request.str()) && it->second.connector->start(request);
    request.wipe();
    if (started) {
      // Once the request has started, its stored copy with the password is dropped.
      it->second.stored_request = net::secret_text();
      active_request_id_ = it->first;
      return;
    }
    request_record record = std::move(it->second);
    requests_.erase(it);
    record.connector.reset();
    post_failure(record);
  }
}

void cs_control_client::on_tick() {
  std::lock_guard lock(mutex_);
  const std::int64_t now = net::now_ms();
  bool active_expired = false;
  for (auto it = requests_.begin(); it != requests_.end();) {
    // A request expires only once now is strictly past its deadline.
    if (it->second.deadline_ms >= now) {
      ++it;
      continue;
    }
    if (it->first == active_request_id_) {
      active_request_id_ = 0;
      active_expired = true;
    }
    request_record record = std::move(it->second);
    it = requests_.erase(it);
    record.connector.reset();
    // A null answer with no loss reason gives a lookup the response timeout, and a registration
    // the no-answer code.
    post_result(record, nullptr);
  }
  // start_next runs after the sweep rather than inside it, because it may erase entries from
  // requests_.
  if (active_expired) start_next();
}

}  // namespace control
