/*
 * Checks the scenario parser. parse_scenario turns JSON text into rooms, room servers and
 * registration answers, or throws scenario_error with a message that starts with the file name and
 * names the JSON path at fault. Two kinds of room are covered: rooms answered by address, refusal
 * or error, and rooms hosted on a room server with records, users, operators, events and session
 * faults. Faults given per room are merged over wider ones with over(). load_scenario reads a file
 * and reports an unreadable path in the same message form.
 */
#include "tools/provider_sim/scenario.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace provider_sim {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Returns the message of the scenario_error, or "(accepted)" when parsing succeeds, so a case that
// should have failed fails its substring check instead of passing. Exceptions of any other type
// are not caught and fail the test.
std::string parse_error(const std::string& text) {
  try {
    parse_scenario(text, "bad.json");
  } catch (const scenario_error& e) {
    return e.what();
  }
  return "(accepted)";
}

TEST(Scenario, RefusesMalformedFilesWithTheFileAndThePlace) {
  struct Case {
    const char* json;
    const char* message;
  };
  // Numeric ranges are worked at their edges: port 0 and 65536 are refused, refusal takes 0 up to
  // 4294967295 but not 4294967296, and central_error refuses 65536. A room without a server needs
  // exactly one outcome key, and host is allowed only beside port.
  const Case cases[] = {
      {"{", "not valid JSON"},
      {"[]", "must be an object"},
      {R"({"room": {}})", "unknown key \"room\""},
      {R"({"rooms": []})", "rooms: must be an object"},
      {R"({"rooms": {"": {"password": "p", "port": 1}}})", "room name cannot be empty"},
      {R"({"rooms": {"a": {"port": 1}}})", "rooms.a: needs a \"password\""},
      {R"({"rooms": {"a": {"password": 5, "port": 1}}})", "rooms.a.password: must be a string"},
      {R"({"rooms": {"a": {"password": "p"}}})", "rooms.a: needs exactly one of"},
      {R"({"rooms": {"a": {"password": "p", "port": 1, "refusal": 1}}})", "(found several)"},
      {R"({"rooms": {"a": {"password": "p", "port": 0}}})", "rooms.a.port: must be an integer from 1 to 65535"},
      {R"({"rooms": {"a": {"password": "p", "port": 65536}}})", "rooms.a.port: must be an integer from 1"},
      {R"({"rooms": {"a": {"password": "p", "port": "80"}}})", "rooms.a.port: must be an integer"},
      {R"({"rooms": {"a": {"password": "p", "port": 1.5}}})", "rooms.a.port: must be an integer"},
      {R"({"rooms": {"a": {"password": "p", "host": "", "port": 1}}})", "rooms.a.host: must be a host name"},
      {R"({"rooms": {"a": {"password": "p", "host": "a b", "port": 1}}})", "rooms.a.host: must be a host name"},
      {R"({"rooms": {"a": {"password": "p", "host": "h", "refusal": 1}}})", "rooms.a.host: only goes with \"port\""},
      {R"({"rooms": {"a": {"password": "p", "central_error": 65536}}})", "rooms.a.central_error: must be an integer"},
      {R"({"rooms": {"a": {"password": "p", "refusal": -1}}})", "rooms.a.refusal: must be an integer from 0"},
      {R"({"rooms": {"a": {"password": "p", "refusal": 4294967296}}})", "rooms.a.refusal: must be an integer"},
      {R"({"rooms": {"a": {"password": "p", "answer_error": 2}}})", "rooms.a.answer_error: 0 and 2"},
      {R"({"rooms": {"a": {"password": "p", "offline": false}}})", "rooms.a.offline: can only be true"},
      {R"({"rooms": {"a": {"password": "p", "port": 1, "pasword": "p"}}})", "rooms.a: unknown key \"pasword\""},
      {R"({"rooms": {"a": {"password": "p", "port": 1, "faults": {"never_answer": 1}}}})",
       "rooms.a.faults.never_answer: must be true or false"},
      {R"({"rooms": {"a": {"password": "p", "port": 1, "faults": {"never_answer": true, "garbage_reply": true}}}})",
       "rooms.a.faults: never_answer, garbage_reply and corrupt_record exclude each other"},
      {R"({"rooms": {"a": {"password": "p", "port": 1, "faults": {"close_after_key_exchange": -2}}}})",
       "rooms.a.faults.close_after_key_exchange: must be an integer"},
      {R"({"rooms": {"a": {"password": "p", "port": 1, "faults": {"stall": true}}}})", "unknown key \"stall\""},
      {R"({"registrations": {"default": "maybe"}})", "registrations.default: must be \"accept\""},
      {R"({"registrations": {"names": {"x": true}}})", "registrations.names.x: must be \"accept\""},
      {R"({"registrations": {"names": {"x": -1}}})", "registrations.names.x: must be an integer"},
      {R"({"registrations": {"other": 1}})", "registrations: unknown key \"other\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    const std::string message = parse_error(c.json);
    // Every message begins with the name passed to parse_scenario, followed by a colon and a
    // space.
    EXPECT_THAT(message, StartsWith("bad.json: "));
    EXPECT_THAT(message, HasSubstr(c.message));
  }
}

TEST(Scenario, ReadsEveryKindOfAnswer) {
  // A top-level "comment" key is accepted. Room b has an empty password, which the parser accepts.
  const scenario s = parse_scenario(R"({
    "comment": "comments are allowed anywhere",
    "rooms": {
      "a": {"password": "pa", "port": 80},
      "b": {"password": "", "host": "rooms.example", "port": 65535, "faults": {"close_after_key_exchange": 3,
            "one_byte_pieces": false, "corrupt_record": true}},
      "c": {"password": "pc", "offline": true},
      "d": {"password": "pd", "central_error": 0},
      "e": {"password": "pe", "refusal": 4294967295},
      "f": {"password": "pf", "answer_error": 7, "faults": {"never_answer": false}}
    },
    "registrations": {"default": 5, "names": {"x": "refuse", "y": "missing_item_2"}}
  })", "ok.json");
  ASSERT_EQ(s.rooms.size(), 6u);
  const auto& a = s.rooms.at("a").outcome;
  EXPECT_EQ(a.what, lookup_outcome::kind::address);
  // A room given only a port is reached on 127.0.0.1.
  EXPECT_EQ(a.host, "127.0.0.1");
  EXPECT_EQ(a.port, 80);
  const room_entry& b = s.rooms.at("b");
  EXPECT_EQ(b.outcome.host, "rooms.example");
  EXPECT_EQ(b.faults.close_after_key_exchange, 3u);
  EXPECT_EQ(b.faults.one_byte_pieces, false);
  EXPECT_EQ(b.faults.reply, reply_fault::corrupt_record);
  EXPECT_EQ(s.rooms.at("c").outcome.what, lookup_outcome::kind::central_error);
  // "offline": true becomes a central error carrying error_room_offline.
  EXPECT_EQ(s.rooms.at("c").outcome.code, error_room_offline);
  // An explicit central_error of 0 is kept as 0.
  EXPECT_EQ(s.rooms.at("d").outcome.code, 0u);
  EXPECT_EQ(s.rooms.at("e").outcome.what, lookup_outcome::kind::refusal);
  EXPECT_EQ(s.rooms.at("e").outcome.code, 4294967295u);
  EXPECT_EQ(s.rooms.at("f").outcome.what, lookup_outcome::kind::answer_error);
  // An explicit false still overrides a fault given for all rooms.
  EXPECT_EQ(s.rooms.at("f").faults.reply, reply_fault::none);
  const fault_modes everywhere{.close_after_key_exchange = 1, .one_byte_pieces = true, .reply = reply_fault::garbage};
  // over() fills only what the room leaves unset: the room's explicit reply stays none, while the
  // key-exchange close and the one-byte pieces come from everywhere.
  const fault_modes merged = s.rooms.at("f").faults.over(everywhere);
  EXPECT_EQ(merged.reply, reply_fault::none);
  EXPECT_EQ(merged.close_after_key_exchange, 1u);
  EXPECT_EQ(merged.one_byte_pieces, true);

  // Names without an entry get the default status 5. "refuse" becomes status 2, and
  // "missing_item_2" sets omit_item_2.
  EXPECT_EQ(s.registration_for("unknown").status, 5u);
  EXPECT_EQ(s.registration_for("x").status, 2u);
  EXPECT_TRUE(s.registration_for("y").omit_item_2);
}

