// Room sessions end to end: central lookup, TLS, hello, greeting, login,
// login answer and sign-in result; every way a session ends; certificate
// pins; keep-alives.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "control/control_client.h"
#include "control/room_records.h"
#include "control/tvs_control_client.h"
#include "net/tests/support/loopback.h"
#include "support/ctrl_fixture.h"

namespace ctrl_test {
namespace {

using namespace std::chrono_literals;
using control::room_command::disconnect_notice;

class SessionTest : public ControlFixture {};

TEST_F(SessionTest, SignInRunsLookupHelloLoginAndReportsInOrder) {
  start();
  const std::uint32_t csid = sign_in();
  EXPECT_EQ(csid, 1u);

  // The room server saw the hello with the installation value, then the login.
  const auto packets = server->packets();
  ASSERT_GE(packets.size(), 2u);
  const net::control_packet& hello = packets[0];
  EXPECT_EQ(hello.command, control::room_command::hello);
  EXPECT_EQ(hello.get_field(0).as_u8(), 2);
  EXPECT_EQ(hello.get_field(1).as_u8(), 2);
  EXPECT_EQ(hello.get_field(2).as_u8(), 236);
  EXPECT_EQ(hello.get_field(3).as_bytes(), "windows");
  EXPECT_EQ(hello.get_field(4).as_u32(), 11u);
  EXPECT_EQ(hello.get_field(7).as_u32(), 44u);
  EXPECT_EQ(packets[1].command, control::room_command::login);
  EXPECT_EQ(packets[1].get_field(1).as_bytes(), "demo");
  EXPECT_EQ(packets[1].get_field(2).as_bytes(), "secret");

  // First use of the self-signed certificate pins it; then logged in, then
  // the sign-in result.
  const std::vector<std::string> expected = {
      "cert 1 1 127.0.0.1:" + std::to_string(server->port()) + " " + fingerprint,
      "session 1 1 ",
      "op 0 1 demo 0",
  };
  EXPECT_EQ(log.lines(), expected);

  // The login answer's room is in the session: a room list shows it.
  control::ctrl_snapshot* rooms = nullptr;
  ASSERT_EQ(control::ctrl_create_snapshot("", csid, control::k_snapshot_roomlist, 0, &rooms), 0);
  ASSERT_EQ(control::ctrl_refresh_snapshot(rooms), 0);
  std::vector<control::room_info> list;
  ASSERT_EQ(control::ctrl_get_room_list(rooms, list), 0);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].nickname, "demo");
  EXPECT_EQ(list[0].status, 3u);
  EXPECT_EQ(list[0].status_text, "hello");
  EXPECT_EQ(control::ctrl_release_snapshot(rooms), 0);
}

TEST_F(SessionTest, LookupFailuresEndBeforeAnySession) {
  scenario.rooms["adult"] = room_at("secret", server->port());
  scenario.rooms["adult"].outcome.what = provider_sim::lookup_outcome::kind::refusal;
  scenario.rooms["adult"].outcome.code = 101;
  scenario.rooms["odd"] = room_at("secret", server->port());
  scenario.rooms["odd"].outcome.what = provider_sim::lookup_outcome::kind::answer_error;
  scenario.rooms["odd"].outcome.code = 5;
  scenario.rooms["nohost"] = room_at("secret", server->port());
  scenario.rooms["nohost"].outcome.host = "no-such-host.invalid";
  start();
  struct Case {
    std::string room, line;
  };
  const Case cases[] = {
      {"adult", "4 af_kicked_another_logon"},
      {"odd", "3 cs_system_down"},
      {"nobody", "3 cs_room_not_exists"},
      {"nohost", "3 cs_cannot_resolve"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.room);
    const std::uint32_t csid = control::ctrl_take_session_id();
    ASSERT_EQ(control::ctrl_open_remote_session(c.room.c_str(), csid, "secret"), 0);
    EXPECT_TRUE(log.wait_for("session " + std::to_string(csid) + " " + c.line));
    EXPECT_EQ(control::ctrl_close_session(csid), control::ctrl_result::no_such_session);
  }
  EXPECT_EQ(server->accepted(), 0u);
}

TEST_F(SessionTest, CloseDuringLookupDiscardsTheAnswer) {
  start();
  ASSERT_EQ(control::ctrl_open_remote_session("demo", 7, "secret"), 0);
  EXPECT_EQ(control::ctrl_close_session(7), control::ctrl_result::no_such_session);
  // A later session proves the answer for 7 was handled (lookups run in order).
  const std::uint32_t csid = sign_in();
  for (const auto& line : log.lines()) EXPECT_EQ(line.find("session 7 "), std::string::npos) << line;
  EXPECT_EQ(server->count(control::room_command::login), 1u);
  (void)csid;
}

