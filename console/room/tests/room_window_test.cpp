// Room windows on real Qt windows (offscreen) in a whole engine run with the
// core module and the simple dialogs against the provider simulator: signing
// in shows the room view with its users, each failure the form with its
// message in a dialog, the room view's actions reach the server, the
// questions (removal, a changed certificate, the adult flag) act on their
// answers, and a window's place comes back after a restart. Pictures go under
// <build>/test-screenshots/room_window_*.png.

#include <gtest/gtest.h>

#include <algorithm>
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
#include "console/dialogs/simple_dialogs_module.h"
#include "console/engine/gui_base.h"
#include "console/room/main_dlg.h"
#include "console/room/main_module.h"
#include "console/room/room_rules.h"
#include "console/toolkit_host/engine_toolkit_host.h"
#include "platform/headless_message_loop.h"
#include "platform/menu_tracker.h"
#include "platform/qt/qt_menu.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/qt_window.h"
#include "platform/qt/test_input.h"
#include "platform/registry_store.h"
#include "platform/tests/support/test_home.h"
#include "toolkit/button.h"
#include "toolkit/combo_box.h"
#include "toolkit/edit.h"
#include "toolkit/field_frame.h"
#include "toolkit/menu.h"
#include "support/test_host.h"
#include "toolkit/text.h"

namespace {

using console::dialogs::CSimpleDlgBase;

// Registers the environment with gtest at static initialisation, and gtest takes ownership of it.
// The pointer is kept only so that the registration runs.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new toolkit::testing::QtEnvironment);

// Runs the loop inside the engine's run until a condition holds, pumping
// Qt's events too (the native edits live there).
class Waiter final : private platform::IWindowProc {
 public:
  // The hidden window exists only to receive the timer messages that drive Until. It is destroyed
  // with the Waiter.
  explicit Waiter(platform::MessageLoop& loop) : loop_(loop), handle_(loop.CreateWindow(this)) {}
  ~Waiter() override { loop_.DestroyWindow(handle_); }
  // Pumps Qt and returns at once if the condition already holds. Otherwise it runs a nested loop
  // that is checked on a 10 ms timer until the condition holds or the limit passes. The return
  // value is the condition's final value, so a timeout gives false. A condition that is always
  // false makes this a plain pause for the whole limit, letting pending work and painting happen.
  bool Until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    platform::qt::ProcessPendingEvents();
    if (done()) return true;
    done_ = done;
    deadline_ = std::chrono::steady_clock::now() + limit;
    loop_.SetTimer(handle_, 1, 10);
    loop_.Run();
    loop_.KillTimer(handle_, 1);
    // Clearing the condition before returning keeps a late timer tick from calling a lambda whose
    // captured locals may be gone.
    done_ = nullptr;
    return done();
  }

