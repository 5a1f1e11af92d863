// Room servers that try to make the client hold too much or wait for ever:
// every one of them ends its session with a reason the window can show,
// and a damaged count never makes up users.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/control_client.h"
#include "control/room_records.h"
#include "support/ctrl_fixture.h"

namespace ctrl_test {
namespace {

using namespace std::chrono_literals;
namespace cmd = control::room_command;

class HostileServerTest : public ControlFixture {
 protected:
  void SetUp() override {
    ControlFixture::SetUp();
    config.max_session_rooms = 20;
    config.max_session_bytes = 256 * 1024;
    config.max_record_text = 1000;
  }

  // Everything sent before this has been handled once it returns.
  void sync(std::uint32_t csid) {
    static int marker = 100;
    net::control_packet p(cmd::operation_result);
    p.add_field(net::make_field_u8(1, static_cast<std::uint8_t>(++marker)));
    server->send(p);
    ASSERT_TRUE(log.wait_for("op " + std::to_string(marker) + " " + std::to_string(csid) + "  0"))
        << ::testing::PrintToString(log.lines());
  }

  static net::control_packet add_room(const std::string& nickname, const std::string& status_text = {}) {
    control::room_info info;
    info.nickname = nickname;
    info.status_text = status_text;
    net::control_packet p(cmd::room_list_change);
    p.add_field(net::make_field_u8(1, control::room_list_change::added));
    p.add_field(net::make_field_bytes(3, control::write_room_info(info)));
    return p;
  }

  // A users update; `announced` may claim more users than it carries.
  static net::control_packet users(const std::vector<control::user_entry>& list, std::uint32_t announced,
                                   std::vector<std::string> removed = {}) {
    net::control_packet p(cmd::users_changed);
    p.add_field(net::make_field_text(1, "demo"));
    p.add_field(net::make_field_u32(2, announced));
    for (std::size_t i = 0; i < list.size(); ++i) {
      p.add_field(net::make_field_bytes(static_cast<std::int32_t>(3 + i), control::write_user_entry(list[i])));
    }
    const auto mb = static_cast<std::int32_t>(3 + list.size());
    p.add_field(net::make_field_u32(mb, static_cast<std::uint32_t>(removed.size())));
    for (std::size_t j = 0; j < removed.size(); ++j) {
      p.add_field(net::make_field_text(mb + 1 + static_cast<std::int32_t>(j), removed[j].c_str()));
    }
    return p;
  }

  static std::vector<control::user_entry> named(const std::string& prefix, std::size_t count, std::size_t length) {
    std::vector<control::user_entry> list;
    for (std::size_t i = 0; i < count; ++i) {
      std::string nick = prefix + std::to_string(i);
      nick.resize(std::max(length, nick.size()), 'x');
      list.push_back({nick, 1, 0, 0, 0, 0, 0});
    }
    return list;
  }