TEST(Scenario, RefusesMalformedRoomServerParts) {
  // Each case is one room on the room server "rs" with these keys added.
  struct Case {
    const char* keys;
    const char* message;
  };
  // Bounds worked here: info status 256 is over 255, generated_users 100001 is over the limit,
  // churn -1 is under 0, an operator level of 5 is over 4, a talk_time_limit of 5 is outside 10 to
  // 120 without being 0, and a 20-character room password is over 19. Operator names that differ
  // only in case count as listed twice.
  const Case cases[] = {
      {R"("server": "nope")", "rooms.a.server: no room server \"nope\""},
      {R"("server": "rs", "port": 1)", "(found several)"},
      {R"("server": "rs", "info": {"colour": 1})", "rooms.a.info: unknown key \"colour\""},
      {R"("server": "rs", "info": {"status": 256})", "rooms.a.info.status: must be an integer from 0 to 255"},
      {R"("server": "rs", "profile": {"flags": 256})", "rooms.a.profile.flags: must be an integer"},
      {R"("server": "rs", "configuration": {"audio_mod": "1"})", "unknown parameter \"audio_mod\""},
      {R"("server": "rs", "configuration": {"audio_mode": "3"})",
       "rooms.a.configuration.audio_mode: must be a number from 0 to 2"},
      {R"("server": "rs", "configuration": {"talk_time_limit": "5"})", "from 10 to 120 or 0"},
      {R"("server": "rs", "configuration": {"spam_protection": "yes"})", "must be \"on\" or \"off\""},
      {R"("server": "rs", "configuration": {"room_password": "twenty-characters-xx"})", "longer than 19"},
      {R"("server": "rs", "users": {})", "rooms.a.users: must be a list"},
      {R"("server": "rs", "users": [{"flags": 1}])", "rooms.a.users[0]: needs a \"nickname\""},
      {R"("server": "rs", "users": [{"nickname": ""}])", "rooms.a.users[0].nickname: a nickname cannot be empty"},
      {R"("server": "rs", "users": [{"nickname": "x", "flags": ["owner", "king"]}])", "unknown flag \"king\""},
      {R"("server": "rs", "users": [{"nickname": "x"}, {"nickname": "x"}])", "listed twice"},
      {R"("server": "rs", "operators": {"x": 5})", "rooms.a.operators.x: must be an integer from 1 to 4"},
      {R"("server": "rs", "operators": {"X": 1, "x": 2})", "listed twice"},
      {R"("server": "rs", "generated_users": 100001)", "rooms.a.generated_users: must be an integer"},
      {R"("server": "rs", "churn": -1)", "rooms.a.churn: must be a number from 0 to 1000"},
      {R"("server": "rs", "events": [{"notice": "x"}])", "rooms.a.events[0]: needs \"after\""},
      {R"("server": "rs", "events": [{"after": 1, "notice": "x", "visits": 2}])", "needs exactly one of"},
      {R"("server": "rs", "events": [{"after": 1, "invalidate": "profile"}])", "must be \"users\", \"operators\""},
      {R"("server": "rs", "events": [{"after": 1, "visits": 2, "code": 3}])", "code: only goes with \"notice\""},
      {R"("server": "rs", "events": [{"after": 1, "room_added": "a"}])",
       "rooms.a.events[0].room_added: must name another room of room server \"rs\""},
      {R"("server": "rs", "session_faults": {"drop_at": "after_hello"})",
       "rooms.a.session_faults.drop_at: a room's session fault can only be"},
      {R"("server": "rs", "session_faults": {"stall_at": "later"})", "must be one of \"on_connect\""},
      {R"("server": "rs", "session_faults": {"refuse_login": {"reason": "x", "result": 1}})",
       "needs either \"reason\" or \"result\""},
      {R"("server": "rs", "session_faults": {"refuse_login": {"result": 0}})", "must be an integer from 1 to 255"},
      {R"("port": 1, "users": [])", "rooms.a.users: only goes with \"server\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    // The case's keys are spliced in after room a's password, and "}}}" closes room a, "rooms" and
    // the root object.
    const std::string text = std::string(R"({"room_servers": {"rs": {}}, "rooms": {"a": {"password": "p", )") +
                             c.keys + "}}}";
    EXPECT_THAT(parse_error(text), HasSubstr(c.message));
  }
  // A room server's own port is bounded too, and "tls" is not one of its keys.
  EXPECT_THAT(parse_error(R"({"room_servers": {"rs": {"port": 65536}}})"), HasSubstr("room_servers.rs.port"));
  EXPECT_THAT(parse_error(R"({"room_servers": {"rs": {"tls": true}}})"), HasSubstr("unknown key \"tls\""));
}

