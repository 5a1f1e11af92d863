// Snapshots: fetch and fill, out-of-order answers, invalidation, change
// notifications, applies with item results, the result codes of the getters
// and setters, and release from inside a callback.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "control/control_client.h"
#include "control/room_records.h"
#include "control/tvs_control_client.h"
#include "support/ctrl_fixture.h"

namespace ctrl_test {
namespace {

using namespace std::chrono_literals;
namespace cmd = control::cmd;
using control::ctrl_result::fetch_outstanding;
using control::ctrl_result::fetch_sent;

// Each test drives the client only through the control:: functions against the fixture's scripted
// room server, and waits on the fixture's log. A "snap" line there names the event and the
// snapshot kind, so "snap 1 2 demo" is event 1 for kind 2 in room demo.
class SnapshotTest : public ControlFixture {
 protected:
  void SetUp() override {
    ControlFixture::SetUp();
    // "zed" is scripted before "ann", so the order check below shows the client sorts by nickname
    // rather than keeping the server's order. zed carries six distinct numbers so the whole-entry
    // comparison covers every field.
    script->users = {{"zed", 1, 2, 3, 4, 5, 6}, {"ann", 0, 0, 0, 0, 0, 0}};
    // "Boss" is capitalised on purpose: the operator test expects "boss", which shows the client
    // folds operator names to lower case.
    script->operators = {{"Boss", 3}, {"helper", 1}};
  }

  // EXPECT_EQ is used because ASSERT_* cannot be used in a function that returns a value. On
  // failure the test carries on with the null pointer. The default flags register the snapshot for
  // server changes.
  control::ctrl_snapshot* create(std::uint32_t csid, std::int32_t kind, std::int32_t flags = control::k_snapshot_flag_notify) {
    control::ctrl_snapshot* s = nullptr;
    EXPECT_EQ(control::ctrl_create_snapshot("demo", csid, kind, flags, &s), 0);
    return s;
  }
  // Packets from the server are handled in order: once this marker's result
  // is reported, everything sent before it has been handled.
  void sync(std::uint32_t csid) {
    // The counter is static, so markers stay distinct across every test in the process and a line
    // logged by an earlier sync cannot satisfy this wait. It is incremented before use, so the
    // first marker is 101.
    static int marker = 100;
    // The result packet carries only field 1, the operation, and no room. The logged room is
    // therefore empty, which is why two spaces stand before the result 0.
    net::control_packet p(cmd::operation_result);
    p.add_field(net::make_field_u8(1, static_cast<std::uint8_t>(++marker)));
    server->send(p);
    ASSERT_TRUE(log.wait_for("op " + std::to_string(marker) + " " + std::to_string(csid) + "  0"));
  }
};

TEST_F(SnapshotTest, UserListIsFetchedThenFollowsServerChanges) {
  start();
  const std::uint32_t csid = sign_in();
  control::ctrl_snapshot* users = create(csid, control::k_snapshot_userlist);
  std::vector<control::user_entry> list;
  // Before any refresh the snapshot holds no copy, and the getter reports not_filled instead of an
  // empty list.
  EXPECT_EQ(control::ctrl_get_user_list(users, list), control::ctrl_result::not_filled);
  // The first refresh sends a fetch. A second refresh while the answer is pending sends nothing
  // and reports fetch_outstanding, so the server sees exactly one fetch.
  EXPECT_EQ(control::ctrl_refresh_snapshot(users), fetch_sent);
  EXPECT_EQ(control::ctrl_refresh_snapshot(users), fetch_outstanding);
  // Event 1 is the fill after the fetch answer, for kind 2, the user list.
  ASSERT_TRUE(log.wait_for("snap 1 2 demo"));
  EXPECT_EQ(server->count(cmd::fetch), 1u);
  ASSERT_EQ(control::ctrl_get_user_list(users, list), 0);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].nickname, "ann");  // nickname order
  // zed is compared as a whole entry, so each of its six numbers must have survived the fetch.
  EXPECT_EQ(list[1], (control::user_entry{"zed", 1, 2, 3, 4, 5, 6}));