 private:
  std::intptr_t OnMessage(const platform::Message& message) override {
    if (message.id == platform::kMsgTimer && done_) {
      platform::qt::ProcessPendingEvents();
      // The condition is checked before the deadline, so it still gets one last chance on the tick
      // where time runs out.
      if (done_() || std::chrono::steady_clock::now() > deadline_) {
        // Cleared before PostQuit so that further ticks, before Run actually returns, do not post
        // quit again.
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
  // dynamic_cast gives null both for an unknown name and for a control of another type. The EXPECT
  // records the failure but still returns null, so callers guard with ASSERT or a null check.
  auto* control = dynamic_cast<T*>(window.Control(name));
  EXPECT_NE(control, nullptr) << "no control of that type";
  return control;
}

void ClickCentre(toolkit::CObjectTS& control) {
  const platform::Rect r = control.GetWindow()->Geometry();
  // The point is relative to the control's own window, so only the width and height are used, not
  // left or top.
  platform::qt::Click(*control.GetWindow(), platform::Point{r.Width() / 2, r.Height() / 2});
}

// Pixels of the error colour: the message's mark is drawn, not only set.
int ErrorInk(const platform::Surface& picture) {
  int count = 0;
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      const std::uint32_t p = picture.Pixel(x, y);
      // This assumes a 0x..RRGGBB layout. A pixel counts as error ink when red is above 0xA0 and
      // both green and blue are below 0x70.
      const unsigned r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
      if (r > 0xA0 && g < 0x70 && b < 0x70) ++count;
    }
  }
  return count;
}

// By default it first pauses 100 ms so pending repaints are drawn. Pass settle as false for a
// state that may pass quickly, such as connecting.
template <class Dialog>
std::string Shot(const Dialog& window, Waiter& waiter, const std::string& name, bool settle = true) {
  // What the last changes invalidated is painted first.
  if (settle) waiter.Until([] { return false; }, std::chrono::milliseconds(100));
  platform::Surface picture;
  // The const_cast is there because ComposeWindowTree takes a non-const window.
  toolkit::ComposeWindowTree(const_cast<Dialog&>(window), picture);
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
    // local_cs.dat is written only when the simulator listens, pointing the core at it on the
    // loopback address. Every test that needs the simulator asserts the port first.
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
    // Links report success without opening anything.
    config.open_link = [](const std::string&) { return true; };
    std::optional<console::EngineToolkitHost> host;
    CMainModule* main = nullptr;
    // Reset for each run, so a dialogs module from an earlier Run on this fixture is never
    // reached.
    dialogs_ = nullptr;
    // The engine asks for one module per slot and gets null for any slot not handled here. The
    // main module gets a getter, because host is only emplaced after the engine is constructed.
    // The dialogs module dereferences host directly, so it must be created only after that.
    config.make_module = [&](int slot, IEngineEx& engine) -> std::shared_ptr<Modules::IGUIModule> {
      if (slot == kModuleCore) {
        CoreOptions options;
        options.executable_folder = bin_;
        // The shorter connect timeout, 5000 ms, keeps failing connections within the Waiter's 30 s
        // default.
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
      if (slot == kModuleDialogs) {
        auto module = std::make_shared<CSimpleDialogsModule>(engine, *host);
        dialogs_ = module.get();
        return module;
      }
      return nullptr;
    };
    console::engine::CGUIBase* running = nullptr;
    // Runs once the loop is up. running has been set by then, because the assignment comes right
    // after construction and before Run. A failed ASSERT inside body only returns from body, so
    // RequestShutdown is still reached and Run ends.
    config.on_loop_running = [&] {
      Waiter waiter(loop_);
      body(*running, *main, waiter);
      running->RequestShutdown();
    };
    console::engine::CGUIBase engine(loop_, std::move(config));
    running = &engine;
    // tracker_ is read here, so a test that swaps in a scripted tracker must do so before calling
    // Run.
    host.emplace(engine, console::EngineToolkitHost::Desktop{windows_, text_, tracker_, nullptr});
    // The engine's exit code is returned, and tests expect 0 from a normal shutdown.
    return engine.Run();
  }

  // Fills the sign-in form as the program's own calls do and presses the
  // sign-on button with a real click.
  // The first window offers a new room; Escape leaves for the sign-in form.
  static void LeaveRegistration(CMainDlg& window, Waiter& waiter) {
    // Does nothing unless the registration panel is showing, so it is harmless on windows that
    // open on the sign-in form.
    if (window.CurrentPanel() != L"registration_fill_data") return;
    platform::KeyEvent escape;
    escape.key = platform::kKeyEscape;
    window.OnKeyPress(escape);
    ASSERT_TRUE(waiter.Until([&] { return window.CurrentPanel() == L"signout"; }));
  }

  void SignIn(CMainDlg& window, Waiter& waiter, const wchar_t* nickname, const wchar_t* password) {
    LeaveRegistration(window, waiter);
    auto* nick = ControlOf<toolkit::CEditTS>(window, L"nickname_main_edit");
    auto* pass = ControlOf<toolkit::CEditTS>(window, L"password_main_edit");
    auto* sign = ControlOf<toolkit::CButtonTS>(window, L"sign_on_main_button");
    ASSERT_TRUE(nick && pass && sign);
    nick->SetEditText(nickname);
    // The password is emptied first to check that the sign-on button stays disabled with a
    // nickname alone. The 50 ms pause gives the button time to update.
    pass->SetEditText(L"");
    waiter.Until([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_FALSE(sign->IsEnabled()) << "a nickname alone cannot sign in";
    pass->SetEditText(password);
    // The button is clicked only after it enables, so the click is never lost on a disabled
    // button.
    ASSERT_TRUE(waiter.Until([&] { return sign->IsEnabled(); }));
    ClickCentre(*sign);
    // The click has had its effect once the form is left or a message shows.
    ASSERT_TRUE(waiter.Until([&] { return window.CurrentPanel() != L"signout" || DialogOf(window) != nullptr; }));
  }

  // The open dialog a window owns; null when none.
  CSimpleDlgBase* DialogOf(const CMainDlg& window) const {
    // Null until the dialogs module has been created in this run.
    if (dialogs_ == nullptr) return nullptr;
    for (CSimpleDlgBase* dialog : dialogs_->OpenDialogs()) {
      // Matched by owner handle, and the first open dialog of that window wins.
      if (dialog->Request().owner == window.Handle()) return dialog;
    }
    return nullptr;
  }
  CSimpleDlgBase* AwaitDialog(const CMainDlg& window, Waiter& waiter,
                              std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    // On a timeout this returns null, and callers assert on it.
    waiter.Until([&] { return DialogOf(window) != nullptr; }, limit);
    return DialogOf(window);
  }
  // Answers as the button's click would, and waits until the dialog is gone.
  void Answer(const CMainDlg& window, Waiter& waiter, std::int32_t command) {
    CSimpleDlgBase* dialog = DialogOf(window);
    ASSERT_NE(dialog, nullptr);
    // Closes the dialog with the command the chosen button would send.
    dialog->CloseWith(command);
    // The answer may bring the next dialog at once: wait for this one only.
    ASSERT_TRUE(waiter.Until([&] {
      const std::vector<CSimpleDlgBase*> open = dialogs_->OpenDialogs();
      // Only the pointer is compared and never dereferenced, so a dialog already destroyed is safe
      // to test here.
      return std::find(open.begin(), open.end(), dialog) == open.end();
    }));
  }
  // Truncates each wide character to one byte, so it is only fit for ASCII names and diagnostics.
  static std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

  platform::testing::TestHome home_;
  platform::HeadlessMessageLoop loop_;
  console::SettingsStore settings_;
  std::unique_ptr<core_test::Simulator> simulator_;
  std::string bin_;
  platform::qt::QtWindowSystem windows_;
  platform::qt::QtTextService text_;
  // Built from windows_, which is declared, and so constructed, before it.
  platform::qt::QtMenuTracker menus_{windows_};
  // The context menus' tracker; tests that play a menu swap in a script.
  platform::IMenuTracker* tracker_ = &menus_;
  CSimpleDialogsModule* dialogs_ = nullptr;
};

TEST_F(RoomWindowTest, SigningInShowsTheRoomViewWithItsUsers) {
  ASSERT_NE(simulator_->central_port(), 0) << "the simulator did not start";
  const int result = Run([&](console::engine::CGUIBase&, CMainModule& main, Waiter& waiter) {
    // An empty settings store leads to exactly one window.
    ASSERT_EQ(main.Windows().size(), 1u) << "no room is remembered: one empty window";
    CMainDlg& window = *main.Windows().front();
    EXPECT_EQ(window.CurrentPanel(), L"registration_fill_data") << "nothing remembered: a new room is offered";
    EXPECT_EQ(window.GetWindow()->Title(), L"Holvane") << "no nickname: the caption alone";
    Shot(window, waiter, "room_window_registration");
    platform::KeyEvent escape;
    escape.key = platform::kKeyEscape;
    // OnKeyPress returns true when the window handled the key.
    EXPECT_TRUE(window.OnKeyPress(escape));
    ASSERT_TRUE(waiter.Until([&] { return window.CurrentPanel() == L"signout"; }));
    Shot(window, waiter, "room_window_signout");
    SignIn(window, waiter, L"demo", L"demo-password");
    ASSERT_TRUE(waiter.Until([&] { return window.CurrentPanel() != L"signout"; }));
    EXPECT_EQ(window.GetWindow()->Title(), L"demo - Holvane");
    // The connecting panel may already be gone, so the picture is taken only if it still shows,
    // and without the settling pause.
    if (window.IsConnecting()) Shot(window, waiter, "room_window_connecting", false);

    auto* users = ControlOf<server_controls::TreeUserList>(window, L"contact_list_users_tree");
    ASSERT_NE(users, nullptr);
    // The simulator's room has at least five users. On a timeout, the current panel is printed.
    ASSERT_TRUE(waiter.Until([&] { return window.IsSignedIn() && users->Model().size() >= 5; }))
        << "panel " << std::string(window.CurrentPanel().begin(), window.CurrentPanel().end());
    EXPECT_TRUE(users->IsVisible());
    EXPECT_NE(users->Model().Find(L"Owner-Olga"), nullptr);
    auto* name = ControlOf<toolkit::CTextTS>(window, L"room_name");
    ASSERT_NE(name, nullptr);
    // An rfind at position 0 that returns 0 is a prefix test.
    EXPECT_EQ(name->GetLabel().rfind(L"demo", 0), 0u) << "the room's nickname leads its name line";
    EXPECT_FALSE(ControlOf<toolkit::CObjectTS>(window, L"signout")->IsVisible());
    // The form's own windows sit two panes down: hidden with its pane.
    for (const wchar_t* name : {L"nickname_main_edit", L"password_main_edit", L"sign_on_main_button"}) {
      EXPECT_FALSE(window.Control(name)->GetWindow()->IsVisible()) << Narrow(name);
    }
    Shot(window, waiter, "room_window_signin");
    // The smallest size the layout allows, and maximised: nothing cut off.
    const platform::Rect initial = window.GetWindow()->Geometry();
    // Width 340 and height 460 are what the test asks for as the smallest layout. The waits below
    // are not asserted, so the pictures are taken either way.
    window.GetWindow()->SetGeometry(platform::Rect::FromSize(initial.left, initial.top, 340, 460));
    waiter.Until([&] { return window.GetWindow()->Geometry().Width() == 340; }, std::chrono::seconds(2));
    Shot(window, waiter, "room_window_signin_minimum");
    window.GetWindow()->SetState(platform::WindowState::kMaximized);
    waiter.Until([&] { return window.GetWindow()->Geometry().Width() > 340; }, std::chrono::seconds(2));
    Shot(window, waiter, "room_window_signin_maximised");
    window.GetWindow()->SetState(platform::WindowState::kNormal);
    // Restores the first size so the later steps run on the normal layout.
    window.GetWindow()->SetGeometry(initial);

    // Signing out from the File menu: the form again, the tree emptied.
    toolkit::CMenuTS* menu = window.Menu();
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(menu->Find(room_cmd::kSignOnOff), nullptr);
    EXPECT_EQ(menu->Find(room_cmd::kSignOnOff)->text, L"Sign Out");
    EXPECT_FALSE(menu->Find(room_cmd::kSettings)->disabled) << "settings while signed in";
    menu->Choose(room_cmd::kSignOnOff);
    ASSERT_TRUE(waiter.Until([&] { return window.CurrentPanel() == L"signout"; }));
    // Signing out empties the user tree.
    EXPECT_EQ(users->Model().size(), 0u);
    EXPECT_TRUE(ControlOf<toolkit::CObjectTS>(window, L"signout")->IsVisible());
    EXPECT_FALSE(ControlOf<toolkit::CObjectTS>(window, L"signin")->IsVisible());
    EXPECT_EQ(menu->Find(room_cmd::kSignOnOff)->text, L"Sign In");
    EXPECT_TRUE(menu->Find(room_cmd::kSettings)->disabled);
    // The nickname stays in the form after signing out.
    EXPECT_EQ(ControlOf<toolkit::CEditTS>(window, L"nickname_main_edit")->GetEditText(), L"demo");
  });
  EXPECT_EQ(result, 0);
}

TEST_F(RoomWindowTest, ARememberedRoomWithAutomaticSignInSignsInAtStart) {
  ASSERT_NE(simulator_->central_port(), 0) << "the simulator did not start";
  const std::wstring id = console::NewRoomId();
  // The saved record carries the nickname, the password and both flags, and the window must come
  // up with AutoStart set.
  settings_.SaveRoomCredentials(id, console::SignInData{"demo", "demo-password", true, true},
                                console::CredentialsWrite::kEverything);
  const int result = Run([&](console::engine::CGUIBase&, CMainModule& main, Waiter& waiter) {
    ASSERT_EQ(main.Windows().size(), 1u) << "the remembered room only";
    CMainDlg& window = *main.Windows().front();
    EXPECT_EQ(window.RoomId(), id);
    EXPECT_TRUE(window.AutoStart());
    // Either state is accepted, because the sign-in may already have finished before body runs.
    EXPECT_TRUE(window.IsConnecting() || window.IsSignedIn()) << "it opens connecting";
    EXPECT_TRUE(waiter.Until([&] { return window.IsSignedIn(); }));
    EXPECT_EQ(ControlOf<toolkit::CEditTS>(window, L"nickname_main_edit")->GetEditText(), L"demo");
  });
  EXPECT_EQ(result, 0);
}

TEST_F(RoomWindowTest, AWrongPasswordShowsTheFormAndItsMessage) {
  ASSERT_NE(simulator_->central_port(), 0) << "the simulator did not start";
  const int result = Run([&](console::engine::CGUIBase& engine, CMainModule& main, Waiter& waiter) {
    ASSERT_EQ(main.Windows().size(), 1u);
    CMainDlg& window = *main.Windows().front();
    SignIn(window, waiter, L"demo", L"not-the-password");
    CSimpleDlgBase* message = AwaitDialog(window, waiter);
    ASSERT_NE(message, nullptr) << "no message";
    EXPECT_EQ(window.CurrentPanel(), L"signout");
    // The expected text comes from the engine's own strings. The ASSERT keeps an empty lookup from
    // making the comparison pass trivially.
    const std::wstring expected = engine.GetText(L"error_stop_reason_cs_incorrect_password");
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(message->Request().text, expected);
    EXPECT_EQ(message->Kind(), dialog::kKindError);
    EXPECT_TRUE(message->IsVisible());
    // The owning window stays disabled while its message is open.
    EXPECT_FALSE(window.GetWindow()->IsEnabled()) << "the message keeps its window disabled";
    // The form keeps what was typed, so the owner can correct it.
    EXPECT_EQ(ControlOf<toolkit::CEditTS>(window, L"nickname_main_edit")->GetEditText(), L"demo");
    // The pause lets the dialog paint before it is composed and its red pixels are counted.
    waiter.Until([] { return false; }, std::chrono::milliseconds(100));
    platform::Surface picture;
    toolkit::ComposeWindowTree(*message, picture);
    // More than 20 error-coloured pixels means the error mark is actually drawn.
    EXPECT_GT(ErrorInk(picture), 20) << "the error mark is not drawn";
    toolkit::testing::SaveScreenshot(picture, platform::Rect{0, 0, picture.width(), picture.height()},
                                     "room_window_message");
    Answer(window, waiter, console::dialogs::kCommandButton1);
    // Closing the message enables the window again.
    EXPECT_TRUE(window.GetWindow()->IsEnabled());
  });
  EXPECT_EQ(result, 0);
}

// Failures that end a sign-in, one after the other in the same window: each
// brings the form back with its own message.
TEST_F(RoomWindowTest, FailedSignInsShowTheirReason) {
  ASSERT_NE(simulator_->central_port(), 0) << "the simulator did not start";
  struct Case {
    const wchar_t* room;
    const wchar_t* password;
    const wchar_t* key;
  };
  // Each room name is one that the simulator answers with the failure whose text key follows it.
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
      const std::string room = Narrow(c.room);
      const std::wstring expected = engine.GetText(c.key);
      ASSERT_FALSE(expected.empty()) << "no text for the key";
      // Every case reuses the same window. That works only because the previous Answer closed the
      // dialog; otherwise SignIn's final wait would end at once on the old dialog.
      SignIn(window, waiter, c.room, c.password);
      CSimpleDlgBase* message = AwaitDialog(window, waiter);
      ASSERT_NE(message, nullptr) << room;
      EXPECT_EQ(message->Request().text, expected) << room;
      EXPECT_TRUE(waiter.Until([&] { return window.CurrentPanel() == L"signout"; })) << room;
      Answer(window, waiter, console::dialogs::kCommandButton1);
    }
  });
  EXPECT_EQ(result, 0);
}

