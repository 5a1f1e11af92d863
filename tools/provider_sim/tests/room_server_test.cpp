// The simulated room servers over loopback, against the console's TLS
// session in the client role: handshake, greeting, login, and the faults
// that act on the connection.
#include "tools/provider_sim/room_server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "net/tls_session.h"
#include "support/room_test_client.h"
#include "support/tls_folder.h"
#include "tools/provider_sim/certificate.h"
#include "tools/provider_sim/scenario.h"

namespace provider_sim {
namespace {

using testing::room_test_client;

// Port 0 lets the server pick a free port, which the tests read back through port(). The "cut"
// room carries its own corrupt_at fault, so a fault can come from the room as well as from the
// server options.
constexpr const char* rooms_json = R"({
  "room_servers": {"rs": {"port": 0}},
  "rooms": {
    "demo": {"password": "demo-pw", "server": "rs", "users": [{"nickname": "a"}]},
    "cut":  {"password": "cut-pw", "server": "rs", "session_faults": {"corrupt_at": "after_login"}}
  }
})";

// Static locals create the folder and the certificate once for the whole test program, and later
// calls reuse them. A failure is reported, but the unfilled files are still returned.
const certificate_files& test_certificate() {
  static const testing::scoped_folder folder;
  static const certificate_files files = [] {
    certificate_files f;
    std::string error;
    if (!ensure_certificate(folder.path(), false, f, error)) ADD_FAILURE() << error;
    return f;
  }();
  return files;
}

// Failures use EXPECT rather than ASSERT because gtest's ASSERT macros cannot be used in a
// function that returns a value. A server is returned even if starting it failed.
std::unique_ptr<room_server> start_server(bool tls1_only, session_faults faults = {}, const char* json = rooms_json) {
  std::string error;
  room_server_options options;
  options.name = "rs";
  options.tls = make_server_context(test_certificate(), tls1_only, error);
  EXPECT_TRUE(options.tls) << error;
  options.faults = faults;
  auto server = std::make_unique<room_server>(parse_scenario(json, "test"), options, nullptr);
  EXPECT_TRUE(server->start(error)) << error;
  return server;
}

TEST(RoomServer, GreetsAndLogsInOverEveryTlsVersionItOffers) {
  // One pass uses the default context and one is limited to TLS 1.0. The negotiated protocol is
  // read only after the greeting arrives, when the handshake is done.
  for (bool tls1_only : {false, true}) {
    SCOPED_TRACE(tls1_only ? "TLS 1.0 only" : "default");
    auto server = start_server(tls1_only);
    room_test_client client;
    ASSERT_TRUE(client.connect(server->port()));
    ASSERT_TRUE(client.send(testing::hello_packet()));
    const auto greeting = client.read_packet();
    ASSERT_TRUE(greeting);
    EXPECT_EQ(greeting->command, 101);
    if (tls1_only) {
      EXPECT_EQ(client.protocol(), "TLSv1");
    } else {
      EXPECT_EQ(client.protocol(), "TLSv1.3");
    }

    // Raw command numbers: 102 is the login, 103 its answer with the room count in field 5, and
    // 107 the sign-in with the room name in field 2.
    net::control_packet login(102);
    login.add_field(net::make_field_bytes(1, "demo"));
    login.add_field(net::make_field_bytes(2, "demo-pw"));
    ASSERT_TRUE(client.send(login));
    const auto answer = client.read_packet();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->command, 103);
    EXPECT_EQ(answer->get_field(1).as_u8(), 0);
    EXPECT_EQ(answer->get_field(5).as_u32(), 1u);
    const auto sign_in = client.read_packet();
    ASSERT_TRUE(sign_in);
    EXPECT_EQ(sign_in->command, 107);
    EXPECT_EQ(sign_in->get_field(1).as_u8(), 0);
    EXPECT_EQ(sign_in->get_field(2).as_bytes(), "demo");
  }
}

