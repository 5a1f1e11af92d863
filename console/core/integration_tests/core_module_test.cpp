// The core module between a window's requests and the simulator: what a
// room window sends as event 23 and what comes back across the thread
// switch, for the right window, on the GUI thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "console/core/user_list_model.h"
#include "support/core_harness.h"

namespace core_test {
namespace {

using namespace Messages::FromNet;
using namespace std::chrono_literals;

constexpr platform::WindowHandle kWindow = 7;
constexpr platform::WindowHandle kOtherWindow = 8;

bool HasUser(const std::vector<control::user_entry>& users, const std::string& nickname) {
  return std::any_of(users.begin(), users.end(), [&](const auto& u) { return u.nickname == nickname; });
}

// Kinds of the records for `window`, in arrival order, without certificates.
std::vector<std::int32_t> KindsFor(const EngineDouble& engine, platform::WindowHandle window) {
  std::vector<std::int32_t> kinds;
  for (const auto& r : engine.received()) {
    if (r.event().window == window && r.event().kind != kCertificate) kinds.push_back(r.event().kind);
  }
  return kinds;
}

TEST_F(CoreTest, DemoRoomSignsInAndAnswersTheWindowsOperations) {
  ASSERT_NO_FATAL_FAILURE(Initialise());
  // The client kept the installation words it was given.
  EXPECT_EQ(settings_.KeyBuffer()[0], 1);
  EXPECT_EQ(settings_.KeyBuffer()[12], 4);

  ASSERT_EQ(SignIn(kWindow, "demo", "demo-password"), 0);
  EXPECT_EQ(SignIn(kWindow, "demo", "demo-password"), room_op::kBusy) << "second sign-in of one window";
  EXPECT_EQ(SignIn(kWindow + 1, "demo", "demo-password"), room_op::kBusy) << "the same room in another window";
  EXPECT_EQ(core_->SessionCount(), 1u);

  ASSERT_TRUE(engine_->RunUntil([&] { return engine_->First(kUserList, kWindow) != nullptr; }));
  const auto kinds = KindsFor(*engine_, kWindow);
  ASSERT_GE(kinds.size(), 4u);
  // Room, sign-in result and statistics first; the user list follows its fetch.
  EXPECT_EQ(std::vector<std::int32_t>(kinds.begin(), kinds.begin() + 3),
            (std::vector<std::int32_t>{kRoomState, kOperationResult, kStatistic}));
  for (const auto& r : engine_->received()) EXPECT_TRUE(r.on_gui_thread);

  const auto& signed_in = engine_->First(kOperationResult, kWindow)->as<OperationResult>();
  EXPECT_EQ(signed_in.operation, 0);
  EXPECT_EQ(signed_in.result, 0);
  EXPECT_EQ(engine_->First(kRoomState, kWindow)->as<RoomState>().room.status_text, "Welcome to the demo room");
  // The demo room's churn counts a visit for every guest who joins; on a busy
  // machine one may join before the sign-in. The second value never changes.
  const auto& statistics = engine_->First(kStatistic, kWindow)->as<Statistic>().statistics;
  EXPECT_GE(statistics.visits, 1234u);
  EXPECT_EQ(statistics.second_value, 7u);
  const auto& users = engine_->First(kUserList, kWindow)->as<UserList>();
  EXPECT_TRUE(users.full);
  EXPECT_TRUE(users.removed.empty());
  EXPECT_TRUE(HasUser(users.users, "Owner-Olga"));
  EXPECT_TRUE(HasUser(users.users, "plain-per"));

  // First sight of the simulator's certificate: told to the window and pinned.
  const Received* certificate = engine_->First(kCertificate, kWindow);
  ASSERT_NE(certificate, nullptr);
  EXPECT_EQ(certificate->as<Certificate>().event, control::certificate_event::pinned);
  const auto pins = settings_.CertificatePins();
  ASSERT_EQ(pins.size(), 1u);
  EXPECT_EQ(pins.begin()->first, certificate->as<Certificate>().address);

  // Kick: the user leaves the list through a change record.
  RoomOperationEvent kick(room_op::kKick, kWindow, "demo");
  kick.text = "plain-per";
  kick.result = -5;
  EXPECT_EQ(Operate(kick), -5) << "a kick answers only through records";
  ASSERT_TRUE(engine_->RunUntil([&] {
    for (const Received* r : engine_->All(kUserList, kWindow)) {
      const auto& list = r->as<UserList>();
      if (std::count(list.removed.begin(), list.removed.end(), "plain-per") != 0) return true;
    }
    return false;
  }));

  // Custom status: the room's state comes back with it.
  RoomOperationEvent status(room_op::kSetStatus, kWindow, "demo");
  status.text = "back at nine";
  Operate(status);
  ASSERT_TRUE(engine_->RunUntil([&] {
    for (const Received* r : engine_->All(kRoomState, kWindow)) {
      if (r->as<RoomState>().room.status_text == "back at nine") return true;
    }
    return false;
  }));

  // Settings windows read through snapshots of their own.
  RoomOperationEvent profile(room_op::kReadProfile, kWindow, "demo");
  EXPECT_EQ(Operate(profile), 0);
  EXPECT_EQ(profile.profile.text2, "owner@demo.example");
  RoomOperationEvent config(room_op::kConfiguration, kWindow, "demo");
  config.config.push_back(control::config_entry{0, "motd", "", 0, ""});
  EXPECT_EQ(Operate(config), 0);
  EXPECT_EQ(config.config[0].value, "Be kind. <b>No spam.</b>");

  // A window without a session: nothing happens and the result stays.
  RoomOperationEvent stranger(room_op::kClearAdultFlag, 99, "demo");
  stranger.result = -5;
  EXPECT_EQ(Operate(stranger), -5);
  EXPECT_EQ(core_->SessionCount(), 1u);

  // A second room in another window, then shut-down closes both.
  ASSERT_EQ(SignIn(kOtherWindow, "adult-demo", "adult-demo-password"), 0);
  ASSERT_TRUE(engine_->RunUntil([&] { return engine_->First(kOperationResult, kOtherWindow) != nullptr; }));
  EXPECT_EQ(core_->SessionCount(), 2u);
  ShutDown();
  EXPECT_EQ(core_->SessionCount(), 0u);
  EXPECT_EQ(SignIn(kWindow, "demo", "demo-password"), control::ctrl_result::not_initialized);
}

TEST_F(CoreTest, SessionsThatEndTellTheirWindowOnce) {
  ASSERT_NO_FATAL_FAILURE(Initialise());
  // Wrong password: the lookup fails and the window gets the reason.
  ASSERT_EQ(SignIn(kWindow, "demo", "not-the-password"), 0);
  // Removed by the central server (sign-in result 18): the result, and no FinishSession.
  ASSERT_EQ(SignIn(kOtherWindow, "kicked-elsewhere", "kicked-elsewhere-password"), 0);
  ASSERT_TRUE(engine_->RunUntil([&] {
    return engine_->First(kFinishSession, kWindow) != nullptr &&
           engine_->First(kOperationResult, kOtherWindow) != nullptr && core_->SessionCount() == 0;
  }));
  const auto& finish = engine_->First(kFinishSession, kWindow)->as<FinishSession>();
  EXPECT_EQ(finish.session_event, 3);
  EXPECT_EQ(finish.reason, "cs_incorrect_password");
  EXPECT_EQ(engine_->First(kOperationResult, kOtherWindow)->as<OperationResult>().result, 18);

  // Cancelling a sign-in that is under way: nothing more reaches the window.
  ASSERT_EQ(SignIn(kOtherWindow, "demo", "demo-password"), 0);
  RoomOperationEvent cancel(room_op::kCancelSignIn, kOtherWindow, "demo");
  Operate(cancel);
  EXPECT_EQ(core_->SessionCount(), 0u);

  // Sign-out: its result closes the session without a FinishSession.
  ASSERT_EQ(SignIn(kWindow, "demo", "demo-password"), 0);
  ASSERT_TRUE(engine_->RunUntil([&] { return engine_->All(kOperationResult, kWindow).size() == 1; }));
  RoomOperationEvent sign_out(room_op::kSignOut, kWindow, "demo");
  EXPECT_EQ(Operate(sign_out), 0);
  ASSERT_TRUE(engine_->RunUntil([&] { return engine_->All(kOperationResult, kWindow).size() == 2; }));
  EXPECT_EQ(engine_->All(kOperationResult, kWindow)[1]->as<OperationResult>().operation, 1);
  EXPECT_EQ(core_->SessionCount(), 0u);

  // Let late callbacks arrive; none may be a FinishSession beyond the first.
  engine_->RunUntil([] { return false; }, 1500ms);
  EXPECT_EQ(engine_->All(kFinishSession, kWindow).size(), 1u);
  EXPECT_TRUE(engine_->All(kFinishSession, kOtherWindow).empty());
  ShutDown();
}

TEST_F(CoreTest, ChangedCertificateIsRefusedUntilTheOwnerTrustsIt) {
  const std::string address = simulator_->room_server_address("rs1");
  ASSERT_FALSE(address.empty());
  ASSERT_TRUE(settings_.SaveCertificatePin(address, std::string(64, 'a')));
  ASSERT_NO_FATAL_FAILURE(Initialise());

  ASSERT_EQ(SignIn(kWindow, "demo", "demo-password"), 0);
  ASSERT_TRUE(engine_->RunUntil([&] { return engine_->First(kFinishSession, kWindow) != nullptr; }));
  EXPECT_EQ(engine_->First(kFinishSession, kWindow)->as<FinishSession>().reason, "ssl_certificate_changed");
  const Received* changed = engine_->First(kCertificate, kWindow);
  ASSERT_NE(changed, nullptr);
  const auto& certificate = changed->as<Certificate>();
  EXPECT_EQ(certificate.event, control::certificate_event::changed);
  EXPECT_EQ(certificate.address, address);
  EXPECT_EQ(engine_->First(kOperationResult, kWindow), nullptr);

  // The owner says yes: trusted from now on, here and in the next run.
  RoomOperationEvent accept(room_op::kAcceptCertificate, kWindow, "demo");
  accept.certificate_address = certificate.address;
  accept.certificate_fingerprint = certificate.fingerprint;
  EXPECT_EQ(Operate(accept), 0);
  std::string lower = certificate.fingerprint;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(settings_.FindCertificatePin(address), lower);
  ASSERT_EQ(SignIn(kWindow, "demo", "demo-password"), 0);
  ASSERT_TRUE(engine_->RunUntil([&] { return engine_->First(kOperationResult, kWindow) != nullptr; }));
  EXPECT_EQ(engine_->First(kOperationResult, kWindow)->as<OperationResult>().result, 0);
  ShutDown();

  // A new start takes the stored pin (kept in lower case) and signs in without a word.
  const std::size_t certificates = engine_->All(kCertificate, kWindow).size();
  ASSERT_NO_FATAL_FAILURE(Initialise());
  ASSERT_EQ(SignIn(kOtherWindow, "demo", "demo-password"), 0);
  ASSERT_TRUE(engine_->RunUntil([&] { return engine_->First(kOperationResult, kOtherWindow) != nullptr; }));
  EXPECT_EQ(engine_->First(kOperationResult, kOtherWindow)->as<OperationResult>().result, 0);
  EXPECT_EQ(engine_->All(kCertificate, kWindow).size() + engine_->All(kCertificate, kOtherWindow).size(), certificates);
  ShutDown();
}

TEST_F(CoreTest, RegistrationAnswersTheWindowThatAsked) {
  ASSERT_NO_FATAL_FAILURE(Initialise());
  RoomOperationEvent reg(room_op::kRegister, kWindow, "fresh-room");
  reg.password = "secret-pw";
  reg.email = "me@fresh.example";
  reg.registration_flags = 0x80;
  reg.location = "NO";
  ASSERT_EQ(Operate(reg), 0);
  RoomOperationEvent again = reg;
  again.window = kOtherWindow;
  EXPECT_EQ(Operate(again), room_op::kBusy);

  ASSERT_TRUE(engine_->RunUntil([&] { return engine_->First(kOperationResult, kWindow) != nullptr; }));
  const auto& answer = engine_->First(kOperationResult, kWindow)->as<OperationResult>();
  EXPECT_EQ(answer.operation, 5);
  EXPECT_EQ(answer.result, 0);
  EXPECT_EQ(answer.text, "fresh-room");
  EXPECT_EQ(answer.second_text, "secret-pw");
  EXPECT_EQ(core_->RegistrationCount(), 0u);

  // A cancelled registration's answer reaches nobody. The central server
  // answers in order, so once the next registration is answered the
  // cancelled one has been too.
  RoomOperationEvent refused(room_op::kRegister, kWindow, "demo");
  refused.password = "secret-pw";
  ASSERT_EQ(Operate(refused), 0);
  RoomOperationEvent cancel(room_op::kCancelRegistration, kWindow, "demo");
  Operate(cancel);
  EXPECT_EQ(core_->RegistrationCount(), 0u);
  RoomOperationEvent next(room_op::kRegister, kOtherWindow, "next-room");
  next.password = "secret-pw";
  ASSERT_EQ(Operate(next), 0);
  ASSERT_TRUE(engine_->RunUntil([&] { return engine_->First(kOperationResult, kOtherWindow) != nullptr; }));
  EXPECT_EQ(engine_->All(kOperationResult, kWindow).size(), 1u);
  EXPECT_EQ(engine_->All(kOperationResult, 0).size(), 0u);
  ShutDown();
}

TEST_F(CoreTest, SettingsWindowCommandsApplyAndAnswerWithRecords) {
  ASSERT_NO_FATAL_FAILURE(Initialise());
  ASSERT_EQ(SignIn(kWindow, "demo", "demo-password"), 0);
  ASSERT_TRUE(engine_->RunUntil([&] { return engine_->First(kOperationResult, kWindow) != nullptr; }));

  // Configuration: write and apply; the answer is a record.
  RoomOperationEvent config(room_op::kConfiguration, kWindow, "demo");
  config.write = 1;
  config.config_items = {{"motd", "Fresh rules."}};
  ASSERT_EQ(Operate(config), 0);
  ASSERT_TRUE(engine_->RunUntil([&] { return engine_->First(kSettingsApplyResult, kWindow) != nullptr; }));
  EXPECT_EQ(engine_->First(kSettingsApplyResult, kWindow)->as<SettingsApplyResult>().result, 0);

  // Profile: a change without the profile read first has no snapshot to edit.
  RoomOperationEvent change(room_op::kChangeProfile, kWindow, "demo");
  change.profile_texts = {"https://new.example/", "SE", "Changed."};
  change.number = 160;
  EXPECT_EQ(Operate(change), control::ctrl_result::failed);
  RoomOperationEvent read(room_op::kReadProfile, kWindow, "demo");
  ASSERT_EQ(Operate(read), 0);
  ASSERT_EQ(Operate(change), 0);
  ASSERT_TRUE(engine_->RunUntil([&] { return engine_->First(kProfileApplyResult, kWindow) != nullptr; }));
  EXPECT_EQ(engine_->First(kProfileApplyResult, kWindow)->as<ProfileApplyResult>().result, 0);

  // Operators are fetched: the first read may find them not there yet.
  RoomOperationEvent operators(room_op::kReadOperators, kWindow, "demo");
  if (Operate(operators) != 0) {
    EXPECT_EQ(operators.result, control::ctrl_result::not_filled);
    ASSERT_TRUE(engine_->RunUntil([&] { return engine_->First(kOperatorsChanged, kWindow) != nullptr; }));
    ASSERT_EQ(Operate(operators), 0);
  }
  EXPECT_TRUE(std::any_of(operators.operators.begin(), operators.operators.end(),
                          [](const auto& o) { return o.nickname == "friend-finn" && o.level == 1; }));
  const std::size_t told = engine_->All(kOperatorsChanged, kWindow).size();
  RoomOperationEvent add(room_op::kChangeOperator, kWindow, "demo");
  add.text = "plain-per";
  add.number = 2;
  ASSERT_EQ(Operate(add), 0);
  RoomOperationEvent apply(room_op::kApplyOperators, kWindow, "demo");
  ASSERT_EQ(Operate(apply), 0);
  ASSERT_TRUE(engine_->RunUntil([&] { return engine_->All(kOperatorsChanged, kWindow).size() > told; }));
  RoomOperationEvent again(room_op::kReadOperators, kWindow, "demo");
  ASSERT_EQ(Operate(again), 0);
  EXPECT_TRUE(std::any_of(again.operators.begin(), again.operators.end(),
                          [](const auto& o) { return o.nickname == "plain-per" && o.level == 2; }));
  ShutDown();
}

TEST_F(CoreTest, WithoutTheLibraryEveryCommandAnswersNotStarted) {
  // No event 12.
  EXPECT_EQ(SignIn(kWindow, "demo", "demo-password"), control::ctrl_result::not_initialized);
  RoomOperationEvent reg(room_op::kRegister, kWindow, "fresh-room");
  EXPECT_EQ(Operate(reg), control::ctrl_result::not_initialized);
  EXPECT_EQ(core_->SessionCount(), 0u);
  ShutDown();
}

TEST_F(CoreTest, StatusPictureComesFromTheEngineUnlessSuperUser) {
  user_list::User user;
  user.flags = user_list::flag::kFemale | user_list::flag::kAttribute1;
  user.presence = 1;
  EXPECT_EQ(user_list::StatusPicture(*engine_, user), L"status 2 2 1 1");
  user.flags |= user_list::flag::kSuperUser | user_list::flag::kBot;
  EXPECT_EQ(user_list::StatusPicture(*engine_, user), user_list::kSuperUserPicture);
  // The engine's gift table is the model's.
  EXPECT_EQ(user_list::GiftPicture(engine_->GetVirtualGifts(), 0, 11), L"skin:vgift\\star_b_16.png");
}

}  // namespace
}  // namespace core_test