  // The cache is valid now: a second snapshot fills without a fetch.
  control::ctrl_snapshot* second = create(csid, control::k_snapshot_userlist, 0);
  // Created with flags 0, this snapshot is not registered for changes. The refresh answers 0,
  // filled from the cache, and the fetch count stays at 1.
  EXPECT_EQ(control::ctrl_refresh_snapshot(second), 0);
  EXPECT_EQ(server->count(cmd::fetch), 1u);

  // 114: one added, one changed, one removed.
  net::control_packet update(cmd::users_update);
  // Layout of a users update: field 2 is the number of entries, the entries follow from field 3,
  // then comes a removal count and the removed names. With 2 entries they sit in fields 3 and 4,
  // the removal count 1 in field 5 and "ann" in field 6.
  update.add_field(net::make_field_text(1, "demo"));
  update.add_field(net::make_field_u32(2, 2));
  // bob is new. zed's field2 goes from 1 to 2 and ann is removed, so the registered list becomes
  // bob then zed.
  update.add_field(net::make_field_bytes(3, control::write_user_entry({"bob", 1, 0, 0, 0, 0, 0})));
  update.add_field(net::make_field_bytes(4, control::write_user_entry({"zed", 2, 0, 0, 0, 0, 0})));
  update.add_field(net::make_field_u32(5, 1));
  update.add_field(net::make_field_text(6, "ann"));
  server->send(update);
  // Event 2 is a change pushed by the server. It reaches only the registered snapshot.
  ASSERT_TRUE(log.wait_for("snap 2 2 demo"));
  ASSERT_EQ(control::ctrl_get_user_list(users, list), 0);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].nickname, "bob");
  EXPECT_EQ(list[1].field2, 2u);
  // The unregistered snapshot keeps its copy.
  ASSERT_EQ(control::ctrl_get_user_list(second, list), 0);
  EXPECT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].nickname, "ann");

  // 115: everybody gone.
  net::control_packet cleared(cmd::users_cleared);
  cleared.add_field(net::make_field_text(1, "demo"));
  // No snap line is awaited here; the marker sync proves the cleared packet was handled before the
  // getter reads.
  server->send(cleared);
  sync(csid);
  ASSERT_EQ(control::ctrl_get_user_list(users, list), 0);
  EXPECT_TRUE(list.empty());

  // Invalidated: the next refresh fetches again.
  net::control_packet invalid(cmd::invalidate);
  // Field 1 names the data kind to drop from the cache, and field 2 names the room.
  invalid.add_field(net::make_field_u8(1, control::k_data_users));
  invalid.add_field(net::make_field_text(2, "demo"));
  server->send(invalid);
  sync(csid);
  // The unregistered snapshot now fetches again, because the invalidation dropped the cached user
  // list.
  EXPECT_EQ(control::ctrl_refresh_snapshot(second), fetch_sent);
  // This is the second fill event overall; the first came from the fetch at the start of the test.
  ASSERT_TRUE(log.wait_times("snap 1 2 demo", 2));
  EXPECT_EQ(server->count(cmd::fetch), 2u);
  control::ctrl_release_snapshot(users);
  control::ctrl_release_snapshot(second);
}

