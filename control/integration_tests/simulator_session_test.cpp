// Room sessions against the provider simulator's TLS room servers (real
// handshake, real central key exchange): every way a session ends and the
// reason it reports, retries before the greeting, several rooms at once,
// keep-alives that the server actually counts, and a stop with sessions open.

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <condition_variable>
#include <future>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>

#include "control/control_client.h"
#include "control/tvs_control_client.h"
#include "net/tests/support/loopback.h"
#include "support/sim_fixture.h"

namespace ctrl_test {
namespace {

using namespace std::chrono_literals;
using provider_sim::protocol_step;

class SimulatorSessionTest : public SimulatorFixture {
 protected:
  // The session and operation lines of one csid, in order.
  std::vector<std::string> lines_of(std::uint32_t csid) {
    const std::string id = " " + std::to_string(csid) + " ";
    std::vector<std::string> out;
    for (const auto& line : log.lines()) {
      if (line.rfind("session" + id, 0) == 0) out.push_back(line);
      // "op <kind> <csid> ..."
      const auto space = line.find(' ', 3);
      if (line.rfind("op ", 0) == 0 && space != std::string::npos && line.compare(space, id.size(), id) == 0) {
        out.push_back(line);
      }
    }
    return out;
  }
  // TCP connections the room server `name` accepted.
  std::size_t connections(const std::string& name) {
    const std::string prefix = "room server " + name + " #";
    const auto lines = sim.lines();
    return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.rfind(prefix, 0) == 0 && l.size() > 10 && l.compare(l.size() - 10, 10, " connected") == 0;
    }));
  }
};

// Rooms on the clean server `rs` carry their faults in the scenario; the
// faults before the login (when the room is not known yet) belong to servers
// of their own. Every room's password is "pw".
constexpr const char* endings_json = R"({
  "room_servers": {"rs": {}, "short": {}, "drop-connect": {}, "drop-hello": {}, "drop-greeting": {},
                   "stall-hello": {}, "retry": {}},
  "rooms": {
    "refused":      {"password": "pw", "server": "rs", "session_faults": {"refuse_login": {"result": 1}}},
    "wrong-logon":  {"password": "pw", "server": "rs", "session_faults": {"refuse_login": {"reason": "wrong_logon"}}},
    "offline-102":  {"password": "pw", "server": "rs",
                     "session_faults": {"refuse_login": {"reason": "room_offline", "code": 102}}},
    "offline-105":  {"password": "pw", "server": "rs",
                     "session_faults": {"refuse_login": {"reason": "room_offline", "code": 105}}},
    "offline-109":  {"password": "pw", "server": "rs",
                     "session_faults": {"refuse_login": {"reason": "room_offline", "code": 109}}},
    "replaced":     {"password": "pw", "server": "rs", "events": [{"after": 0, "notice": "room_offline", "code": 101}]},
    "deleted":      {"password": "pw", "server": "rs", "events": [{"after": 0, "notice": "room_deleted"}]},
    "drop-login":   {"password": "pw", "server": "rs", "session_faults": {"drop_at": "after_login"}},
    "drop-sign-in": {"password": "pw", "server": "rs", "session_faults": {"drop_at": "after_sign_in"}},
    "cut":          {"password": "pw", "server": "rs", "session_faults": {"drop_after_bytes": 10}},
    "corrupt":      {"password": "pw", "server": "rs", "session_faults": {"corrupt_at": "after_login"}},
    "silent":       {"password": "pw", "server": "short"},
    "stall":        {"password": "pw", "server": "short", "session_faults": {"stall_at": "after_sign_in"}},
    "on-connect":   {"password": "pw", "server": "drop-connect"},
    "on-hello":     {"password": "pw", "server": "drop-hello"},
    "on-greeting":  {"password": "pw", "server": "drop-greeting"},
    "on-stall":     {"password": "pw", "server": "stall-hello"},
    "third-time":   {"password": "pw", "server": "retry"}
  }
})";