TEST_F(SessionTest, LoginRefusedStaysUntilClosed) {
  script->login_result = 1;
  start();
  const std::uint32_t csid = control::ctrl_take_session_id();
  ASSERT_EQ(control::ctrl_open_remote_session("demo", csid, "secret"), 0);
  ASSERT_TRUE(log.wait_for(session_line(csid, 3, "")));
  EXPECT_EQ(control::ctrl_set_custom_status(csid, "demo", "x"), control::ctrl_result::not_logged_in);
  EXPECT_EQ(control::ctrl_close_session(csid), 0);
  EXPECT_TRUE(log.wait_for(session_line(csid, 2, "client_closed_connection")));
}

TEST_F(SessionTest, StopReasonsOfTheClient) {
  start();
  // The caller closes a logged-in session.
  std::uint32_t csid = sign_in();
  ASSERT_EQ(control::ctrl_close_session(csid), 0);
  EXPECT_TRUE(log.wait_for(session_line(csid, 2, "client_closed_connection")));
  EXPECT_EQ(control::ctrl_close_session(csid), control::ctrl_result::no_such_session);

  // The server drops a logged-in session: no retry.
  csid = sign_in();
  const std::size_t accepted = server->accepted();
  server->set_handler([](room_server::connection& c, const net::control_packet&) { c.close(); });
  control::ctrl_set_custom_status(csid, "demo", "bye");
  EXPECT_TRUE(log.wait_for(session_line(csid, 2, "connection_closed")));
  EXPECT_EQ(server->accepted(), accepted);

  // TLS fails on the connection: garbage instead of a handshake.
  server->set_accept_mode(room_server::accept_mode::garbage);
  csid = control::ctrl_take_session_id();
  ASSERT_EQ(control::ctrl_open_remote_session("demo", csid, "secret"), 0);
  EXPECT_TRUE(log.wait_for(session_line(csid, 2, "ssl_closed")));

  // A greeting in the clear: whether it arrives before the handshake starts
  // or in its middle, it is no TLS peer speaking.
  server->set_accept_mode(room_server::accept_mode::plain_greeting);
  csid = control::ctrl_take_session_id();
  ASSERT_EQ(control::ctrl_open_remote_session("demo", csid, "secret"), 0);
  EXPECT_TRUE(log.wait_for(session_line(csid, 2, "ssl_closed")));

  // Connected three times, dropped before the greeting each time.
  server->set_accept_mode(room_server::accept_mode::close_at_once);
  const std::size_t before = server->accepted();
  csid = control::ctrl_take_session_id();
  ASSERT_EQ(control::ctrl_open_remote_session("demo", csid, "secret"), 0);
  EXPECT_TRUE(log.wait_for(session_line(csid, 2, "connection_closed")));
  EXPECT_EQ(server->accepted() - before, 3u);
}

TEST_F(SessionTest, NoConnectInThreeAttemptsIsNotOpened) {
  // A port that refuses: the listener is gone once the scenario has its port.
  std::uint16_t dead_port = 0;
  {
    room_server gone(cert.cert_path, cert.key_path);
    dead_port = gone.port();
  }
  scenario.rooms["dead"] = room_at("secret", dead_port);
  config.timing.connect_timeout_ms = 300;
  start();
  ASSERT_EQ(control::ctrl_open_remote_session("dead", 5, "secret"), 0);
  EXPECT_TRUE(log.wait_for(session_line(5, 2, "connection_not_opened")));
}

TEST_F(SessionTest, DisconnectNoticesEndTheSessionWithTheServersReason) {
  start();
  struct Case {
    std::string reason;
    std::uint32_t code;
    std::string expected;
  };
  const Case cases[] = {
      {"wrong_logon", 102, "wrong_logon"},  // the code is read only for room_offline
      {"room_deleted", 0, "room_deleted"},
      {"connection_timeout", 0, "connection_timeout"},
      {"room_offline", 1, "af_wrong_password"},
      {"room_offline", 2, "af_wrong_nickname"},
      {"room_offline", 101, "af_kicked_another_logon"},
      {"room_offline", 102, "af_kicked_by_server"},
      {"room_offline", 103, "af_kicked_internal"},
      {"room_offline", 105, "room_offline"},
      {"room_offline", 109, "af_country_blocked"},
      {"room_offline", 77, "room_offline"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason + " " + std::to_string(c.code));
    const std::uint32_t csid = sign_in();
    net::control_packet notice(disconnect_notice);
    notice.add_field(net::make_field_text(1, c.reason.c_str()));
    notice.add_field(net::make_field_u32(2, c.code));
    server->send(notice);
    EXPECT_TRUE(log.wait_for(session_line(csid, 2, c.expected)));
  }
}

