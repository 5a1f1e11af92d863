#pragma once
// The central server lookup client: a TCP core of its own that runs one
// lookup or registration at a time, queues the others in id order, and
// reports every outcome to its owner as one 3002 event carrying a result
// packet (200 lookup, 201 registration).
//
// Threads: start_lookup / start_registration on the caller's thread; every
// event, tick and exchange step on this core's work thread; bytes move on
// its socket thread; the central server's name is resolved on threads of
// the client's own resolver, which none of these waits for. All request
// state is guarded by the client mutex, which may be held while the core's
// table or queue mutex is taken.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>

#include "control/central_endpoint.h"
#include "control/central_protocol.h"
#include "control/central_request.h"
#include "control/name_resolution.h"
#include "net/secret_text.h"
#include "net/tcp_server.h"
#include "net/traffic_record.h"

namespace control {

// Result of a central request, in the owner's work queue.
inline constexpr std::int32_t k_event_central_result = 3002;
inline constexpr std::int32_t k_result_lookup = 200;        // 0 error text, 1 cookie, 2 answer bytes
inline constexpr std::int32_t k_result_registration = 201;  // 0 code, 1 room name

// Registration codes of result 201.
inline constexpr std::uint32_t k_registration_ok = 0;
inline constexpr std::uint32_t k_registration_no_answer = 20;
inline constexpr std::uint32_t k_registration_refused = 21;
inline constexpr std::uint32_t k_registration_name_refused = 22;
inline constexpr std::uint32_t k_registration_failed = 23;

struct central_client_settings {
  central::client_identity identity;
  central_endpoint endpoint;
  std::int64_t request_timeout_ms = 60000;  // counted from the moment a request is made
  std::int64_t connect_timeout_ms = 20000;
  // How long the central server's name may take to resolve; past it the
  // request ends as a name that does not resolve.
  std::int64_t resolve_timeout_ms = 15000;
  // Resolves the central server's name (IPv4, network order); empty: the
  // system's resolver. It may block: it never runs on a network thread.
  async_resolver::resolve_function resolve_host;
  net::pacing pacing = net::pacing::wake_up;
};

class cs_control_client final : public net::tcp_server {
 public:
  cs_control_client(net::traffic_record& traffic, net::tcp_server& owner, central_client_settings settings);
  ~cs_control_client() override;

  // Any thread; never waits for a name. False only when the request could
  // not start although none was running (the connect could not start, or
  // the resolver holds too many lookups); then no result follows. True:
  // exactly one result event follows.
  bool start_lookup(std::uint32_t cookie, const std::string& room, std::string_view password);
  bool start_registration(const std::string& room, const std::array<std::string, 5>& values, std::uint32_t number);

  // For tests: the id the next request gets.
  void set_next_request_id(std::uint32_t id);
  std::size_t pending_requests() const;

 protected:
  // Work thread.
  void on_tick() override;
  void dispatch_event(std::string data, net::cid_t cid, std::int32_t code, std::int32_t kind) override;

 private:
  enum class request_kind { lookup = 1, registration = 2 };
  struct request_record {
    std::string name;
    std::uint32_t cookie = 0;
    request_kind kind = request_kind::lookup;
    std::unique_ptr<central_request> connector;
    std::int64_t deadline_ms = 0;
    net::secret_text stored_request;  // while queued; it holds the password
  };

  bool start_request(request_kind kind, const std::string& name, std::uint32_t cookie,
                     const net::control_packet& request);
  // `loss`: why a request without an answer ended, when known (a reason).
  void finish(std::uint32_t id, const std::string* inner_bytes, std::string_view loss = {});
  void start_next();
  void post_result(const request_record& record, const std::string* inner_bytes, std::string_view loss = {});
  void post_failure(const request_record& record);
  std::uint32_t take_request_id();

  mutable std::recursive_mutex mutex_;
  net::traffic_record& traffic_;
  net::tcp_server& owner_;
  central_client_settings settings_;
  std::uint32_t next_request_id_ = 1;
  std::uint32_t active_request_id_ = 0;
  std::map<std::uint32_t, request_record> requests_;
  std::minstd_rand host_draw_;
  // Its answers go into this core's queue; the destructor ends it first.
  std::unique_ptr<async_resolver> resolver_;
};

}  // namespace control