  control::ctrl_snapshot* user_snapshot(std::uint32_t csid) {
    control::ctrl_snapshot* s = nullptr;
    EXPECT_EQ(control::ctrl_create_snapshot("demo", csid, control::k_snapshot_userlist,
                                            control::k_snapshot_flag_notify, &s),
              0);
    control::ctrl_refresh_snapshot(s);
    EXPECT_TRUE(log.wait_for("snap 1 2 demo")) << ::testing::PrintToString(log.lines());
    return s;
  }
};

// Each flood ends its own session with its own reason; below the bounds
// nothing happens.
TEST_F(HostileServerTest, FloodsEndTheSessionWithTheirReason) {
  start();
  struct Case {
    const char* what;
    std::vector<net::control_packet> harmless;  // up to the bound
    net::control_packet last;                  // the one over it
    const char* reason;
  };
  std::vector<net::control_packet> rooms;
  for (int i = 1; i < 20; ++i) rooms.push_back(add_room("room" + std::to_string(i)));  // 20 with "demo"
  // 200 users of 500-byte nicknames hold about 220 KB; 40 more pass 256 KiB.
  std::vector<net::control_packet> crowd;
  for (int b = 0; b < 4; ++b) crowd.push_back(users(named("b" + std::to_string(b) + "-", 50, 500), 50));
  const Case cases[] = {
      {"a room-list flood", rooms, add_room("room20"), "too_many_rooms"},
      {"bytes of long nicknames", crowd, users(named("late", 40, 500), 40), "too_much_data"},
      {"an over-long nickname", {users(named("u", 1, 1000), 1)}, users(named("v", 1, 1001), 1), "text_too_long"},
      {"an over-long status text", {add_room("short", std::string(1000, 's'))},
       add_room("long", std::string(1001, 's')), "text_too_long"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::uint32_t csid = sign_in();
    for (const auto& p : c.harmless) server->send(p);
    sync(csid);
    EXPECT_FALSE(log.contains(session_line(csid, 2, c.reason)));
    server->send(c.last);
    EXPECT_TRUE(log.wait_for(session_line(csid, 2, c.reason))) << ::testing::PrintToString(log.lines());
  }
}

// A notified user list holds a copy of the room's users: it counts against
// the same bound.
TEST_F(HostileServerTest, SnapshotCopiesCountAgainstTheByteBound) {
  start();
  const std::uint32_t csid = sign_in();
  control::ctrl_snapshot* list = user_snapshot(csid);
  // 120 users: about 130 KB in the cache and as much in the copy.
  server->send(users(named("a", 60, 500), 60));
  sync(csid);
  EXPECT_FALSE(log.contains(session_line(csid, 2, "too_much_data")));
  server->send(users(named("b", 60, 500), 60));
  EXPECT_TRUE(log.wait_for(session_line(csid, 2, "too_much_data"))) << ::testing::PrintToString(log.lines());
  control::ctrl_release_snapshot(list);
}

// A count larger than what the record holds reads what is there: no users
// with empty nicknames, and the removals behind the damaged list are not
// guessed at.
TEST_F(HostileServerTest, ADamagedCountMakesUpNoUsers) {
  start();
  const std::uint32_t csid = sign_in();
  control::ctrl_snapshot* list = user_snapshot(csid);
  server->send(users(named("keep", 2, 0), 2));
  server->send(users(named("real", 1, 0), 0xFFFFFFFFu, {"keep0"}));
  sync(csid);
  std::vector<control::user_entry> held;
  ASSERT_EQ(control::ctrl_get_user_list(list, held), 0);
  std::vector<std::string> nicks;
  for (const auto& u : held) nicks.push_back(u.nickname);
  EXPECT_EQ(nicks, (std::vector<std::string>{"keep0", "keep1", "real0"}));
  control::ctrl_release_snapshot(list);
}

// Between the TCP connection and the login answer the room server has a
// deadline: a handshake that stalls, or a login never answered, ends the
// session instead of holding it (and its password) for ever.
TEST_F(HostileServerTest, AStalledHandshakeOrAnUnansweredLoginEndsAtTheDeadline) {
  config.timing.login_timeout_ms = 500;
  start();
  struct Case {
    const char* what;
    room_server::accept_mode mode;
    bool answer_login;
  };
  const Case cases[] = {
      {"stalled handshake", room_server::accept_mode::silent, true},
      {"login not answered", room_server::accept_mode::tls, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server->set_accept_mode(c.mode);
    const auto standard = standard_room(script);
    server->set_handler([&, standard](room_server::connection& conn, const net::control_packet& p) {
      if (p.command == cmd::login && !c.answer_login) return;
      standard(conn, p);
    });
    const std::uint32_t csid = control::ctrl_take_session_id();
    ASSERT_EQ(control::ctrl_open_remote_session("demo", csid, "secret"), 0);
    EXPECT_TRUE(log.wait_for(session_line(csid, 2, "connection_timeout"), 20s)) << ::testing::PrintToString(log.lines());
  }
}

// Names and passwords longer than a sign-in can carry are refused at once,
// not sent to wait for a central server time-out.
TEST_F(HostileServerTest, OverLongNamesAndPasswordsAreRefusedBeforeAnythingIsSent) {
  start();
  const std::string name_limit(control::k_max_room_name_bytes, 'r');
  const std::string password_limit(control::k_max_password_bytes, 'p');
  const struct {
    std::string room, password;
    std::int32_t result;
  } cases[] = {
      {name_limit + "r", "secret", control::ctrl_result::incorrect_login_info},
      {"demo", password_limit + "p", control::ctrl_result::incorrect_login_info},
      {std::string(30000, 'r'), "secret", control::ctrl_result::incorrect_login_info},
      {name_limit, password_limit, control::ctrl_result::success},
  };
  for (const auto& c : cases) {
    const std::uint32_t csid = control::ctrl_take_session_id();
    EXPECT_EQ(control::ctrl_open_remote_session(c.room.c_str(), csid, c.password.c_str()), c.result) << c.room.size();
    if (c.result == control::ctrl_result::success) {
      // Carried: the central server answers (it knows no such room) well before its time-out.
      EXPECT_TRUE(log.wait_for(session_line(csid, 3, "cs_room_not_exists"), 20s)) << ::testing::PrintToString(log.lines());
    }
  }
}

}  // namespace
}  // namespace ctrl_test