TEST_F(SimulatorSessionTest, EveryWayASessionEndsReportsItsReason) {
  const auto fault = [](std::optional<protocol_step> provider_sim::session_faults::*member, protocol_step step) {
    sim_server_setup s;
    s.faults.*member = step;
    s.keep_alive_limit = 1500ms;  // a stalled connection is closed by the server
    return s;
  };
  std::map<std::string, sim_server_setup> setups;
  setups["short"].keep_alive_limit = 1500ms;
  setups["drop-connect"] = fault(&provider_sim::session_faults::drop_at, protocol_step::on_connect);
  setups["drop-hello"] = fault(&provider_sim::session_faults::drop_at, protocol_step::after_hello);
  setups["drop-greeting"] = fault(&provider_sim::session_faults::drop_at, protocol_step::after_greeting);
  setups["stall-hello"] = fault(&provider_sim::session_faults::stall_at, protocol_step::after_hello);
  setups["retry"] = fault(&provider_sim::session_faults::drop_at, protocol_step::after_hello);
  setups["retry"].faulty_connections = 2;
  setups["retry"].keep_alive_limit = provider_sim::keep_alive_limit;  // it stays signed in
  // A frozen clock: no keep-alive leaves the client, so "short" times it out.
  config.timing.clock_seconds = [] { return std::int64_t{1000}; };
  start(endings_json, setups);

  struct Case {
    std::string room;
    // Session and operation lines of the session, in order; "%" is the room.
    std::vector<std::string> expected;
    std::string server;  // the room's own server, if it has one
    std::size_t connections = 0;  // that server accepted
  };
  const Case cases[] = {
      // Login answer with result 1: event 3 without a reason (closed below).
      {"refused", {"3 "}, "", 0},
      // Disconnect notices instead of a login answer.
      {"wrong-logon", {"2 wrong_logon"}, "", 0},
      {"offline-102", {"2 af_kicked_by_server"}, "", 0},
      {"offline-105", {"2 room_offline"}, "", 0},
      {"offline-109", {"2 af_country_blocked"}, "", 0},
      // Notices to a signed-in session.
      {"replaced", {"1 ", "op 0 %", "2 af_kicked_another_logon"}, "", 0},
      {"deleted", {"1 ", "op 0 %", "2 room_deleted"}, "", 0},
      // Drops after the greeting end at once; no retry.
      {"drop-login", {"1 ", "2 connection_closed"}, "", 0},
      {"drop-sign-in", {"1 ", "op 0 %", "2 connection_closed"}, "", 0},
      {"on-greeting", {"2 connection_closed"}, "drop-greeting", 1},
      // A record that fails its integrity check.
      {"corrupt", {"1 ", "2 ssl_closed"}, "", 0},
      // The server's keep-alive limit: a notice to a silent client, nothing
      // at all from a stalled server.
      {"silent", {"1 ", "op 0 %", "2 connection_timeout"}, "", 0},
      {"stall", {"1 ", "op 0 %", "2 connection_closed"}, "", 0},
      // Drops before the greeting are retried: three connections in all.
      {"on-connect", {"2 connection_closed"}, "drop-connect", 3},
      {"on-hello", {"2 connection_closed"}, "drop-hello", 3},
      {"on-stall", {"2 connection_closed"}, "stall-hello", 3},
      {"third-time", {"1 ", "op 0 %"}, "retry", 3},
  };
  std::map<std::string, std::uint32_t> csids;
  for (const Case& c : cases) csids[c.room] = open(c.room, "pw");
  // A cut in the middle of the login answer: whatever got through, the end.
  const std::uint32_t cut = open("cut", "pw");

  for (const Case& c : cases) {
    SCOPED_TRACE(c.room);
    const std::uint32_t csid = csids[c.room];
    std::vector<std::string> expected;
    for (std::string e : c.expected) {
      if (e.rfind("op 0 %", 0) == 0) {
        expected.push_back(op_line(0, csid, c.room, 0));
      } else {
        expected.push_back("session " + std::to_string(csid) + " " + e);
      }
    }
    EXPECT_TRUE(log.wait_for(expected.back(), 30s)) << ::testing::PrintToString(lines_of(csid));
    if (c.expected.back() == "1 " || c.expected.back() == "op 0 %") {
      // Still signed in: make sure nothing ends it either.
      EXPECT_EQ(control::ctrl_set_custom_status(csid, c.room.c_str(), "still here"), 0);
    }
    EXPECT_EQ(lines_of(csid), expected);
    if (!c.server.empty()) {
      EXPECT_EQ(connections(c.server), c.connections);
    }
  }
  EXPECT_TRUE(log.wait_for(session_line(cut, 2, "connection_closed"), 30s)) << ::testing::PrintToString(lines_of(cut));

  // The refused session waits in the table for the caller.
  const std::uint32_t refused = csids["refused"];
  EXPECT_EQ(control::ctrl_set_custom_status(refused, "refused", "x"), control::ctrl_result::not_logged_in);
  control::ctrl_snapshot* snapshot = nullptr;
  EXPECT_EQ(control::ctrl_create_snapshot("refused", refused, control::k_snapshot_profile, 0, &snapshot),
            control::ctrl_result::not_logged_in);
  EXPECT_EQ(control::ctrl_close_session(refused), 0);
  EXPECT_TRUE(log.wait_for(session_line(refused, 2, "client_closed_connection")));
  EXPECT_EQ(control::running_client()->session_count(), 1u);  // third-time
}

