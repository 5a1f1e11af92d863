#pragma once
// The room control client behind the façade: a TCP core whose connections
// are TLS control connections to room servers, the table of their sessions,
// the central server lookups that start them, and the snapshots that read and
// edit their cached room data.
//
// Threads: façade calls on the caller's thread; housekeeping, work events and
// every callback on this core's work thread.
// Locks, outermost first: callback lock, session lock, retire lock. A
// snapshot's lock and the pin lock are taken inside the session lock. Façade
// functions never take the callback lock, so callbacks may call them.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "control/control_client.h"
#include "control/cs_control_client.h"
#include "control/name_resolution.h"
#include "control/room_records.h"
#include "net/secret_text.h"
#include "net/tcp_client.h"
#include "net/thread_checker.h"
#include "net/traffic_record.h"

namespace control {

// A deferred connection attempt for a session, by its old cid.
inline constexpr std::int32_t k_event_deferred_connect = 3003;
// A room server's name resolved (or not): 0 csid, 1 host, 2 port, 3 address.
inline constexpr std::int32_t k_event_host_resolved = 3004;

}  // namespace control

// The snapshot object. One class serves every kind; `kind` says which of the
// data members are in use.
class control::ctrl_snapshot {
 public:
  struct operator_edit {
    std::int32_t level = 0;
    bool removal = false;
  };

  ctrl_snapshot(std::uint32_t csid_, std::int32_t kind_, std::string room_, std::int32_t flags_)
      : csid(csid_), kind(kind_), room(std::move(room_)), flags(flags_) {}
  virtual ~ctrl_snapshot() = default;

  const std::uint32_t csid;
  const std::int32_t kind;
  const std::string room;
  const std::int32_t flags;

  std::mutex lock;
  bool filled = false;
  bool applying = false;
  bool fetching = false;
  std::map<std::string, room_info> rooms;        // roomlist
  room_statistics statistics;                    // statistics
  std::map<std::string, user_entry> users;       // userlist
  room_profile profile;                          // profile
  std::map<std::int32_t, std::string> profile_edits;
  config_map config;                             // config
  config_map config_edits;
  std::map<std::string, std::int32_t> operators;  // oplist: the current view
  std::map<std::string, operator_edit> operator_edits;
};

namespace control {

// Bytes each part of a room's cached data holds (details/held_bytes.h).
struct held_parts {
  std::size_t info = 0;
  std::size_t profile = 0;
  std::size_t config = 0;
  std::size_t users = 0;
  std::size_t operators = 0;
  std::size_t total() const { return info + profile + config + users + operators; }
};

struct room_data {
  room_info info;
  room_statistics statistics;
  room_profile profile;
  config_map config;
  std::map<std::string, user_entry> users;
  std::map<std::string, std::int32_t> operators;
  std::uint32_t cached = 0;  // k_cached_* bits: which data a refresh can serve
  held_parts held;
};

// Bits of room_data::cached. The configuration comes with the login answer;
// users and operators only with a fetch.
inline constexpr std::uint32_t k_cached_users = 1;
inline constexpr std::uint32_t k_cached_operators = 2;
inline constexpr std::uint32_t k_cached_config = 8;

// What a pending request waits for; answers come back in the order sent.
enum class request_kind : std::int32_t {
  fetch = 1,  // a 109 for a refresh
  apply = 2,  // a 117, 119 or 121 for an apply
};

struct pending_request {
  request_kind request = request_kind::fetch;
  std::int32_t snapshot_kind = 0;
  std::string room;
  ctrl_snapshot* snapshot = nullptr;  // cleared when the snapshot is released
};

enum class session_state : std::int32_t {
  connecting = 0,     // until the login answer
  logged_in = 1,      // operations and snapshots are allowed only here
  login_refused = 3,  // the room server refused the login
};

struct remote_session {
  session_state state = session_state::connecting;
  std::uint32_t csid = 0;
  std::int64_t last_keep_alive = 0;
  bool connected = false;
  // Monotonic ms by which the login answer must have come, from the TCP
  // connection on (the TLS handshake included); 0 before the connection.
  std::int64_t login_deadline_ms = 0;
  bool closing = false;
  std::string finish_reason;
  std::uint32_t address = 0;  // network order
  std::uint16_t port = 0;
  // The name the central server gave for the room server; empty when it gave
  // a dotted address. A trusted chain must name it (or the address).
  std::string host_name;
  std::int32_t attempts = 0;
  bool greeted = false;
  bool certificate_checked = false;
  // The connection's certificate, from its handshake-complete event.
  bool peer_known = false;
  long peer_verify_result = -1;
  std::string peer_fingerprint;
  std::string peer_certificate;  // DER
  std::map<std::string, room_data> rooms;
  room_statistics server_statistics;
  std::multimap<std::string, ctrl_snapshot*> snapshots;
  std::deque<pending_request> requests;
  std::string room;
  // Until the login answer; wiped then.
  net::secret_text password;
};

class tvs_control_client final : public net::tcp_client {
 public:
  tvs_control_client(net::traffic_record& traffic, const ctrl_callbacks& callbacks, const ctrl_config& config,
                     const std::array<std::uint32_t, 4>& installation, bool tls_ready);
  ~tvs_control_client() override;

