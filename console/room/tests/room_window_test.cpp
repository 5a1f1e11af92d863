// Room windows on real Qt windows (offscreen) in a whole engine run with the
// core module against the provider simulator: signing in shows the room view
// with its users, a wrong password the form with its message, and a window's
// place comes back after a restart. Pictures of the three panels go under
// <build>/test-screenshots/room_window_*.png.

#include <gtest/gtest.h>

#include <chrono>
#include <cwchar>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "console/controls/tree_user_list.h"
#include "console/core/core_module.h"
#include "console/core/integration_tests/support/core_harness.h"
#include "console/engine/gui_base.h"
#include "console/room/main_dlg.h"
#include "console/room/main_module.h"
#include "console/toolkit_host/engine_toolkit_host.h"
#include "platform/headless_message_loop.h"
#include "platform/qt/qt_menu.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/qt_window.h"
#include "platform/qt/test_input.h"
#include "platform/registry_store.h"
#include "platform/tests/support/test_home.h"
#include "toolkit/button.h"
#include "toolkit/edit.h"
#include "toolkit/menu.h"
#include "support/test_host.h"
#include "toolkit/text.h"

namespace {

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new toolkit::testing::QtEnvironment);

// Runs the loop inside the engine's run until a condition holds, pumping
// Qt's events too (the native edits live there).
class Waiter final : private platform::IWindowProc {
 public:
  explicit Waiter(platform::MessageLoop& loop) : loop_(loop), handle_(loop.CreateWindow(this)) {}
  ~Waiter() override { loop_.DestroyWindow(handle_); }
  bool Until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    platform::qt::ProcessPendingEvents();
    if (done()) return true;
    done_ = done;
    deadline_ = std::chrono::steady_clock::now() + limit;
    loop_.SetTimer(handle_, 1, 10);
    loop_.Run();
    loop_.KillTimer(handle_, 1);
    done_ = nullptr;
    return done();
  }

 private:
  std::intptr_t OnMessage(const platform::Message& message) override {
    if (message.id == platform::kMsgTimer && done_) {
      platform::qt::ProcessPendingEvents();
      if (done_() || std::chrono::steady_clock::now() > deadline_) {
        done_ = nullptr;
        loop_.PostQuit(0);
      }
    }
    return 0;
  }
  platform::MessageLoop& loop_;
  platform::WindowHandle handle_;
  std::function<bool()> done_;
  std::chrono::steady_clock::time_point deadline_;
};

template <class T>
T* ControlOf(const CMainDlg& window, const wchar_t* name) {
  auto* control = dynamic_cast<T*>(window.Control(name));
  EXPECT_NE(control, nullptr) << "no control of that type";
  return control;
}

void ClickCentre(toolkit::CObjectTS& control) {
  const platform::Rect r = control.GetWindow()->Geometry();
  platform::qt::Click(*control.GetWindow(), platform::Point{r.Width() / 2, r.Height() / 2});
}

// Pixels of the form's error colour: the message is drawn, not only set.
int ErrorInk(const platform::Surface& picture) {
  int count = 0;
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      const std::uint32_t p = picture.Pixel(x, y);
      const unsigned r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
      if (r > 0xA0 && g < 0x70 && b < 0x70) ++count;
    }
  }
  return count;
}

std::string Shot(const CMainDlg& window, Waiter& waiter, const std::string& name, bool settle = true) {
  // What the last changes invalidated is painted first.
  if (settle) waiter.Until([] { return false; }, std::chrono::milliseconds(100));
  platform::Surface picture;
  toolkit::ComposeWindowTree(const_cast<CMainDlg&>(window), picture);
  return toolkit::testing::SaveScreenshot(picture, platform::Rect{0, 0, picture.width(), picture.height()}, name);
}

class RoomWindowTest : public ::testing::Test {
 protected:
  RoomWindowTest()
      : settings_(std::make_unique<platform::RegistryStore>(home_.config() + "/holvane"), console::MakeNoVault()) {
    settings_.SetKeyWords({1, 2, 3, 4});
    simulator_ = std::make_unique<core_test::Simulator>(home_.data() + "/sim");
    bin_ = home_.root() + "/bin";
    std::filesystem::create_directories(bin_);
    if (simulator_->central_port() != 0) {
      platform::testing::WriteFile(bin_ + "/local_cs.dat", "127.0.0.1:" + std::to_string(simulator_->central_port()));
    }
  }