TEST_F(SimulatorSessionTest, AnOversizeFrameIsSkippedAndTheSessionCarriesOn) {
  start(R"({"room_servers": {"rs": {}},
            "rooms": {"big": {"password": "pw", "server": "rs", "users": [{"nickname": "ann"}],
                              "session_faults": {"oversize_at": "after_sign_in"}}}})");
  const std::uint32_t csid = sign_in("big", "pw");
  EXPECT_TRUE(log.contains(op_line(0, csid, "big", 0)));
  // A fetch after the 20 MiB frame is answered on the same connection.
  control::ctrl_snapshot* users = nullptr;
  ASSERT_EQ(control::ctrl_create_snapshot("big", csid, control::k_snapshot_userlist, 0, &users), 0);
  ASSERT_EQ(control::ctrl_refresh_snapshot(users), control::ctrl_result::fetch_sent);
  ASSERT_TRUE(log.wait_for("snap " + std::to_string(csid) + " 1 2 big 0", 60s));
  std::vector<control::user_entry> list;
  ASSERT_EQ(control::ctrl_get_user_list(users, list), 0);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].nickname, "ann");
  EXPECT_EQ(sim_lines("sending an oversize frame"), 1u);
  EXPECT_EQ(control::running_client()->session_count(), 1u);
  control::ctrl_release_snapshot(users);
}

TEST_F(SimulatorSessionTest, SessionsOnSeveralServersAndASessionWithSeveralRooms) {
  start(R"({"room_servers": {"rs1": {}, "rs2": {}},
            "rooms": {
              "demo":   {"password": "demo-pw", "server": "rs1", "statistics": {"visits": 5},
                         "events": [{"after": 0, "room_added": "second"}]},
              "second": {"password": "second-pw", "server": "rs1", "statistics": {"visits": 77},
                         "info": {"status_text": "two"}},
              "other":  {"password": "other-pw", "server": "rs2", "info": {"status_text": "elsewhere"}}}})");
  const std::uint32_t demo = sign_in("demo", "demo-pw");
  const std::uint32_t other = sign_in("other", "other-pw");
  // Each server's certificate address is pinned on first sight.
  EXPECT_TRUE(log.contains("cert " + std::to_string(demo) + " 1"));
  EXPECT_TRUE(log.contains("cert " + std::to_string(other) + " 1"));

  // The room list of the demo session gains "second" (server-sent 112).
  control::ctrl_snapshot* rooms = nullptr;
  ASSERT_EQ(control::ctrl_create_snapshot("", demo, control::k_snapshot_roomlist, control::k_snapshot_flag_notify,
                                          &rooms), 0);
  ASSERT_EQ(control::ctrl_refresh_snapshot(rooms), 0);
  std::vector<control::room_info> list;
  ASSERT_TRUE(log.wait_until([&](const auto&) {
    control::ctrl_refresh_snapshot(rooms);
    list.clear();
    control::ctrl_get_room_list(rooms, list);
    return list.size() == 2;
  }));
  EXPECT_EQ(list[0].nickname, "demo");
  EXPECT_EQ(list[1].nickname, "second");
  EXPECT_EQ(list[1].status_text, "two");

  // The added room's records came with it; the other session has only its own.
  control::ctrl_snapshot* stats = nullptr;
  ASSERT_EQ(control::ctrl_create_snapshot("second", demo, control::k_snapshot_statistics, 0, &stats), 0);
  ASSERT_EQ(control::ctrl_refresh_snapshot(stats), 0);
  control::room_statistics s;
  ASSERT_EQ(control::ctrl_get_statistics(stats, s), 0);
  EXPECT_EQ(s.visits, 77u);
  control::ctrl_snapshot* foreign = nullptr;
  EXPECT_EQ(control::ctrl_create_snapshot("second", other, control::k_snapshot_statistics, 0, &foreign),
            control::ctrl_result::not_controlled_room);

  // Ending one session leaves the other alone.
  ASSERT_EQ(control::ctrl_close_session(demo), 0);
  EXPECT_TRUE(log.wait_for(session_line(demo, 2, "client_closed_connection")));
  EXPECT_EQ(control::ctrl_set_custom_status(other, "other", "still here"), 0);
  EXPECT_EQ(control::ctrl_refresh_snapshot(stats), control::ctrl_result::finished);
  EXPECT_EQ(control::running_client()->session_count(), 1u);
  control::ctrl_release_snapshot(rooms);
  control::ctrl_release_snapshot(stats);
}