TEST(Scenario, ReadsRoomsOnRoomServers) {
  scenario s = parse_scenario(R"({
    "room_servers": {"rs": {"port": 0, "tls1_only": true}},
    "rooms": {"a": {"password": "p", "server": "rs",
      "info": {"password_protected": true, "gift": 5},
      "configuration": {"motd": "hi"},
      "users": [{"nickname": "u", "flags": ["privileged", "owner", "super_user"], "gift": 3}],
      "operators": {"Mixed": 4},
      "generated_users": 10, "churn": 0.5, "sign_in_result": 18,
      "events": [{"after": 1.5, "notice": "room_offline", "code": 102}, {"after": 0, "invalidate": "operators"}],
      "session_faults": {"corrupt_at": "after_sign_in", "refuse_login": {"reason": "wrong_logon"}}}}
  })", "ok.json");
  EXPECT_TRUE(s.room_servers.at("rs").tls1_only);
  const room_entry& a = s.rooms.at("a");
  EXPECT_EQ(a.outcome.server, "rs");
  // Port 0 stays 0 until set_room_server_port gives the server its real port. That call also
  // updates the rooms on that server, here to 4321.
  EXPECT_EQ(a.outcome.port, 0);
  s.set_room_server_port("rs", 4321);
  EXPECT_EQ(s.rooms.at("a").outcome.port, 4321);

  ASSERT_TRUE(a.hosted);
  const hosted_room& h = *a.hosted;
  // password_protected sets bit 1 of the info flags.
  EXPECT_EQ(h.record.info.flags & 1u, 1u);
  EXPECT_EQ(h.record.config.at("motd").value, "hi");
  // Parameters the scenario leaves out get their defaults, such as audio_mode "0".
  EXPECT_EQ(h.record.config.at("audio_mode").value, "0");
  // The three named flags are combined into one mask of 0x0008, 0x0020 and 0x1000.
  EXPECT_EQ(h.record.users.at("u").flags, 0x0008u | 0x0020u | 0x1000u);
  // Operator names are stored lowercased, so "Mixed" becomes "mixed".
  EXPECT_EQ(h.record.operators.at("mixed"), 4);
  EXPECT_EQ(h.generated_users, 10u);
  // Churn may be fractional, and event delays may be fractional or zero.
  EXPECT_EQ(h.churn, 0.5);
  EXPECT_EQ(h.sign_in_result, 18u);
  ASSERT_EQ(h.events.size(), 2u);
  EXPECT_EQ(h.events[0].what, room_event::kind::notice);
  EXPECT_EQ(h.events[0].code, 102u);
  EXPECT_EQ(h.events[1].data_kind, control::data_kind::operators);
  EXPECT_EQ(h.faults.corrupt_at, protocol_step::after_sign_in);
  EXPECT_EQ(h.faults.refuse_login->reason, "wrong_logon");

  // A room's session faults win over the command line's, one by one.
  const session_faults wider{.drop_after_bytes = 9, .corrupt_at = protocol_step::after_hello};
  const session_faults merged = h.faults.over(wider);
  // The room sets no byte limit, so the wider 9 shows through, while the room's own corrupt_at
  // replaces the wider one.
  EXPECT_EQ(merged.drop_after_bytes, 9u);
  EXPECT_EQ(merged.corrupt_at, protocol_step::after_sign_in);
}