TEST_F(RoomWindowTest, RemoveIsOfferedExactlyWhileSeveralWindowsExist) {
  // Nothing here connects, so no simulator check is needed.
  const int result = Run([&](console::engine::CGUIBase&, CMainModule& main, Waiter& waiter) {
    ASSERT_EQ(main.Windows().size(), 1u);
    CMainDlg& first = *main.Windows().front();
    toolkit::CMenuTS* menu = first.Menu();
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(menu->Find(room_cmd::kRemoveWindow), nullptr);
    EXPECT_TRUE(menu->Find(room_cmd::kRemoveWindow)->disabled) << "a single window is never removed";
    // Signed out with an empty form: "Sign In", not available yet.
    ASSERT_NE(menu->Find(room_cmd::kSignOnOff), nullptr);
    // With an empty form, the Sign In item exists but is disabled.
    EXPECT_TRUE(menu->Find(room_cmd::kSignOnOff)->disabled);
    EXPECT_EQ(menu->Find(room_cmd::kDisconnect), nullptr) << "disconnect only while signed in";

    // Ctrl+N asks the module for a new window, as the File menu does.
    platform::KeyEvent key;
    key.key = 'N';
    key.modifiers = platform::kModControl;
    EXPECT_TRUE(first.OnKeyPress(key));
    // Once a second window exists, both windows offer removal.
    ASSERT_TRUE(waiter.Until([&] { return main.Windows().size() == 2; }));
    for (const auto& window : main.Windows()) {
      ASSERT_NE(window->Menu(), nullptr);
      EXPECT_FALSE(window->Menu()->Find(room_cmd::kRemoveWindow)->disabled);
    }
    // Each new window gets its own room id.
    EXPECT_NE(main.Windows()[0]->RoomId(), main.Windows()[1]->RoomId());
    EXPECT_EQ(main.Windows()[1]->CurrentPanel(), L"signout");
  });
  EXPECT_EQ(result, 0);
}