// The simulator times out a session that is silent for its keep-alive limit;
// the client's keep-alives, paced by its own (injected) clock, keep it open.
TEST_F(SimulatorSessionTest, KeepAlivesKeepTheServerFromTimingTheSessionOut) {
  std::atomic<std::int64_t> now{1000};
  config.timing.clock_seconds = [&now] { return now.load(); };
  config.timing.housekeeping_period_s = 10;
  std::map<std::string, sim_server_setup> setups;
  setups["rs"].keep_alive_limit = 4s;
  start(R"({"room_servers": {"rs": {}}, "rooms": {"demo": {"password": "pw", "server": "rs"}}})", setups);
  const std::uint32_t csid = sign_in("demo", "pw");
  const auto passes = [] { return control::running_client()->housekeeping_passes(); };
  // Each pass runs 61 client seconds after the last, so each sends one; the
  // passes come about once a second, well inside the server's 4 s.
  const auto started = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - started < 9s) {
    const std::uint64_t before = passes();
    now += 61;
    ASSERT_TRUE(net_test::wait_until([&] { return passes() != before; }, 30s)) << "no housekeeping pass";
    ASSERT_FALSE(log.contains(session_line(csid, 2, "connection_timeout")));
  }
  EXPECT_EQ(control::running_client()->session_count(), 1u);
  // Without keep-alives the server gives up on it.
  EXPECT_TRUE(log.wait_for(session_line(csid, 2, "connection_timeout"), 30s));
}

// Under AddressSanitizer the leak check at exit fails this test if stopping
// leaves anything behind: sessions on two servers with users coming and
// going, registered and fetching snapshots, one released but not yet deleted,
// a lookup still on its way.
TEST_F(SimulatorSessionTest, StopWithSessionsOpenFreesEverything) {
  start(R"({"room_servers": {"rs1": {}, "rs2": {}},
            "rooms": {
              "demo":  {"password": "pw", "server": "rs1", "generated_users": 500, "churn": 200},
              "other": {"password": "pw", "server": "rs2", "generated_users": 50, "churn": 50}}})");
  const std::uint32_t demo = sign_in("demo", "pw");
  const std::uint32_t other = sign_in("other", "pw");
  std::vector<control::ctrl_snapshot*> snapshots;
  for (const auto& [room, csid] : {std::pair<std::string, std::uint32_t>{"demo", demo}, {"other", other}}) {
    for (std::int32_t kind : {control::k_snapshot_userlist, control::k_snapshot_oplist, control::k_snapshot_config}) {
      control::ctrl_snapshot* s = nullptr;
      ASSERT_EQ(control::ctrl_create_snapshot(room.c_str(), csid, kind, control::k_snapshot_flag_notify, &s), 0);
      control::ctrl_refresh_snapshot(s);
      snapshots.push_back(s);
    }
  }
  // Let user changes flow into the filled snapshots for a moment.
  ASSERT_TRUE(log.wait_until([&](const std::vector<std::string>& lines) {
    return std::count(lines.begin(), lines.end(), "snap " + std::to_string(demo) + " 2 2 demo") >= 3;
  }));
  control::ctrl_release_snapshot(snapshots.front());
  open("demo", "pw");  // its lookup is still running when the client stops
  control::ctrl_stop();
  EXPECT_EQ(control::ctrl_close_session(demo), control::ctrl_result::not_initialized);
}