  // One engine run with the core module and the room windows; `body` runs
  // once the loop does, then everything shuts down as the program does.
  int Run(const std::function<void(console::engine::CGUIBase&, CMainModule&, Waiter&)>& body) {
    console::engine::EngineConfig config;
    config.settings = &settings_;
    config.executable_folder = bin_;
    config.app_data_folder = home_.data() + "/Holvane/";
    config.crash_handler = console::engine::CrashHandling::kNone;
    config.open_link = [](const std::string&) { return true; };
    std::optional<console::EngineToolkitHost> host;
    CMainModule* main = nullptr;
    config.make_module = [&](int slot, IEngineEx& engine) -> std::shared_ptr<Modules::IGUIModule> {
      if (slot == kModuleCore) {
        CoreOptions options;
        options.executable_folder = bin_;
        options.adjust_config = [](control::ctrl_config& c) { c.timing.connect_timeout_ms = 5000; };
        return std::make_shared<CCoreModule>(engine, std::move(options));
      }
      if (slot == kModuleMain) {
        auto module = std::make_shared<CMainModule>(engine, [&host]() -> toolkit::IToolkitHost* {
          return host ? &*host : nullptr;
        });
        main = module.get();
        return module;
      }
      return nullptr;
    };
    console::engine::CGUIBase* running = nullptr;
    config.on_loop_running = [&] {
      Waiter waiter(loop_);
      body(*running, *main, waiter);
      running->RequestShutdown();
    };
    console::engine::CGUIBase engine(loop_, std::move(config));
    running = &engine;
    host.emplace(engine, console::EngineToolkitHost::Desktop{windows_, text_, &menus_, nullptr});
    return engine.Run();
  }