TEST_F(RoomWindowTest, PlacementAndVisibilityComeBackAfterARestart) {
  // The rectangle is given as left, top, right and bottom: 420 by 610 pixels at 120, 90.
  const platform::Rect placed{120, 90, 120 + 420, 90 + 610};
  std::wstring room_id;
  // All three runs share the fixture's settings, so whatever one run saves at shutdown is what the
  // next run loads.
  ASSERT_EQ(Run([&](console::engine::CGUIBase&, CMainModule& main, Waiter& waiter) {
              ASSERT_EQ(main.Windows().size(), 1u);
              CMainDlg& window = *main.Windows().front();
              room_id = window.RoomId();
              window.GetWindow()->SetGeometry(placed);
              // The wait is not asserted. What counts is the geometry saved at shutdown, checked
              // in the next run.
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


// Counts the simulator's log lines holding every part.
std::size_t LogLines(const core_test::Simulator& simulator, std::initializer_list<std::string> parts) {
  std::size_t count = 0;
  for (const std::string& line : simulator.log()) {
    bool all = true;
    for (const std::string& part : parts) all = all && line.find(part) != std::string::npos;
    if (all) ++count;
  }
  return count;
}

platform::KeyEvent Key(int key, unsigned modifiers = 0) {
  platform::KeyEvent event;
  event.key = key;
  event.modifiers = modifiers;
  return event;
}

TEST_F(RoomWindowTest, TheRoomViewSetsTheStatusResetsStatisticsAndKicks) {
  ASSERT_NE(simulator_->central_port(), 0) << "the simulator did not start";
  // The user menu is played by a script: its one item, chosen by keyboard.
  platform::ScriptedModalLoop script;
  platform::MenuTracker tracker(windows_, script);
  tracker_ = &tracker;
  const int result = Run([&](console::engine::CGUIBase&, CMainModule& main, Waiter& waiter) {
    CMainDlg& window = *main.Windows().front();
    SignIn(window, waiter, L"demo", L"demo-password");
    auto* users = ControlOf<server_controls::TreeUserList>(window, L"contact_list_users_tree");
    ASSERT_TRUE(waiter.Until([&] { return window.IsSignedIn() && users->Model().Find(L"friend-finn") != nullptr; }));

    // The status: the button follows the edit's focus, Return sends it.
    auto* edit = ControlOf<toolkit::CEditTS>(window, L"status_edit");
    auto* set = ControlOf<toolkit::CButtonTS>(window, L"set_custom_status_button");
    auto* status = ControlOf<toolkit::CTextTS>(window, L"status");
    ASSERT_TRUE(edit && set && status);
    // The set button is not a tab stop. It enables only while the edit has focus.
    EXPECT_FALSE(set->IsTabStop());
    edit->GetWindow()->SetFocus();
    ASSERT_TRUE(waiter.Until([&] { return set->IsEnabled(); })) << "focus in the edit enables its button";
    edit->SetEditText(L"Back at nine");
    // Return goes to the window, not the edit, and sends the typed status.
    EXPECT_TRUE(window.OnKeyPress(Key(platform::kKeyReturn)));
    ASSERT_TRUE(waiter.Until([&] { return status->GetLabel() == L"Back at nine"; }))
        << "the new status comes back with the room info";
    // After sending, the edit is cleared and its button disabled again.
    EXPECT_EQ(edit->GetEditText(), L"");
    EXPECT_FALSE(set->IsEnabled());
    EXPECT_EQ(LogLines(*simulator_, {"custom status of \"demo\" set to \"Back at nine\""}), 1u);

    ClickCentre(*ControlOf<toolkit::CButtonTS>(window, L"main_statistic_reset_statistics_button"));
    EXPECT_TRUE(waiter.Until([&] { return LogLines(*simulator_, {"statistics reset of \"demo\": result 0"}) == 1; }));

    // Kick from the context menu (Shift+F10 on the selected user).
    users->Select(reinterpret_cast<toolkit::RowItem*>(users->Model().Find(L"friend-finn")->item));
    script.Add([](platform::MenuTracker& t) { t.KeyPress(Key(platform::kKeyDown)); });
    script.Add([](platform::MenuTracker& t) { t.KeyPress(Key(platform::kKeyReturn)); });
    EXPECT_TRUE(users->OnKeyPress(Key(platform::kKeyF10, platform::kModShift)));
    // No remaining steps shows that the menu loop ran and consumed both key presses: Down, then
    // Return on its one item.
    EXPECT_EQ(script.Remaining(), 0u) << "the menu did not open";
    EXPECT_TRUE(waiter.Until([&] { return users->Model().Find(L"friend-finn") == nullptr; }));
    EXPECT_EQ(LogLines(*simulator_, {"kick of 1 of 1 users in \"demo\": result 0"}), 1u);

    // Delete kicks the selected user as well.
    users->Select(reinterpret_cast<toolkit::RowItem*>(users->Model().Find(L"operator-oda")->item));
    EXPECT_TRUE(users->OnKeyPress(Key(platform::kKeyDelete)));
    // The count reaches 2 because this pattern, without ": result", also matches the earlier
    // kick's line.
    EXPECT_TRUE(waiter.Until([&] { return LogLines(*simulator_, {"kick of 1 of 1 users in \"demo\""}) == 2; }));
    Shot(window, waiter, "room_window_signin_status");
  });
  EXPECT_EQ(result, 0);
}

// Two remembered rooms: the removal question's No keeps the window, Yes
// removes it and forgets its room, and the last window cannot be removed.
TEST_F(RoomWindowTest, RemovalAsksAndForgetsTheRoom) {
  const std::wstring kept = console::NewRoomId();
  const std::wstring removed = console::NewRoomId();
  // Two rooms with empty passwords and no automatic sign-in. Nothing connects in this test.
  settings_.SaveRoomCredentials(kept, console::SignInData{"kept", "", false, false}, console::CredentialsWrite::kEverything);
  settings_.SaveRoomCredentials(removed, console::SignInData{"gone", "", false, false},
                                console::CredentialsWrite::kEverything);
  ASSERT_EQ(Run([&](console::engine::CGUIBase& engine, CMainModule& main, Waiter& waiter) {
              ASSERT_EQ(main.Windows().size(), 2u);
              CMainDlg* second = nullptr;
              for (const auto& window : main.Windows()) {
                if (window->RoomId() == removed) second = window.get();
              }
              ASSERT_NE(second, nullptr);
              // Ctrl+W on this window asks to remove it.
              EXPECT_TRUE(second->OnKeyPress(Key('W', platform::kModControl)));
              CSimpleDlgBase* question = AwaitDialog(*second, waiter);
              ASSERT_NE(question, nullptr);
              EXPECT_EQ(question->Id(), room_dialog::kRemoveRoom);
              EXPECT_EQ(question->Request().text, engine.GetText(L"sd_question_room_remove"));
              // Button 2 answers No.
              Answer(*second, waiter, console::dialogs::kCommandButton2);
              EXPECT_EQ(main.Windows().size(), 2u) << "No keeps the window";

              EXPECT_TRUE(second->OnKeyPress(Key('W', platform::kModControl)));
              ASSERT_NE(AwaitDialog(*second, waiter), nullptr);
              // Button 1 answers Yes, and the window then goes away.
              Answer(*second, waiter, console::dialogs::kCommandButton1);
              ASSERT_TRUE(waiter.Until([&] { return main.Windows().size() == 1; }));
              CMainDlg& last = *main.Windows().front();
              EXPECT_EQ(last.RoomId(), kept);
              EXPECT_TRUE(last.Menu()->Find(room_cmd::kRemoveWindow)->disabled);
              // The key is still handled on the last window, but no question opens.
              EXPECT_TRUE(last.OnKeyPress(Key('W', platform::kModControl)));
              waiter.Until([] { return false; }, std::chrono::milliseconds(100));
              EXPECT_EQ(DialogOf(last), nullptr) << "the last window is never removed";
            }),
            0);
  // The next run loads only the kept room.
  ASSERT_EQ(Run([&](console::engine::CGUIBase&, CMainModule& main, Waiter&) {
              ASSERT_EQ(main.Windows().size(), 1u) << "the removed room is forgotten";
              EXPECT_EQ(main.Windows().front()->RoomId(), kept);
            }),
            0);
}

// The room server presents a certificate other than the one pinned for its
// address: the owner is asked, Refuse leaves the room signed out with the
// reason, Trust keeps the new certificate and signs in.
TEST_F(RoomWindowTest, AChangedCertificateIsTheOwnersChoice) {
  ASSERT_NE(simulator_->central_port(), 0) << "the simulator did not start";
  const std::string address = simulator_->room_server_address("rs1");
  // A 64-digit pin differs from the simulator's certificate, and FingerprintForPeople can format
  // it, so the question's text can be searched for it.
  const std::string old_pin(64, 'A');
  settings_.SaveCertificatePin(address, old_pin);
  const int result = Run([&](console::engine::CGUIBase& engine, CMainModule& main, Waiter& waiter) {
    CMainDlg& window = *main.Windows().front();
    // The same window first refuses and then trusts. Each round starts with a fresh sign-in.
    for (const bool trust : {false, true}) {
      SignIn(window, waiter, L"demo", L"demo-password");
      CSimpleDlgBase* question = AwaitDialog(window, waiter);
      ASSERT_NE(question, nullptr);
      ASSERT_EQ(question->Id(), room_dialog::kCertificate) << Narrow(question->Request().text);
      const std::wstring& text = question->Request().text;
      EXPECT_NE(text.find(L"demo"), std::wstring::npos);
      EXPECT_NE(text.find(std::wstring(address.begin(), address.end())), std::wstring::npos);
      EXPECT_NE(text.find(room::FingerprintForPeople(old_pin)), std::wstring::npos) << "the trusted one";
      EXPECT_EQ(window.CurrentPanel(), L"signout");
      // While the question is open, no login from "demo" appears in the log.
      EXPECT_EQ(LogLines(*simulator_, {"login \"demo\""}), 0u) << "no password reached the server in question";
      if (!trust) {
        Shot(*question, waiter, "room_window_certificate_question");
        // Button 2 refuses, and that is followed by the changed-certificate message.
        Answer(window, waiter, console::dialogs::kCommandButton2);
        CSimpleDlgBase* message = AwaitDialog(window, waiter);
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->Request().text, engine.GetText(L"error_stop_reason_ssl_certificate_changed"));
        Answer(window, waiter, console::dialogs::kCommandButton1);
        EXPECT_EQ(window.CurrentPanel(), L"signout");
      } else {
        // Button 1 trusts the new certificate, and the sign-in goes on.
        Answer(window, waiter, console::dialogs::kCommandButton1);
        EXPECT_TRUE(waiter.Until([&] { return window.IsSignedIn(); }));
      }
    }
  });
  EXPECT_EQ(result, 0);
  // Read after Run, so the pin stored by trusting has been written.
  const auto pins = settings_.CertificatePins();
  ASSERT_TRUE(pins.contains(address));
  EXPECT_NE(pins.at(address), old_pin) << "the trusted certificate replaced the old pin";
}

// A connection that drops after every login: the window signs in again at
// once and shows the reconnecting panel; Cancel stops it.
TEST_F(RoomWindowTest, ALostConnectionSignsInAgainUntilCancelled) {
  ASSERT_NE(simulator_->central_port(), 0) << "the simulator did not start";
  const int result = Run([&](console::engine::CGUIBase&, CMainModule& main, Waiter& waiter) {
    CMainDlg& window = *main.Windows().front();
    SignIn(window, waiter, L"cut", L"cut-password");
    ASSERT_TRUE(waiter.Until([&] { return window.CurrentPanel() == L"connecting_error"; }));
    // At least two accepted logins show that the window signed in again on its own.
    EXPECT_TRUE(waiter.Until([&] { return LogLines(*simulator_, {"login \"cut\": accepted"}) >= 2; }));
    auto* reason = ControlOf<toolkit::CTextTS>(window, L"error_loading_text");
    ASSERT_NE(reason, nullptr);
    EXPECT_TRUE(reason->IsVisible());
    Shot(window, waiter, "room_window_connecting_error");
    ClickCentre(*ControlOf<toolkit::CButtonTS>(window, L"cancel_button_main"));
    ASSERT_TRUE(waiter.Until([&] { return window.CurrentPanel() == L"signout"; }));
    // A login already on its way may still reach the server; after that,
    // nothing starts again.
    waiter.Until([] { return false; }, std::chrono::milliseconds(1000));
    const std::size_t logins = LogLines(*simulator_, {"login \"cut\""});
    waiter.Until([] { return false; }, std::chrono::milliseconds(1500));
    EXPECT_EQ(LogLines(*simulator_, {"login \"cut\""}), logins) << "no sign-in after the cancel";
    EXPECT_EQ(DialogOf(window), nullptr);
  });
  EXPECT_EQ(result, 0);
}

// The adult-flag question: Cancel signs the room out. A second window then
// signs in to a room another window holds: the core module's answer 1000.
TEST_F(RoomWindowTest, TheAdultQuestionAndARoomAlreadySignedIn) {
  ASSERT_NE(simulator_->central_port(), 0) << "the simulator did not start";
  const int result = Run([&](console::engine::CGUIBase& engine, CMainModule& main, Waiter& waiter) {
    CMainDlg& first = *main.Windows().front();
    SignIn(first, waiter, L"adult-demo", L"adult-demo-password");
    CSimpleDlgBase* question = AwaitDialog(first, waiter);
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->Id(), room_dialog::kClearAdult);
    EXPECT_EQ(question->Request().text, engine.GetText(L"sd_question_clear_adult"));
    // Button 2 cancels, and the room is signed out on the server.
    Answer(first, waiter, console::dialogs::kCommandButton2);
    EXPECT_TRUE(waiter.Until([&] { return first.CurrentPanel() == L"signout"; }));
    EXPECT_TRUE(waiter.Until([&] { return LogLines(*simulator_, {"sign-out \"adult-demo\": result 0"}) == 1; }));

    // Two more windows (the first one's sign-out result may still refill
    // its form): both sign in to "demo".
    EXPECT_TRUE(first.OnKeyPress(Key('N', platform::kModControl)));
    EXPECT_TRUE(first.OnKeyPress(Key('N', platform::kModControl)));
    ASSERT_TRUE(waiter.Until([&] { return main.Windows().size() == 3; }));
    CMainDlg& second = *main.Windows()[1];
    CMainDlg& third = *main.Windows()[2];
    SignIn(second, waiter, L"demo", L"demo-password");
    ASSERT_TRUE(waiter.Until([&] { return second.IsSignedIn(); }));
    // The third window's sign-in to the same room is refused, while the second keeps its session.
    SignIn(third, waiter, L"demo", L"demo-password");
    CSimpleDlgBase* message = AwaitDialog(third, waiter);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->Request().text, engine.GetText(L"error_room_is_already_logged"));
    EXPECT_EQ(third.CurrentPanel(), L"signout");
    EXPECT_TRUE(second.IsSignedIn()) << "the other window keeps its room";
    Answer(third, waiter, console::dialogs::kCommandButton1);
  });
  EXPECT_EQ(result, 0);
}

// The room server removes the room from its session (the "kicked" room,
// after 10 s, code 102): the form comes back quietly, the users gone.
TEST_F(RoomWindowTest, ASessionEndedByTheServerReturnsToTheForm) {
  ASSERT_NE(simulator_->central_port(), 0) << "the simulator did not start";
  const int result = Run([&](console::engine::CGUIBase&, CMainModule& main, Waiter& waiter) {
    CMainDlg& window = *main.Windows().front();
    SignIn(window, waiter, L"kicked", L"kicked-password");
    ASSERT_TRUE(waiter.Until([&] { return window.IsSignedIn(); }));
    // 40 s gives the server's removal of the session time to arrive on top of the sign-in.
    ASSERT_TRUE(waiter.Until([&] { return window.CurrentPanel() == L"signout"; }, std::chrono::seconds(40)));
    // The pause gives any dialog time to appear before the check that there is none.
    waiter.Until([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(DialogOf(window), nullptr) << "a removal by the server is not an error";
    EXPECT_EQ(ControlOf<server_controls::TreeUserList>(window, L"contact_list_users_tree")->Model().size(), 0u);
    // The nickname stays in the form after the server ends the session.
    EXPECT_EQ(ControlOf<toolkit::CEditTS>(window, L"nickname_main_edit")->GetEditText(), L"kicked");
  });
  EXPECT_EQ(result, 0);
}

// The settings window's sign-out and back in (event 18) with the password
// not saved: the window signs in again with the password of the last
// sign-in, which never reaches the settings file.
TEST_F(RoomWindowTest, SignOutAndBackInKeepsAnUnsavedPasswordInMemoryOnly) {
  ASSERT_NE(simulator_->central_port(), 0) << "the simulator did not start";
  std::wstring room_id;
  const int result = Run([&](console::engine::CGUIBase& engine, CMainModule& main, Waiter& waiter) {
    CMainDlg& window = *main.Windows().front();
    room_id = window.RoomId();
    LeaveRegistration(window, waiter);
    // Unchecked before signing in, so the password is not saved.
    ControlOf<toolkit::CButtonTS>(window, L"save_password_check")->SetChecked(false);
    SignIn(window, waiter, L"demo", L"demo-password");
    ASSERT_TRUE(waiter.Until([&] { return window.IsSignedIn(); }));
    // Sent to the main module with this window's handle, the event signs the room out and back in.
    RoomWindowEvent again{events::kSignRoomOut, window.Handle()};
    engine.Send(&again, kModuleMain);
    // A second accepted login shows the window signed in again with the password it kept in
    // memory. On a failure, the panel and the whole simulator log are printed.
    ASSERT_TRUE(waiter.Until([&] { return LogLines(*simulator_, {"login \"demo\": accepted"}) == 2; }))
        << [&] {
             std::string all = "panel " + Narrow(window.CurrentPanel()) + "\n";
             for (const std::string& line : simulator_->log()) all += line + "\n";
             return all;
           }();
    EXPECT_TRUE(waiter.Until([&] { return window.IsSignedIn(); }));
    // Signing out by hand forgets it: the form's password is empty.
    window.Menu()->Choose(room_cmd::kSignOnOff);
    ASSERT_TRUE(waiter.Until([&] { return window.CurrentPanel() == L"signout"; }));
    EXPECT_EQ(ControlOf<toolkit::CEditTS>(window, L"password_main_edit")->GetEditText(), L"");
  });
  EXPECT_EQ(result, 0);
  // Read after Run, so the records are the ones saved at shutdown.
  for (const console::RoomRecord& record : settings_.LoadRoomRecords()) {
    if (record.id != room_id) continue;
    EXPECT_EQ(record.name, L"demo");
    EXPECT_TRUE(record.password.empty()) << "an unsaved password was written";
  }
}

// The registration form: an empty submit lists every failure and marks its
// fields; the country box switches the list; a taken nickname is refused;
// a registration that goes through fills the sign-in form with the new room.
TEST_F(RoomWindowTest, RegistrationChecksTheFormAndFillsTheSignInForm) {
  ASSERT_NE(simulator_->central_port(), 0) << "the simulator did not start";
  const int result = Run([&](console::engine::CGUIBase& engine, CMainModule& main, Waiter& waiter) {
    CMainDlg& window = *main.Windows().front();
    ASSERT_EQ(window.CurrentPanel(), L"registration_fill_data");
    ClickCentre(*ControlOf<toolkit::CButtonTS>(window, L"submit_reg_button"));
    CSimpleDlgBase* message = AwaitDialog(window, waiter);
    ASSERT_NE(message, nullptr);
    const std::wstring& text = message->Request().text;
    std::size_t lines = 0;
    // The first "- " may be anywhere, and each following line is found as "\n- ". Five lines means
    // one line per failure.
    for (std::size_t at = text.find(L"- "); at != std::wstring::npos; at = text.find(L"\n- ", at + 1)) ++lines;
    EXPECT_EQ(lines, 5u) << Narrow(text);
    // Only the first 10 characters of the nickname failure are compared, because the list form
    // drops a trailing full stop.
    EXPECT_EQ(text.rfind(L"- " + engine.GetText(L"error_reg_nickname_not_valid").substr(0, 10), 0), 0u)
        << "the nickname's failure comes first";
    for (const wchar_t* frame : {L"nickname_reg_frame", L"password_reg_frame", L"e_mail_reg_frame",
                                 L"server_type_frame", L"location_users_frame"}) {
      // Each failing field's frame is marked.
      EXPECT_TRUE(ControlOf<toolkit::CFieldFrameTS>(window, frame)->HasError()) << Narrow(frame);
    }
    // The video frame has no check, so it stays unmarked.
    EXPECT_FALSE(ControlOf<toolkit::CFieldFrameTS>(window, L"video_resolution_frame")->HasError());
    Shot(window, waiter, "room_window_registration_marks");
    Answer(window, waiter, console::dialogs::kCommandButton1);

    // Regions first; the box lists the countries, the prompt first in both.
    auto* locations = ControlOf<toolkit::CComboBoxTS>(window, L"location_users_combo");
    // 11 regions. The checkbox switches the list to the 242 countries, matching
    // MakeLocationTable's sizes.
    EXPECT_EQ(locations->GetItemCount(), 11);
    ClickCentre(*ControlOf<toolkit::CButtonTS>(window, L"detailed_country_selection_reg_chek"));
    ASSERT_TRUE(waiter.Until([&] { return locations->GetItemCount() == 242; }));
    EXPECT_EQ(locations->GetItemText(0), engine.GetText(L"country_00"));
    EXPECT_EQ(locations->GetSelection(), 0);

    // Fills every checked field. Selection 0 is each box's prompt, so 1 and 5 pick real entries.
    const auto fill = [&](const wchar_t* nickname) {
      ControlOf<toolkit::CEditTS>(window, L"nickname_reg_edit")->SetEditText(nickname);
      ControlOf<toolkit::CEditTS>(window, L"password_reg_edit")->SetEditText(L"Secret-42");
      ControlOf<toolkit::CEditTS>(window, L"e_mail_reg_edit")->SetEditText(L"owner@example.org");
      ControlOf<toolkit::CComboBoxTS>(window, L"server_type_combo")->SetSelection(1);
      locations->SetSelection(5);
    };
    // "demo" is taken: the form again with the operation's message.
    fill(L"demo");
    ClickCentre(*ControlOf<toolkit::CButtonTS>(window, L"submit_reg_button"));
    message = AwaitDialog(window, waiter);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->Request().text, engine.GetText(L"error_op_cs_nickname_already_used"));
    EXPECT_EQ(window.CurrentPanel(), L"registration_fill_data");
    Answer(window, waiter, console::dialogs::kCommandButton1);

    // Cancelled at once: the answer that comes later changes nothing.
    fill(L"changed-mind");
    // Called directly so that the cancel follows at once, before the service can answer.
    window.SubmitRegistration();
    EXPECT_EQ(window.CurrentPanel(), L"registration_loading");
    window.CancelRegistration();
    EXPECT_EQ(window.CurrentPanel(), L"signout");
    // Half a second lets the late answer arrive. It must not change the panel or fill the sign-in
    // form.
    waiter.Until([] { return false; }, std::chrono::milliseconds(500));
    EXPECT_EQ(window.CurrentPanel(), L"signout");
    EXPECT_NE(ControlOf<toolkit::CEditTS>(window, L"nickname_main_edit")->GetEditText(), L"changed-mind");

    window.OpenRegistration();  // the form's "Register a room" link
    ASSERT_TRUE(waiter.Until([&] { return window.CurrentPanel() == L"registration_fill_data"; }));
    fill(L"new-room");
    ClickCentre(*ControlOf<toolkit::CButtonTS>(window, L"submit_reg_button"));
    ASSERT_TRUE(waiter.Until([&] { return window.CurrentPanel() == L"signout"; }));
    EXPECT_EQ(DialogOf(window), nullptr);
    EXPECT_EQ(ControlOf<toolkit::CEditTS>(window, L"nickname_main_edit")->GetEditText(), L"new-room");
    EXPECT_EQ(ControlOf<toolkit::CEditTS>(window, L"password_main_edit")->GetEditText(), L"Secret-42");
    // A registration that goes through ticks automatic sign-in for the new room.
    EXPECT_TRUE(ControlOf<toolkit::CButtonTS>(window, L"sign_me_in_automatically_check")->IsChecked());
    // At least one simulator log line names the new room.
    EXPECT_TRUE(LogLines(*simulator_, {"new-room"}) >= 1) << "the registration reached the service";
  });
  EXPECT_EQ(result, 0);
}

}  // namespace
