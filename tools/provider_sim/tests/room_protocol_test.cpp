// The room server's side of the room control protocol, without sockets:
// packets in, actions out.
#include "tools/provider_sim/room_protocol.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace provider_sim {
namespace {

using net::control_packet;
using namespace std::chrono_literals;

// Scenario shared by the protocol tests. Every room here except "elsewhere" sits on server "rs",
// so "elsewhere" shows that a room of another server is refused like an unknown one. Each other
// room carries one feature: demo holds full records, users and an operator; notice and answer hold
// login refusals; kicked holds a sign-in result; timed and pair hold scheduled events; busy holds
// 1000 generated users with a churn of 40.
constexpr const char* rooms_json = R"({
  "room_servers": {"rs": {}, "other": {}},
  "rooms": {
    "demo": {"password": "demo-pw", "server": "rs",
             "info": {"second_text": "two", "gift": 120, "count": 4, "status_text": "hi", "membership": 2},
             "statistics": {"visits": 42, "second": 7},
             "profile": {"text": "t", "admin_email": "a@b.example", "homepage": "h", "location": "NO",
                         "comments": "c", "flags": 161},
             "configuration": {"audio_mode": "0", "motd": "hello"},
             "users": [{"nickname": "owner", "flags": ["privileged", "owner"]}, {"nickname": "plain", "gift": 11},
                       {"nickname": "bot", "flags": ["bot"]}],
             "operators": {"Finn": 2}},
    "elsewhere": {"password": "pw", "server": "other"},
    "notice": {"password": "pw", "server": "rs", "session_faults": {"refuse_login": {"reason": "room_offline", "code": 102}}},
    "answer": {"password": "pw", "server": "rs", "session_faults": {"refuse_login": {"result": 5}}},
    "kicked": {"password": "pw", "server": "rs", "sign_in_result": 18},
    "timed": {"password": "pw", "server": "rs",
              "events": [{"after": 5, "notice": "room_offline", "code": 101}, {"after": 1, "invalidate": "users"}]},
    "busy": {"password": "pw", "server": "rs", "generated_users": 1000, "churn": 40},
    "pair": {"password": "pw", "server": "rs",
             "events": [{"after": 1, "room_added": "demo"}, {"after": 2, "room_removed": true}]}
  }
})";

// Zero point of the simulated clock. Every time passed to open_session, handle and tick is an
// offset from it, so event delays and keep-alive limits count from zero.
const sim_clock::time_point t0{};

// One line per action: "#session what", where what is the step name,
// "close", or the command with the fields that tell packets apart.
std::string describe(const action_list& actions) {
  std::string out;
  for (const session_action& a : actions) {
    if (!out.empty()) out += ", ";
    out += "#" + std::to_string(a.session) + " ";
    if (a.what == session_action::kind::step) {
      out += step_name(a.step);
      continue;
    }
    if (a.what == session_action::kind::close) {
      out += "close";
      continue;
    }
    const control_packet& p = a.packet;
    out += std::to_string(p.command);
    // A login answer is told apart by its result in field 1. So "103 0" is an accepted login and
    // "103 1" is a refused one.
    if (p.command == room_command::login_answer) out += " " + std::to_string(p.get_field(1).as_u8());
    // Operation results print as type/result: field 1 echoes the request type and field 0 holds
    // the result. For example, "107 2/3" is a kick answered with 3, and "107 0/18" is the sign-in
    // of the kicked room.
    if (p.command == room_command::operation_result) {
      out += " " + std::to_string(p.get_field(1).as_u8()) + "/" + std::to_string(p.get_field(0).as_u32());
    }
    // Disconnect notices print their reason text and, only when field 2 is present, its code, as
    // in "105 room_offline 102".
    if (p.command == room_command::disconnect_notice) {
      out += " " + p.get_field(1).as_bytes();
      if (p.get_field(2).present()) out += " " + std::to_string(p.get_field(2).as_u32());
    }
  }
  return out;
}

