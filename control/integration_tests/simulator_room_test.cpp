// Room operations and snapshots against the provider simulator's room
// servers: the results the server computes, the change packets it sends to
// the room's other sessions, fetches, and applies with per-item results.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "control/control_client.h"
#include "control/tvs_control_client.h"
#include "support/sim_fixture.h"

namespace ctrl_test {
namespace {

using namespace std::chrono_literals;
using control::ctrl_result::fetch_outstanding;
using control::ctrl_result::fetch_sent;

// Three rooms on room server "rs". demo holds the data the tests check. notices sends two events
// right after sign-in. elsewhere answers its sign-in with result 18. The profile flags 161 become
// 160 after the adult flag is cleared in the operations test.
constexpr const char* rooms_json = R"({
  "room_servers": {"rs": {}},
  "rooms": {
    "demo": {
      "password": "demo-pw", "server": "rs",
      "info": {"status_text": "Welcome"},
      "statistics": {"visits": 1234, "second": 7},
      "profile": {"text": "demo", "admin_email": "owner@demo.example", "flags": 161},
      "configuration": {"line_breaks_count": "8", "audio_mode": "1", "motd": "Be kind."},
      "users": [{"nickname": "Owner-Olga", "flags": ["privileged", "owner"]}, {"nickname": "ann"},
                {"nickname": "bob", "gift": 26}],
      "operators": {"owner-olga": 4, "ann": 2}
    },
    "notices": {"password": "notices-pw", "server": "rs",
                "events": [{"after": 0, "adult_question": true}, {"after": 0, "newer_version": "9.9"}]},
    "elsewhere": {"password": "elsewhere-pw", "server": "rs", "sign_in_result": 18}
  }
})";

// Records each snapshot it creates, so TearDown can release them even when a test ends early on a
// failed ASSERT.
class SimulatorRoomTest : public SimulatorFixture {
 protected:
  control::ctrl_snapshot* create(std::uint32_t csid, std::int32_t kind,
                                 std::int32_t flags = control::k_snapshot_flag_notify) {
    control::ctrl_snapshot* s = nullptr;
    EXPECT_EQ(control::ctrl_create_snapshot("demo", csid, kind, flags, &s), 0);
    snapshots.push_back(s);
    return s;
  }
  // Snapshots are released before the base fixture's teardown runs.
  void TearDown() override {
    for (auto* s : snapshots) control::ctrl_release_snapshot(s);
    SimulatorFixture::TearDown();
  }
  // Builds "snap <csid> <event> <kind> demo" plus an optional tail. Tail " 0" matches a result of
  // 0 at the end of the line.
  std::string snap(std::uint32_t csid, int event, std::int32_t kind, const std::string& tail = "") {
    return "snap " + std::to_string(csid) + " " + std::to_string(event) + " " + std::to_string(kind) + " demo" + tail;
  }
  // Fetches a snapshot of a kind the login answer does not cache.
  void fetch(control::ctrl_snapshot* s) {
    ASSERT_EQ(control::ctrl_refresh_snapshot(s), fetch_sent);
    ASSERT_TRUE(log.wait_for(snap(control::ctrl_snapshot_csid(s), 1, control::ctrl_snapshot_kind(s), " 0")));
  }
  // The getter must answer 0. Only the nicknames are compared, in the order the snapshot holds
  // them.
  std::vector<std::string> user_names(control::ctrl_snapshot* s) {
    std::vector<control::user_entry> users;
    EXPECT_EQ(control::ctrl_get_user_list(s, users), 0);
    std::vector<std::string> names;
    for (const auto& u : users) names.push_back(u.nickname);
    return names;
  }
  // Looks up one configuration value by name through a single slot.
  std::string config_value(control::ctrl_snapshot* s, const std::string& name) {
    std::vector<control::config_entry> slots{{0, name, "", 0, ""}};
    EXPECT_EQ(control::ctrl_get_config(slots, s), 0);
    return slots[0].value;
  }

  // Owned handles, released in TearDown.
  std::vector<control::ctrl_snapshot*> snapshots;
};