TEST(Scenario, LoadsTheExampleAndNamesUnreadableFiles) {
  // The source directory comes from an environment variable that must be set for this test to find
  // the example file.
  const char* source_dir = std::getenv("HOLVANE_SOURCE_DIR");
  ASSERT_NE(source_dir, nullptr);
  const std::string example = std::string(source_dir) + "/tools/provider_sim/scenarios/example.json";
  const scenario s = load_scenario(example);
  ASSERT_TRUE(s.rooms.contains("demo"));
  EXPECT_EQ(s.rooms.at("demo").password, "demo-password");
  EXPECT_EQ(s.rooms.at("demo").outcome.what, lookup_outcome::kind::address);
  EXPECT_EQ(s.rooms.at("demo").outcome.server, "rs1");
  // The demo shows every flag bit of the user list.
  std::uint32_t bits = 0;
  // OR-ing every user's flags must leave each named flag bit set.
  for (const auto& [nickname, user] : s.rooms.at("demo").hosted->record.users) bits |= user.flags;
  for (const user_flag_name& flag : user_flag_names) EXPECT_NE(bits & flag.bit, 0u) << flag.name;

  try {
    // A file that cannot be opened throws scenario_error whose message starts with the path
    // followed by "cannot open".
    load_scenario("/nonexistent/scenario.json");
    FAIL() << "a missing file loaded";
  } catch (const scenario_error& e) {
    EXPECT_THAT(e.what(), StartsWith("/nonexistent/scenario.json: cannot open"));
  }
}

}  // namespace
}  // namespace provider_sim