TEST(RoomServer, InjectsConnectionFaultsAtTheirSteps) {
  struct Case {
    const char* name;
    session_faults faults;
    const char* room;
    int packets_before;  // packets that still arrive (hello, login sent as needed)
    bool tls_failure;
    std::size_t body_at_least;  // largest body seen
  };
  // packets_before counts what arrives before the fault takes effect: none when dropped after the
  // hello, only the greeting when dropped after the greeting. The "cut" room's case gets the
  // greeting and the login answer and then a broken TLS record.
  const Case cases[] = {
      {"drop after the hello", {.drop_at = protocol_step::after_hello}, "demo", 0, false, 0},
      {"drop after the greeting", {.drop_at = protocol_step::after_greeting}, "demo", 1, false, 0},
      {"oversize frame after the greeting", {.oversize_at = protocol_step::after_greeting}, "demo", 2, false,
       oversize_frame_body},
      {"corrupt record after the login (room's own fault)", {}, "cut", 2, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto server = start_server(false, c.faults);
    room_test_client client;
    ASSERT_TRUE(client.connect(server->port()));
    ASSERT_TRUE(client.send(testing::hello_packet()));
    int got = 0;
    bool login_sent = false;
    // The server goes on after an oversize frame; the client is the one to give up.
    while (client.largest_body() < oversize_frame_body) {
      const auto p = client.read_packet();
      if (!p) break;
      ++got;
      if (p->command == 101 && !login_sent) {
        net::control_packet login(102);
        login.add_field(net::make_field_bytes(1, c.room));
        // The password is the room name plus "-pw", which matches both rooms of this scenario.
        login.add_field(net::make_field_bytes(2, std::string(c.room) + "-pw"));
        ASSERT_TRUE(client.send(login));
        login_sent = true;
      }
    }
    // Every case must end by a close, a TLS failure or an oversize frame, never by the client's
    // read timeout.
    EXPECT_FALSE(client.timed_out());
    EXPECT_EQ(got, c.packets_before);
    EXPECT_EQ(client.tls_failed(), c.tls_failure);
    EXPECT_GE(client.largest_body(), c.body_at_least);
  }
}

TEST(RoomServer, SendsTheUsersOfALargeRoomInOneFetchAnswer) {
  auto server = start_server(false, {}, R"({"room_servers": {"rs": {}},
    "rooms": {"big": {"password": "big-pw", "server": "rs", "generated_users": 50000}}})");
  room_test_client client;
  ASSERT_TRUE(client.connect(server->port()));
  const auto answer = client.log_in("big", "big-pw");
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->get_field(1).as_u8(), 0);
  net::control_packet fetch(108);
  fetch.add_field(net::make_field_u8(1, control::data_kind::users));
  fetch.add_field(net::make_field_bytes(2, "big"));
  ASSERT_TRUE(client.send(fetch));
  // Writing, sealing and reading 50,000 records takes a while under the
  // sanitizers on a busy machine: more than the default 20 s was seen.
  const auto users = client.read_command(109, std::chrono::minutes(2));
  ASSERT_TRUE(users);
  EXPECT_EQ(users->get_field(0).as_u32(), 0u);
  net::control_packet list;
  ASSERT_TRUE(list.parse(users->get_field(3).data));
  ASSERT_EQ(list.get_field(1).as_u32(), 50000u);
  // One count field plus one field per user: 50,001 fields in all.
  EXPECT_EQ(list.all_fields().size(), 50001u);
}

TEST(RoomServer, DropsAfterTheGivenNumberOfBytes) {
  // The server cuts the connection once it has sent 700 bytes. Either a plain close or a broken
  // TLS record is accepted as the way the client sees the cut, and exactly 700 bytes must have
  // arrived.
  auto server = start_server(false, {.drop_after_bytes = 700});
  room_test_client client;
  ASSERT_TRUE(client.connect(server->port()));
  ASSERT_TRUE(client.send(testing::hello_packet()));
  while (client.read_packet()) {
  }
  EXPECT_TRUE(client.closed() || client.tls_failed());
  EXPECT_EQ(client.bytes_received(), 700u);
}

}  // namespace
}  // namespace provider_sim