TEST_F(SimulatorRoomTest, OperationsGetTheServersResults) {
  start(rooms_json);
  const std::uint32_t csid = sign_in("demo", "demo-pw");
  const std::string c = std::to_string(csid);
  control::ctrl_snapshot* users = create(csid, control::k_snapshot_userlist);
  control::ctrl_snapshot* stats = create(csid, control::k_snapshot_statistics);
  control::ctrl_snapshot* profile = create(csid, control::k_snapshot_profile);
  control::ctrl_snapshot* rooms = nullptr;
  // The room-list snapshot is created directly, so it is added to the list by hand for TearDown.
  ASSERT_EQ(control::ctrl_create_snapshot("", csid, control::k_snapshot_roomlist, control::k_snapshot_flag_notify,
                                          &rooms), 0);
  snapshots.push_back(rooms);
  fetch(users);
  // These kinds answer 0 from the login cache; only the user list needed a fetch.
  for (auto* s : {stats, profile, rooms}) ASSERT_EQ(control::ctrl_refresh_snapshot(s), 0);
  EXPECT_EQ(user_names(users), (std::vector<std::string>{"Owner-Olga", "ann", "bob"}));

  // Kicks: the server's result per request; a kicked user leaves the list.
  struct Kick {
    std::string user;
    std::int32_t result;
  };
  // Each kick gets the server's own result: 0 for bob, 1 for an unknown user, 3 for the owner. Op
  // 2 is the kick.
  for (const Kick& k : {Kick{"bob", 0}, Kick{"nobody", 1}, Kick{"Owner-Olga", 3}}) {
    SCOPED_TRACE(k.user);
    ASSERT_EQ(control::ctrl_kick_users(k.user.c_str(), "demo", csid, 0), 0);
    // The three results differ, so each appears exactly once in the log.
    EXPECT_TRUE(log.wait_times("op 2 " + c + " demo " + std::to_string(k.result), 1));
  }
  // Only bob's kick succeeded, so one change event leaves Owner-Olga and ann.
  EXPECT_TRUE(log.wait_for(snap(csid, 2, control::k_snapshot_userlist)));
  EXPECT_EQ(user_names(users), (std::vector<std::string>{"Owner-Olga", "ann"}));

  // Statistics reset reaches the registered statistics snapshot (113).
  ASSERT_EQ(control::ctrl_room_request("demo", {}, control::k_request_reset_statistics, csid), 0);
  EXPECT_TRUE(log.wait_for("op 3 " + c + " demo 0"));
  EXPECT_TRUE(log.wait_for(snap(csid, 2, control::k_snapshot_statistics)));
  control::room_statistics s;
  ASSERT_EQ(control::ctrl_get_statistics(stats, s), 0);
  EXPECT_EQ(s.visits, 0u);

  // Account changes: the server checks the passwords.
  struct Change {
    std::array<std::string, 3> texts;
    std::int32_t result;
  };
  // The server checks the old password and the new one's length. Wrong, too short and too long get
  // 24, 25 and 26. A change with only the e-mail succeeds.
  const Change changes[] = {
      {{"wrong-pw", "newpass1", ""}, 24},
      {{"demo-pw", "abc", ""}, 25},
      {{"demo-pw", "twenty-characters-xx", ""}, 26},
      {{"demo-pw", "", "new@demo.example"}, 0},  // e-mail alone
      {{"demo-pw", "newpass1", ""}, 0},
  };
  // Counts lines per result, since 0 occurs twice and the second wait needs a count of two.
  std::map<std::int32_t, std::size_t> seen;
  for (const Change& change : changes) {
    SCOPED_TRACE(change.texts[1] + change.texts[2]);
    control::room_request_payload payload;
    payload.texts = change.texts;
    ASSERT_EQ(control::ctrl_room_request("demo", payload, control::k_request_change_password, csid), 0);
    EXPECT_TRUE(log.wait_times("op 4 " + c + " demo " + std::to_string(change.result), ++seen[change.result]));
  }
  // The new e-mail is profile item 2 (116 to the room's sessions).
  ASSERT_TRUE(log.wait_until([&](const auto&) {
    control::room_profile p;
    return control::ctrl_get_profile(p, profile) == 0 && p.text2 == "new@demo.example";
  }));
  // The new password holds for the central server's lookup too.
  const std::uint32_t old_password = open("demo", "demo-pw");
  EXPECT_TRUE(log.wait_for(session_line(old_password, 3, "cs_incorrect_password")));
  const std::uint32_t again = sign_in("demo", "newpass1");
  EXPECT_TRUE(log.contains(op_line(0, again, "demo", 0)));

  // Custom status and the adult flag come back as room and profile changes.
  ASSERT_EQ(control::ctrl_set_custom_status(csid, "demo", "Busy"), 0);
  ASSERT_EQ(control::ctrl_clear_adult_flag(csid, "demo"), 0);
  ASSERT_TRUE(log.wait_until([&](const auto&) {
    std::vector<control::room_info> list;
    control::room_profile p;
    return control::ctrl_get_room_list(rooms, list) == 0 && list.size() == 1 && list[0].status_text == "Busy" &&
           control::ctrl_get_profile(p, profile) == 0 && p.number == 160;
  }));

  // Sign-out: users gone (115), the room shown offline, kicks answered 5.
  ASSERT_EQ(control::ctrl_room_request("demo", {}, control::k_request_sign_out, csid), 0);
  EXPECT_TRUE(log.wait_for("op 1 " + c + " demo 0"));
  ASSERT_TRUE(log.wait_until([&](const auto&) {
    std::vector<control::room_info> list;
    return user_names(users).empty() && control::ctrl_get_room_list(rooms, list) == 0 && list.size() == 1 &&
           list[0].status != 3;
  }));
  // After sign-out the same kick is answered 5 instead of succeeding.
  ASSERT_EQ(control::ctrl_kick_users("ann", "demo", csid, 0), 0);
  EXPECT_TRUE(log.wait_for("op 2 " + c + " demo 5"));
}