TEST_F(SnapshotTest, AnAnswerOutOfOrderDiscardsTheRequestsBeforeIt) {
  // Fetches are held back and answered by the test.
  server->set_handler([inner = standard_room(script)](room_server::connection& c, const net::control_packet& p) {
    // Fetches are swallowed here. Every other packet still gets the standard room's answers, so
    // sign-in and sync keep working.
    if (p.command != cmd::fetch) inner(c, p);
  });
  start();
  const std::uint32_t csid = sign_in();
  net::control_packet invalid(cmd::invalidate);  // so the configuration is fetched too
  invalid.add_field(net::make_field_u8(1, control::k_data_config));
  invalid.add_field(net::make_field_text(2, "demo"));
  server->send(invalid);
  // The sync ensures the invalidation is handled before the config refresh. Otherwise the refresh
  // could answer 0 from the login cache and send no fetch.
  sync(csid);

  control::ctrl_snapshot* users = create(csid, control::k_snapshot_userlist);
  control::ctrl_snapshot* config = create(csid, control::k_snapshot_config);
  // Users are requested first and config second, so answering only the config is an answer out of
  // order.
  EXPECT_EQ(control::ctrl_refresh_snapshot(users), fetch_sent);
  EXPECT_EQ(control::ctrl_refresh_snapshot(config), fetch_sent);
  // Both fetches must have reached the server before the answer is sent. Otherwise the client
  // could see the answer before the users request is on record as outstanding.
  ASSERT_TRUE(server->wait_packets([&](const auto&) { return server->count(cmd::fetch) == 2; }));

  net::control_packet answer(cmd::fetch_answer);
  answer.add_field(net::make_field_u8(1, control::k_data_config));
  answer.add_field(net::make_field_text(2, "demo"));
  // The answer carries one entry, audio_mode with value "3". The getter fills slots by name from
  // it.
  answer.add_field(net::make_field_bytes(3, control::write_config_list({{1, "audio_mode", "3", 0, ""}})));
  server->send(answer);
  ASSERT_TRUE(log.wait_for("snap 1 4 demo"));
  // Slots are looked up by name. The known name gets the value "3", and the unknown one is marked
  // with number 1.
  std::vector<control::config_entry> slots{{0, "audio_mode", "", 0, ""}, {0, "missing", "", 0, ""}};
  ASSERT_EQ(control::ctrl_get_config(slots, config), 0);
  EXPECT_EQ(slots[0].value, "3");
  EXPECT_EQ(slots[1].number, 1);

  // The users request was dropped: no event, still unfilled and outstanding.
  sync(csid);
  EXPECT_FALSE(log.contains("snap 1 2 demo"));
  std::vector<control::user_entry> list;
  EXPECT_EQ(control::ctrl_get_user_list(users, list), control::ctrl_result::not_filled);
  // The dropped request still counts as outstanding, so a new refresh does not send another fetch.
  EXPECT_EQ(control::ctrl_refresh_snapshot(users), fetch_outstanding);
  control::ctrl_release_snapshot(users);
  control::ctrl_release_snapshot(config);
}