  // Fills the sign-in form as the program's own calls do and presses the
  // sign-on button with a real click.
  static void SignIn(CMainDlg& window, Waiter& waiter, const wchar_t* nickname, const wchar_t* password) {
    auto* nick = ControlOf<toolkit::CEditTS>(window, L"nickname_main_edit");
    auto* pass = ControlOf<toolkit::CEditTS>(window, L"password_main_edit");
    auto* sign = ControlOf<toolkit::CButtonTS>(window, L"sign_on_main_button");
    ASSERT_TRUE(nick && pass && sign);
    nick->SetEditText(nickname);
    pass->SetEditText(L"");
    waiter.Until([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_FALSE(sign->IsEnabled()) << "a nickname alone cannot sign in";
    pass->SetEditText(password);
    ASSERT_TRUE(waiter.Until([&] { return sign->IsEnabled(); }));
    const std::wstring before = window.FormMessage();
    ClickCentre(*sign);
    // The click has had its effect once the form is left or its message
    // changed (callers never expect the same failure twice in a row).
    ASSERT_TRUE(waiter.Until([&] { return window.CurrentPanel() != L"signout" || window.FormMessage() != before; }));
  }

  platform::testing::TestHome home_;
  platform::HeadlessMessageLoop loop_;
  console::SettingsStore settings_;
  std::unique_ptr<core_test::Simulator> simulator_;
  std::string bin_;
  platform::qt::QtWindowSystem windows_;
  platform::qt::QtTextService text_;
  platform::qt::QtMenuTracker menus_{windows_};
};

TEST_F(RoomWindowTest, SigningInShowsTheRoomViewWithItsUsers) {
  ASSERT_NE(simulator_->central_port(), 0) << "the simulator did not start";
  const int result = Run([&](console::engine::CGUIBase&, CMainModule& main, Waiter& waiter) {
    ASSERT_EQ(main.Windows().size(), 1u) << "no room is remembered: one empty window";
    CMainDlg& window = *main.Windows().front();
    EXPECT_EQ(window.CurrentPanel(), L"signout");
    EXPECT_EQ(window.GetWindow()->Title(), L"Holvane") << "no nickname: the caption alone";
    Shot(window, waiter, "room_window_signout");
    SignIn(window, waiter, L"demo", L"demo-password");
    ASSERT_TRUE(waiter.Until([&] { return window.CurrentPanel() != L"signout"; }));
    EXPECT_EQ(window.GetWindow()->Title(), L"demo - Holvane");
    if (window.IsConnecting()) Shot(window, waiter, "room_window_connecting", false);

    auto* users = ControlOf<server_controls::TreeUserList>(window, L"contact_list_users_tree");
    ASSERT_NE(users, nullptr);
    ASSERT_TRUE(waiter.Until([&] { return window.IsSignedIn() && users->Model().size() >= 5; }))
        << "panel " << std::string(window.CurrentPanel().begin(), window.CurrentPanel().end());
    EXPECT_TRUE(users->IsVisible());
    EXPECT_NE(users->Model().Find(L"Owner-Olga"), nullptr);
    auto* name = ControlOf<toolkit::CTextTS>(window, L"room_name");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->GetLabel().rfind(L"demo", 0), 0u) << "the room's nickname leads its name line";
    EXPECT_FALSE(ControlOf<toolkit::CObjectTS>(window, L"signout")->IsVisible());
    Shot(window, waiter, "room_window_signin");

    // Signing out from the File menu: the form again, the tree emptied.
    toolkit::CMenuTS* menu = window.Menu();
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(menu->Find(room_cmd::kSignOnOff), nullptr);
    EXPECT_EQ(menu->Find(room_cmd::kSignOnOff)->text, L"Sign Out");
    EXPECT_FALSE(menu->Find(room_cmd::kSettings)->disabled) << "settings while signed in";
    menu->Choose(room_cmd::kSignOnOff);
    ASSERT_TRUE(waiter.Until([&] { return window.CurrentPanel() == L"signout"; }));
    EXPECT_EQ(users->Model().size(), 0u);
    EXPECT_TRUE(ControlOf<toolkit::CObjectTS>(window, L"signout")->IsVisible());
    EXPECT_FALSE(ControlOf<toolkit::CObjectTS>(window, L"signin")->IsVisible());
    EXPECT_EQ(menu->Find(room_cmd::kSignOnOff)->text, L"Sign In");
    EXPECT_TRUE(menu->Find(room_cmd::kSettings)->disabled);
    EXPECT_EQ(ControlOf<toolkit::CEditTS>(window, L"nickname_main_edit")->GetEditText(), L"demo");
  });
  EXPECT_EQ(result, 0);
}

TEST_F(RoomWindowTest, ARememberedRoomWithAutomaticSignInSignsInAtStart) {
  ASSERT_NE(simulator_->central_port(), 0) << "the simulator did not start";
  const std::wstring id = console::NewRoomId();
  settings_.SaveRoomCredentials(id, console::SignInData{"demo", "demo-password", true, true},
                                console::CredentialsWrite::kEverything);
  const int result = Run([&](console::engine::CGUIBase&, CMainModule& main, Waiter& waiter) {
    ASSERT_EQ(main.Windows().size(), 1u) << "the remembered room only";
    CMainDlg& window = *main.Windows().front();
    EXPECT_EQ(window.RoomId(), id);
    EXPECT_TRUE(window.AutoStart());
    EXPECT_TRUE(window.IsConnecting() || window.IsSignedIn()) << "it opens connecting";
    EXPECT_TRUE(waiter.Until([&] { return window.IsSignedIn(); }));
    EXPECT_EQ(ControlOf<toolkit::CEditTS>(window, L"nickname_main_edit")->GetEditText(), L"demo");
  });
  EXPECT_EQ(result, 0);
}

TEST_F(RoomWindowTest, AWrongPasswordShowsTheFormWithItsMessage) {
  ASSERT_NE(simulator_->central_port(), 0) << "the simulator did not start";
  const int result = Run([&](console::engine::CGUIBase& engine, CMainModule& main, Waiter& waiter) {
    ASSERT_EQ(main.Windows().size(), 1u);
    CMainDlg& window = *main.Windows().front();
    SignIn(window, waiter, L"demo", L"not-the-password");
    ASSERT_TRUE(waiter.Until([&] { return !window.FormMessage().empty(); }));
    EXPECT_EQ(window.CurrentPanel(), L"signout");
    const std::wstring expected = engine.GetText(L"error_stop_reason_cs_incorrect_password");
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(window.FormMessage(), expected);
    auto* message = ControlOf<toolkit::CTextTS>(window, L"signout_message");
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->IsVisible());
    EXPECT_EQ(message->GetLabel(), expected);
    // The form keeps what was typed, so the owner can correct it.
    EXPECT_EQ(ControlOf<toolkit::CEditTS>(window, L"nickname_main_edit")->GetEditText(), L"demo");
    waiter.Until([] { return false; }, std::chrono::milliseconds(100));
    platform::Surface picture;
    toolkit::ComposeWindowTree(window, picture);
    EXPECT_GT(ErrorInk(picture), 50) << "the message is set but not drawn";
    Shot(window, waiter, "room_window_signout_message");
  });
  EXPECT_EQ(result, 0);
}