TEST_F(SimulatorRoomTest, ServerNoticesAndSignInResults) {
  start(rooms_json);
  const std::uint32_t notices = sign_in("notices", "notices-pw");
  // Each event from the notices room is logged as its own operation, 6 and 7.
  EXPECT_TRUE(log.wait_for(op_line(6, notices, "notices", 0)));
  EXPECT_TRUE(log.wait_for(op_line(7, notices, "9.9", 0)));
  // Signed in elsewhere: the result is the caller's to act on.
  const std::uint32_t elsewhere = sign_in("elsewhere", "elsewhere-pw");
  // The 18 is the sign_in_result configured for elsewhere.
  EXPECT_TRUE(log.contains(op_line(0, elsewhere, "elsewhere", 18)));
  EXPECT_TRUE(log.contains(session_line(elsewhere, 1, "")));
}

TEST_F(SimulatorRoomTest, FetchesAndTheCache) {
  start(rooms_json);
  const std::uint32_t csid = sign_in("demo", "demo-pw");
  // The configuration came with the login answer.
  control::ctrl_snapshot* config = create(csid, control::k_snapshot_config, 0);
  // Configuration needs no fetch; it came with the login answer.
  ASSERT_EQ(control::ctrl_refresh_snapshot(config), 0);
  EXPECT_EQ(config_value(config, "motd"), "Be kind.");

  // Users and operators are fetched once, then served from the cache.
  for (std::int32_t kind : {control::k_snapshot_userlist, control::k_snapshot_oplist}) {
    SCOPED_TRACE(kind);
    control::ctrl_snapshot* first = create(csid, kind, 0);
    ASSERT_EQ(control::ctrl_refresh_snapshot(first), fetch_sent);
    // The simulator may have answered already; then the cache serves it.
    const std::int32_t again = control::ctrl_refresh_snapshot(first);
    EXPECT_TRUE(again == fetch_outstanding || again == 0) << again;
    ASSERT_TRUE(log.wait_for(snap(csid, 1, kind, " 0")));
    control::ctrl_snapshot* second = create(csid, kind, 0);
    // The second snapshot of the kind is filled from the cache without a fetch.
    EXPECT_EQ(control::ctrl_refresh_snapshot(second), 0);
  }
  // One fetch per kind, for the user list and the operators.
  EXPECT_EQ(sim_lines("fetch"), 2u);
  std::vector<control::operator_entry> ops;
  // The last snapshot created is the second operator snapshot, filled from the cache.
  ASSERT_EQ(control::ctrl_get_operators(ops, snapshots.back()), 0);
  // The operators come back in name order, keyed as in the simulator's configuration.
  EXPECT_EQ(ops, (std::vector<control::operator_entry>{{"ann", 2}, {"owner-olga", 4}}));
}