TEST_F(SnapshotTest, ProfileApplyReportsItemResultsAndUpdatesOtherSnapshots) {
  start();
  const std::uint32_t csid = sign_in();
  control::ctrl_snapshot* editor = create(csid, control::k_snapshot_profile);
  control::ctrl_snapshot* viewer = create(csid, control::k_snapshot_profile);
  // Both refreshes answer 0, filled without a fetch. Only the apply below talks to the server.
  ASSERT_EQ(control::ctrl_refresh_snapshot(editor), 0);
  ASSERT_EQ(control::ctrl_refresh_snapshot(viewer), 0);
  // No edit has been made yet, so there is nothing to send.
  EXPECT_EQ(control::ctrl_apply_snapshot(editor), control::ctrl_result::nothing_to_apply);

  control::profile_apply_result applied;
  set_on_snapshot([&](control::ctrl_snapshot* s, std::int32_t event, const void* argument) {
    // Event 3 is the result of this snapshot's apply. It is copied out because the test reads it
    // after the callback returned.
    if (s == editor && event == 3) applied = *static_cast<const control::profile_apply_result*>(argument);
  });
  // Item 6 with the current number is no edit; items 1 and 4 are.
  ASSERT_EQ(control::ctrl_set_profile(editor, {{6, "42"}, {1, "new one"}, {4, "new six"}}), 0);
  control::room_profile shown;
  ASSERT_EQ(control::ctrl_get_profile(shown, editor), 0);
  EXPECT_EQ(shown.text1, "new one");
  EXPECT_EQ(shown.text6, "new six");
  // The script holds the apply's answer, so the snapshot's state while an apply is outstanding can
  // be checked.
  script->hold_applies = true;
  ASSERT_EQ(control::ctrl_apply_snapshot(editor), 0);
  // While an apply is outstanding, further edits are refused with apply_outstanding.
  EXPECT_EQ(control::ctrl_set_profile(editor, {{2, "x"}}), control::ctrl_result::apply_outstanding);
  // The edits already went out with the apply, so a second apply finds nothing left to send.
  EXPECT_EQ(control::ctrl_apply_snapshot(editor), control::ctrl_result::nothing_to_apply);

  const net::control_packet sent = [&] {
    EXPECT_TRUE(server->wait_packets([&](const auto&) { return server->count(cmd::profile) == 1; }));
    for (const auto& p : server->packets()) {
      if (p.command == cmd::profile) return p;
    }
    return net::control_packet();
  }();
  // The packet lists 2 edited items. Item 1 comes with its text in fields 3 and 4, then item 4
  // from field 5. Item 6 is not sent because its value was unchanged.
  EXPECT_EQ(sent.get_field(2).as_u32(), 2u);
  EXPECT_EQ(sent.get_field(3).as_u32(), 1u);
  EXPECT_EQ(sent.get_field(4).as_bytes(), "new one");
  EXPECT_EQ(sent.get_field(5).as_u32(), 4u);

  script->hold_applies = false;
  // Sends the answers held back while hold_applies was set.
  release_held_answers(*server, *script);
  // The apply result (event 3) reaches the editor and a change (event 2) reaches the viewer. The
  // waits do not check which came first.
  ASSERT_TRUE(log.wait_for("snap 3 3 demo"));
  ASSERT_TRUE(log.wait_for("snap 2 3 demo"));
  EXPECT_EQ(applied.result, 0);
  ASSERT_EQ(applied.items.size(), 2u);
  EXPECT_EQ(applied.items[0].item, 1);
  EXPECT_EQ(applied.items[1].text, "new six");
  ASSERT_EQ(control::ctrl_get_profile(shown, viewer), 0);
  EXPECT_EQ(shown.text1, "new one");
  EXPECT_EQ(shown.text6, "new six");
  EXPECT_EQ(shown.number, 42u);
  // The callback is cleared before `applied` goes out of scope, so no later event writes into a
  // destroyed local.
  set_on_snapshot(nullptr);
  control::ctrl_release_snapshot(editor);
  control::ctrl_release_snapshot(viewer);
}

TEST_F(SnapshotTest, OperatorsAreFoldedAndAppliedAtOnce) {
  start();
  const std::uint32_t csid = sign_in();
  control::ctrl_snapshot* ops = create(csid, control::k_snapshot_oplist | 0,
                                       control::k_snapshot_flag_notify | control::k_snapshot_flag_apply_at_once);
  ASSERT_EQ(control::ctrl_refresh_snapshot(ops), fetch_sent);
  ASSERT_TRUE(log.wait_for("snap 1 5 demo"));
  std::vector<control::operator_entry> list;
  ASSERT_EQ(control::ctrl_get_operators(list, ops), 0);
  // "Boss" from the script comes back folded to "boss".
  EXPECT_EQ(list, (std::vector<control::operator_entry>{{"boss", 3}, {"helper", 1}}));

  ASSERT_EQ(control::ctrl_set_operators({{"NewGuy", 2}}, ops), 0);  // applies at once
  ASSERT_EQ(control::ctrl_get_operators(list, ops), 0);
  // The local list already shows the addition, folded to "newguy", before the server's answer.
  EXPECT_EQ(list, (std::vector<control::operator_entry>{{"boss", 3}, {"helper", 1}, {"newguy", 2}}));
  // Event 3 for kind 5 is the result of the at-once apply of the addition.
  ASSERT_TRUE(log.wait_for("snap 3 5 demo"));
  // "HELPER" matches "helper" because names are compared after folding.
  EXPECT_EQ(control::ctrl_remove_operators({"HELPER"}, ops), 0);
  // Two operators packets have gone out: the addition, then the removal.
  ASSERT_TRUE(server->wait_packets([&](const auto&) { return server->count(cmd::operators) == 2; }));
  const auto packets = server->packets();
  net::control_packet removal;
  // The loop keeps the last operators packet, which is the removal.
  for (const auto& p : packets) {
    if (p.command == cmd::operators) removal = p;
  }
  // The layout matches the users update: 0 entries, so the removal count 1 lands in field 3 and
  // the folded name in field 4.
  EXPECT_EQ(removal.get_field(2).as_u32(), 0u);
  EXPECT_EQ(removal.get_field(3).as_u32(), 1u);
  EXPECT_EQ(removal.get_field(4).as_bytes(), "helper");
  std::int32_t count = 0;
  ASSERT_EQ(control::ctrl_get_operator_count(ops, count), 0);
  // boss and newguy remain after helper's removal.
  EXPECT_EQ(count, 2);
  control::ctrl_release_snapshot(ops);
}