  // Starts this core and the central server client.
  void start_all();
  // Stops both cores and frees the retired snapshots and the session table.
  void stop_all();
  bool tls_ready() const { return tls_ready_; }

  // Façade (caller's thread).
  std::int32_t open_session(const std::string& room, std::uint32_t csid, std::string_view password);
  std::int32_t close_session(std::uint32_t csid);
  std::int32_t room_request(const std::string& room, const room_request_payload& payload, std::int32_t type,
                            std::uint32_t csid);
  std::int32_t send_room_command(std::uint32_t csid, const net::control_packet& packet);
  void accept_certificate(const std::string& address, const std::string& fingerprint);

  std::int32_t create_snapshot(const std::string& room, std::uint32_t csid, std::int32_t kind, std::int32_t flags,
                               ctrl_snapshot** out);
  std::int32_t refresh_snapshot(ctrl_snapshot* snapshot);
  std::int32_t apply_snapshot(ctrl_snapshot* snapshot);
  std::int32_t release_snapshot(ctrl_snapshot* snapshot);
  // Setters that apply at once.
  std::int32_t apply_now(ctrl_snapshot* snapshot);

  // For tests: housekeeping passes run so far, sessions in the table.
  std::uint64_t housekeeping_passes() const { return housekeeping_passes_.load(); }
  std::size_t session_count() const;
  std::size_t retired_count() const;

 protected:
  void on_thread_started(std::thread::id thread_id) override;
  void on_tick() override;
  std::unique_ptr<net::tcp_connection_proto> make_connection(const sockaddr_in& address,
                                                             std::uintptr_t user_value) override;
  void on_connected(net::cid_t cid) override;
  void on_disconnected(net::cid_t cid) override;
  void on_event(std::string data, net::cid_t cid, std::int32_t code) override;

 private:
  // The session fuzz target feeds decoded packets and events straight into
  // the handlers, without sockets or TLS.
  friend struct tvs_control_client_test_access;
  using notes = std::vector<std::function<void()>>;
  using session_table = std::map<net::cid_t, remote_session>;

  // Session lock held.
  session_table::iterator find_by_csid(std::uint32_t csid);
  remote_session* find_by_cid(net::cid_t cid);
  void orderly_close(net::cid_t cid);
  bool check_certificate(net::cid_t cid, remote_session& session, notes& out);
  std::int32_t send_fetch(net::cid_t cid, remote_session& session, ctrl_snapshot& snapshot);
  std::int32_t apply_locked(ctrl_snapshot& snapshot);
  // Snapshot lock held as well.
  void fill_from_cache(ctrl_snapshot& snapshot, const remote_session& session, const room_data* room);