// Two sessions of one room: what one applies reaches the other's registered
// snapshots as the server's change packets (116, 118, 120).
TEST_F(SimulatorRoomTest, AppliesAnswerPerItemAndReachTheRoomsOtherSessions) {
  std::mutex mutex;
  std::vector<std::pair<std::int32_t, std::string>> config_items;
  std::uint8_t needs_sign_in = 0;
  // Keeps only the latest config apply result. Each event clears the previous items.
  on_snapshot = [&](control::ctrl_snapshot* s, std::int32_t event, const void* argument) {
    if (event != 3 || control::ctrl_snapshot_kind(s) != control::k_snapshot_config) return;
    const auto* r = static_cast<const control::config_apply_result*>(argument);
    std::lock_guard lock(mutex);
    config_items.clear();
    for (const auto& [result, entry] : r->items) config_items.emplace_back(result, entry.name);
    needs_sign_in = r->needs_sign_in;
  };
  start(rooms_json);
  const std::uint32_t a = sign_in("demo", "demo-pw");
  const std::uint32_t b = sign_in("demo", "demo-pw");
  // Session a's snapshots only apply and are not registered. Session b's are registered, so they
  // receive the server's changes.
  control::ctrl_snapshot* a_config = create(a, control::k_snapshot_config, 0);
  control::ctrl_snapshot* b_config = create(b, control::k_snapshot_config);
  control::ctrl_snapshot* a_profile = create(a, control::k_snapshot_profile, 0);
  control::ctrl_snapshot* b_profile = create(b, control::k_snapshot_profile);
  control::ctrl_snapshot* a_ops = create(a, control::k_snapshot_oplist, control::k_snapshot_flag_apply_at_once);
  control::ctrl_snapshot* b_ops = create(b, control::k_snapshot_oplist);
  for (auto* s : {a_config, b_config, a_profile, b_profile}) ASSERT_EQ(control::ctrl_refresh_snapshot(s), 0);
  fetch(a_ops);
  fetch(b_ops);  // each session caches for itself

  // Configuration: one value accepted, one out of range.
  ASSERT_EQ(control::ctrl_set_config(a_config, {{"line_breaks_count", "5"}, {"audio_mode", "9"}}), 0);
  ASSERT_EQ(control::ctrl_apply_snapshot(a_config), 0);
  ASSERT_TRUE(log.wait_for(snap(a, 3, control::k_snapshot_config, " 0")));
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(config_items, (std::vector<std::pair<std::int32_t, std::string>>{{3, "audio_mode"},
                                                                               {0, "line_breaks_count"}}));
    EXPECT_EQ(needs_sign_in, 0);  // audio_mode was not changed
  }
  ASSERT_TRUE(log.wait_for(snap(b, 2, control::k_snapshot_config)));
  // Only the accepted value reaches b; audio_mode keeps its old value 1.
  EXPECT_EQ(config_value(b_config, "line_breaks_count"), "5");
  EXPECT_EQ(config_value(b_config, "audio_mode"), "1");

  // Nothing acceptable: the apply fails and the cache keeps its values.
  const std::size_t b_changes = log.lines().size();
  ASSERT_EQ(control::ctrl_set_config(a_config, {{"audio_mode", "7"}}), 0);
  ASSERT_EQ(control::ctrl_apply_snapshot(a_config), 0);
  // The whole apply answers 1, because no item was accepted.
  ASSERT_TRUE(log.wait_for(snap(a, 3, control::k_snapshot_config, " 1")));
  // A new snapshot of a reads the cache, which kept both earlier values.
  control::ctrl_snapshot* fresh = create(a, control::k_snapshot_config, 0);
  ASSERT_EQ(control::ctrl_refresh_snapshot(fresh), 0);
  EXPECT_EQ(config_value(fresh, "audio_mode"), "1");
  EXPECT_EQ(config_value(fresh, "line_breaks_count"), "5");

  // Profile: a new text reaches the other session (116).
  ASSERT_EQ(control::ctrl_set_profile(a_profile, {{1, "renamed"}}), 0);
  ASSERT_EQ(control::ctrl_apply_snapshot(a_profile), 0);
  ASSERT_TRUE(log.wait_for(snap(a, 3, control::k_snapshot_profile, " 0")));
  ASSERT_TRUE(log.wait_for(snap(b, 2, control::k_snapshot_profile)));
  control::room_profile p;
  ASSERT_EQ(control::ctrl_get_profile(p, b_profile), 0);
  EXPECT_EQ(p.text1, "renamed");
  // The failed configuration apply sent the other session nothing.
  const auto lines = log.lines();
  // No config change for b was logged after the mark.
  EXPECT_EQ(std::count(lines.begin() + static_cast<std::ptrdiff_t>(b_changes), lines.end(),
                       snap(b, 2, control::k_snapshot_config)), 0);

  // Operators, applied at once: an addition and a removal (120).
  ASSERT_EQ(control::ctrl_set_operators({{"NewOp", 2}}, a_ops), 0);
  // The addition applies at once, and its result is a's first operator apply event.
  ASSERT_TRUE(log.wait_times(snap(a, 3, control::k_snapshot_oplist, " 0"), 1));
  ASSERT_EQ(control::ctrl_remove_operators({"ANN"}, a_ops), 0);
  // The removal of "ANN" is the second apply; the name is folded before it is sent.
  ASSERT_TRUE(log.wait_times(snap(a, 3, control::k_snapshot_oplist, " 0"), 2));
  // b's registered list follows both changes: newop added, ann removed.
  ASSERT_TRUE(log.wait_until([&](const auto&) {
    std::vector<control::operator_entry> ops;
    return control::ctrl_get_operators(ops, b_ops) == 0 &&
           ops == std::vector<control::operator_entry>{{"newop", 2}, {"owner-olga", 4}};
  }));
}

}  // namespace
}  // namespace ctrl_test