TEST_F(SnapshotTest, ResultCodes) {
  start();
  const std::uint32_t csid = sign_in();
  control::ctrl_snapshot* s = nullptr;
  // "elsewhere" is not the session's room, so creation fails before kind 6 or csid are ever
  // considered.
  EXPECT_EQ(control::ctrl_create_snapshot("elsewhere", csid, control::k_snapshot_statistics, 0, &s),
            control::ctrl_result::not_controlled_room);
  // Kind 6 is not a snapshot kind the client accepts.
  EXPECT_EQ(control::ctrl_create_snapshot("demo", csid, 6, 0, &s), control::ctrl_result::failed);
  // An unknown session id answers finished, the same code as a closed session, and the
  // out-parameter stays null.
  EXPECT_EQ(control::ctrl_create_snapshot("demo", csid + 50, 1, 0, &s), control::ctrl_result::finished);
  EXPECT_EQ(s, nullptr);

  control::ctrl_snapshot* stats = create(csid, control::k_snapshot_statistics);
  control::room_statistics st;
  std::vector<control::room_info> rooms;
  // Each getter or setter of another kind answers failed. The getter of its own kind answers
  // not_filled, and an apply without edits answers nothing_to_apply.
  EXPECT_EQ(control::ctrl_get_statistics(stats, st), control::ctrl_result::not_filled);
  EXPECT_EQ(control::ctrl_get_room_list(stats, rooms), control::ctrl_result::failed);
  EXPECT_EQ(control::ctrl_set_config(stats, {}), control::ctrl_result::failed);
  EXPECT_EQ(control::ctrl_apply_snapshot(stats), control::ctrl_result::nothing_to_apply);
  // Statistics are served from the cache without a fetch.
  EXPECT_EQ(control::ctrl_refresh_snapshot(stats), 0);
  ASSERT_EQ(control::ctrl_get_statistics(stats, st), 0);
  EXPECT_EQ(st, (control::room_statistics{1234, 7}));

  // Config: an unknown name is no edit, so nothing to apply.
  control::ctrl_snapshot* config = create(csid, control::k_snapshot_config);
  ASSERT_EQ(control::ctrl_refresh_snapshot(config), 0);  // cached by the login answer
  EXPECT_EQ(control::ctrl_set_config(config, {{"no_such_name", "1"}}), 0);
  EXPECT_EQ(control::ctrl_set_config(config, {{"audio_mode", "2"}}), 0);  // the current value
  EXPECT_EQ(control::ctrl_apply_snapshot(config), control::ctrl_result::nothing_to_apply);

  // 113 reaches the registered statistics snapshot.
  net::control_packet update(cmd::statistics_update);
  // Field 1 names the room and field 2 carries the encoded statistics.
  update.add_field(net::make_field_text(1, "demo"));
  update.add_field(net::make_field_bytes(2, control::write_statistics({99, 1})));
  server->send(update);
  // Event 2 for kind 1, the statistics snapshot.
  ASSERT_TRUE(log.wait_for("snap 2 1 demo"));
  ASSERT_EQ(control::ctrl_get_statistics(stats, st), 0);
  EXPECT_EQ(st.visits, 99u);

  // The session ends: calls on its snapshots answer 9, getters read the copy.
  ASSERT_EQ(control::ctrl_close_session(csid), 0);
  ASSERT_TRUE(log.wait_for(session_line(csid, 2, "client_closed_connection")));
  // A snapshot of a closed session answers finished to calls that would reach the server.
  EXPECT_EQ(control::ctrl_refresh_snapshot(stats), control::ctrl_result::finished);
  EXPECT_EQ(control::ctrl_get_statistics(stats, st), 0);
  control::ctrl_release_snapshot(stats);
  control::ctrl_release_snapshot(config);
}

