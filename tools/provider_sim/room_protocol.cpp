/*
 * Models the room servers' session protocol as plain state, without sockets. handle() takes one
 * decoded packet of a session and returns an action_list of sends, step markers and closes for the
 * caller to carry out; tick() does the timed work (keep-alive timeouts, the scenario's scheduled
 * events, user churn), and next_deadline() tells when tick has work next. The hosted rooms are the
 * scenario rooms whose hosted server is this one; each keeps its scenario setup and a record that
 * requests change. A session moves from hello to login to logged_in, or to refused, after which
 * its packets are ignored. Passwords go through the shared book passwords_.
 */
#include "tools/provider_sim/room_protocol.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "control/result_codes.h"
#include "tools/provider_sim/log_text.h"

namespace provider_sim {
namespace {

using net::control_packet;
namespace cmd = control::room_command;
namespace op = control::op_result;

// Lists in client packets are bounded by the fields that carry them, and
// beyond that by this.
constexpr std::uint32_t max_list_items = 10000;
// A custom status longer than this many bytes is ignored without an answer.
constexpr std::size_t max_status_text = 1024;
// Upper bound on churn events run in one tick.
constexpr std::uint64_t max_churn_batch = 10000;


// Only step actions use the step member; send and close actions carry on_connect there.
session_action send(session_id to, control_packet p) {
  return {session_action::kind::send, to, std::move(p), protocol_step::on_connect};
}
// A marker that tells the caller the session has reached `st`; it carries no packet.
session_action step(session_id s, protocol_step st) { return {session_action::kind::step, s, {}, st}; }
session_action close_action(session_id s) { return {session_action::kind::close, s, {}, protocol_step::on_connect}; }

std::string text(const control_packet& p, std::int32_t id) { return p.get_field(id).as_bytes(); }

// Field 1 holds the reason text; field 2, the code, is present only when `code` is set.
control_packet notice(const std::string& reason, std::optional<std::uint32_t> code) {
  control_packet p(cmd::disconnect_notice);
  p.add_field(net::make_field_bytes(1, reason));
  if (code) p.add_field(net::make_field_u32(2, *code));
  return p;
}

// Layout: field 0 the result, field 1 the request or operation kind, field 2 the room name.
control_packet operation_result(std::uint8_t kind, const std::string& room, std::uint32_t result) {
  control_packet p(cmd::operation_result);
  p.add_field(net::make_field_u32(0, result));
  p.add_field(net::make_field_u8(1, kind));
  p.add_field(net::make_field_bytes(2, room));
  return p;
}

control_packet room_changed(const std::string& room, const room_info_record& info) {
  control_packet p(cmd::room_list_change);
  p.add_field(net::make_field_u8(1, control::room_list_change::changed));
  p.add_field(net::make_field_bytes(3, encode_room_info(room, info)));
  return p;
}

control_packet statistics_packet(const std::string& room, const statistics_record& s) {
  control_packet p(cmd::statistics);
  p.add_field(net::make_field_bytes(1, room));
  p.add_field(net::make_field_bytes(2, encode_statistics(s)));
  return p;
}

// Field 1 the room, field 2 the upsert count n, fields 3 to n+2 the users, field n+3 the removal
// count, then the removed nicknames. Example: two upserts and one removal use fields 3 and 4 for
// the users, 5 for the count 1 and 6 for the nickname.
control_packet users_packet(const std::string& room, const std::vector<std::pair<std::string, user_record>>& upserts,
                            const std::vector<std::string>& removed) {
  control_packet p(cmd::users_changed);
  p.add_field(net::make_field_bytes(1, room));
  const auto n = static_cast<std::int32_t>(upserts.size());
  p.add_field(net::make_field_u32(2, static_cast<std::uint32_t>(n)));
  std::int32_t id = 3;
  for (const auto& [nickname, u] : upserts) p.add_field(net::make_field_bytes(id++, encode_user(nickname, u)));
  p.add_field(net::make_field_u32(n + 3, static_cast<std::uint32_t>(removed.size())));
  id = n + 4;
  for (const std::string& nickname : removed) p.add_field(net::make_field_bytes(id++, nickname));
  return p;
}

control_packet room_text_packet(std::int32_t command, const std::string& room) {
  control_packet p(command);
  p.add_field(net::make_field_bytes(1, room));
  return p;
}

// A count from a client packet, trusted only as far as the packet's fields
// can hold that many items of `fields_per_item` fields.
bool plausible_count(const control_packet& p, std::uint32_t n, std::uint32_t fields_per_item) {
  // Example: n = 5 with two fields per item needs at least 10 fields in the packet. The product is
  // taken in 64 bits, so a huge n cannot wrap around and pass.
  return n <= max_list_items && static_cast<std::uint64_t>(n) * fields_per_item <= p.all_fields().size();
}

// Advances `state` by a fixed odd step and scrambles the result with shifts and multiplications;
// the same starting state always yields the same sequence.
std::uint64_t next_random(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

}  // namespace

// Per-room state kept for the life of the host.
struct room_host::hosted {
  std::string password;  // as the scenario gave it; changes go to the book
  hosted_room setup;  // as the scenario gave it
  room_record record;
  // Set by a sign-out request; while set the room has no users, takes no churn and refuses most
  // requests.
  bool signed_out = false;
  // Churn events per second; zero or less turns churn off.
  double churn_rate = 0;
  // Churn events already accounted for since churn_from.
  std::uint64_t churn_done = 0;
  sim_clock::time_point churn_from{};
  sim_clock::time_point next_churn{};
  // Number for the next "guest-" user; it only grows, so guest names are never reused.
  std::uint64_t next_guest = 1;
  std::uint64_t random_state = 0;
  // User count right after restore_users; churn keeps the count near it.
  std::size_t base_size = 0;
  std::vector<std::string> churnable;  // users that may leave on their own
};

// Per-connection state, created by open_session and dropped by close_session.
struct room_host::session {
  enum class phase { hello, login, logged_in, refused };
  phase at = phase::hello;
  std::string room;             // the room of the login: its events and faults apply
  std::set<std::string> rooms;  // the rooms the session controls
  sim_clock::time_point last_heard{};
  sim_clock::time_point signed_in_at{};
  // Index into the login room's sorted events of the next one to run.
  std::size_t next_event = 0;
};

room_host::room_host(const scenario& rooms, const std::string& server, room_host_options options,
                     sim_clock::time_point now)
    : server_(server), options_(std::move(options)), passwords_(rooms.passwords), started_(now) {
  // Only rooms hosted by this server are kept. Events are stable-sorted by time, so events at the
  // same second keep their scenario order.
  for (const auto& [name, entry] : rooms.rooms) {
    if (!entry.hosted || entry.hosted->server != server) continue;
    auto h = std::make_unique<hosted>();
    h->password = entry.password;
    h->setup = *entry.hosted;
    std::stable_sort(h->setup.events.begin(), h->setup.events.end(),
                     [](const room_event& a, const room_event& b) { return a.after_seconds < b.after_seconds; });
    h->record = h->setup.record;
    h->churn_rate = h->setup.churn.value_or(options_.churn);
    h->churn_from = now;
    h->next_churn = now + churn_interval;
    // Seeded from the room name, so a room's churn sequence is the same on every run built with
    // the same standard library.
    h->random_state = std::hash<std::string>{}(name);
    restore_users(*h);
    rooms_.emplace(name, std::move(h));
  }
}

room_host::~room_host() = default;

// Resets the users to the scenario's list plus generated "user-1" to "user-N". A generated name
// that clashes with a scenario user is skipped, and only generated users are churnable, so
// scenario users never leave through churn.
void room_host::restore_users(hosted& h) {
  h.record.users = h.setup.record.users;
  h.churnable.clear();
  for (std::uint64_t i = 1; i <= h.setup.generated_users; ++i) {
    auto [nickname, u] = generated_user("user-", i);
    if (h.record.users.emplace(nickname, u).second) h.churnable.push_back(std::move(nickname));
  }
  h.base_size = h.record.users.size();
}

void room_host::say(const std::string& line) const {
  if (options_.log) options_.log("room server " + server_ + " " + line);
}

// last_heard starts at the connection, so a client that never sends its hello still times out.
void room_host::open_session(session_id id, sim_clock::time_point now) {
  auto s = std::make_unique<session>();
  s->last_heard = now;
  sessions_[id] = std::move(s);
}

void room_host::close_session(session_id id) { sessions_.erase(id); }

// Empty for an unknown session and for one that has not logged in yet.
std::string room_host::session_room(session_id id) const {
  const auto it = sessions_.find(id);
  return it == sessions_.end() ? std::string() : it->second->room;
}

const room_record* room_host::room(const std::string& nickname) const {
  const auto it = rooms_.find(nickname);
  return it == rooms_.end() ? nullptr : &it->second->record;
}

// Before login the session has no room, so only the server-wide faults apply; afterwards the
// room's own faults take precedence over them.
session_faults room_host::faults_for(session_id id) const {
  const auto it = rooms_.find(session_room(id));
  return it == rooms_.end() ? options_.faults : it->second->setup.faults.over(options_.faults);
}

// Reaches only logged-in sessions that control `room`, skipping the session given as `except`.
void room_host::to_room(const std::string& room, const control_packet& packet, action_list& out, session_id except) {
  for (const auto& [id, s] : sessions_) {
    if (id != except && s->at == session::phase::logged_in && s->rooms.contains(room)) out.push_back(send(id, packet));
  }
}

// An unknown session yields no actions. Every packet, even one ignored later, refreshes
// last_heard. Keep-alives are accepted in the login phase as well as after it.
action_list room_host::handle(session_id id, const control_packet& p, sim_clock::time_point now) {
  const auto it = sessions_.find(id);
  if (it == sessions_.end()) return {};
  session& s = *it->second;
  s.last_heard = now;
  const std::string who = "#" + std::to_string(id);
  switch (s.at) {
    case session::phase::hello:
      if (p.command != cmd::hello) {
        say(who + " protocol error: command " + std::to_string(p.command) + " before the hello, closing");
        return {close_action(id)};
      }
      return on_hello(id, s, p);
    case session::phase::login:
      if (p.command == cmd::login) return on_login(id, s, p, now);
      if (p.command == cmd::keep_alive) return {};
      say(who + " protocol error: command " + std::to_string(p.command) + " instead of the login, closing");
      return {close_action(id)};
    case session::phase::refused:
      return {};  // the client closes
    case session::phase::logged_in:
      break;
  }
  switch (p.command) {
    case cmd::keep_alive: return {};
    case cmd::room_request: return on_room_request(id, s, p);
    case cmd::fetch: return on_fetch(id, s, p);
    case cmd::profile: return on_profile(id, s, p);
    case cmd::config: return on_config(id, s, p);
    case cmd::operators: return on_operators(id, s, p);
    case cmd::custom_status: return on_custom_status(id, s, p);
    case cmd::clear_adult_flag: return on_adult_flag(id, s, p);
    default:
      say(who + " ignores command " + std::to_string(p.command));
      return {};
  }
}

// Fields 0 to 2 are the client's version as bytes. Only 2.2 with any third part is accepted;
// otherwise the client gets a not-supported notice and a close. The after_hello marker comes first
// in either case.
action_list room_host::on_hello(session_id id, session& s, const control_packet& p) {
  const std::string version = std::to_string(p.get_field(0).as_u8()) + "." + std::to_string(p.get_field(1).as_u8()) +
                              "." + std::to_string(p.get_field(2).as_u8());
  action_list out{step(id, protocol_step::after_hello)};
  if (p.get_field(0).as_u8() != 2 || p.get_field(1).as_u8() != 2) {
    say("#" + std::to_string(id) + " hello from version " + version + ": not supported, closing");
    out.push_back(send(id, notice(std::string(control::reason::not_supported_version), std::nullopt)));
    out.push_back(close_action(id));
    return out;
  }
  // Field 3 of the hello is shown in the log only.
  say("#" + std::to_string(id) + " hello from version " + version + " on " + printable_name(text(p, 3)));
  out.push_back(send(id, control_packet(cmd::greeting)));
  out.push_back(step(id, protocol_step::after_greeting));
  s.at = session::phase::login;
  return out;
}

// Checks in order: an empty name or password gets a notice and a close; an unknown room or wrong
// password gets login answer result 1 and the refused phase, left open for the client to close;
// then any refuse_login fault; only then does the login succeed.
action_list room_host::on_login(session_id id, session& s, const control_packet& p, sim_clock::time_point now) {
  const std::string who = "#" + std::to_string(id);
  const std::string name = text(p, 1);
  const std::string password = text(p, 2);
  if (name.empty() || password.empty()) {
    say(who + " login without a room name or password, closing");
    return {send(id, notice(std::string(control::reason::login_or_password_not_set), std::nullopt)), close_action(id)};
  }
  const auto it = rooms_.find(name);
  // The book's current password for the room, falling back to the scenario's, so a password
  // changed in this run is the one that counts.
  if (it == rooms_.end() || passwords_->current(name, it->second->password) != password) {
    say(who + " login " + printable_name(name) + ": " + (it == rooms_.end() ? "no such room here" : "wrong password") +
        ", refused (result 1)");
    s.at = session::phase::refused;
    control_packet answer(cmd::login_answer);
    answer.add_field(net::make_field_u8(1, 1));
    return {send(id, answer)};
  }
  hosted& h = *it->second;
  const session_faults faults = h.setup.faults.over(options_.faults);
  if (faults.refuse_login) {
    const login_refusal& r = *faults.refuse_login;
    if (r.result) {
      say(who + " login " + printable_name(name) + ": refused with result " + std::to_string(*r.result));
      s.at = session::phase::refused;
      control_packet answer(cmd::login_answer);
      answer.add_field(net::make_field_u8(1, static_cast<std::uint8_t>(*r.result)));
      return {send(id, answer)};
    }
    say(who + " login " + printable_name(name) + ": refused with notice " + printable_name(r.reason) +
        (r.code ? " code " + std::to_string(*r.code) : std::string()));
    return {send(id, notice(r.reason, r.code)), close_action(id)};
  }

  action_list out;
  // A new login to a single-session room pushes out every other logged-in session of that room
  // with a notice and a close, and marks each refused so tick runs no more of its events.
  if (h.setup.single_session) {
    for (const auto& [other, o] : sessions_) {
      if (other == id || o->room != name || o->at != session::phase::logged_in) continue;
      say("#" + std::to_string(other) + " replaced by #" + std::to_string(id) + ", closing");
      out.push_back(send(other, notice(std::string(control::reason::room_offline), 101)));
      out.push_back(close_action(other));
      o->at = session::phase::refused;
    }
  }
  const std::uint32_t sign_in = h.setup.sign_in_result;
  // A successful sign-in after a sign-out brings the users back; a failing sign-in result leaves
  // the room as it was.
  if (sign_in == op::success && h.signed_out) {
    restore_users(h);
    h.signed_out = false;
  }
  if (sign_in == op::success) h.record.info.status = status_online;

  s.at = session::phase::logged_in;
  s.room = name;
  s.rooms = {name};
  s.signed_in_at = now;
  s.next_event = 0;
  // Result 0 in field 1; the room's info, statistics, profile and configuration follow as encoded
  // records in fields 6 to 9.
  control_packet answer(cmd::login_answer);
  answer.add_field(net::make_field_u8(1, 0));
  answer.add_field(net::make_field_u32(5, 1));
  answer.add_field(net::make_field_bytes(6, encode_room_info(name, h.record.info)));
  answer.add_field(net::make_field_bytes(7, encode_statistics(h.record.statistics)));
  answer.add_field(net::make_field_bytes(8, encode_profile(h.record.profile)));
  answer.add_field(net::make_field_bytes(9, encode_config(h.record.config)));
  out.push_back(send(id, answer));
  out.push_back(step(id, protocol_step::after_login));
  // The sign-in result follows the login answer as a separate operation result, with a step marker
  // between them.
  out.push_back(send(id, operation_result(control::operation_kind::sign_in, name, sign_in)));
  out.push_back(step(id, protocol_step::after_sign_in));
  say(who + " login " + printable_name(name) + ": accepted, sign-in result " + std::to_string(sign_in));
  return out;
}

// The session must control the named room; otherwise the answer is unknown_room. The result packet
// is put at the front of the actions, so the requester hears its result before the broadcasts the
// request caused, which also reach the requester.
action_list room_host::on_room_request(session_id id, session& s, const control_packet& p) {
  const std::string who = "#" + std::to_string(id) + " ";
  const std::uint8_t type = p.get_field(1).as_u8();
  const std::string name = text(p, 2);
  const auto it = rooms_.find(name);
  if (!s.rooms.contains(name) || it == rooms_.end()) {
    say(who + "request " + std::to_string(type) + " for " + printable_name(name) + ": not this session's room (result 4)");
    return {send(id, operation_result(type, name, op::unknown_room))};
  }
  hosted& h = *it->second;
  action_list out;
  auto answer = [&](std::uint32_t result, const std::string& what) {
    say(who + what + " " + printable_name(name) + ": result " + std::to_string(result));
    out.insert(out.begin(), send(id, operation_result(type, name, result)));
  };
  // While signed out, only a password change and unknown request types get past this check.
  if (h.signed_out && (type == control::k_request_sign_out || type == control::k_request_kick ||
                       type == control::k_request_reset_statistics)) {
    answer(op::room_not_online, "request " + std::to_string(type) + " while signed out,");
    return out;
  }
  control_packet payload;
  // Field 3 carries a nested packet; has_payload is false when the field is missing or does not
  // parse.
  const bool has_payload = p.get_field(3).present() && payload.parse(p.get_field(3).data);
  switch (type) {
    case control::k_request_sign_out: {
      // The users are cleared until a later login with a successful sign-in restores them.
      h.signed_out = true;
      h.record.info.status = status_offline;
      h.record.users.clear();
      h.churnable.clear();
      to_room(name, room_text_packet(cmd::users_gone, name), out);
      to_room(name, room_changed(name, h.record.info), out);
      answer(op::success, "sign-out");
      return out;
    }
    case control::k_request_kick: {
      // Payload field 1 is the count and the nicknames sit at fields 2, 4, 6 and so on. The last
      // user that cannot go sets the result: [missing, owner] gives not_allowed, [owner, missing]
      // gives failed, and success needs every user removed.
      const std::uint32_t n = has_payload ? payload.get_field(1).as_u32() : 0;
      if (!has_payload || n == 0 || !plausible_count(payload, n, 2)) {
        answer(op::failed, "kick without a usable list,");
        return out;
      }
      std::vector<std::string> removed;
      std::uint32_t result = op::success;
      for (std::uint32_t i = 0; i < n; ++i) {
        const std::string nickname = text(payload, static_cast<std::int32_t>(2 + 2 * i));
        const auto user = h.record.users.find(nickname);
        if (user == h.record.users.end()) {
          result = op::failed;
        } else if ((user->second.flags & 0x0028) == 0x0028) {
          result = op::not_allowed;  // owners stay
        } else {
          h.record.users.erase(user);
          std::erase(h.churnable, nickname);
          removed.push_back(nickname);
        }
      }
      if (!removed.empty()) to_room(name, users_packet(name, {}, removed), out);
      answer(result, "kick of " + std::to_string(removed.size()) + " of " + std::to_string(n) + " users in");
      return out;
    }
    case control::k_request_reset_statistics:
      h.record.statistics = {};
      to_room(name, statistics_packet(name, h.record.statistics), out);
      answer(op::success, "statistics reset of");
      return out;
    // Payload fields 1 to 3 are the current password, the new password and the e-mail. The first
    // failing check decides the result; giving neither a new password nor an e-mail fails.
    case control::k_request_change_password: {
      const std::string current = has_payload ? text(payload, 1) : std::string();
      const std::string next = has_payload ? text(payload, 2) : std::string();
      const std::string email = has_payload ? text(payload, 3) : std::string();
      std::uint32_t result = op::success;
      if (current != passwords_->current(name, h.password)) {
        result = op::current_password_invalid;
      } else if (next.empty() && email.empty()) {
        result = op::failed;
      } else if (!next.empty() && next.size() < min_account_password) {
        result = op::new_password_too_short;
      } else if (next.size() > max_account_password) {
        result = op::new_password_too_long;
      }
      if (result == op::success) {
        // The new password goes to the shared book, where later logins and password checks read
        // it.
        if (!next.empty()) passwords_->change(name, next);
        // A changed e-mail is stored as profile text 1 and broadcast as profile item 2 in a
        // one-item profile packet.
        if (!email.empty() && email != h.record.profile.texts[1]) {
          h.record.profile.texts[1] = email;
          control_packet changed(cmd::profile);
          changed.add_field(net::make_field_bytes(1, name));
          changed.add_field(net::make_field_u32(2, 1));
          changed.add_field(net::make_field_u32(3, 2));
          changed.add_field(net::make_field_bytes(4, email));
          to_room(name, changed, out);
        }
      }
      answer(result, std::string("account change (") + (next.empty() ? "" : "password ") +
                         (email.empty() ? "" : "e-mail ") + ") of");
      return out;
    }
    default:
      answer(op::not_allowed, "unknown request type " + std::to_string(type) + " for");
      return out;
  }
}

// Field 1 is the data kind and field 2 the room. The result goes in field 0, added after any data;
// an unknown kind fails, and a foreign room gets unknown_room without data.
action_list room_host::on_fetch(session_id id, session& s, const control_packet& p) {
  const std::uint8_t kind = p.get_field(1).as_u8();
  const std::string name = text(p, 2);
  control_packet answer(cmd::fetch_answer);
  answer.add_field(net::make_field_u8(1, kind));
  answer.add_field(net::make_field_bytes(2, name));
  const auto it = rooms_.find(name);
  std::uint32_t result = op::success;
  if (!s.rooms.contains(name) || it == rooms_.end()) {
    result = op::unknown_room;
  } else if (kind == control::data_kind::users) {
    answer.add_field(net::make_field_bytes(3, encode_user_list(it->second->record.users)));
  } else if (kind == control::data_kind::operators) {
    // An empty list is an absent field, which reads as no records.
    answer.add_field(net::make_field_bytes(3, encode_operators(it->second->record.operators)));
  } else if (kind == control::data_kind::config) {
    answer.add_field(net::make_field_bytes(3, encode_config(it->second->record.config)));
  } else {
    result = op::failed;
  }
  answer.add_field(net::make_field_u32(0, result));
  say("#" + std::to_string(id) + " fetch of kind " + std::to_string(kind) + " for " + printable_name(name) + ": result " +
      std::to_string(result));
  return {send(id, answer)};
}

// Items are numbered 1 to 6 and come as (item, value) pairs at fields 3+2k and 4+2k. Each is
// applied on its own; the result is failed only when items were sent and none was taken, so an
// empty list succeeds. accepted holds each value as the profile stores it after set_item.
action_list room_host::on_profile(session_id id, session& s, const control_packet& p) {
  const std::string name = text(p, 1);
  const std::uint32_t n = p.get_field(2).as_u32();
  const auto it = rooms_.find(name);
  std::vector<std::pair<std::uint32_t, std::string>> accepted;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> results;
  std::uint32_t result = op::success;
  bool sign_in = false;
  if (!s.rooms.contains(name) || it == rooms_.end()) {
    result = op::unknown_room;
  } else if (!plausible_count(p, n, 2)) {
    result = op::failed;
  } else {
    profile_record& profile = it->second->record.profile;
    for (std::uint32_t k = 0; k < n; ++k) {
      const std::uint32_t item = p.get_field(static_cast<std::int32_t>(3 + 2 * k)).as_u32();
      const std::string value = text(p, static_cast<std::int32_t>(4 + 2 * k));
      const std::uint32_t flags_before = profile.flags;
      if (item < 1 || item > 6 || !profile.set_item(static_cast<int>(item), value)) {
        results.emplace_back(item, op::failed);
        continue;
      }
      // A change of the flags in item 6 asks the client for a new sign-in, reported in field 65535
      // of the result.
      if (item == 6 && profile.flags != flags_before) sign_in = true;
      accepted.emplace_back(item, profile.item(static_cast<int>(item)));
      results.emplace_back(item, op::success);
    }
    if (accepted.empty() && n > 0) result = op::failed;
  }
  auto build = [&](std::int32_t command) {
    control_packet out(command);
    out.add_field(net::make_field_bytes(1, name));
    out.add_field(net::make_field_u32(2, static_cast<std::uint32_t>(accepted.size())));
    std::int32_t f = 3;
    for (const auto& [item, value] : accepted) {
      out.add_field(net::make_field_u32(f++, item));
      out.add_field(net::make_field_bytes(f++, value));
    }
    return out;
  };
  action_list out;
  control_packet answer = build(cmd::profile_result);
  answer.add_field(net::make_field_u32(0, result));
  answer.add_field(net::make_field_u8(65535, sign_in ? 1 : 0));
  // build used fields 1, 2 and 3 up to 2*accepted+2, so the per-item results start at
  // 2*accepted+3. Example: two accepted items fill fields 3 to 6, the result count goes in 7 and
  // the pairs from 8.
  std::int32_t f = static_cast<std::int32_t>(2 * accepted.size() + 3);
  answer.add_field(net::make_field_u32(f++, static_cast<std::uint32_t>(results.size())));
  for (const auto& [item, r] : results) {
    answer.add_field(net::make_field_u32(f++, item));
    answer.add_field(net::make_field_u32(f++, r));
  }
  out.push_back(send(id, answer));
  // The other sessions of the room get the accepted items; the requester already has them in its
  // result.
  if (!accepted.empty()) to_room(name, build(cmd::profile), out, id);
  say("#" + std::to_string(id) + " profile apply for " + printable_name(name) + ": " + std::to_string(accepted.size()) + " of " +
      std::to_string(n) + " items, result " + std::to_string(result) + (sign_in ? ", needs a new sign-in" : ""));
  return out;
}

// Same layout and result rule as the profile: (key, value) pairs from field 3. A key must be a
// known parameter that the room already has, or it fails; a value that config_value_problem
// rejects is not_allowed. A new sign-in is asked for only when such a parameter's value actually
// changes.
action_list room_host::on_config(session_id id, session& s, const control_packet& p) {
  const std::string name = text(p, 1);
  const std::uint32_t n = p.get_field(2).as_u32();
  const auto it = rooms_.find(name);
  std::vector<std::pair<std::string, std::string>> accepted;
  std::vector<std::pair<std::string, std::uint32_t>> results;
  std::uint32_t result = op::success;
  bool sign_in = false;
  bool lock_changed = false;
  if (!s.rooms.contains(name) || it == rooms_.end()) {
    result = op::unknown_room;
  } else if (!plausible_count(p, n, 2)) {
    result = op::failed;
  } else {
    room_record& room = it->second->record;
    for (std::uint32_t k = 0; k < n; ++k) {
      const std::string key = text(p, static_cast<std::int32_t>(3 + 2 * k));
      const std::string value = text(p, static_cast<std::int32_t>(4 + 2 * k));
      const config_parameter* param = find_config_parameter(key);
      if (!param || !room.config.contains(key)) {
        results.emplace_back(key, op::failed);
        continue;
      }
      if (!config_value_problem(*param, value).empty()) {
        results.emplace_back(key, op::not_allowed);
        continue;
      }
      config_record& entry = room.config[key];
      if (param->needs_sign_in && entry.value != value) sign_in = true;
      entry.value = value;
      // This key is mirrored into bit 0 of the room info flags: "on" sets it and any other value
      // clears it. A change is broadcast as a room change to every session of the room, the
      // requester included.
      if (key == "password_protected_room") {
        const std::uint32_t before = room.info.flags;
        room.info.flags = value == "on" ? (before | 1u) : (before & ~1u);
        lock_changed = lock_changed || before != room.info.flags;
      }
      accepted.emplace_back(key, value);
      results.emplace_back(key, op::success);
    }
    if (accepted.empty() && n > 0) result = op::failed;
  }
  auto build = [&](std::int32_t command) {
    control_packet out(command);
    out.add_field(net::make_field_bytes(1, name));
    out.add_field(net::make_field_u32(2, static_cast<std::uint32_t>(accepted.size())));
    std::int32_t f = 3;
    for (const auto& [key, value] : accepted) {
      out.add_field(net::make_field_bytes(f++, key));
      out.add_field(net::make_field_bytes(f++, value));
    }
    return out;
  };
  action_list out;
  control_packet answer = build(cmd::config_result);
  answer.add_field(net::make_field_u32(0, result));
  answer.add_field(net::make_field_u8(65535, sign_in ? 1 : 0));
  std::int32_t f = static_cast<std::int32_t>(2 * accepted.size() + 3);
  answer.add_field(net::make_field_u32(f++, static_cast<std::uint32_t>(results.size())));
  for (const auto& [key, r] : results) {
    answer.add_field(net::make_field_bytes(f++, key));
    answer.add_field(net::make_field_u32(f++, r));
  }
  out.push_back(send(id, answer));
  if (!accepted.empty()) to_room(name, build(cmd::config), out, id);
  if (lock_changed) to_room(name, room_changed(name, it->second->record.info), out);
  say("#" + std::to_string(id) + " configuration apply for " + printable_name(name) + ": " + std::to_string(accepted.size()) +
      " of " + std::to_string(n) + " values, result " + std::to_string(result) +
      (sign_in ? ", needs a new sign-in" : ""));
  return out;
}

// Layout: field 2 the count a of (nickname, level) pairs at 3+2k and 4+2k, field 2a+3 the removal
// count r, then r nicknames from 2a+4. Example: a = 1 uses fields 3 and 4, r goes in 5 and
// removals start at 6. Nicknames are lower-cased, so "Bob" and "bob" are one operator.
action_list room_host::on_operators(session_id id, session& s, const control_packet& p) {
  const std::string name = text(p, 1);
  const std::uint32_t a = p.get_field(2).as_u32();
  const auto it = rooms_.find(name);
  std::vector<std::pair<std::string, std::uint32_t>> added;
  std::vector<std::string> removed;
  std::vector<std::pair<std::string, std::uint32_t>> results;
  std::uint32_t result = op::success;
  std::uint32_t r = 0;
  if (!s.rooms.contains(name) || it == rooms_.end()) {
    result = op::unknown_room;
  } else if (!plausible_count(p, a, 2)) {
    result = op::failed;
  } else {
    r = p.get_field(static_cast<std::int32_t>(2 * a + 3)).as_u32();
    // The second check counts one field per removal on top of the pairs; with a and r both at most
    // 10000 the sum cannot overflow.
    if (r > max_list_items || !plausible_count(p, a * 2 + r, 1)) {
      result = op::failed;
      r = 0;
    } else {
      auto& operators = it->second->record.operators;
      for (std::uint32_t k = 0; k < a; ++k) {
        const std::string nickname = lower_case(text(p, static_cast<std::int32_t>(3 + 2 * k)));
        const std::uint32_t level = p.get_field(static_cast<std::int32_t>(4 + 2 * k)).as_u32();
        if (nickname.empty() || nickname.size() > 255) {
          results.emplace_back(nickname, op::failed);
        } else if (level < 1 || level > max_operator_level) {
          results.emplace_back(nickname, op::not_allowed);
        } else {
          operators[nickname] = static_cast<std::uint8_t>(level);
          added.emplace_back(nickname, level);
          results.emplace_back(nickname, op::success);
        }
      }
      for (std::uint32_t k = 0; k < r; ++k) {
        const std::string nickname = lower_case(text(p, static_cast<std::int32_t>(2 * a + 4 + k)));
        if (operators.erase(nickname) == 1) {
          removed.push_back(nickname);
          results.emplace_back(nickname, op::success);
        } else {
          results.emplace_back(nickname, op::failed);
        }
      }
      // As with the profile, the whole result fails only when something was asked and nothing
      // changed.
      if (added.empty() && removed.empty() && a + r > 0) result = op::failed;
    }
  }
  auto build = [&](std::int32_t command) {
    control_packet out(command);
    out.add_field(net::make_field_bytes(1, name));
    out.add_field(net::make_field_u32(2, static_cast<std::uint32_t>(added.size())));
    std::int32_t f = 3;
    for (const auto& [nickname, level] : added) {
      out.add_field(net::make_field_bytes(f++, nickname));
      out.add_field(net::make_field_u32(f++, level));
    }
    out.add_field(net::make_field_u32(f++, static_cast<std::uint32_t>(removed.size())));
    for (const std::string& nickname : removed) out.add_field(net::make_field_bytes(f++, nickname));
    return out;
  };
  action_list out;
  control_packet answer = build(cmd::operators_result);
  answer.add_field(net::make_field_u32(0, result));
  // build used fields 1 and 2, the pairs, the removal count and the removed names, so the next
  // free field is 2*added + 4 + removed.
  std::int32_t f = static_cast<std::int32_t>(2 * added.size() + 4 + removed.size());
  answer.add_field(net::make_field_u32(f++, static_cast<std::uint32_t>(results.size())));
  for (const auto& [nickname, rr] : results) {
    answer.add_field(net::make_field_bytes(f++, nickname));
    answer.add_field(net::make_field_u32(f++, rr));
  }
  out.push_back(send(id, answer));
  if (!added.empty() || !removed.empty()) to_room(name, build(cmd::operators), out, id);
  say("#" + std::to_string(id) + " operator apply for " + printable_name(name) + ": " + std::to_string(added.size()) +
      " set, " + std::to_string(removed.size()) + " removed, result " + std::to_string(result));
  return out;
}

// No answer goes to the sender: a foreign room or a status over max_status_text is only logged,
// and an accepted status is broadcast as a room change to every session of the room, the sender
// included.
action_list room_host::on_custom_status(session_id id, session& s, const control_packet& p) {
  const std::string name = text(p, 1);
  const std::string status = text(p, 2);
  const auto it = rooms_.find(name);
  if (!s.rooms.contains(name) || it == rooms_.end() || status.size() > max_status_text) {
    say("#" + std::to_string(id) + " custom status for " + printable_name(name) + " ignored");
    return {};
  }
  it->second->record.info.status_text = status;
  action_list out;
  to_room(name, room_changed(name, it->second->record.info), out);
  say("#" + std::to_string(id) + " custom status of " + printable_name(name) + " set to " + printable_name(status));
  return out;
}

action_list room_host::on_adult_flag(session_id id, session& s, const control_packet& p) {
  const std::string name = text(p, 1);
  const auto it = rooms_.find(name);
  if (!s.rooms.contains(name) || it == rooms_.end()) {
    say("#" + std::to_string(id) + " adult flag of " + printable_name(name) + " not cleared: not this session's room");
    return {};
  }
  // The adult server type is bit 0 of the profile's flags.
  profile_record& profile = it->second->record.profile;
  action_list out;
  // Nothing is broadcast when the bit is already clear.
  if (profile.flags & 0x01) {
    profile.flags &= ~0x01u;
    control_packet changed(cmd::profile);
    changed.add_field(net::make_field_bytes(1, name));
    changed.add_field(net::make_field_u32(2, 1));
    changed.add_field(net::make_field_u32(3, 6));
    changed.add_field(net::make_field_bytes(4, profile.item(6)));
    to_room(name, changed, out);
  }
  say("#" + std::to_string(id) + " adult flag of " + printable_name(name) + " cleared");
  return out;
}

// Events act on the session's login room. A notice event closes the session and marks it refused,
// which stops tick from running its later events. After room_removed the session no longer
// controls that room, so later broadcasts for it skip this session.
void room_host::run_event(session_id id, session& s, const room_event& e, action_list& out) {
  hosted& h = *rooms_.at(s.room);
  const std::string& name = s.room;
  const std::string who = "#" + std::to_string(id) + " event: ";
  switch (e.what) {
    case room_event::kind::notice:
      say(who + "notice " + printable_name(e.text) + (e.code ? " code " + std::to_string(*e.code) : std::string()));
      out.push_back(send(id, notice(e.text, e.code)));
      out.push_back(close_action(id));
      s.at = session::phase::refused;
      return;
    case room_event::kind::adult_question: {
      control_packet p(cmd::clear_adult_flag);
      p.add_field(net::make_field_bytes(0, name));
      out.push_back(send(id, p));
      say(who + "adult flag question");
      return;
    }
    case room_event::kind::newer_version: {
      control_packet p(cmd::newer_version);
      p.add_field(net::make_field_bytes(0, e.text));
      out.push_back(send(id, p));
      say(who + "newer version " + printable_name(e.text));
      return;
    }
    case room_event::kind::invalidate: {
      control_packet p(cmd::invalidate);
      p.add_field(net::make_field_u8(1, e.data_kind));
      p.add_field(net::make_field_bytes(2, name));
      out.push_back(send(id, p));
      say(who + "data kind " + std::to_string(e.data_kind) + " invalidated");
      return;
    }
    case room_event::kind::status_text:
      h.record.info.status_text = e.text;
      to_room(name, room_changed(name, h.record.info), out);
      say(who + "status text " + printable_name(e.text));
      return;
    case room_event::kind::room_removed: {
      control_packet p(cmd::room_list_change);
      p.add_field(net::make_field_u8(1, control::room_list_change::removed));
      p.add_field(net::make_field_bytes(2, name));
      out.push_back(send(id, p));
      s.rooms.erase(name);
      say(who + "room removed from the session");
      return;
    }
    case room_event::kind::room_added: {
      const auto added = rooms_.find(e.text);
      // Only a room hosted here and not yet in the session can be added; otherwise the event does
      // nothing.
      if (added == rooms_.end() || s.rooms.contains(e.text)) return;
      const room_record& r = added->second->record;
      control_packet p(cmd::room_list_change);
      p.add_field(net::make_field_u8(1, control::room_list_change::added));
      p.add_field(net::make_field_bytes(3, encode_room_info(e.text, r.info)));
      p.add_field(net::make_field_bytes(4, encode_statistics(r.statistics)));
      p.add_field(net::make_field_bytes(5, encode_profile(r.profile)));
      p.add_field(net::make_field_bytes(6, encode_config(r.config)));
      out.push_back(send(id, p));
      s.rooms.insert(e.text);
      say(who + "room " + printable_name(e.text) + " added to the session");
      return;
    }
    case room_event::kind::visits:
      // Sets the visit count outright from the event's code, 0 when it has none.
      h.record.statistics.visits = e.code.value_or(0);
      to_room(name, statistics_packet(name, h.record.statistics), out);
      say(who + "visits " + std::to_string(h.record.statistics.visits));
      return;
    case room_event::kind::users_gone:
      h.record.users.clear();
      h.churnable.clear();
      to_room(name, room_text_packet(cmd::users_gone, name), out);
      say(who + "all users gone");
      return;
  }
}

// Keeps the user count within base_size ± spread, with spread = max(3, base_size / 10). Example:
// base 50 gives 45 to 55; base 2 gives 0 to 5. At or below the low bound, or with no churnable
// user, a guest joins; at or above the high bound a random churnable user leaves; in between a
// random bit decides.
void room_host::churn(const std::string& name, hosted& h, std::uint64_t events, action_list& out) {
  const std::size_t spread = std::max<std::size_t>(3, h.base_size / 10);
  const std::size_t low = h.base_size > spread ? h.base_size - spread : 0;
  const std::size_t high = h.base_size + spread;
  std::vector<std::pair<std::string, user_record>> joined;
  std::vector<std::string> left;
  std::uint64_t joins = 0;
  for (std::uint64_t i = 0; i < events; ++i) {
    const std::size_t size = h.record.users.size();
    const bool join = h.churnable.empty() || size <= low || (size < high && (next_random(h.random_state) & 1));
    if (join) {
      auto [nickname, u] = generated_user("guest-", h.next_guest++);
      // A guest name that is already taken uses up the event; the guest counter has still moved
      // on.
      if (!h.record.users.emplace(nickname, u).second) continue;
      h.churnable.push_back(nickname);
      joined.emplace_back(std::move(nickname), u);
      ++joins;
    } else {
      // Picks a random churnable user and swaps it to the back, so it can be removed from the
      // vector without shifting.
      const std::size_t pick = next_random(h.random_state) % h.churnable.size();
      std::swap(h.churnable[pick], h.churnable.back());
      h.record.users.erase(h.churnable.back());
      left.push_back(std::move(h.churnable.back()));
      h.churnable.pop_back();
    }
  }
  if (joined.empty() && left.empty()) return;
  // A user who came and went within one batch is listed in both; receivers
  // apply upserts before removals.
  to_room(name, users_packet(name, joined, left), out);
  if (joins > 0) {
    // Visits grow by the number of guests that joined.
    h.record.statistics.visits += joins;
    to_room(name, statistics_packet(name, h.record.statistics), out);
  }
}

// Timeouts are handled first, and a timed-out session is marked refused, so its events are skipped
// in the same tick. Due events run in order while the session stays logged in.
action_list room_host::tick(sim_clock::time_point now) {
  action_list out;
  for (auto& [id, s] : sessions_) {
    if (s->at != session::phase::refused && now - s->last_heard > options_.keep_alive_limit) {
      say("#" + std::to_string(id) + " silent for too long, closing");
      out.push_back(send(id, notice(std::string(control::reason::connection_timeout), std::nullopt)));
      out.push_back(close_action(id));
      s->at = session::phase::refused;
      continue;
    }
    if (s->at != session::phase::logged_in) continue;
    const auto& events = rooms_.at(s->room)->setup.events;
    while (s->at == session::phase::logged_in && s->next_event < events.size() &&
           now - s->signed_in_at >= std::chrono::duration<double>(events[s->next_event].after_seconds)) {
      run_event(id, *s, events[s->next_event++], out);
    }
  }
  for (auto& [name, h] : rooms_) {
    if (h->churn_rate <= 0 || now < h->next_churn) continue;
    h->next_churn = now + churn_interval;
    // Churn is owed from churn_from: due = floor(elapsed × rate). Example: 3.7 s at 2 per second
    // gives 7 due; with 5 already done, 2 events run now.
    const double elapsed = std::chrono::duration<double>(now - h->churn_from).count();
    const auto due = static_cast<std::uint64_t>(std::floor(elapsed * h->churn_rate));
    // A backlog larger than one batch (the loop was held up) is dropped.
    const std::uint64_t events = std::min(due > h->churn_done ? due - h->churn_done : 0, max_churn_batch);
    // Advances even while the room is signed out, so a sign-in does not release a burst of
    // held-back churn.
    h->churn_done = due;
    if (!h->signed_out && events > 0) churn(name, *h, events, out);
  }
  return out;
}

// The earliest moment tick will have work: a keep-alive timeout, a session's next event or a
// room's next churn. It is time_point::max() when nothing is pending.
sim_clock::time_point room_host::next_deadline() const {
  auto next = sim_clock::time_point::max();
  for (const auto& [id, s] : sessions_) {
    if (s->at == session::phase::refused) continue;
    // One millisecond past the limit, because tick closes only when the silence is strictly longer
    // than keep_alive_limit.
    next = std::min(next, s->last_heard + options_.keep_alive_limit + std::chrono::milliseconds(1));
    if (s->at != session::phase::logged_in) continue;
    const auto& events = rooms_.at(s->room)->setup.events;
    if (s->next_event < events.size()) {
      next = std::min(next, s->signed_in_at + std::chrono::duration_cast<sim_clock::duration>(std::chrono::duration<double>(
                                                  events[s->next_event].after_seconds)));
    }
  }
  for (const auto& [name, h] : rooms_) {
    if (h->churn_rate > 0) next = std::min(next, h->next_churn);
  }
  return next;
}

}  // namespace provider_sim
