#include "control/central_request.h"

#include <arpa/inet.h>

#include "control/name_resolution.h"
#include "control/result_codes.h"
#include "net/clock.h"
#include "net/log.h"
#include "net/tcp_server.h"

namespace control {

namespace {
constexpr int max_reconnects = 3;
}

void central_server_connection::on_data(const char* data, std::size_t length) {
  net::control_packet p(-1);
  p.add_field(net::make_field_u32(0, request_id_));
  p.add_field(net::make_field_bytes(1, std::string_view(data, length)));
  core_.insert_packet(p.serialize(), cid(), k_event_central_data, kind());
}

central_request::central_request(std::uint32_t request_id, central_host host,
                                 const central::client_identity& identity, net::tcp_server& core,
                                 net::traffic_record& traffic, std::int64_t connect_timeout_ms,
                                 async_resolver& resolver)
    : request_id_(request_id),
      host_(std::move(host)),
      identity_(identity),
      core_(core),
      traffic_(traffic),
      connect_timeout_ms_(connect_timeout_ms),
      resolver_(resolver) {}

central_request::~central_request() {
  if (cid_ != net::k_no_cid) core_.send_close_request(cid_, net::k_kind_outgoing);
  if (auto* lookup = std::get_if<central::lookup_request>(&request_)) central::wipe(*lookup);
  if (auto* registration = std::get_if<central::registration_request>(&request_)) central::wipe(*registration);
}

bool central_request::start(const net::control_packet& request) {
  state_ = state::connecting;
  received_.clear();
  if (auto lookup = central::lookup_from_packet(request)) {
    request_ = std::move(*lookup);
  } else if (auto registration = central::registration_from_packet(request)) {
    request_ = std::move(*registration);
  } else {
    return false;
  }
  return connect();
}

bool central_request::connect() {
  if (cid_ != net::k_no_cid) {
    core_.send_close_request(cid_, net::k_kind_outgoing);
    cid_ = net::k_no_cid;
  }
  if (const auto dotted = dotted_ipv4(host_.host)) return connect_to(*dotted);
  // A name may take long to resolve, or never: this thread (the caller's, or
  // the work thread) does not wait for it. The answer, or none once the
  // resolver's time is up, comes back through the work queue. The request
  // may be gone by then: the event names it by id.
  net::tcp_server* core = &core_;
  const std::uint32_t id = request_id_;
  resolving_ = resolver_.resolve(host_.host, [core, id](std::optional<std::uint32_t> address) {
    net::control_packet resolved(0);
    resolved.add_field(net::make_field_u32(0, id));
    if (address) resolved.add_field(net::make_field_u32(1, *address));
    core->insert_packet(resolved.serialize(), net::k_no_cid, k_event_central_resolved, net::k_kind_outgoing);
  });
  return resolving_;
}

bool central_request::connect_to(std::uint32_t address) {
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_port = htons(host_.port);
  remote.sin_addr.s_addr = address;
  auto connection = std::make_unique<central_server_connection>(traffic_, remote, request_id_, core_);
  connection->set_connect_deadline(net::now_ms() + connect_timeout_ms_);
  const net::cid_t cid = connection->cid();
  if (!core_.create_connection(std::move(connection), 0)) return false;
  cid_ = cid;
  refused_ = false;
  return true;
}

void central_request::on_resolved(std::optional<std::uint32_t> address) {
  if (!resolving_) return;
  resolving_ = false;
  if (state_ != state::connecting) return;
  if (!address) {
    net::log_line(net::log_lifecycle, "Central Server: cannot resolve %s", host_.host.c_str());
    unresolved_ = true;
    state_ = state::finished;
    return report_loss();
  }
  if (connect_to(*address)) return;
  // As when the connect cannot start without a name to resolve: the first
  // connect ends as an unknown failure, a reconnect as the loss it follows.
  if (reconnects_ == 0) return report_unknown_failure();
  state_ = state::finished;
  report_loss();
}

void central_request::on_connected(net::cid_t cid) {
  if (cid != cid_ || state_ != state::connecting || std::holds_alternative<std::monostate>(request_)) return;
  state_ = state::connected;
  net::log_line(net::log_lifecycle, "Connected to Central Server");
}

void central_request::on_connect_failed(net::cid_t cid) {
  if (cid != cid_ || state_ != state::connecting) return;
  // Known now: no need to wait for the connect deadline to hear it.
  refused_ = true;
  core_.send_close_request(cid_, net::k_kind_outgoing);
}

void central_request::on_closed(net::cid_t cid) {
  if (cid != cid_) return;
  cid_ = net::k_no_cid;
  if (state_ == state::finished) return;
  ++reconnects_;
  if (reconnects_ <= max_reconnects) {
    state_ = state::connecting;
    received_.clear();
    if (connect()) return;
  }
  report_loss();
}

void central_request::on_data(net::cid_t cid, const std::string& bytes) {
  if (cid != cid_) return;
  received_.insert(received_.end(), bytes.begin(), bytes.end());
  if (state_ == state::connecting) {
    received_.clear();  // nothing counts before the connect completed
    return;
  }
  process_messages();
}

void central_request::process_messages() {
  // Messages are cut off the buffer once, after the loop: a peer that sends
  // thousands of small messages in one read must not cost a move of the
  // rest of the buffer for each.
  std::size_t consumed = 0;
  for (;;) {
    central::message m;
    std::size_t used = 0;
    const auto result =
        central::extract_message(std::span<const std::uint8_t>(received_).subspan(consumed), m, used);
    if (result == central::extract_result::garbage) {
      received_.clear();
      return;
    }
    if (result == central::extract_result::need_more) break;
    consumed += used;
    if (m.type == central::type_key_exchange) {
      handle_key_offer(m);
    } else if (m.type == central::type_reply) {
      handle_reply(m);
    }
    if (state_ == state::finished) return;
  }
  received_.erase(received_.begin(), received_.begin() + static_cast<std::ptrdiff_t>(consumed));
}

void central_request::handle_key_offer(const central::message& m) {
  if (state_ != state::connected) return;
  state_ = state::request_sent;
  // The answer goes out before the key is derived: the server derives its
  // copy meanwhile instead of after ours.
  central::client_key_exchange exchange;
  const auto answer = exchange.start(m.payload);
  if (answer) send_message(answer->payload);
  if (!answer || !exchange.finish(key_) || !cipher_.set_key(key_)) {
    // An offer we cannot use ends the request as an unknown failure.
    return report_unknown_failure();
  }
  std::optional<net::bytes> payload;
  if (const auto* lookup = std::get_if<central::lookup_request>(&request_)) {
    payload = central::lookup_payload(*lookup, identity_, cipher_);
  } else if (const auto* registration = std::get_if<central::registration_request>(&request_)) {
    payload = central::registration_payload(*registration, identity_, cipher_);
  }
  if (payload) {
    send_message(*payload);
    return;
  }
  // Too large for one message (the façade refuses such names and
  // passwords): an answer now, not a time-out a minute later.
  report_unknown_failure();
}

void central_request::report_unknown_failure() {
  const bool lookup = std::holds_alternative<central::lookup_request>(request_);
  net::control_packet inner(lookup ? central::inner_lookup_refused : central::inner_registration_refused);
  inner.add_field(net::make_field_u32(0, lookup ? 0 : 2));
  state_ = state::finished;
  report_result(inner);
}

void central_request::handle_reply(const central::message& m) {
  const auto inner = central::inner_result_for_reply(m.payload, cipher_);
  if (!inner) return;  // not the reply this exchange waits for
  if (inner->command == central::inner_lookup_answered) {
    net::log_line(net::log_threads, "Central Server: got positive cloud reply");
  } else if (inner->command == central::inner_lookup_refused) {
    net::log_line(net::log_threads, "Central Server: got error on cloud request: %d",
                  static_cast<int>(inner->get_field(0).as_u32()));
  }
  state_ = state::finished;
  report_result(*inner);
}

void central_request::send_message(std::span<const std::uint8_t> payload) {
  const net::bytes message = central::encode_message(central::type_key_exchange, sequence_++, payload);
  core_.send_raw_to(cid_, std::string_view(reinterpret_cast<const char*>(message.data()), message.size()));
}

void central_request::report_result(const net::control_packet& inner) {
  net::control_packet p(0);
  p.add_field(net::make_field_u32(0, request_id_));
  p.add_field(net::make_field_bytes(1, inner.serialize()));
  core_.insert_packet(p.serialize(), net::k_no_cid, k_event_central_finished, net::k_kind_outgoing);
}

void central_request::report_loss() {
  net::log_line(net::log_lifecycle, "Disconnected from Central Server");
  net::control_packet p(1);
  p.add_field(net::make_field_u32(0, request_id_));
  if (unresolved_) {
    p.add_field(net::make_field_bytes(2, reason::cs_cannot_resolve));
  } else if (refused_) {
    p.add_field(net::make_field_bytes(2, reason::cs_connection_refused));
  }
  core_.insert_packet(p.serialize(), net::k_no_cid, k_event_central_finished, net::k_kind_outgoing);
}

}  // namespace control