TEST_F(SnapshotTest, RoomListFollowsRoomChanges) {
  start();
  const std::uint32_t csid = sign_in();
  control::ctrl_snapshot* rooms = nullptr;
  // A room-list snapshot is accepted with a room name the session does not control.
  ASSERT_EQ(control::ctrl_create_snapshot("ignored", csid, control::k_snapshot_roomlist,
                                          control::k_snapshot_flag_notify, &rooms), 0);
  ASSERT_EQ(control::ctrl_refresh_snapshot(rooms), 0);
  std::vector<control::roomlist_change> changes;
  // Event 2 on a room-list snapshot carries a roomlist_change.
  set_on_snapshot([&](control::ctrl_snapshot*, std::int32_t event, const void* argument) {
    if (event == 2) changes.push_back(*static_cast<const control::roomlist_change*>(argument));
  });
  control::room_info added;
  added.nickname = "second";
  net::control_packet add(cmd::room_list_change);
  // Change kind 0 adds the room whose info is in field 3. Kind 2 below removes the room named in
  // field 2.
  add.add_field(net::make_field_u8(1, 0));
  add.add_field(net::make_field_bytes(3, control::write_room_info(added)));
  server->send(add);
  net::control_packet remove(cmd::room_list_change);
  remove.add_field(net::make_field_u8(1, 2));
  remove.add_field(net::make_field_text(2, "demo"));
  server->send(remove);
  // The marker sync makes both changes handled before the recorded events are counted.
  sync(csid);
  ASSERT_EQ(changes.size(), 2u);
  // The addition reports present 1, and the removal reports present 0 with the removed room's
  // name.
  EXPECT_EQ(changes[0].present, 1);
  EXPECT_EQ(changes[1].present, 0);
  EXPECT_EQ(changes[1].info.nickname, "demo");
  std::vector<control::room_info> list;
  ASSERT_EQ(control::ctrl_get_room_list(rooms, list), 0);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].nickname, "second");
  // The removed room is no longer the session's.
  control::ctrl_snapshot* s = nullptr;
  // After its removal from the room list, "demo" counts as uncontrolled for any snapshot kind.
  EXPECT_EQ(control::ctrl_create_snapshot("demo", csid, 1, 0, &s), control::ctrl_result::not_controlled_room);
  set_on_snapshot(nullptr);
  control::ctrl_release_snapshot(rooms);
}