TEST_F(SessionTest, CertificatePins) {
  const std::string address = "127.0.0.1:" + std::to_string(server->port());
  config.certificate_pins[address] = fingerprint;
  start();

  // The pinned certificate: no refusal, sign-in works; the room, which had
  // no pin of its own, is reported to be pinned with it.
  std::uint32_t csid = sign_in();
  EXPECT_EQ(log.lines_starting("cert "),
            std::vector<std::string>{"cert " + std::to_string(csid) + " 1 " + address + " " + fingerprint});
  ASSERT_EQ(control::ctrl_close_session(csid), 0);
  ASSERT_TRUE(log.wait_for(session_line(csid, 2, "client_closed_connection")));

  // A new certificate on the same address: refused before the login.
  const auto other = net::testing::make_self_signed_certificate(folder.path(), "other",
                                                                net::testing::certificate_age::current);
  const std::string other_fingerprint = certificate_fingerprint(other.cert_path);
  ASSERT_NE(other_fingerprint, fingerprint);
  server->set_certificate(other.cert_path, other.key_path);
  const std::size_t logins = server->count(control::room_command::login);
  csid = control::ctrl_take_session_id();
  ASSERT_EQ(control::ctrl_open_remote_session("demo", csid, "secret"), 0);
  EXPECT_TRUE(log.wait_for(session_line(csid, 2, "ssl_certificate_changed")));
  EXPECT_TRUE(log.contains("cert " + std::to_string(csid) + " 2 " + address + " " + other_fingerprint));
  EXPECT_EQ(server->count(control::room_command::login), logins);  // the password never went out

  // The owner accepts it: the next sign-in works without another refusal,
  // and the room's own pin follows.
  ASSERT_EQ(control::ctrl_accept_certificate(address, other_fingerprint), 0);
  const std::size_t reports = log.lines_starting("cert ").size();
  csid = sign_in();
  const auto lines = log.lines_starting("cert ");
  ASSERT_EQ(lines.size(), reports + 1);
  EXPECT_EQ(lines.back(), "cert " + std::to_string(csid) + " 1 " + address + " " + other_fingerprint);
}

// The socket thread removes a closed connection at once, so a peer that
// sends one packet and closes may be gone before the work thread handles
// that packet. Its certificate was seen at the handshake: the packet still
// counts (here a notice whose reason ends the session).
TEST_F(SessionTest, AFirstPacketHandledAfterItsConnectionIsGoneStillCounts) {
  start();
  const std::uint32_t first = sign_in();
  control::ctrl_snapshot* stats = nullptr;
  ASSERT_EQ(control::ctrl_create_snapshot("demo", first, control::k_snapshot_statistics,
                                          control::k_snapshot_flag_notify, &stats), 0);
  ASSERT_EQ(control::ctrl_refresh_snapshot(stats), 0);
  // A statistics update of the first session holds the work thread in its
  // callback until the second connection has left the core's table.
  std::mutex mutex;
  std::condition_variable changed;
  bool entered = false, released = false;
  set_on_snapshot([&](control::ctrl_snapshot*, std::int32_t event, const void*) {
    if (event != 2) return;
    std::unique_lock lock(mutex);
    entered = true;
    changed.notify_all();
    changed.wait(lock, [&] { return released; });
  });
  room_server::connection* first_connection = nullptr;  // server thread only
  server->set_handler([&, inner = standard_room(script)](room_server::connection& c, const net::control_packet& p) {
    if (p.command == control::room_command::custom_status) {
      first_connection = &c;
      return;
    }
    if (p.command != control::room_command::hello || !first_connection) return inner(c, p);
    net::control_packet update(control::room_command::statistics);
    update.add_field(net::make_field_text(1, "demo"));
    update.add_field(net::make_field_bytes(2, control::write_statistics({99, 1})));
    first_connection->send(update);
    net::control_packet notice(disconnect_notice);
    notice.add_field(net::make_field_text(1, "not_supported_version"));
    c.send(notice);
    c.close();
  });
  ASSERT_EQ(control::ctrl_set_custom_status(first, "demo", "mark"), 0);
  ASSERT_TRUE(server->wait_packets([&](const auto&) { return server->count(control::room_command::custom_status) == 1; }));
  const std::uint32_t second = control::ctrl_take_session_id();
  ASSERT_EQ(control::ctrl_open_remote_session("demo", second, "secret"), 0);
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, 20s, [&] { return entered; }));
  }
  net_test::wait_until([] { return control::running_client()->connection_count() <= 1; }, 20s);
  EXPECT_EQ(control::running_client()->connection_count(), 1u);
  {
    std::lock_guard lock(mutex);
    released = true;
  }
  changed.notify_all();
  EXPECT_TRUE(log.wait_for(session_line(second, 2, "not_supported_version")))
      << ::testing::PrintToString(log.lines());
  set_on_snapshot(nullptr);
  control::ctrl_release_snapshot(stats);
}