// Failures that end a sign-in, one after the other in the same window: each
// brings the form back with its own message.
TEST_F(RoomWindowTest, FailedSignInsShowTheirReasonInTheForm) {
  ASSERT_NE(simulator_->central_port(), 0) << "the simulator did not start";
  struct Case {
    const wchar_t* room;
    const wchar_t* password;
    const wchar_t* key;
  };
  const Case cases[] = {
      {L"sleeping", L"sleeping-password", L"error_stop_reason_cs_room_offline"},
      {L"wrong-logon", L"wrong-logon-password", L"error_stop_reason_wrong_logon"},
      {L"kicked-elsewhere", L"kicked-elsewhere-password", L"error_op_cs_kicked"},
      {L"no-such-room", L"any-password", L"error_stop_reason_cs_room_not_exists"},
  };
  const int result = Run([&](console::engine::CGUIBase& engine, CMainModule& main, Waiter& waiter) {
    ASSERT_EQ(main.Windows().size(), 1u);
    CMainDlg& window = *main.Windows().front();
    for (const Case& c : cases) {
      const std::wstring expected = engine.GetText(c.key);
      ASSERT_FALSE(expected.empty()) << "no text for the key";
      SignIn(window, waiter, c.room, c.password);
      EXPECT_TRUE(waiter.Until([&] { return window.CurrentPanel() == L"signout" && !window.FormMessage().empty(); }))
          << std::string(c.room, c.room + std::wcslen(c.room));
      EXPECT_EQ(window.FormMessage(), expected) << std::string(c.room, c.room + std::wcslen(c.room));
    }
  });
  EXPECT_EQ(result, 0);
}

TEST_F(RoomWindowTest, RemoveIsOfferedExactlyWhileSeveralWindowsExist) {
  const int result = Run([&](console::engine::CGUIBase&, CMainModule& main, Waiter& waiter) {
    ASSERT_EQ(main.Windows().size(), 1u);
    CMainDlg& first = *main.Windows().front();
    toolkit::CMenuTS* menu = first.Menu();
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(menu->Find(room_cmd::kRemoveWindow), nullptr);
    EXPECT_TRUE(menu->Find(room_cmd::kRemoveWindow)->disabled) << "a single window is never removed";
    // Signed out with an empty form: "Sign In", not available yet.
    ASSERT_NE(menu->Find(room_cmd::kSignOnOff), nullptr);
    EXPECT_TRUE(menu->Find(room_cmd::kSignOnOff)->disabled);
    EXPECT_EQ(menu->Find(room_cmd::kDisconnect), nullptr) << "disconnect only while signed in";

    // Ctrl+N asks the module for a new window, as the File menu does.
    platform::KeyEvent key;
    key.key = 'N';
    key.modifiers = platform::kModControl;
    EXPECT_TRUE(first.OnKeyPress(key));
    ASSERT_TRUE(waiter.Until([&] { return main.Windows().size() == 2; }));
    for (const auto& window : main.Windows()) {
      ASSERT_NE(window->Menu(), nullptr);
      EXPECT_FALSE(window->Menu()->Find(room_cmd::kRemoveWindow)->disabled);
    }
    EXPECT_NE(main.Windows()[0]->RoomId(), main.Windows()[1]->RoomId());
    EXPECT_EQ(main.Windows()[1]->CurrentPanel(), L"signout");
  });
  EXPECT_EQ(result, 0);
}

TEST_F(RoomWindowTest, PlacementAndVisibilityComeBackAfterARestart) {
  const platform::Rect placed{120, 90, 120 + 420, 90 + 610};
  std::wstring room_id;
  ASSERT_EQ(Run([&](console::engine::CGUIBase&, CMainModule& main, Waiter& waiter) {
              ASSERT_EQ(main.Windows().size(), 1u);
              CMainDlg& window = *main.Windows().front();
              room_id = window.RoomId();
              window.GetWindow()->SetGeometry(placed);
              waiter.Until([&] { return window.GetWindow()->Geometry() == placed; });
            }),
            0);
  ASSERT_FALSE(room_id.empty());
  ASSERT_EQ(Run([&](console::engine::CGUIBase&, CMainModule& main, Waiter& waiter) {
              ASSERT_EQ(main.Windows().size(), 1u) << "the saved room, and no empty window beside it";
              CMainDlg& window = *main.Windows().front();
              EXPECT_EQ(window.RoomId(), room_id);
              waiter.Until([&] { return window.GetWindow()->Geometry() == placed; }, std::chrono::seconds(2));
              EXPECT_EQ(window.GetWindow()->Geometry(), placed);
              EXPECT_TRUE(window.GetWindow()->IsVisible());
              // Hidden now: the next start keeps it hidden, in the same place.
              window.SetVisible(false);
            }),
            0);
  ASSERT_EQ(Run([&](console::engine::CGUIBase&, CMainModule& main, Waiter&) {
              ASSERT_EQ(main.Windows().size(), 1u);
              CMainDlg& window = *main.Windows().front();
              EXPECT_EQ(window.GetWindow()->Geometry(), placed);
              EXPECT_FALSE(window.GetWindow()->IsVisible());
            }),
            0);
}

}  // namespace