// Fetch answers that carry no data: 10 (nothing changed) validates the cache
// as it is; an error leaves the snapshot unfilled with its fetch outstanding.
TEST_F(SnapshotTest, FetchAnswersWithoutData) {
  // Every fetch is answered here without data. The users fetch gets no_changes, and every other
  // fetch gets unknown_room.
  server->set_handler([inner = standard_room(script)](room_server::connection& c, const net::control_packet& p) {
    if (p.command != cmd::fetch) return inner(c, p);
    const std::uint8_t kind = p.get_field(1).as_u8();
    net::control_packet answer(cmd::fetch_answer);
    // The result travels in field 0, before the data kind and room fields a normal answer carries.
    const std::int32_t result = kind == control::k_data_users ? control::op_result::no_changes : control::op_result::unknown_room;
    answer.add_field(net::make_field_u32(0, static_cast<std::uint32_t>(result)));
    answer.add_field(net::make_field_u8(1, kind));
    answer.add_field(net::make_field_text(2, "demo"));
    c.send(answer);
  });
  std::mutex mutex;
  std::vector<std::string> results;
  // Records "kind:result" for each fill event (event 1). The mutex guards the vector, which the
  // test body reads at the end.
  set_on_snapshot([&](control::ctrl_snapshot* s, std::int32_t event, const void* argument) {
    if (event != 1) return;
    std::lock_guard lock(mutex);
    results.push_back(std::to_string(control::ctrl_snapshot_kind(s)) + ":" +
                      std::to_string(*static_cast<const std::int32_t*>(argument)));
  });
  start();
  const std::uint32_t csid = sign_in();

  control::ctrl_snapshot* users = create(csid, control::k_snapshot_userlist);
  ASSERT_EQ(control::ctrl_refresh_snapshot(users), fetch_sent);
  ASSERT_TRUE(log.wait_for("snap 1 2 demo"));
  // The list starts non-empty, so the check below shows the getter replaces its contents rather
  // than appending.
  std::vector<control::user_entry> list{{"stale", 0, 0, 0, 0, 0, 0}};
  ASSERT_EQ(control::ctrl_get_user_list(users, list), 0);  // filled from the (empty) cache
  EXPECT_TRUE(list.empty());
  control::ctrl_snapshot* more_users = create(csid, control::k_snapshot_userlist);
  EXPECT_EQ(control::ctrl_refresh_snapshot(more_users), 0);  // the cache counts as valid now

  control::ctrl_snapshot* ops = create(csid, control::k_snapshot_oplist);
  ASSERT_EQ(control::ctrl_refresh_snapshot(ops), fetch_sent);
  ASSERT_TRUE(log.wait_for("snap 1 5 demo"));
  std::vector<control::operator_entry> entries;
  // The refused answer left nothing to fill from, and the fetch still counts as outstanding.
  EXPECT_EQ(control::ctrl_get_operators(entries, ops), control::ctrl_result::not_filled);
  EXPECT_EQ(control::ctrl_refresh_snapshot(ops), fetch_outstanding);
  control::ctrl_snapshot* more_ops = create(csid, control::k_snapshot_oplist);
  EXPECT_EQ(control::ctrl_refresh_snapshot(more_ops), fetch_sent);  // nothing was cached
  // Its answer is refused as well; the list is complete once it has come.
  ASSERT_TRUE(log.wait_times("snap 1 5 demo", 2));
  {
    std::lock_guard lock(mutex);
    // The users fetch reports no_changes (printed as 10). Both oplist fetches report unknown_room
    // (printed as 4).
    EXPECT_EQ(results, (std::vector<std::string>{"2:10", "5:4", "5:4"}));
  }
  set_on_snapshot(nullptr);
  for (auto* s : {users, more_users, ops, more_ops}) control::ctrl_release_snapshot(s);
}

