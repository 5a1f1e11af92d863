#pragma once
// The room control protocol as a room server speaks it, without sockets: the
// rooms of one server and the sessions logged into them. Each call turns an
// incoming packet (or the passing of time) into a list of actions, in order:
// packets for this or another session, protocol steps reached (where the
// socket side injects its faults) and connections to end. Single-threaded:
// the server's loop thread owns it.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "control/room_protocol_codes.h"
#include "net/control_packet.h"
#include "tools/provider_sim/scenario.h"

namespace provider_sim {

using session_id = std::uint64_t;
using sim_clock = std::chrono::steady_clock;

struct session_action {
  enum class kind {
    send,   // `packet` to `session`
    step,   // `session` reached `step`
    close,  // end `session` once what was sent before has gone out
  };
  kind what = kind::send;
  session_id session = 0;
  net::control_packet packet;
  protocol_step step = protocol_step::on_connect;
};
using action_list = std::vector<session_action>;

// The protocol's codes are the client's (control/room_protocol_codes.h).
namespace room_command = control::room_command;

// A session that sends nothing, keep-alives included, for this long gets the
// "connection_timeout" notice; the client sends one every 60 to 70 seconds.
inline constexpr std::chrono::seconds keep_alive_limit{150};
// Churn is applied in batches at this pace.
inline constexpr std::chrono::milliseconds churn_interval{250};

struct room_host_options {
  double churn = 0;       // for rooms that set none themselves
  session_faults faults;  // for every session; a room's own faults win
  std::function<void(const std::string&)> log;  // never given a password
  // Tests shorten it to see a silent client timed out in seconds.
  sim_clock::duration keep_alive_limit = provider_sim::keep_alive_limit;
};

class room_host {
 public:
  // `rooms`: the scenario's rooms; those hosted on `server` are served.
  room_host(const scenario& rooms, const std::string& server, room_host_options options, sim_clock::time_point now);
  ~room_host();
  room_host(const room_host&) = delete;
  room_host& operator=(const room_host&) = delete;

  void open_session(session_id id, sim_clock::time_point now);
  void close_session(session_id id);  // the connection is gone

  action_list handle(session_id id, const net::control_packet& packet, sim_clock::time_point now);
  // Churn, timed events and keep-alive limits up to `now`.
  action_list tick(sim_clock::time_point now);
  sim_clock::time_point next_deadline() const;

  // The room a session logged into; empty before the login.
  std::string session_room(session_id id) const;
  // The faults that apply to a session: the room's over the server's.
  session_faults faults_for(session_id id) const;
  const room_record* room(const std::string& nickname) const;
  std::size_t session_count() const { return sessions_.size(); }

 private:
  struct hosted;
  struct session;

  void say(const std::string& line) const;
  action_list on_hello(session_id id, session& s, const net::control_packet& p);
  action_list on_login(session_id id, session& s, const net::control_packet& p, sim_clock::time_point now);
  action_list on_room_request(session_id id, session& s, const net::control_packet& p);
  action_list on_fetch(session_id id, session& s, const net::control_packet& p);
  action_list on_profile(session_id id, session& s, const net::control_packet& p);
  action_list on_config(session_id id, session& s, const net::control_packet& p);
  action_list on_operators(session_id id, session& s, const net::control_packet& p);
  action_list on_custom_status(session_id id, session& s, const net::control_packet& p);
  action_list on_adult_flag(session_id id, session& s, const net::control_packet& p);
  void run_event(session_id id, session& s, const room_event& e, action_list& out);
  void churn(const std::string& name, hosted& h, std::uint64_t events, action_list& out);
  // `packet` to every logged-in session of the room but `except`.
  void to_room(const std::string& room, const net::control_packet& packet, action_list& out, session_id except = 0);
  void restore_users(hosted& h);

  std::string server_;
  room_host_options options_;
  std::map<std::string, std::unique_ptr<hosted>> rooms_;
  std::map<session_id, std::unique_ptr<session>> sessions_;
  std::shared_ptr<password_book> passwords_;
  sim_clock::time_point started_;
};

}  // namespace provider_sim
