#pragma once
// What the simulated provider knows: its rooms with their passwords and the
// answer each lookup gets, how registrations are answered, and the faults to
// inject. Loaded from a JSON file and validated as a whole before anything
// listens, so a typo stops the simulator instead of surprising a test.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "control/room_protocol_codes.h"
#include "tools/provider_sim/room_records.h"

namespace provider_sim {

// What happens to the reply of a request.
enum class reply_fault {
  none,
  never_answer,    // read the request, send nothing, keep the connection open
  garbage,         // the reply with its first byte changed from the marker
  corrupt_record,  // a well-framed reply whose encrypted record cannot be opened
};

// Every member left empty defers to a wider setting (room → command line).
struct fault_modes {
  // Close the connection instead of answering the first N requests for a
  // name (counted per name for the life of the server), then behave.
  std::optional<std::uint32_t> close_after_key_exchange{};
  std::optional<bool> one_byte_pieces{};  // every byte in a write of its own
  std::optional<reply_fault> reply{};

  // Members set here win over `wider`'s.
  fault_modes over(const fault_modes& wider) const;
};

struct lookup_outcome {
  enum class kind {
    address,       // positive reply carrying the room server's host and port
    central_error, // status 0 with the error in item 16 (1, 2, 11, 15, ...)
    refusal,       // positive reply whose central answer has error 2 and `code`
    answer_error,  // positive reply whose central answer has error `code`
  };
  kind what = kind::address;
  std::string host = "127.0.0.1";
  std::uint16_t port = 0;
  std::uint32_t code = 0;
  // Set for a room on one of the scenario's room servers: the port is that
  // server's, known once it listens.
  std::string server;
};

// Points of a room control session at which a fault can strike.
enum class protocol_step {
  on_connect,      // the TCP connection was accepted
  after_hello,     // the hello arrived, nothing answered yet
  after_greeting,  // the greeting went out
  after_login,     // the login answer went out
  after_sign_in,   // the sign-in result went out
};
std::string_view step_name(protocol_step step);
std::optional<protocol_step> step_from_name(std::string_view name);

// How a login is turned away: a disconnect notice with a reason (and a
// refusal code for "room_offline"), or a login answer with a non-zero result.
struct login_refusal {
  std::string reason;                  // notice; empty when `result` is used
  std::optional<std::uint32_t> code;   // field 2 of the notice
  std::optional<std::uint32_t> result; // login answer result instead of a notice
};

// Faults of the room servers' sessions. Members left empty defer to a wider
// setting (room → command line).
struct session_faults {
  std::optional<std::uint64_t> drop_after_bytes{};  // bytes written to the socket
  std::optional<protocol_step> drop_at{};
  std::optional<protocol_step> stall_at{};
  std::optional<protocol_step> corrupt_at{};   // the next TLS record after the step
  std::optional<protocol_step> oversize_at{};  // a frame larger than any client takes
  std::optional<login_refusal> refuse_login{};

  session_faults over(const session_faults& wider) const;
};

// Something the room server does to each logged-in session of a room, a
// number of seconds after that session's sign-in.
struct room_event {
  enum class kind {
    notice,          // 105 with `text` (and `code`), then the connection ends
    adult_question,  // 306
    newer_version,   // 307 with `text`
    invalidate,      // 110 for `data_kind`
    status_text,     // the room's status text changes (112, change 1)
    room_removed,    // 112, change 2: the session no longer controls its room
    room_added,      // 112, change 0: the session also controls room `text`
    visits,          // statistics (113) with `code` visits
    users_gone,      // 115
  };
  double after_seconds = 0;
  kind what = kind::notice;
  std::string text;
  std::optional<std::uint32_t> code;
  std::uint8_t data_kind = 0;  // control::data_kind
};

struct room_server_entry {
  std::uint16_t port = 0;  // 0 picks a free port
  bool tls1_only = false;
};

// A room served by one of the scenario's room servers.
struct hosted_room {
  std::string server;
  room_record record;
  std::uint64_t generated_users = 0;  // on top of the listed users
  std::optional<double> churn;        // joins and leaves per second
  std::uint32_t sign_in_result = 0;   // operation result of the sign-in
  bool single_session = false;        // a new login ends the older session
  std::vector<room_event> events;
  session_faults faults;
};

struct room_entry {
  std::string password;
  lookup_outcome outcome;
  fault_modes faults;
  std::optional<hosted_room> hosted;
};

struct registration_outcome {
  bool omit_item_2 = false;  // status alone: the client must treat it as a failure
  std::uint32_t status = 1;  // 1 accepted, 2 name refused, anything else: other failure
};

// Room account passwords changed while the simulator runs. Shared by the
// central server and the room servers, each on its own thread, so a changed
// password holds for the next lookup as well as the next login.
class password_book {
 public:
  // The changed password, or `original` when it was never changed.
  std::string current(const std::string& room, const std::string& original) const {
    std::lock_guard lock(mutex_);
    const auto it = changed_.find(room);
    return it == changed_.end() ? original : it->second;
  }
  void change(const std::string& room, const std::string& password) {
    std::lock_guard lock(mutex_);
    changed_[room] = password;
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string> changed_;
};

struct scenario {
  std::map<std::string, room_entry> rooms;
  // Copies of a scenario share one book.
  std::shared_ptr<password_book> passwords = std::make_shared<password_book>();
  registration_outcome registration_default;
  std::map<std::string, registration_outcome> registrations;
  std::map<std::string, room_server_entry> room_servers;

  const registration_outcome& registration_for(const std::string& name) const;
  // Lookups of the server's rooms answer with this port from now on.
  void set_room_server_port(const std::string& server, std::uint16_t port);
};

// Bounds for rooms made on the fly.
// A fetch answer of this many users stays well under the 20 MiB a client takes
// in one body (about 100 bytes a user).
inline constexpr std::uint64_t max_generated_users = 100000;
inline constexpr double max_churn_per_second = 1000;

// Central-server error numbers of a status-0 lookup reply.
inline constexpr std::uint32_t error_wrong_password = 1;
inline constexpr std::uint32_t error_room_not_exists = 2;
inline constexpr std::uint32_t error_room_offline = 11;
inline constexpr std::uint32_t error_system_down = 15;

// Thrown with "source: what went wrong".
class scenario_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Larger files are refused before they are read.
inline constexpr std::size_t max_scenario_bytes = 4 * 1024 * 1024;

scenario parse_scenario(std::string_view json_text, const std::string& source);
scenario load_scenario(const std::string& path);

}  // namespace provider_sim