TEST_F(SnapshotTest, ReleasedInsideACallbackIsFreedAtHousekeeping) {
  // A controllable clock, so the test decides when housekeeping finds the retired snapshot old
  // enough to free.
  std::atomic<std::int64_t> now{5000};
  config.timing.clock_seconds = [&now] { return now.load(); };
  start();
  const std::uint32_t csid = sign_in();
  control::ctrl_snapshot* users = create(csid, control::k_snapshot_userlist);
  // The callback releases the snapshot on any event, while the client is still inside the
  // notification.
  set_on_snapshot([](control::ctrl_snapshot* s, std::int32_t, const void*) { control::ctrl_release_snapshot(s); });
  ASSERT_EQ(control::ctrl_refresh_snapshot(users), fetch_sent);
  // The fixture reads the snapshot after this callback returned: under
  // AddressSanitizer a premature free would show here.
  ASSERT_TRUE(log.wait_for("snap 1 2 demo"));
  control::tvs_control_client* client = control::running_client();
  // Released inside the callback, the snapshot is retired, not freed, until housekeeping runs.
  EXPECT_EQ(client->retired_count(), 1u);
  // Advancing the clock 10 seconds lets housekeeping free it. The loop polls real time for up to
  // 20 seconds.
  now = 5010;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (client->retired_count() != 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(client->retired_count(), 0u);
  // Clears the callback so later events do not release snapshots the test did not mean to release.
  set_on_snapshot(nullptr);
}

// A notifying snapshot created without an out-parameter has no holder: it is
// retired at once and must not stay registered for server changes, which
// would otherwise reach it after housekeeping freed it (found by fuzzing).
TEST_F(SnapshotTest, ANotifyingSnapshotNobodyHoldsGetsNoServerChanges) {
  std::atomic<std::int64_t> now{5000};
  config.timing.clock_seconds = [&now] { return now.load(); };
  start();
  const std::uint32_t csid = sign_in();
  // A null out-parameter leaves nobody holding the snapshot, so it is retired as soon as it is
  // created.
  ASSERT_EQ(control::ctrl_create_snapshot("", csid, control::k_snapshot_roomlist, control::k_snapshot_flag_notify,
                                          nullptr),
            0);
  control::tvs_control_client* client = control::running_client();
  // Advancing the clock and waiting for the retired count to reach 0 ensures the snapshot is freed
  // before the room change arrives.
  now = 5010;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (client->retired_count() != 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
  ASSERT_EQ(client->retired_count(), 0u);
  std::atomic<int> events{0};
  set_on_snapshot([&](control::ctrl_snapshot*, std::int32_t, const void*) { ++events; });
  control::room_info added;
  added.nickname = "second";
  net::control_packet add(cmd::room_list_change);
  add.add_field(net::make_field_u8(1, 0));
  add.add_field(net::make_field_bytes(3, control::write_room_info(added)));
  server->send(add);
  sync(csid);
  // No event may reach the freed snapshot, since nothing else is registered in this session.
  EXPECT_EQ(events.load(), 0);
  set_on_snapshot(nullptr);
}

// A room server that keeps adding users is stopped at the bound (lowered
// here from its million) with its own reason, whether the users come as
// updates or in one fetch answer; up to the bound nothing changes.
TEST_F(SnapshotTest, SessionIsStoppedWhenItsRoomExceedsTheUserBound) {
  // Builds `count` users named "user<i>" starting at `first`, so consecutive calls never repeat a
  // nickname.
  const auto users = [](std::size_t first, std::size_t count) {
    std::vector<control::user_entry> list;
    for (std::size_t i = first; i < first + count; ++i) list.push_back({"user" + std::to_string(i), 1, 0, 0, 0, 0, 0});
    return list;
  };
  // Uses the same layout as a hand-built users update, with a removal count of 0 after the entries
  // and no names.
  const auto update = [](const std::vector<control::user_entry>& list) {
    net::control_packet p(cmd::users_update);
    p.add_field(net::make_field_text(1, "demo"));
    p.add_field(net::make_field_u32(2, static_cast<std::uint32_t>(list.size())));
    for (std::size_t i = 0; i < list.size(); ++i) {
      p.add_field(net::make_field_bytes(static_cast<std::int32_t>(3 + i), control::write_user_entry(list[i])));
    }
    p.add_field(net::make_field_u32(static_cast<std::int32_t>(3 + list.size()), 0));
    return p;
  };
  config.max_room_users = 50;
  // The bound is 50, and the script answers any fetch with 51 users.
  script->users = users(0, 51);  // what a fetch answers: one over the bound
  start();
  // Updates: 50 users are still fine, the 51st ends the session.
  const std::uint32_t csid = sign_in();
  // 30 plus 20 users reach exactly the bound of 50, which the sync and the check show is still
  // accepted.
  server->send(update(users(0, 30)));
  server->send(update(users(30, 20)));
  sync(csid);
  EXPECT_FALSE(log.contains(session_line(csid, 2, "too_many_users")));
  // user50 is the 51st distinct user and goes over the bound.
  server->send(update(users(50, 1)));  // one more
  ASSERT_TRUE(log.wait_for(session_line(csid, 2, "too_many_users"))) << ::testing::PrintToString(log.lines());

  // A fetch answer over the bound ends the session as well.
  const std::uint32_t second = sign_in();
  control::ctrl_snapshot* again = create(second, control::k_snapshot_userlist);
  // The refresh sends a fetch, and its answer of 51 users ends the session.
  EXPECT_EQ(control::ctrl_refresh_snapshot(again), fetch_sent);
  ASSERT_TRUE(log.wait_for(session_line(second, 2, "too_many_users"))) << ::testing::PrintToString(log.lines());
}

}  // namespace
}  // namespace ctrl_test