  // Work thread.
  void housekeeping(std::int64_t now);
  void on_central_result(const std::string& data);
  void on_lookup_answer(const net::control_packet& packet);
  void on_host_resolved(const std::string& data);
  void connect_session(std::uint32_t csid, const std::string& host, std::uint16_t port,
                       std::optional<std::uint32_t> address);
  void on_deferred_connect(net::cid_t cid);
  void on_tls_failure(net::cid_t cid);
  void on_tls_established(const std::string& data, net::cid_t cid);
  void on_packet(const std::string& body, net::cid_t cid);
  void handle_packet(const net::control_packet& p, net::cid_t cid, remote_session& session, notes& out);
  void send_login(net::cid_t cid, remote_session& session);
  void handle_login_answer(const net::control_packet& p, net::cid_t cid, remote_session& session, notes& out);
  void handle_disconnect_notice(const net::control_packet& p, net::cid_t cid, remote_session& session);
  void handle_fetch_answer(const net::control_packet& p, net::cid_t cid, remote_session& session, notes& out);
  void handle_invalidate(const net::control_packet& p, remote_session& session);
  void handle_room_list_change(const net::control_packet& p, net::cid_t cid, remote_session& session, notes& out);
  void handle_statistics(const net::control_packet& p, remote_session& session, notes& out);
  void handle_users(const net::control_packet& p, net::cid_t cid, remote_session& session, notes& out);
  // Session lock held: stops the session when `room` holds more users than
  // allowed; true when it did.
  bool stop_if_too_many_users(net::cid_t cid, remote_session& session, room_data& room);
  // Session lock held: stops the session when it holds more rooms or bytes
  // than allowed; true when it did.
  bool stop_if_over_limits(net::cid_t cid, remote_session& session);
  // Session lock held: ends a session whose room server sent what the
  // protocol does not allow. Nothing more is read from it.
  void stop_out_of_protocol(net::cid_t cid, remote_session& session, std::string_view why);
  bool text_too_long(std::size_t longest) const { return longest > max_record_text_; }
  // Work thread: ends sessions whose login answer is overdue.
  void check_login_deadlines();
  // Profile, configuration and operator changes (116, 118, 120) and apply
  // results (117, 119, 121).
  void handle_edit_packet(const net::control_packet& p, net::cid_t cid, remote_session& session, notes& out);
  void handle_operation_packet(const net::control_packet& p, remote_session& session, notes& out);
  // Pops pending requests up to the first of this kind, snapshot kind and
  // room; its snapshot, or null when none matched or it was released.
  static ctrl_snapshot* take_request(remote_session& session, request_kind request, std::int32_t snapshot_kind,
                                     const std::string& room);

  void raise_session_event(std::uint32_t csid, std::int32_t event, const std::string& text);
  std::int64_t clock_now() const;

  net::traffic_record& traffic_;
  const ctrl_callbacks callbacks_;
  const ctrl_timing timing_settings_;
  const std::array<std::uint32_t, 4> installation_;
  const bool tls_ready_;
  const std::size_t max_room_users_;
  const std::size_t max_session_rooms_;
  const std::size_t max_session_bytes_;
  const std::size_t max_record_text_;
  std::unique_ptr<cs_control_client> central_;
  // Names the central server gives are resolved here, never on a network thread.
  std::unique_ptr<async_resolver> resolver_;

  std::mutex callback_mutex_;
  mutable std::mutex session_mutex_;
  session_table sessions_;
  std::map<std::uint32_t, std::pair<std::string, net::secret_text>> pending_lookups_;

  mutable std::mutex retire_mutex_;
  std::vector<ctrl_snapshot*> retired_;
  // Every snapshot made and not yet deleted, released or not: stop frees them all.
  std::unordered_set<ctrl_snapshot*> live_snapshots_;

  std::mutex pin_mutex_;
  std::map<std::string, std::string> pins_;        // "ip:port" → upper-case fingerprint
  std::map<std::string, std::string> room_pins_;   // folded room → upper-case fingerprint
  const bool pins_unconfirmed_;

  std::mutex thread_mutex_;
  std::vector<std::thread::id> threads_;

  // The core's work thread: every on_* hook and what they call.
  net::thread_checker work_thread_;
  std::int64_t next_housekeeping_ = 0;  // work thread
  std::atomic<std::uint64_t> housekeeping_passes_{0};
  bool stopped_ = false;
};

// The started client, or null; tests reach its counters through it.
tvs_control_client* running_client();

}  // namespace control