// Only field 0, the major version, varies between calls. The default 2 is accepted, while 3 gets
// not_supported_version and a close.
control_packet hello(std::uint8_t major = 2) {
  control_packet p(room_command::hello);
  p.add_field(net::make_field_u8(0, major));
  p.add_field(net::make_field_u8(1, 2));
  p.add_field(net::make_field_u8(2, 236));
  p.add_field(net::make_field_text(3, "windows"));
  return p;
}

// Room name in field 1 and password in field 2, both as bytes. An empty value in either makes the
// host answer login_or_password_not_set and close.
control_packet login(const std::string& room, const std::string& password) {
  control_packet p(room_command::login);
  p.add_field(net::make_field_bytes(1, room));
  p.add_field(net::make_field_bytes(2, password));
  return p;
}

// The optional payload is serialized whole into field 3. This is how kick lists and account
// changes ride inside a room request, and leaving it out is the "without a list" case.
control_packet request(std::uint8_t type, const std::string& room, const control_packet* payload = nullptr) {
  control_packet p(room_command::room_request);
  p.add_field(net::make_field_u8(1, type));
  p.add_field(net::make_field_bytes(2, room));
  if (payload) p.add_field(net::make_field_bytes(3, payload->serialize()));
  return p;
}

// Count in field 1, then two fields per nickname i: the name at 2+2i and a zero byte at 3+2i. For
// two nicknames the fields are 1 to 5. It is built with command -1 and only ever travels nested.
control_packet kick_list(const std::vector<std::string>& nicknames) {
  control_packet p(-1);
  p.add_field(net::make_field_u32(1, static_cast<std::uint32_t>(nicknames.size())));
  for (std::size_t i = 0; i < nicknames.size(); ++i) {
    p.add_field(net::make_field_bytes(static_cast<std::int32_t>(2 + 2 * i), nicknames[i]));
    p.add_field(net::make_field_u8(static_cast<std::int32_t>(3 + 2 * i), 0));
  }
  return p;
}

// Current password, new password and e-mail in fields 1 to 3. An empty new password with an e-mail
// changes only the e-mail, and only that change notifies the room's sessions.
control_packet account_change(const std::string& current, const std::string& next, const std::string& email) {
  control_packet p(-1);
  p.add_field(net::make_field_bytes(1, current));
  p.add_field(net::make_field_bytes(2, next));
  p.add_field(net::make_field_bytes(3, email));
  return p;
}

// Kind of data in field 1 and room in field 2. The answer's field 0 is the result: 0 on success, 1
// for an unknown kind, 4 for a room the session does not control.
control_packet fetch(std::uint8_t kind, const std::string& room) {
  control_packet p(room_command::fetch);
  p.add_field(net::make_field_u8(1, kind));
  p.add_field(net::make_field_bytes(2, room));
  return p;
}

// The parse result is not checked. A missing or broken field shows up as failures in the
// assertions on the fields read afterwards.
control_packet nested(const control_packet& p, std::int32_t field) {
  control_packet out;
  out.parse(p.get_field(field).data);
  return out;
}

// Fixture holding one host for server "rs". Cases that need a clean host build their own; host_
// reads and writes the scenario held in scenario_, so a password changed through host_ is visible
// in scenario_.passwords.
class RoomHost : public ::testing::Test {
 protected:
  // scenario_ is declared before host_ and so is initialised first, which host_'s constructor
  // needs because it is given scenario_.
  RoomHost() : scenario_(parse_scenario(rooms_json, "test")), host_(scenario_, "rs", {}, t0) {}

  // Opens session `id` and logs it in; the actions of the login.
  action_list log_in(session_id id, const std::string& room, const std::string& password,
                     sim_clock::time_point at = t0) {
    // The hello must come before the login, since a login first makes the host close the session.
    // Only the login's actions are returned; the greeting is dropped.
    host_.open_session(id, at);
    host_.handle(id, hello(), at);
    return host_.handle(id, login(room, password), at);
  }

  control_packet only_packet(const action_list& actions) {
    // On an empty list the expectation fails but an empty packet is still returned, so callers can
    // go on reading fields. With several actions only the first is returned.
    EXPECT_EQ(actions.size(), 1u) << describe(actions);
    return actions.empty() ? control_packet() : actions.front().packet;
  }

