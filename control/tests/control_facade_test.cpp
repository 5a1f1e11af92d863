// The façade before start and after stop, and the room record readers'
// handling of forged counts.

#include <gtest/gtest.h>

#include "control/control_client.h"
#include "control/room_records.h"

namespace control {
namespace {

// Every entry point is called with throwaway arguments before any ctrl_start. Each must return
// not_initialized, write no output and hand out no session id.
TEST(ControlFacade, EveryCallBeforeStartIsNotInitialized) {
  ctrl_stop();  // safe without a start
  ctrl_snapshot* snap = nullptr;
  room_request_payload payload;
  std::vector<room_info> rooms;
  room_statistics statistics;
  room_profile profile;
  std::int32_t count = 0;
  std::vector<operator_entry> operators;
  std::vector<config_entry> slots;
  const std::int32_t results[] = {
      ctrl_open_remote_session("r", 1, "p"),
      ctrl_close_session(1),
      ctrl_room_request("r", payload, k_request_register, 1),
      ctrl_kick_users("u", "r", 1, 0),
      ctrl_set_custom_status(1, "r", "s"),
      ctrl_clear_adult_flag(1, "r"),
      ctrl_create_snapshot("r", 1, 0, 0, &snap),
      ctrl_refresh_snapshot(nullptr),
      ctrl_apply_snapshot(nullptr),
      ctrl_release_snapshot(nullptr),
      ctrl_get_room_list(nullptr, rooms),
      ctrl_get_statistics(nullptr, statistics),
      ctrl_get_profile(profile, nullptr),
      ctrl_get_operator_count(nullptr, count),
      ctrl_get_operators(operators, nullptr),
      ctrl_get_config(slots, nullptr),
      ctrl_accept_certificate("127.0.0.1:1", "AB"),
  };
  for (std::size_t i = 0; i < std::size(results); ++i) {
    EXPECT_EQ(results[i], ctrl_result::not_initialized) << "call " << i;
  }
  // A refused create call must leave its out-pointer unwritten.
  EXPECT_EQ(snap, nullptr);
  EXPECT_EQ(ctrl_take_session_id(), 0u);
}

TEST(ControlFacade, StartTwiceIsRefusedAndStopFreesEverything) {
  ctrl_config config;
  // The override keeps the central client off the login hosts. An all-zero installation is
  // replaced by a drawn value and written back through the pointer.
  config.central_override = central_host{"127.0.0.1", 9};
  std::array<std::uint32_t, 4> installation{};
  ASSERT_EQ(ctrl_start(&installation, {}, config), 0);
  EXPECT_NE(installation, (std::array<std::uint32_t, 4>{}));  // drawn when none is given
  EXPECT_EQ(ctrl_start(nullptr, {}, config), start_result::already_started);
  EXPECT_EQ(ctrl_take_session_id(), 1u);
  EXPECT_EQ(ctrl_take_session_id(), 2u);
  // Csid 3 was never opened: close reports no_such_session, status and snapshot calls report
  // finished, and a room request of kind 9 reports failed.
  EXPECT_EQ(ctrl_close_session(3), ctrl_result::no_such_session);
  EXPECT_EQ(ctrl_set_custom_status(3, "r", "s"), ctrl_result::finished);
  room_request_payload payload;
  EXPECT_EQ(ctrl_room_request("r", payload, 9, 3), ctrl_result::failed);
  ctrl_snapshot* snap = nullptr;
  EXPECT_EQ(ctrl_create_snapshot("r", 3, 0, 0, &snap), ctrl_result::finished);
  ctrl_stop();
  // After ctrl_stop every call falls back to not_initialized.
  EXPECT_EQ(ctrl_close_session(3), ctrl_result::not_initialized);
  // Started again after a stop, the counter starts over.
  ASSERT_EQ(ctrl_start(nullptr, {}, config), 0);
  EXPECT_EQ(ctrl_take_session_id(), 1u);
  ctrl_stop();
}

TEST(RoomRecords, ForgedCountsAreBoundedByTheFieldsPresent) {
  // A configuration list that claims four billion entries: read no further
  // than its three fields can reach.
  net::control_packet list(-1);
  list.add_field(net::make_field_u32(1, 0xFFFFFFFFu));
  list.add_field(net::make_field_text(2, "name"));
  list.add_field(net::make_field_text(4, "value"));
  // Each reader bounds its loop by the fields actually present, so a forged count yields at most
  // as many entries as there are fields.
  const config_map config = read_config_list(list.serialize());
  ASSERT_LE(config.size(), 3u);
  ASSERT_TRUE(config.contains("name"));
  EXPECT_EQ(config.at("name").value, "value");

  net::control_packet users(-1);
  users.add_field(net::make_field_u32(1, 0x7FFFFFFFu));
  users.add_field(net::make_field_bytes(2, write_user_entry(user_entry{"ann", 1, 2, 3, 4, 5, 6})));
  const auto list_of_users = read_user_list(users.serialize());
  ASSERT_LE(list_of_users.size(), 2u);
  EXPECT_EQ(list_of_users[0].nickname, "ann");
  // The record goes out through write_user_entry and back through read_user_list; field5 sits at a
  // different position on the wire than in the struct.
  EXPECT_EQ(list_of_users[0].field5, 5u);  // member order differs from the wire order
}

TEST(RoomRecords, OperatorRecordsStopAtARecordThatDoesNotFit) {
  // The appended record's leading length byte claims more bytes than are left. Reading stops there
  // but keeps the earlier records, and names come back lowercased, Alice as alice.
  std::string bytes = write_operator_records({{"Alice", 3}, {"bob", 1}});
  bytes += std::string("\x09" "cut", 4);  // claims 9 bytes, has 3
  const auto ops = read_operator_records(bytes);
  EXPECT_EQ(ops, (std::map<std::string, std::int32_t>{{"alice", 3}, {"bob", 1}}));
}

TEST(RoomRecords, RecordsReadBackAsWritten) {
  room_info info;
  info.nickname = "demo";
  info.flags = 1;
  info.status = 3;
  info.membership = 2;
  info.status_text = "away";
  EXPECT_EQ(read_room_info(write_room_info(info)), info);
  const room_profile profile{"a", "b", "c", "d", 99, "f"};
  EXPECT_EQ(read_profile(write_profile(profile)), profile);
  EXPECT_EQ(read_statistics(write_statistics({1ull << 40, 5})), (room_statistics{1ull << 40, 5}));
  // Item ids 4 and 5 address wire fields 6 and 4.
  EXPECT_EQ(profile_item_text(profile, 4), "f");
  EXPECT_EQ(profile_item_text(profile, 5), "d");
  // Item 6 is the numeric member, returned as decimal text.
  EXPECT_EQ(profile_item_text(profile, 6), "99");
  // Input too short to parse gives a default room_info rather than an error.
  EXPECT_EQ(read_room_info("x"), room_info{});  // too short to parse: empty members
}

}  // namespace
}  // namespace control