TEST_F(SessionTest, ARetriedConnectionShowsItsCertificateAgain) {
  start();
  const auto other = net::testing::make_self_signed_certificate(folder.path(), "other",
                                                                net::testing::certificate_age::current);
  // The first connection sends a notice (so its certificate is pinned) and
  // drops before the greeting; the retry meets another certificate.
  bool first = true;
  server->set_handler([&, inner = standard_room(script)](room_server::connection& c, const net::control_packet& p) {
    if (p.command == control::room_command::hello && first) {
      first = false;
      net::control_packet notice(control::room_command::newer_version);
      notice.add_field(net::make_field_text(0, "9.9"));
      c.send(notice);
      server->set_certificate(other.cert_path, other.key_path);
      c.close();
      return;
    }
    inner(c, p);
  });
  ASSERT_EQ(control::ctrl_open_remote_session("demo", 1, "secret"), 0);
  EXPECT_TRUE(log.wait_for("op 7 1 9.9 0"));
  EXPECT_TRUE(log.wait_for(session_line(1, 2, "ssl_certificate_changed")));
  EXPECT_EQ(server->accepted(), 2u);
  EXPECT_EQ(server->count(control::room_command::login), 0u);
}

// Under AddressSanitizer the leak check at exit fails this test if the stop
// leaves anything behind: the open session, its connection, a lookup still
// running, a snapshot released but not yet reached by housekeeping.
TEST_F(SessionTest, StopWithWorkInFlightFreesEverything) {
  start();
  const std::uint32_t csid = sign_in();
  control::ctrl_snapshot* users = nullptr;
  ASSERT_EQ(control::ctrl_create_snapshot("demo", csid, control::k_snapshot_userlist,
                                          control::k_snapshot_flag_notify, &users), 0);
  ASSERT_EQ(control::ctrl_refresh_snapshot(users), control::ctrl_result::fetch_sent);
  ASSERT_EQ(control::ctrl_release_snapshot(users), 0);
  ASSERT_EQ(control::ctrl_open_remote_session("demo", csid + 1, "secret"), 0);
  control::ctrl_stop();
  EXPECT_EQ(control::ctrl_close_session(csid), control::ctrl_result::not_initialized);
  control::ctrl_stop();  // a second stop does nothing
}

TEST_F(SessionTest, KeepAliveEverySixtyToSeventySeconds) {
  std::atomic<std::int64_t> now{1000};
  config.timing.clock_seconds = [&now] { return now.load(); };
  start();
  const std::uint32_t csid = sign_in();
  (void)csid;
  const auto passes = [] {
    return control::running_client()->housekeeping_passes();
  };
  // Runs one housekeeping pass at `t` and answers the keep-alives seen so far.
  const auto pass_at = [&](std::int64_t t) {
    const std::uint64_t before = passes();
    now = t;
    EXPECT_TRUE(net_test::wait_until([&] { return passes() != before; }, 20s));
    EXPECT_GT(passes(), before);
    // A keep-alive sent in that pass has reached the server once a probe sent
    // after it has: the custom status goes out on the same connection.
    const std::size_t statuses = server->count(control::room_command::custom_status);
    control::ctrl_set_custom_status(csid, "demo", "probe");
    server->wait_packets([&](const auto&) { return server->count(control::room_command::custom_status) > statuses; });
    return server->count(control::room_command::keep_alive);
  };
  EXPECT_EQ(pass_at(1010), 1u);  // the first pass after the login sends one
  EXPECT_EQ(pass_at(1040), 1u);
  EXPECT_EQ(pass_at(1070), 1u);  // exactly 60 s: not older than the period yet
  EXPECT_EQ(pass_at(1080), 2u);
  EXPECT_EQ(pass_at(1150), 3u);
}

}  // namespace
}  // namespace ctrl_test