// A name resolver that hangs until released, as a stuck name server does:
// its first `hanging` lookups do, later ones answer at once.
class stuck_resolver {
 public:
  explicit stuck_resolver(std::size_t hanging = std::numeric_limits<std::size_t>::max()) : hanging_(hanging) {}
  std::optional<std::uint32_t> resolve(const std::string& host) {
    std::unique_lock lock(mutex_);
    names_.push_back(host);
    changed_.notify_all();
    if (names_.size() <= hanging_) changed_.wait(lock, [this] { return released_; });
    return htonl(INADDR_LOOPBACK);
  }
  bool wait_for_call() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 20s, [this] { return !names_.empty(); });
  }
  std::vector<std::string> names() {
    std::lock_guard lock(mutex_);
    return names_;
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  const std::size_t hanging_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> names_;
  bool released_ = false;
};

constexpr const char* named_server_json = R"({
  "room_servers": {"rs": {}},
  "rooms": {
    "demo":  {"password": "pw", "server": "rs"},
    "named": {"password": "pw", "host": "rooms.invalid", "port": 1}
  }
})";

// The central server may name a room server whose name resolves slowly or
// never: no network thread waits for it, other sessions start meanwhile, and
// the waiting session fails once the resolution's time runs out.
TEST_F(SimulatorSessionTest, AStuckNameResolutionHoldsUpNoOtherSession) {
  const auto resolver = std::make_shared<stuck_resolver>();
  struct release_at_end {
    std::shared_ptr<stuck_resolver> resolver;
    ~release_at_end() { resolver->release(); }
  } guard{resolver};
  config.resolve_host = [resolver](const std::string& host) { return resolver->resolve(host); };
  config.timing.resolve_timeout_ms = 300;
  start(named_server_json);

  const std::uint32_t stuck = open("named", "pw");
  ASSERT_TRUE(resolver->wait_for_call());
  const std::uint32_t demo = sign_in("demo", "pw");
  EXPECT_TRUE(log.contains(op_line(0, demo, "demo", 0))) << ::testing::PrintToString(log.lines());
  EXPECT_TRUE(log.wait_for(session_line(stuck, 3, std::string(control::reason::cs_cannot_resolve))))
      << ::testing::PrintToString(log.lines());
}

// The central server's own name goes through the same resolver: the caller
// that opens a session whose lookup hangs on it gets its answer at once, the
// session fails once the resolution's time runs out, and the session opened
// after it resolves the name anew and signs in meanwhile.
TEST_F(SimulatorSessionTest, AStuckCentralNameHoldsUpNeitherTheCallerNorTheNextSession) {
  const auto resolver = std::make_shared<stuck_resolver>(1);
  std::future<std::uint32_t> opened;  // declared first: it may wait for the release
  struct release_at_end {
    std::shared_ptr<stuck_resolver> resolver;
    ~release_at_end() { resolver->release(); }
  } guard{resolver};
  config.resolve_host = [resolver](const std::string& host) { return resolver->resolve(host); };
  config.timing.resolve_timeout_ms = 300;
  central_name = "central.test";
  start(named_server_json);

  opened = std::async(std::launch::async, [this] { return open("demo", "pw"); });
  ASSERT_EQ(opened.wait_for(20s), std::future_status::ready) << "the caller waits for the name";
  const std::uint32_t stuck = opened.get();
  ASSERT_TRUE(resolver->wait_for_call());
  const std::uint32_t demo = sign_in("demo", "pw");
  EXPECT_TRUE(log.contains(op_line(0, demo, "demo", 0))) << ::testing::PrintToString(log.lines());
  EXPECT_TRUE(log.wait_for(session_line(stuck, 3, std::string(control::reason::cs_cannot_resolve))))
      << ::testing::PrintToString(log.lines());
  EXPECT_EQ(resolver->names(), (std::vector<std::string>(2, "central.test")));
}

}  // namespace
}  // namespace ctrl_test
