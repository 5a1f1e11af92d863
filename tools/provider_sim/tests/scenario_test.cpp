#include "tools/provider_sim/scenario.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace provider_sim {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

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
    EXPECT_THAT(message, StartsWith("bad.json: "));
    EXPECT_THAT(message, HasSubstr(c.message));
  }
}

TEST(Scenario, ReadsEveryKindOfAnswer) {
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
  EXPECT_EQ(a.host, "127.0.0.1");
  EXPECT_EQ(a.port, 80);
  const room_entry& b = s.rooms.at("b");
  EXPECT_EQ(b.outcome.host, "rooms.example");
  EXPECT_EQ(b.faults.close_after_key_exchange, 3u);
  EXPECT_EQ(b.faults.one_byte_pieces, false);
  EXPECT_EQ(b.faults.reply, reply_fault::corrupt_record);
  EXPECT_EQ(s.rooms.at("c").outcome.what, lookup_outcome::kind::central_error);
  EXPECT_EQ(s.rooms.at("c").outcome.code, error_room_offline);
  EXPECT_EQ(s.rooms.at("d").outcome.code, 0u);
  EXPECT_EQ(s.rooms.at("e").outcome.what, lookup_outcome::kind::refusal);
  EXPECT_EQ(s.rooms.at("e").outcome.code, 4294967295u);
  EXPECT_EQ(s.rooms.at("f").outcome.what, lookup_outcome::kind::answer_error);
  // An explicit false still overrides a fault given for all rooms.
  EXPECT_EQ(s.rooms.at("f").faults.reply, reply_fault::none);
  const fault_modes everywhere{.close_after_key_exchange = 1, .one_byte_pieces = true, .reply = reply_fault::garbage};
  const fault_modes merged = s.rooms.at("f").faults.over(everywhere);
  EXPECT_EQ(merged.reply, reply_fault::none);
  EXPECT_EQ(merged.close_after_key_exchange, 1u);
  EXPECT_EQ(merged.one_byte_pieces, true);

  EXPECT_EQ(s.registration_for("unknown").status, 5u);
  EXPECT_EQ(s.registration_for("x").status, 2u);
  EXPECT_TRUE(s.registration_for("y").omit_item_2);
}

TEST(Scenario, LoadsTheExampleAndNamesUnreadableFiles) {
  const char* source_dir = std::getenv("HOLVANE_SOURCE_DIR");
  ASSERT_NE(source_dir, nullptr);
  const std::string example = std::string(source_dir) + "/tools/provider_sim/scenarios/example.json";
  const scenario s = load_scenario(example);
  ASSERT_TRUE(s.rooms.contains("demo"));
  EXPECT_EQ(s.rooms.at("demo").password, "demo-password");
  EXPECT_EQ(s.rooms.at("demo").outcome.what, lookup_outcome::kind::address);

  try {
    load_scenario("/nonexistent/scenario.json");
    FAIL() << "a missing file loaded";
  } catch (const scenario_error& e) {
    EXPECT_THAT(e.what(), StartsWith("/nonexistent/scenario.json: cannot open"));
  }
}

}  // namespace
}  // namespace provider_sim
