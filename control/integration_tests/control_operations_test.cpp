// Room operations: the packets they send, the results and notices that come
// back, and registration through the central server.

#include <gtest/gtest.h>

#include "control/control_client.h"
#include "control/room_records.h"
#include "support/ctrl_fixture.h"

namespace ctrl_test {
namespace {

namespace cmd = control::room_command;

class OperationsTest : public ControlFixture {
 protected:
  // The newest packet of `command` once `count` of them have arrived.
  net::control_packet nth(std::int32_t command, std::size_t count) {
    // Waits until at least `count` packets of `command` have arrived; the predicate ignores its
    // argument and asks the server for the count again. If the wait fails, the test is marked
    // failed and the loop below may return a default packet.
    EXPECT_TRUE(server->wait_packets([&](const auto&) { return server->count(command) >= count; }));
    net::control_packet last;
    std::size_t seen = 0;
    // Walks the packets in arrival order and keeps the count-th match. For example, a count of 3
    // picks the third room_request even if more have come after it.
    for (const auto& p : server->packets()) {
      if (p.command == command && ++seen == count) last = p;
    }
    return last;
  }
};

TEST_F(OperationsTest, RequestsCarryTheirPayloads) {
  start();
  const std::uint32_t csid = sign_in();

  // A kick goes out as request type 2, with the room in field 2. Field 3 holds a nested packet
  // carrying the count 1, the nickname and the last argument 1.
  ASSERT_EQ(control::ctrl_kick_users("Bob", "demo", csid, 1), 0);
  net::control_packet p = nth(cmd::room_request, 1);
  EXPECT_EQ(p.get_field(1).as_u8(), 2);
  EXPECT_EQ(p.get_field(2).as_bytes(), "demo");
  net::control_packet list;
  ASSERT_TRUE(list.parse(p.get_field(3).as_bytes()));
  EXPECT_EQ(list.get_field(1).as_u32(), 1u);
  EXPECT_EQ(list.get_field(2).as_bytes(), "Bob");
  EXPECT_EQ(list.get_field(3).as_u8(), 1);

  // An empty payload sends no field 3 at all.
  control::room_request_payload empty;
  ASSERT_EQ(control::ctrl_room_request("demo", empty, control::k_request_kick, csid), 0);
  p = nth(cmd::room_request, 2);
  EXPECT_EQ(p.get_field(1).as_u8(), 2);
  EXPECT_FALSE(p.get_field(3).present());

  control::room_request_payload email;
  // The empty middle text is left out of the nested packet, so its field 2 is absent while field 3
  // still follows.
  email.texts = {"old-pw", "", "me@example.org"};
  ASSERT_EQ(control::ctrl_room_request("demo", email, control::k_request_change_password, csid), 0);
  p = nth(cmd::room_request, 3);
  EXPECT_EQ(p.get_field(1).as_u8(), 4);
  net::control_packet texts;
  ASSERT_TRUE(texts.parse(p.get_field(3).as_bytes()));
  EXPECT_EQ(texts.get_field(1).as_bytes(), "old-pw");
  EXPECT_FALSE(texts.get_field(2).present());
  EXPECT_EQ(texts.get_field(3).as_bytes(), "me@example.org");

  // The fifth request checked below is the reset of statistics, with type 3 and no payload.
  for (std::int32_t type : {control::k_request_sign_out, control::k_request_reset_statistics}) {
    ASSERT_EQ(control::ctrl_room_request("demo", empty, type, csid), 0);
  }
  p = nth(cmd::room_request, 5);
  EXPECT_EQ(p.get_field(1).as_u8(), 3);
  EXPECT_FALSE(p.get_field(3).present());
  // Types 0 and 6 return failed and send nothing, which is why the count at the end is still 5.
  EXPECT_EQ(control::ctrl_room_request("demo", empty, 0, csid), control::ctrl_result::failed);
  EXPECT_EQ(control::ctrl_room_request("demo", empty, 6, csid), control::ctrl_result::failed);

  ASSERT_EQ(control::ctrl_set_custom_status(csid, "demo", "back soon"), 0);
  p = nth(cmd::custom_status, 1);
  EXPECT_EQ(p.get_field(1).as_bytes(), "demo");
  EXPECT_EQ(p.get_field(2).as_bytes(), "back soon");
  ASSERT_EQ(control::ctrl_clear_adult_flag(csid, "demo"), 0);
  EXPECT_EQ(nth(cmd::clear_adult_flag, 1).get_field(1).as_bytes(), "demo");

  // A session id that was never opened returns finished and sends no request.
  EXPECT_EQ(control::ctrl_kick_users("Bob", "demo", csid + 100, 0), control::ctrl_result::finished);
  EXPECT_EQ(server->count(cmd::room_request), 5u);
}

TEST_F(OperationsTest, ResultsAndNoticesReachTheCallback) {
  start();
  const std::uint32_t csid = sign_in();
  const std::string id = std::to_string(csid);
  // Field 0 carries the code that the callback line reports last; field 1 carries the kind.
  net::control_packet result(cmd::operation_result);
  result.add_field(net::make_field_u32(0, 24));
  result.add_field(net::make_field_u8(1, 4));
  result.add_field(net::make_field_text(2, "demo"));
  server->send(result);
  EXPECT_TRUE(log.wait_for("op 4 " + id + " demo 24"));

  // Without field 0 the code reads as 0, and the unlisted kind 9 is passed through as it stands.
  net::control_packet unknown(cmd::operation_result);
  unknown.add_field(net::make_field_u8(1, 9));
  unknown.add_field(net::make_field_text(2, "demo"));
  server->send(unknown);
  EXPECT_TRUE(log.wait_for("op 9 " + id + " demo 0"));

  // These commands coming from the server reach the callback as kinds 6 and 7, with their text
  // taken from field 0.
  for (const auto& [command, kind] : {std::pair{cmd::clear_adult_flag, 6}, std::pair{cmd::newer_version, 7}}) {
    net::control_packet notice(command);
    notice.add_field(net::make_field_text(0, "notice text"));
    server->send(notice);
    EXPECT_TRUE(log.wait_for("op " + std::to_string(kind) + " " + id + " notice text 0"));
  }
}

TEST_F(OperationsTest, RegistrationGoesThroughTheCentralServer) {
  // Registration status 2 for "taken" makes the answer report code 22.
  scenario.registrations["taken"].status = 2;
  start();
  control::room_request_payload payload;
  payload.registration = {"pw", "me@example.org", "en", "x", "y"};
  // No session is needed.
  ASSERT_EQ(control::ctrl_room_request("newroom", payload, control::k_request_register, 0), 0);
  EXPECT_TRUE(log.wait_for("op 5 0 newroom 0"));
  // The session id 99 is not used: the line reports 0, just as for the call above.
  ASSERT_EQ(control::ctrl_room_request("taken", payload, control::k_request_register, 99), 0);
  EXPECT_TRUE(log.wait_for("op 5 0 taken 22"));
}

}  // namespace
}  // namespace ctrl_test