  scenario scenario_;
  room_host host_;
};

TEST_F(RoomHost, OpensSessionsWithHelloAndGreeting) {
  struct Case {
    const char* name;
    control_packet first;
    const char* actions;
  };
  // An accepted hello frames the greeting 101 between the after_hello and after_greeting steps. A
  // refused version still reports after_hello before its notice.
  const Case cases[] = {
      {"hello", hello(), "#1 after_hello, #1 101, #1 after_greeting"},
      {"hello of another version", hello(3), "#1 after_hello, #1 105 not_supported_version, #1 close"},
      {"login before the hello", login("demo", "demo-pw"), "#1 close"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh host per case, so a session closed or greeted in one case cannot affect the next.
    room_host host(scenario_, "rs", {}, t0);
    host.open_session(1, t0);
    EXPECT_EQ(describe(host.handle(1, c.first, t0)), c.actions);
  }
}

TEST_F(RoomHost, AnswersLoginsFromTheScenario) {
  struct Case {
    const char* room;
    const char* password;
    const char* actions;
  };
  // A wrong password, a room of another server and an unknown room all get "103 1" without a
  // close. Empty credentials and the notice room's fault close the session instead. The answer
  // room's refuse_login result 5 becomes the login answer's value, and the kicked room's
  // sign_in_result 18 rides in the sign-in result.
  const Case cases[] = {
      {"demo", "demo-pw", "#1 103 0, #1 after_login, #1 107 0/0, #1 after_sign_in"},
      {"kicked", "pw", "#1 103 0, #1 after_login, #1 107 0/18, #1 after_sign_in"},
      {"demo", "wrong", "#1 103 1"},
      {"elsewhere", "pw", "#1 103 1"},  // a room of another server
      {"nobody", "pw", "#1 103 1"},
      {"", "pw", "#1 105 login_or_password_not_set, #1 close"},
      {"demo", "", "#1 105 login_or_password_not_set, #1 close"},
      {"notice", "pw", "#1 105 room_offline 102, #1 close"},
      {"answer", "pw", "#1 103 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.room) + " / " + c.password);
    room_host host(scenario_, "rs", {}, t0);
    host.open_session(1, t0);
    host.handle(1, hello(), t0);
    EXPECT_EQ(describe(host.handle(1, login(c.room, c.password), t0)), c.actions);
  }
}

TEST_F(RoomHost, LoginAnswerCarriesTheRoomsRecords) {
  const action_list actions = log_in(1, "demo", "demo-pw");
  ASSERT_FALSE(actions.empty());
  const control_packet& answer = actions.front().packet;
  // Field 5 counts the rooms in the answer (one here). Fields 6 to 9 nest that room's info,
  // statistics, profile and configuration records.
  ASSERT_EQ(answer.get_field(5).as_u32(), 1u);

  const control_packet info = nested(answer, 6);
  EXPECT_EQ(info.get_field(1).as_bytes(), "demo");
  EXPECT_EQ(info.get_field(2).as_bytes(), "two");
  EXPECT_EQ(info.get_field(4).as_u32(), 120u);
  EXPECT_EQ(info.get_field(6).as_u32(), 4u);
  // The scenario gives no status, yet the room is reported online once signed in.
  EXPECT_EQ(info.get_field(7).as_u8(), status_online);
  EXPECT_EQ(info.get_field(10).as_bytes(), "hi");
  EXPECT_EQ(info.get_field(13).as_u32(), 2u);

  const control_packet statistics = nested(answer, 7);
  // The visits counter travels as a 64-bit field 9, and the scenario's "second" value as field
  // 240.
  EXPECT_EQ(statistics.get_field(9).as_u64(), 42u);
  EXPECT_EQ(statistics.get_field(240).as_u32(), 7u);

  // Items 4 and 5 travel in each other's fields, the flags as field 5.
  const control_packet profile = nested(answer, 8);
  EXPECT_EQ(profile.get_field(2).as_bytes(), "a@b.example");
  EXPECT_EQ(profile.get_field(4).as_bytes(), "c");
  EXPECT_EQ(profile.get_field(5).as_u32(), 161u);
  EXPECT_EQ(profile.get_field(6).as_bytes(), "NO");

  const control_packet config = nested(answer, 9);
  // The configuration lists every known parameter, not only the ones the scenario sets.
  ASSERT_EQ(config.get_field(1).as_u32(), config_parameters().size());
  std::map<std::string, std::string> values;
  for (std::uint32_t i = 0; i < config.get_field(1).as_u32(); ++i) {
    // Each parameter takes five fields starting at 2, with its name at b and its value at b+2. For
    // the third parameter (i = 2), b is 12 and the value is field 14.
    const auto b = static_cast<std::int32_t>(2 + 5 * i);
    values[config.get_field(b).as_bytes()] = config.get_field(b + 2).as_bytes();
  }
  EXPECT_EQ(values["motd"], "hello");
  EXPECT_EQ(values["line_breaks_count"], "5");  // defaults fill what the scenario leaves out
}

TEST_F(RoomHost, CarriesOutRoomRequestsAndTellsEverySessionOfTheRoom) {
  const control_packet kick_plain = kick_list({"plain"});
  const control_packet kick_owner = kick_list({"owner"});
  const control_packet kick_nobody = kick_list({"nobody"});
  const control_packet wrong_current = account_change("nope", "new-password", "");
  const control_packet too_short = account_change("demo-pw", "short", "");
  const control_packet too_long = account_change("demo-pw", "twenty-characters-xx", "");
  const control_packet new_password = account_change("demo-pw", "new-password", "");
  const control_packet new_email = account_change("demo-pw", "", "new@b.example");
  struct Case {
    const char* name;
    control_packet packet;
    const char* actions;
  };
  // Successful requests answer the caller and then notify both logged-in sessions; sign out sends
  // 115 and then 112 to each. Failures answer only the caller: owner 3, absent nickname or no list
  // 1, wrong current password 24, new password of 5 characters 25, of 20 characters 26, unknown
  // type 3. A room the session never logged into gets 4.
  const Case cases[] = {
      {"sign out", request(control::k_request_sign_out, "demo"), "#1 107 1/0, #1 115, #2 115, #1 112, #2 112"},
      {"kick", request(control::k_request_kick, "demo", &kick_plain), "#1 107 2/0, #1 114, #2 114"},
      {"kick the owner", request(control::k_request_kick, "demo", &kick_owner), "#1 107 2/3"},
      {"kick somebody absent", request(control::k_request_kick, "demo", &kick_nobody), "#1 107 2/1"},
      {"kick without a list", request(control::k_request_kick, "demo"), "#1 107 2/1"},
      {"reset statistics", request(control::k_request_reset_statistics, "demo"), "#1 107 3/0, #1 113, #2 113"},
      {"wrong current password", request(control::k_request_change_password, "demo", &wrong_current), "#1 107 4/24"},
      {"new password too short", request(control::k_request_change_password, "demo", &too_short), "#1 107 4/25"},
      {"new password too long", request(control::k_request_change_password, "demo", &too_long), "#1 107 4/26"},
      {"new password", request(control::k_request_change_password, "demo", &new_password), "#1 107 4/0"},
      {"new e-mail", request(control::k_request_change_password, "demo", &new_email), "#1 107 4/0, #1 116, #2 116"},
      {"unknown type", request(9, "demo"), "#1 107 9/3"},
      {"another room", request(control::k_request_kick, "busy", &kick_plain), "#1 107 2/4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A scenario of its own: a changed password outlives the host.
    room_host host(parse_scenario(rooms_json, "test"), "rs", {}, t0);
    // Two sessions on demo, so every notification is expected once for #1 and once for #2.
    for (session_id id : {1, 2}) {
      host.open_session(id, t0);
      host.handle(id, hello(), t0);
      host.handle(id, login("demo", "demo-pw"), t0);
    }
    EXPECT_EQ(describe(host.handle(1, c.packet, t0)), c.actions);
  }
}

TEST_F(RoomHost, ChangesTheRoomStateItReportsLater) {
  log_in(1, "demo", "demo-pw");
  const control_packet kick = kick_list({"plain"});
  host_.handle(1, request(control::k_request_kick, "demo", &kick), t0);
  // The kick edits the room's own record, so later fetches and logins see the user gone.
  EXPECT_FALSE(host_.room("demo")->users.contains("plain"));

  const control_packet change = account_change("demo-pw", "new-password", "");
  host_.handle(1, request(control::k_request_change_password, "demo", &change), t0);
  // After the change the old password is refused with a plain "103 1".
  EXPECT_EQ(describe(log_in(2, "demo", "demo-pw")), "#2 103 1");
  EXPECT_EQ(describe(log_in(3, "demo", "new-password")), "#3 103 0, #3 after_login, #3 107 0/0, #3 after_sign_in");
  EXPECT_EQ(scenario_.passwords->current("demo", "demo-pw"), "new-password");  // the central server's view

  // Signed out: no users, shown offline; the next sign-in brings them back.
  host_.handle(1, request(control::k_request_sign_out, "demo"), t0);
  EXPECT_TRUE(host_.room("demo")->users.empty());
  EXPECT_EQ(host_.room("demo")->info.status, status_offline);
  // While the room is signed out, requests on it are answered with result 5.
  EXPECT_EQ(describe(host_.handle(1, request(control::k_request_reset_statistics, "demo"), t0)), "#1 107 3/5");
  log_in(4, "demo", "new-password");
  // All three scenario users come back on the next sign-in, including the one kicked earlier.
  EXPECT_EQ(host_.room("demo")->users.size(), 3u);
  EXPECT_EQ(host_.room("demo")->info.status, status_online);
}

TEST_F(RoomHost, AnswersFetches) {
  log_in(1, "demo", "demo-pw");
  const control_packet users = only_packet(host_.handle(1, fetch(control::data_kind::users, "demo"), t0));
  EXPECT_EQ(users.command, room_command::fetch_answer);
  // Result 0 in field 0, the fetched kind echoed in field 1, and the data nested in field 3.
  EXPECT_EQ(users.get_field(0).as_u32(), 0u);
  EXPECT_EQ(users.get_field(1).as_u8(), control::data_kind::users);
  const control_packet list = nested(users, 3);
  ASSERT_EQ(list.get_field(1).as_u32(), 3u);
  // Records follow the count from field 2 in nickname order, so "bot" comes before "owner" and
  // "plain".
  const control_packet first = nested(list, 2);  // nickname order
  EXPECT_EQ(first.get_field(1).as_bytes(), "bot");
  // The only flag of the scenario's "bot" user arrives as the value 0x0080.
  EXPECT_EQ(first.get_field(3).as_u32(), 0x0080u);

  const control_packet operators = only_packet(host_.handle(1, fetch(control::data_kind::operators, "demo"), t0));
  // The operator entry is sent lowercased even though the scenario writes it capitalised, matching
  // how operator names are stored.
  EXPECT_EQ(operators.get_field(3).as_bytes(), std::string("\x04" "finn" "\x02", 6));

  const control_packet config = only_packet(host_.handle(1, fetch(control::data_kind::config, "demo"), t0));
  EXPECT_EQ(nested(config, 3).get_field(1).as_u32(), config_parameters().size());

  // Unknown kind 7 gets 1, and a room this session has not logged into gets 4.
  EXPECT_EQ(only_packet(host_.handle(1, fetch(7, "demo"), t0)).get_field(0).as_u32(), 1u);
  EXPECT_EQ(only_packet(host_.handle(1, fetch(control::data_kind::users, "busy"), t0)).get_field(0).as_u32(), 4u);
}

TEST_F(RoomHost, AppliesEditsItemByItemAndTellsTheOtherSessions) {
  log_in(1, "demo", "demo-pw");
  log_in(2, "demo", "demo-pw");

  // Room in field 1, then the count in field 2, then item/value pairs from field 3: items 3, 6 and
  // 9 in fields 3 to 8.
  control_packet profile(room_command::profile);
  profile.add_field(net::make_field_bytes(1, "demo"));
  profile.add_field(net::make_field_u32(2, 3));
  profile.add_field(net::make_field_u32(3, 3));
  profile.add_field(net::make_field_bytes(4, "https://new.example/"));
  profile.add_field(net::make_field_u32(5, 6));
  profile.add_field(net::make_field_bytes(6, "129"));
  profile.add_field(net::make_field_u32(7, 9));
  profile.add_field(net::make_field_bytes(8, "x"));
  action_list actions = host_.handle(1, profile, t0);
  // The caller gets the full result (117), and the other session gets only a notice (116) of what
  // changed.
  ASSERT_EQ(describe(actions), "#1 117, #2 116");
  const control_packet& profile_result = actions[0].packet;
  EXPECT_EQ(profile_result.get_field(0).as_u32(), 0u);
  EXPECT_EQ(profile_result.get_field(65535).as_u8(), 1);  // the flags changed: sign in again
  // Applied items come first: the count 2 in field 2, then item/value pairs in fields 3 to 6, so
  // item 6's value "129" is field 6. Next comes the count of per-item results in field 7, with
  // item/result pairs from field 8.
  ASSERT_EQ(profile_result.get_field(2).as_u32(), 2u);
  EXPECT_EQ(profile_result.get_field(6).as_bytes(), "129");
  ASSERT_EQ(profile_result.get_field(7).as_u32(), 3u);
  EXPECT_EQ(profile_result.get_field(12).as_u32(), 9u);  // item 9, third result
  EXPECT_EQ(profile_result.get_field(13).as_u32(), 1u);
  // The notice to the other session carries the same two applied items.
  EXPECT_EQ(actions[1].packet.get_field(2).as_u32(), 2u);

  control_packet config(room_command::config);
  config.add_field(net::make_field_bytes(1, "demo"));
  config.add_field(net::make_field_u32(2, 3));
  config.add_field(net::make_field_bytes(3, "audio_mode"));
  config.add_field(net::make_field_bytes(4, "2"));
  config.add_field(net::make_field_bytes(5, "line_breaks_count"));
  config.add_field(net::make_field_bytes(6, "99"));
  config.add_field(net::make_field_bytes(7, "nonsense"));
  config.add_field(net::make_field_bytes(8, "1"));
  actions = host_.handle(1, config, t0);
  ASSERT_EQ(describe(actions), "#1 119, #2 118");
  const control_packet& config_result = actions[0].packet;
  EXPECT_EQ(config_result.get_field(65535).as_u8(), 1);  // audio mode
  // The layout matches the profile's: one applied name/value pair in fields 3 and 4, the result
  // count at 5, then name/result pairs from 6. The second item's result is therefore field 9 and
  // the third's field 11.
  ASSERT_EQ(config_result.get_field(2).as_u32(), 1u);
  ASSERT_EQ(config_result.get_field(5).as_u32(), 3u);
  EXPECT_EQ(config_result.get_field(9).as_u32(), 3u);    // line_breaks_count out of range
  EXPECT_EQ(config_result.get_field(11).as_u32(), 1u);   // no such parameter
  // A valid item is applied even though other items in the same packet were refused.
  EXPECT_EQ(host_.room("demo")->config.at("audio_mode").value, "2");

  control_packet operators(room_command::operators);
  operators.add_field(net::make_field_bytes(1, "demo"));
  // Two additions as name/level pairs in fields 3 to 6, then the removal count in field 7 and two
  // names in fields 8 and 9.
  operators.add_field(net::make_field_u32(2, 2));
  operators.add_field(net::make_field_bytes(3, "Alice"));
  operators.add_field(net::make_field_u32(4, 3));
  operators.add_field(net::make_field_bytes(5, "bob"));
  operators.add_field(net::make_field_u32(6, 9));
  operators.add_field(net::make_field_u32(7, 2));
  operators.add_field(net::make_field_bytes(8, "FINN"));
  operators.add_field(net::make_field_bytes(9, "zed"));
  actions = host_.handle(1, operators, t0);
  ASSERT_EQ(describe(actions), "#1 121, #2 120");
  const control_packet& operators_result = actions[0].packet;
  // Names are folded to lower case before they are stored and reported.
  EXPECT_EQ(operators_result.get_field(3).as_bytes(), "alice");
  EXPECT_EQ(operators_result.get_field(5).as_u32(), 1u);     // one removal
  EXPECT_EQ(operators_result.get_field(6).as_bytes(), "finn");
  // One result per item, additions first and then removals, as name/result pairs from field 8.
  // That puts the second addition at field 11 and the second removal at field 15.
  EXPECT_EQ(operators_result.get_field(7).as_u32(), 4u);     // four item results
  EXPECT_EQ(operators_result.get_field(11).as_u32(), 3u);    // bob: no such level
  EXPECT_EQ(operators_result.get_field(15).as_u32(), 1u);    // zed: not an operator
  // Only the valid addition remains; the existing operator was removed despite its name being sent
  // in upper case.
  EXPECT_EQ(host_.room("demo")->operators, (std::map<std::string, std::uint8_t>{{"alice", 3}}));
}

TEST_F(RoomHost, RefusesCountsThatTheirPacketsCannotHold) {
  log_in(1, "demo", "demo-pw");
  // Builds a packet of the given command for room "demo", with the given fields after the room
  // name.
  auto with = [](std::int32_t command, std::vector<net::packet_field> fields) {
    control_packet p(command);
    p.add_field(net::make_field_bytes(1, "demo"));
    for (auto& f : fields) p.add_field(std::move(f));
    return p;
  };
  control_packet huge_kick(-1);
  // The count claims 2^32-1 nicknames while only one name field follows.
  huge_kick.add_field(net::make_field_u32(1, 0xFFFFFFFF));
  huge_kick.add_field(net::make_field_bytes(2, "plain"));
  control_packet torn_kick = request(control::k_request_kick, "demo");
  // Field 3 holds three bytes that are not a serialized packet.
  torn_kick.add_field(net::make_field_bytes(3, "abc"));
  struct Case {
    const char* name;
    control_packet packet;
    std::uint32_t result;
  };
  const Case cases[] = {
      {"profile count beyond its pairs",
       with(room_command::profile, {net::make_field_u32(2, 5), net::make_field_u32(3, 3), net::make_field_bytes(4, "x")}),
       1},
      {"configuration count of 2^32-1", with(room_command::config, {net::make_field_u32(2, 0xFFFFFFFF)}), 1},
      {"operator removals of 2^32-1",
       with(room_command::operators, {net::make_field_u32(2, 1), net::make_field_bytes(3, "x"), net::make_field_u32(4, 1),
                                      net::make_field_u32(5, 0xFFFFFFFF)}),
       1},
      {"kick list of 2^32-1", request(control::k_request_kick, "demo", &huge_kick), 1},
      {"kick list that is no packet", torn_kick, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const control_packet answer = only_packet(host_.handle(1, c.packet, t0));
    EXPECT_EQ(answer.get_field(0).as_u32(), c.result);
  }
  // Each malformed packet is refused as a whole with result 1. The room keeps its three users and
  // single operator, so nothing was partly applied.
  EXPECT_EQ(host_.room("demo")->users.size(), 3u);
  EXPECT_EQ(host_.room("demo")->operators.size(), 1u);
}

TEST_F(RoomHost, RunsTimedEventsAndEndsSilentSessions) {
  // The timed room lists its 5 s notice before its 1 s invalidation; they fire in time order, not
  // list order.
  log_in(1, "timed", "pw");
  log_in(2, "demo", "demo-pw");
  // At 999 ms nothing is due yet; the invalidation fires at exactly 1 s.
  EXPECT_EQ(describe(host_.tick(t0 + 999ms)), "");
  EXPECT_EQ(describe(host_.tick(t0 + 1s)), "#1 110");
  EXPECT_EQ(describe(host_.tick(t0 + 5s)), "#1 105 room_offline 101, #1 close");
  // The host asked for a close, and the caller carries it out before time moves on.
  host_.close_session(1);

  // A keep-alive at 100 s restarts session 2's silence timer. A tick at exactly 100 s plus the
  // limit is still in time, and one second later the session is ended with connection_timeout.
  host_.handle(2, control_packet(room_command::keep_alive), t0 + 100s);
  EXPECT_EQ(describe(host_.tick(t0 + 100s + keep_alive_limit)), "");
  EXPECT_EQ(describe(host_.tick(t0 + 101s + keep_alive_limit)), "#2 105 connection_timeout, #2 close");
}

TEST_F(RoomHost, AddsAndRemovesRoomsOfASession) {
  log_in(1, "pair", "pw");
  // Before the event, demo is not yet this session's room, so a fetch on it gets 4.
  EXPECT_EQ(only_packet(host_.handle(1, fetch(control::data_kind::users, "demo"), t0)).get_field(0).as_u32(), 4u);
  const action_list added = host_.tick(t0 + 1s);
  ASSERT_EQ(describe(added), "#1 112");
  // Field 1 of the 112 notice is 0 for an added room. The added room's info is nested in field 3
  // and its configuration in field 6.
  EXPECT_EQ(added[0].packet.get_field(1).as_u8(), 0);
  EXPECT_EQ(nested(added[0].packet, 3).get_field(1).as_bytes(), "demo");
  EXPECT_EQ(nested(added[0].packet, 6).get_field(1).as_u32(), config_parameters().size());
  // Now the session controls both rooms and hears of the added one's changes.
  EXPECT_EQ(only_packet(host_.handle(1, fetch(control::data_kind::users, "demo"), t0 + 1s)).get_field(0).as_u32(), 0u);
  log_in(2, "demo", "demo-pw");
  // The reset comes from session 2, yet session 1 hears of it too, now that it controls demo.
  EXPECT_EQ(describe(host_.handle(2, request(control::k_request_reset_statistics, "demo"), t0 + 1s)), "#2 107 3/0, #1 113, #2 113");

  const action_list removed = host_.tick(t0 + 2s);
  ASSERT_EQ(describe(removed), "#1 112");
  // A removal is the same 112 notice with field 1 set to 2 and the removed room's name in field 2.
  // Afterwards the session loses control of that room, so fetches on it get 4.
  EXPECT_EQ(removed[0].packet.get_field(1).as_u8(), 2);
  EXPECT_EQ(removed[0].packet.get_field(2).as_bytes(), "pair");
  EXPECT_EQ(only_packet(host_.handle(1, fetch(control::data_kind::users, "pair"), t0 + 2s)).get_field(0).as_u32(), 4u);
}

TEST_F(RoomHost, ChurnsLargeRoomsTheSameWayEveryRun) {
  ASSERT_EQ(host_.room("busy")->users.size(), 1000u);
  log_in(1, "busy", "pw");
  // A second host on the same scenario and clock. Its first tick must match host_'s byte for byte,
  // which shows that churn does not vary between runs.
  room_host again(scenario_, "rs", {}, t0);
  again.open_session(1, t0);
  again.handle(1, hello(), t0);
  again.handle(1, login("busy", "pw"), t0);

  const action_list first = host_.tick(t0 + 1s);
  // One tick brings a user-change notice (114) and then a statistics notice (113).
  EXPECT_EQ(describe(first), "#1 114, #1 113");
  const control_packet& users = first[0].packet;
  // Field 2 counts joined users, their entries follow, and the count of leavers comes right after
  // them at field joined+3. With 25 joined, the joined entries fill fields 3 to 27 and the leaver
  // count is field 28.
  const std::uint32_t joined = users.get_field(2).as_u32();
  const std::uint32_t left = users.get_field(static_cast<std::int32_t>(joined + 3)).as_u32();
  // Joins plus leaves add up to the room's churn value of 40 for this one-second tick.
  EXPECT_EQ(joined + left, 40u);
  EXPECT_EQ(host_.room("busy")->users.size(), 1000u + joined - left);
  // Field 9 of the nested statistics, the visits counter seen in the login answer, equals the
  // number of joins.
  EXPECT_EQ(nested(first[1].packet, 2).get_field(9).as_u64(), joined);

  const action_list second = again.tick(t0 + 1s);
  ASSERT_EQ(second.size(), first.size());
  EXPECT_EQ(second[0].packet.serialize(), users.serialize());
}

}  // namespace
}  // namespace provider_sim
