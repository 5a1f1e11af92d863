#pragma once
// The room control client: the one interface the console includes.
//
// A process-wide client that signs rooms in on their room servers (after a
// central server lookup), keeps each session's room data cached and forwards
// the console's operations. Everything it learns arrives through the
// callbacks registered at start.
//
// Threads. Every function may be called from any one caller thread (the
// console's GUI thread). All callbacks run on the client's work thread
// ("SERVER_WORK_THREAD"), one at a time; they must not block, but they may
// call any function here except ctrl_start / ctrl_stop.
//
// Ownership. Texts passed in are copied before a function returns; texts,
// records and lists handed to a callback are valid only during that call.
// Snapshots are created by ctrl_create_snapshot, owned by the library and
// handed back with ctrl_release_snapshot; the library deletes them at a later
// housekeeping pass (or at ctrl_stop), never while a callback may hold one.
// ctrl_stop frees everything the library made.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "control/central_endpoint.h"
#include "control/result_codes.h"
#include "control/room_protocol_codes.h"
#include "net/tcp_server.h"

namespace control {

// --- Room records ---

struct room_info {
  std::string nickname;       // 1
  std::string second_text;    // 2
  std::uint32_t flags = 0;    // 3, bit 0: password protected
  std::uint32_t gift = 0;     // 4
  std::uint32_t disconnectable = 0;  // 5
  std::uint32_t count = 0;    // 6
  std::uint32_t gift_level = 0;      // 11
  std::uint32_t value12 = 0;  // 12
  std::uint32_t membership = 0;      // 13
  std::uint32_t status = 0;   // 7 (u8 on the wire): 3 online, 2 reconnecting
  std::uint32_t value8 = 0;   // 8
  std::string reserved_text;  // always empty
  std::int32_t reserved_number = 0;  // always 0
  std::string status_text;    // 10
  bool operator==(const room_info&) const = default;
};

struct room_statistics {
  std::uint64_t visits = 0;        // 9
  std::uint32_t second_value = 0;  // 240
  bool operator==(const room_statistics&) const = default;
};

struct room_profile {
  std::string text1;   // item 1, wire 1
  std::string text2;   // item 2, wire 2
  std::string text3;   // item 3, wire 3
  std::string text4;   // item 5, wire 4
  std::uint32_t number = 0;  // item 6, wire 5
  std::string text6;   // item 4, wire 6
  bool operator==(const room_profile&) const = default;
};

// In memory: nickname, fields 2, 3, 4, 6, 5, 7.
struct user_entry {
  std::string nickname;     // 1
  std::uint32_t field2 = 0;  // u8 on the wire
  std::uint32_t field3 = 0;
  std::uint32_t field4 = 0;
  std::uint32_t field6 = 0;
  std::uint32_t field5 = 0;
  std::uint32_t field7 = 0;
  bool operator==(const user_entry&) const = default;
};

struct config_entry {
  std::int32_t type = 0;  // u8 on the wire
  std::string name;
  std::string value;
  std::int32_t number = 0;
  std::string extra;
  bool operator==(const config_entry&) const = default;
};

struct operator_entry {
  std::string nickname;  // folded to lower case
  std::int32_t level = 0;
  bool operator==(const operator_entry&) const = default;
};

// --- Snapshots ---

enum snapshot_kind : std::int32_t {
  k_snapshot_roomlist = 0,
  k_snapshot_statistics = 1,
  k_snapshot_userlist = 2,
  k_snapshot_profile = 3,
  k_snapshot_config = 4,
  k_snapshot_oplist = 5,
};

inline constexpr std::int32_t k_snapshot_flag_apply_at_once = 1;
inline constexpr std::int32_t k_snapshot_flag_notify = 2;

class ctrl_snapshot;  // opaque; defined inside the library

// Snapshot identity, readable at any time (also inside callbacks).
std::uint32_t ctrl_snapshot_csid(const ctrl_snapshot* snapshot);
std::int32_t ctrl_snapshot_kind(const ctrl_snapshot* snapshot);
std::string ctrl_snapshot_room(const ctrl_snapshot* snapshot);

// The `event` of snapshot_event.
enum snapshot_event_code : std::int32_t {
  k_snapshot_fetched = 1,  // a refresh's fetch was answered
  k_snapshot_changed = 2,  // the room server changed the data
  k_snapshot_applied = 3,  // the server answered this snapshot's apply
};

// Arguments of snapshot_event, by event and kind.
//   fetched, kinds userlist, config, oplist: const std::int32_t* (the
//            server's result)
//   changed: roomlist roomlist_change, statistics room_statistics,
//            userlist userlist_change, profile profile_change,
//            config config_change, oplist operator_change
//   applied: profile profile_apply_result, config config_apply_result,
//            oplist operator_apply_result
struct roomlist_change {
  std::int32_t present = 0;  // 1 added or changed, 0 removed
  room_info info;
};
struct userlist_change {
  std::int32_t cleared = 0;  // 1: every user is gone (then the lists are empty)
  std::vector<user_entry> upserted;
  std::vector<std::string> removed;
};
struct profile_change {
  std::vector<std::pair<std::int32_t, std::string>> items;  // item id, text
};
struct config_change {
  std::vector<std::pair<std::string, std::string>> items;  // name, value
};
struct operator_change {
  std::vector<operator_entry> set;
  std::vector<std::string> removed;
};
struct profile_item_result {
  std::int32_t result = 0;
  std::int32_t item = 0;
  std::string text;
};
struct profile_apply_result {
  std::int32_t result = 0;
  std::vector<profile_item_result> items;
  std::uint8_t needs_sign_in = 0;
};
struct config_apply_result {
  std::int32_t result = 0;
  std::vector<std::pair<std::int32_t, config_entry>> items;  // item result, entry
  std::uint8_t needs_sign_in = 0;
};
struct operator_apply_result {
  std::int32_t result = 0;
  operator_change change;
};

// --- Callbacks (work thread) ---

// What the certificate callback reports. A room server's certificate is
// trusted when
//   - a chain the system trusts vouches for it and it names the server
//     connected to (the address in its subject alternative names, or, when
//     the central server gave the room server by name, that host name), or
//   - it is the certificate pinned for its "ip:port", or, at an address
//     without a pin, the one the room last signed in with (the central
//     server is not authenticated: an address it gives proves nothing by
//     itself), or
//   - neither the address nor the room has a pin and the pins are known to
//     be whole: a true first sight.
// A trusted certificate that is not yet the pin of both its address and its
// room is reported `pinned`, and the caller stores it for both. Anything else
// is refused before the login (and its password) goes out.
enum class certificate_event : std::int32_t {
  pinned = 1,   // trusted; the caller stores the pin for the address and the room
  changed = 2,  // differs from the address's or the room's pin: refused, the
                // session ends with "ssl_certificate_changed";
                // ctrl_accept_certificate trusts it
  unconfirmed = 3,  // no pin to compare with, and the pins may have been lost
                    // (ctrl_config::pins_unconfirmed): refused as `changed` is
};

struct certificate_report {
  std::uint32_t csid = 0;
  certificate_event event = certificate_event::pinned;
  std::string address;      // "ip:port" of the room server
  std::string room;         // the room signing in, as given to the session
  std::string fingerprint;  // SHA-256, 64 upper-case hex digits
  // What was trusted before for the address, else for the room; empty when
  // neither had a pin. Upper case.
  std::string known_fingerprint;
};

// The `event` of session_event.
enum session_event_code : std::int32_t {
  k_session_logged_in = 1,
  k_session_finished = 2,  // text: the reason
  k_session_failed = 3,    // text: the reason, empty when the room server refused the login
  k_session_refused = 4,   // by the central server; text: an "af_" reason
};

struct ctrl_callbacks {
  // (csid, event, text); event: session_event_code.
  std::function<void(std::uint32_t, std::int32_t, const std::string&)> session_event;
  // (kind, csid, text, result): operation results and server notices; kind:
  // operation_kind.
  std::function<void(std::int32_t, std::uint32_t, const std::string&, std::int32_t)> operation_result;
  // (snapshot, event, argument); see the argument table above.
  std::function<void(ctrl_snapshot*, std::int32_t, const void*)> snapshot_event;
  // Runs before the login (with the password) goes out: closing the session
  // here keeps the password from a server the caller does not trust.
  std::function<void(const certificate_report&)> certificate;
};

// --- Start-up settings ---

struct ctrl_timing {
  std::int64_t keep_alive_period_s = 60;      // a keep-alive once older than this
  std::int64_t housekeeping_period_s = 10;
  std::int64_t connect_timeout_ms = 20000;
  std::int64_t connect_check_period_ms = 2000;
  std::int64_t central_request_timeout_ms = 60000;
  // How long a name may take to resolve before the session start fails
  // ("cs_cannot_resolve"): the central server's own, and that of the room
  // server it gives.
  std::int64_t resolve_timeout_ms = 15000;
  // From the TCP connection to the login answer, the TLS handshake included;
  // a room server that takes longer is left ("connection_timeout").
  std::int64_t login_timeout_ms = 30000;
  // Wall clock in seconds for the housekeeping pass; empty: the system clock.
  std::function<std::int64_t()> clock_seconds;
};

struct ctrl_config {
  // The installation value; all zero: the library draws a random one.
  std::array<std::uint32_t, 4> installation{};
  std::array<std::uint32_t, 3> version{};
  // The central server: `central_override` wins; otherwise, when
  // `local_endpoint` is set, the address read from `local_endpoint_file`
  // (local_cs.dat); otherwise the provider's login hosts.
  bool local_endpoint = false;
  std::string local_endpoint_file = alternative_central_file;
  std::optional<central_host> central_override;
  net::pacing pacing = net::pacing::wake_up;
  ctrl_timing timing;
  // Known room server certificates: "ip:port" → SHA-256 fingerprint, and
  // room → the fingerprint it last signed in with (rooms compare without
  // regard to ASCII case). Fingerprints compare without regard to case.
  std::map<std::string, std::string> certificate_pins;
  std::map<std::string, std::string> room_certificates;
  // The pins may have been lost (their store was found damaged and set
  // aside): a certificate neither pinned nor chain-trusted is `unconfirmed`,
  // never a silent first sight.
  bool pins_unconfirmed = false;
  // Users one room of a session may hold; a room server that sends more is
  // stopped ("too_many_users"). Far above any real room.
  std::size_t max_room_users = 1000000;
  // Rooms one session may hold (the room server lists other rooms beside
  // the one signed in); more: stopped ("too_many_rooms").
  std::size_t max_session_rooms = 1000;
  // Bytes one session's cached room data and its notified snapshots may
  // hold, roughly (texts plus a fixed cost per entry); more: stopped
  // ("too_much_data"). A 20,000-user room holds about 5 MB.
  std::size_t max_session_bytes = std::size_t{64} << 20;
  // The longest text one record may carry. The forms allow at most 16,000
  // characters (the message of the day); longer: stopped ("text_too_long").
  std::size_t max_record_text = 65536;
  // Resolves the central server's and the room servers' names (IPv4, network
  // order); empty: the system's resolver. It may block: it never runs on a
  // network thread nor on the caller's.
  std::function<std::optional<std::uint32_t>(const std::string&)> resolve_host;
};

// --- Start and stop ---

// control::start_result: started, already_started, or failed (or half
// started: call ctrl_stop).
// `installation_out` (may be null) receives the installation value in use.
std::int32_t ctrl_start(std::array<std::uint32_t, 4>* installation_out, const ctrl_callbacks& callbacks,
                        const ctrl_config& config);
// Safe without a start. Not from a callback. `thread_ids`: the caller's own
// threads that used the library (kept for symmetry; nothing per thread).
void ctrl_stop(const std::vector<std::uint64_t>& thread_ids = {});
// The next session id (1, 2, 3 … from start); 0 when not started.
std::uint32_t ctrl_take_session_id();

// --- Certificates ---

// Trusts `fingerprint` (either case) for the room server at "ip:port" from now on.
std::int32_t ctrl_accept_certificate(const std::string& address, const std::string& fingerprint);

// --- Sessions ---

// The longest room name and password a sign-in carries: both go into one
// central server message (at most 65,535 bytes) several times over. Far above
// what the forms allow (39 and 19 characters). A longer one is refused with
// ctrl_result::incorrect_login_info and nothing is sent.
inline constexpr std::size_t k_max_room_name_bytes = 1024;
inline constexpr std::size_t k_max_password_bytes = 1024;

std::int32_t ctrl_open_remote_session(const char* room, std::uint32_t csid, const char* password);
std::int32_t ctrl_close_session(std::uint32_t csid);

// --- Operations ---

// Request types (room_request_type) and the kinds of operation_result
// (operation_kind) are in control/room_protocol_codes.h.

struct kick_entry {
  std::string nickname;
  std::uint8_t flag = 0;
};

struct room_request_payload {
  std::vector<kick_entry> kicks;  // type 2
  // type 4: current password, new password, new e-mail (empty: not sent)
  std::array<std::string, 3> texts;
  // type 5: the registration record of the central server client
  std::array<std::string, 5> registration{};
  std::uint32_t registration_number = 0;
};

std::int32_t ctrl_room_request(const char* room, const room_request_payload& payload, std::int32_t type,
                               std::uint32_t csid);
std::int32_t ctrl_kick_users(const char* user, const char* room, std::uint32_t csid, std::uint8_t flag);
std::int32_t ctrl_set_custom_status(std::uint32_t csid, const char* room, const char* status);
std::int32_t ctrl_clear_adult_flag(std::uint32_t csid, const char* room);

// --- Snapshots ---

std::int32_t ctrl_create_snapshot(const char* room, std::uint32_t csid, std::int32_t kind, std::int32_t flags,
                                  ctrl_snapshot** out);
std::int32_t ctrl_refresh_snapshot(ctrl_snapshot* snapshot);
std::int32_t ctrl_apply_snapshot(ctrl_snapshot* snapshot);
std::int32_t ctrl_release_snapshot(ctrl_snapshot* snapshot);
std::int32_t ctrl_get_room_list(ctrl_snapshot* snapshot, std::vector<room_info>& out);
std::int32_t ctrl_get_statistics(ctrl_snapshot* snapshot, room_statistics& out);
std::int32_t ctrl_get_user_list(ctrl_snapshot* snapshot, std::vector<user_entry>& out);
std::int32_t ctrl_get_profile(room_profile& out, ctrl_snapshot* snapshot);
std::int32_t ctrl_set_profile(ctrl_snapshot* snapshot, const std::vector<std::pair<std::int32_t, std::string>>& items);
// Each slot names a value (`name`); type, value and number are filled in,
// number 1 for a name the snapshot does not have.
std::int32_t ctrl_get_config(std::vector<config_entry>& slots, ctrl_snapshot* snapshot);
std::int32_t ctrl_set_config(ctrl_snapshot* snapshot, const std::vector<std::pair<std::string, std::string>>& items);
std::int32_t ctrl_get_operators(std::vector<operator_entry>& out, ctrl_snapshot* snapshot);
std::int32_t ctrl_get_operator_count(ctrl_snapshot* snapshot, std::int32_t& out);
std::int32_t ctrl_set_operators(const std::vector<operator_entry>& operators, ctrl_snapshot* snapshot);
std::int32_t ctrl_remove_operators(const std::vector<std::string>& nicknames, ctrl_snapshot* snapshot);

}  // namespace control
