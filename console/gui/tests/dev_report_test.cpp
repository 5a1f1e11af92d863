// The report aid's room lines, from the records the room windows' module
// gets: a line only once a room is online and has had a user list, again
// only when its user count changes, counts kept per window across full
// lists, upserts and removals, and a sign-out or a finished session starts
// the room over. The wrapped module sees every event first, unchanged.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "console/core/net_messages.h"
#include "console/gui/dev_report.h"

namespace {

namespace net = Messages::FromNet;

class Recorder final : public Modules::IGUIModule {
 public:
  int OnEvent(Event* event) override {
    seen.push_back(event->type);
    return 7;
  }
  std::vector<std::int32_t> seen;
};

control::room_info Room(const char* nickname, std::uint32_t status) {
  control::room_info room;
  room.nickname = nickname;
  room.status = status;
  return room;
}

control::user_entry User(const char* nickname) {
  control::user_entry user;
  user.nickname = nickname;
  return user;
}

std::unique_ptr<net::UserList> List(platform::WindowHandle window, bool full, std::vector<const char*> users,
                                    std::vector<std::string> removed = {}) {
  auto list = std::make_unique<net::UserList>(window);
  list->full = full;
  for (const char* nickname : users) list->users.push_back(User(nickname));
  list->removed = std::move(removed);
  return list;
}

std::unique_ptr<Messages::BaseMsg> SignOut(platform::WindowHandle window) {
  auto result = std::make_unique<net::OperationResult>(1, "demo", 0);
  result->event().window = window;
  return result;
}

class DevReportTest : public ::testing::Test {
 protected:
  DevReportTest()
      : recorder_(std::make_shared<Recorder>()),
        report_(console::gui::WithRoomReport(recorder_, [this](const std::string& line) { lines_.push_back(line); })) {}

  // Delivers the record as the engine does and returns the lines it caused.
  std::vector<std::string> Deliver(std::unique_ptr<Messages::BaseMsg> record) {
    lines_.clear();
    EXPECT_EQ(report_->OnEvent(&record->GetEvent()), 7) << "the wrapped module's answer";
    return lines_;
  }

  std::shared_ptr<Recorder> recorder_;
  std::vector<std::string> lines_;
  std::shared_ptr<Modules::IGUIModule> report_;
};

using Lines = std::vector<std::string>;

TEST_F(DevReportTest, TellsEachSignedInRoomsUserCountWhenItChanges) {
  constexpr platform::WindowHandle kDemo = 11, kBig = 12;
  // Users before the room is online, and online before its list: no line yet.
  EXPECT_EQ(Deliver(List(kDemo, true, {"a", "b"})), Lines{});
  EXPECT_EQ(Deliver(std::make_unique<net::RoomState>(kBig, Room("big", 3))), Lines{});
  EXPECT_EQ(Deliver(std::make_unique<net::RoomState>(kDemo, Room("demo", 2))), Lines{}) << "reconnecting";
  EXPECT_EQ(Deliver(std::make_unique<net::RoomState>(kDemo, Room("demo", 3))), Lines{"room demo signed-in users=2"});
  // The same state again, statistics and other kinds: nothing new.
  EXPECT_EQ(Deliver(std::make_unique<net::RoomState>(kDemo, Room("demo", 3))), Lines{});
  EXPECT_EQ(Deliver(std::make_unique<net::Statistic>(kDemo, control::room_statistics{})), Lines{});
  // Upserts count once per nickname; removals of unknown names change nothing.
  EXPECT_EQ(Deliver(List(kDemo, false, {"b", "c"})), Lines{"room demo signed-in users=3"});
  EXPECT_EQ(Deliver(List(kDemo, false, {}, {"nobody"})), Lines{});
  EXPECT_EQ(Deliver(List(kDemo, false, {"d"}, {"a", "b"})), Lines{"room demo signed-in users=2"});
  // Another window's room is counted apart.
  EXPECT_EQ(Deliver(List(kBig, true, {"x"})), Lines{"room big signed-in users=1"});
  // A full list replaces, also with nobody in it.
  EXPECT_EQ(Deliver(List(kDemo, true, {})), Lines{"room demo signed-in users=0"});
  EXPECT_EQ(Deliver(List(kDemo, true, {"e", "f", "g"})), Lines{"room demo signed-in users=3"});
  // Every event reached the wrapped module.
  EXPECT_EQ(recorder_->seen.size(), 12u);
}

TEST_F(DevReportTest, ASignOutOrAFinishedSessionStartsTheRoomOver) {
  constexpr platform::WindowHandle kDemo = 21;
  const struct {
    const char* what;
    std::unique_ptr<Messages::BaseMsg> (*end)(platform::WindowHandle);
  } cases[] = {
      {"sign-out", SignOut},
      {"finished session",
       [](platform::WindowHandle window) -> std::unique_ptr<Messages::BaseMsg> {
         return std::make_unique<net::FinishSession>(window, 2, "connection_closed");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Deliver(std::make_unique<net::RoomState>(kDemo, Room("demo", 3)));
    EXPECT_EQ(Deliver(List(kDemo, true, {"a", "b"})), Lines{"room demo signed-in users=2"});
    EXPECT_EQ(Deliver(c.end(kDemo)), Lines{});
    // Users left over from before must not count, and the same count is
    // told again for the new session.
    EXPECT_EQ(Deliver(List(kDemo, false, {"b"})), Lines{}) << "not online again yet";
    EXPECT_EQ(Deliver(std::make_unique<net::RoomState>(kDemo, Room("demo", 3))), Lines{"room demo signed-in users=1"});
    EXPECT_EQ(Deliver(List(kDemo, false, {"a"})), Lines{"room demo signed-in users=2"});
    Deliver(c.end(kDemo));
  }
  // Another operation's result (a sign-in's) ends nothing.
  Deliver(std::make_unique<net::RoomState>(kDemo, Room("demo", 3)));
  EXPECT_EQ(Deliver(List(kDemo, true, {"a"})), Lines{"room demo signed-in users=1"});
  auto sign_in = std::make_unique<net::OperationResult>(0, "demo", 0);
  sign_in->event().window = kDemo;
  EXPECT_EQ(Deliver(std::move(sign_in)), Lines{});
  EXPECT_EQ(Deliver(List(kDemo, false, {"b"})), Lines{"room demo signed-in users=2"});
}

}  // namespace
