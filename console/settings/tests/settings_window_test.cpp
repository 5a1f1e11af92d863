// Settings windows on real Qt windows (offscreen) in a whole engine run with
// the core module, the room windows and the simple dialogs against the
// provider simulator (room "settings" of the example scenario): values move
// between the room and every kind of control, Apply reports per item, a
// read-only parameter disables its control, another session's change
// arrives while the window is open, the operator list, the account change
// and closing with unapplied changes. Pictures of every page go under
// <build>/test-screenshots/settings_*.png.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "console/core/core_module.h"
#include "console/core/integration_tests/support/core_harness.h"
#include "console/dialogs/simple_dialogs_module.h"
#include "console/engine/gui_base.h"
#include "console/room/main_dlg.h"
#include "console/room/main_module.h"
#include "console/settings/settings_dlg.h"
#include "console/settings/settings_module.h"
#include "console/toolkit_host/engine_toolkit_host.h"
#include "platform/headless_message_loop.h"
#include "platform/menu_tracker.h"
#include "platform/qt/qt_menu.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/qt_window.h"
#include "platform/qt/test_input.h"
#include "platform/registry_store.h"
#include "platform/tests/support/test_home.h"
#include "support/test_host.h"
#include "toolkit/button.h"
#include "toolkit/combo_box.h"
#include "toolkit/controls/list_view.h"
#include "toolkit/edit.h"
#include "toolkit/field_frame.h"
#include "toolkit/image_set.h"
#include "toolkit/messages.h"
#include "toolkit/text.h"

namespace {

using console::dialogs::CSimpleDlgBase;

// Registers the Qt environment with gtest during static initialisation, before any test runs;
// gtest owns the object, and the pointer is kept only so the call has somewhere to go.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new toolkit::testing::QtEnvironment);

// Runs the shared message loop until a condition holds or a time limit passes. It polls the
// condition on a 10 ms timer of its own hidden window. The window is created in the constructor
// and destroyed in the destructor, so a Waiter must not outlive the loop it was built on.
class Waiter final : private platform::IWindowProc {
 public:
  explicit Waiter(platform::MessageLoop& loop) : loop_(loop), handle_(loop.CreateWindow(this)) {}
  ~Waiter() override { loop_.DestroyWindow(handle_); }
  // Qt events are flushed and the condition checked once before the loop is entered, so a
  // condition that already holds returns at once. Otherwise the condition and deadline are stored
  // and timer 1 ticks every 10 ms while Run blocks, until OnMessage posts quit. The result is the
  // condition's final value, so a timeout returns false unless the condition became true at the
  // very end. With the default limit, the wait lasts at most about 30 s plus one tick.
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
  // The condition is never true, so the loop runs for the whole span (100 ms by default) and lets
  // queued messages, repaints and replies land. The false result is dropped on purpose.
  void Settle(int ms = 100) { Until([] { return false; }, std::chrono::milliseconds(ms)); }

 private:
  // Acts only on timer messages while a wait is active. Each tick flushes Qt events before it
  // tests the condition, so state changed by Qt callbacks is visible. Clearing done_ before
  // PostQuit makes any tick that arrives before the loop actually stops do nothing.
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
  // Holds a condition only while Until is running; null otherwise, which OnMessage uses to ignore
  // stray ticks.
  std::function<bool()> done_;
  std::chrono::steady_clock::time_point deadline_;
};

// Looks a control up by name and downcasts it. A missing control or one of another type records a
// non-fatal failure naming it and returns null. The wide name is narrowed char by char for the
// message, which reads correctly for ASCII names.
template <class T>
T* ControlOf(const CSettingsDlg& window, const wchar_t* name) {
  auto* control = dynamic_cast<T*>(window.Control(name));
  EXPECT_NE(control, nullptr) << "no control of that type: " << std::string(name, name + std::wcslen(name));
  return control;
}

// Clicks at the middle of the control's own window, in that window's coordinates: a 120×30 control
// is clicked at (60, 15).
void ClickCentre(toolkit::CObjectTS& control) {
  const platform::Rect r = control.GetWindow()->Geometry();
  platform::qt::Click(*control.GetWindow(), platform::Point{r.Width() / 2, r.Height() / 2});
}

// Selects an item as the owner's choice in the list does: the combo box
// tells its dialog.
void Choose(CSettingsDlg& window, toolkit::CComboBoxTS& combo, int index, platform::MessageLoop& loop) {
  combo.SetSelection(index);
  loop.PostMessage(window.Handle(), platform::kMsgCommand,
                   toolkit::ComboCommand(combo.GetId(), toolkit::kComboSelectionChange));
}

// Casts each wide character to char; used only for control names in failure messages.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// Settles first so pending repaints reach the controls, then composes the whole window tree into
// one surface and saves the full surface under the given name. The result is whatever
// SaveScreenshot returns.
std::string Shot(CSettingsDlg& window, Waiter& waiter, const std::string& name) {
  waiter.Settle();
  platform::Surface picture;
  toolkit::ComposeWindowTree(window, picture);
  return toolkit::testing::SaveScreenshot(picture, platform::Rect{0, 0, picture.width(), picture.height()}, name);
}

// Error marking sits on the field frame that parents a control, not on the control itself. The
// function returns false for null, for a parentless control, or when the parent is not a field
// frame.
bool FrameHasError(toolkit::CObjectTS* control) {
  if (control == nullptr || control->GetParent() == nullptr) return false;
  auto* frame = dynamic_cast<toolkit::CFieldFrameTS*>(&control->GetParent()->Self());
  return frame != nullptr && frame->HasError();
}

std::wstring ValueOf(const CSettingsDlg& window, const wchar_t* name) {
  auto* value = dynamic_cast<toolkit::IObjectValueTS*>(window.Control(name));
  return value != nullptr ? value->GetValue() : L"<none>";
}

// Another session of the room: the command-line client in its own process,
// fed commands on its standard input.
class OtherSession {
 public:
  // Starts the client only when its path is compiled in; otherwise nothing runs and started() is
  // false. The child's standard input is the read end of a new pipe, and it closes the write end.
  // Its standard output goes to log_file, created or truncated with mode 0600, and standard error
  // duplicates that. The parent keeps only the write end.
  OtherSession(std::uint16_t central_port, const std::string& room, const std::string& password,
               const std::string& log_file) {
#ifdef HOLVANE_CTL_PATH
    int in[2];
    // If the pipe fails, pid_ stays 0 and input_ stays -1, so every later call does nothing.
    if (pipe(in) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addopen(&actions, 1, log_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const std::string central = "127.0.0.1:" + std::to_string(central_port);
    // The client is told the central address on loopback and signs in to the given room.
    std::vector<std::string> args = {HOLVANE_CTL_PATH, "--central", central, "signin", room};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The password reaches the child only through its environment. It goes first, and any
    // inherited entry with the same prefix (17 is the prefix's length) is dropped, so the child
    // sees exactly one.
    std::vector<std::string> env_text = {"HOLVANE_PASSWORD=" + password};
    for (char** e = environ; *e != nullptr; ++e) {
      if (std::strncmp(*e, "HOLVANE_PASSWORD=", 17) != 0) env_text.emplace_back(*e);
    }
    std::vector<char*> env;
    for (std::string& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);
    // A failed spawn resets pid_ to 0, so started() reports it and the destructor sends no signal.
    if (posix_spawn(&pid_, HOLVANE_CTL_PATH, &actions, nullptr, argv.data(), env.data()) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    input_ = in[1];
#else
    (void)central_port, (void)room, (void)password, (void)log_file;
#endif
  }
  // Input is closed first, so a client that ends at end of input may already be finishing. A
  // client that has not been reaped is sent SIGTERM and waited for, blocking until it ends.
  ~OtherSession() {
    if (input_ >= 0) close(input_);
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool started() const { return pid_ > 0; }
  // Each command is one line on the client's input; the write's result is discarded.
  void Command(const std::string& line) {
    const std::string text = line + "\n";
    if (input_ >= 0) (void)!write(input_, text.data(), text.size());
  }
  // Closing the pipe gives the client end of file. input_ set to -1 makes later Command calls and
  // the destructor skip it.
  void EndInput() {
    if (input_ >= 0) close(input_);
    input_ = -1;
  }
  // A non-blocking reap. It is true when the client never started or has already been reaped.
  // Caching the result stops the destructor from signalling a reaped pid.
  bool Exited() {
    if (pid_ <= 0 || exited_) return true;
    exited_ = waitpid(pid_, nullptr, WNOHANG) == pid_;
    return exited_;
  }

 private:
  pid_t pid_ = 0;
  int input_ = -1;
  bool exited_ = false;
};

// Counts simulator log lines that contain every given part as a substring; an empty list counts
// every line. Tests take a count before an action and compare it afterwards to prove whether a
// request was sent.
std::size_t LogLines(const core_test::Simulator& simulator, std::initializer_list<std::string> parts) {
  std::size_t count = 0;
  for (const std::string& line : simulator.log()) {
    bool all = true;
    for (const std::string& part : parts) all = all && line.find(part) != std::string::npos;
    if (all) ++count;
  }
  return count;
}

// Builds a key event from a key code and a modifier mask; every other field keeps its default.
platform::KeyEvent Key(int key, unsigned modifiers = 0) {
  platform::KeyEvent event;
  event.key = key;
  event.modifiers = modifiers;
  return event;
}

// Each test gets a fresh test home. The settings store lives under its config folder, the
// simulator's data under its data folder, and a bin folder acts as the executable folder.
class SettingsWindowTest : public ::testing::Test {
 protected:
  SettingsWindowTest()
      : settings_(std::make_unique<platform::RegistryStore>(home_.config() + "/holvane"), console::MakeNoVault()) {
    settings_.SetKeyWords({1, 2, 3, 4});
    simulator_ = std::make_unique<core_test::Simulator>(home_.data() + "/sim");
    bin_ = home_.root() + "/bin";
    std::filesystem::create_directories(bin_);
    // local_cs.dat, which points at the simulator's central port, is written only when the
    // simulator started (port non-zero). That is why every test asserts the port first.
    if (simulator_->central_port() != 0) {
      platform::testing::WriteFile(bin_ + "/local_cs.dat", "127.0.0.1:" + std::to_string(simulator_->central_port()));
    }
  }

  // References that are valid only while the test body runs: the engine and modules live in Run,
  // and the waiter lives on the stack of on_loop_running.
  struct Context {
    console::engine::CGUIBase& engine;
    CMainModule& main;
    CSettingsModule& settings;
    Waiter& waiter;
  };

  // Builds a whole engine for one test body and returns the engine's exit code, which every test
  // expects to be 0. The body runs once the loop is running. Shutdown is requested after it
  // returns, also when an ASSERT inside the body lambda ended it early, because that only returns
  // from the lambda.
  int Run(const std::function<void(Context&)>& body) {
    console::engine::EngineConfig config;
    config.settings = &settings_;
    config.executable_folder = bin_;
    config.app_data_folder = home_.data() + "/Holvane/";
    config.crash_handler = console::engine::CrashHandling::kNone;
    // Records each link target in opened_ and reports success.
    config.open_link = [this](const std::string& target) {
      opened_.push_back(target);
      return true;
    };
    std::optional<console::EngineToolkitHost> host;
    CMainModule* main = nullptr;
    CSettingsModule* windows = nullptr;
    // Reset on every run, so a dialogs module from a previous run is never reached.
    dialogs_ = nullptr;
    // Picks a module by slot: core, main and dialogs each get their own, and every other slot gets
    // a settings module. Each module pointer is kept for the Context.
    config.make_module = [&](int slot, IEngineEx& engine) -> std::shared_ptr<Modules::IGUIModule> {
      switch (slot) {
        case kModuleCore: {
          CoreOptions options;
          options.executable_folder = bin_;
          // The core's connect timeout is set to 5000 ms for these runs.
          options.adjust_config = [](control::ctrl_config& c) { c.timing.connect_timeout_ms = 5000; };
          return std::make_shared<CCoreModule>(engine, std::move(options));
        }
        case kModuleMain: {
          // The main module reads the host through this lambda when it needs it, so the host may
          // be filled in after the module is made.
          auto module = std::make_shared<CMainModule>(engine, [&host]() -> toolkit::IToolkitHost* {
            return host ? &*host : nullptr;
          });
          main = module.get();
          return module;
        }
        case kModuleDialogs: {
          auto module = std::make_shared<CSimpleDialogsModule>(engine, *host);
          dialogs_ = module.get();
          return module;
        }
        default: {
          auto module = std::make_shared<CSettingsModule>(engine);
          windows = module.get();
          return module;
        }
      }
    };
    // Set right after the engine is built and before Run, so it is non-null by the time
    // on_loop_running fires.
    console::engine::CGUIBase* running = nullptr;
    config.on_loop_running = [&] {
      Waiter waiter(loop_);
      Context context{*running, *main, *windows, waiter};
      body(context);
      running->RequestShutdown();
    };
    console::engine::CGUIBase engine(loop_, std::move(config));
    running = &engine;
    // The host is emplaced between constructing the engine and running it, using the fixture's Qt
    // window, text and menu services.
    host.emplace(engine, console::EngineToolkitHost::Desktop{windows_, text_, &menus_, nullptr});
    return engine.Run();
  }

  // Signs the first room window in to `room` and opens its settings window
  // on the first page, its values loaded.
  CSettingsDlg* SignInAndOpen(Context& c, const wchar_t* room = L"settings",
                              const wchar_t* password = L"settings-password") {
    // Fills the first room window's nickname and password, settles 50 ms so the edits' changes
    // land, signs in and waits for it. It then opens settings with Ctrl+S and waits until the
    // window exists and has finished loading. It returns null if any step fails, and each caller
    // asserts on that.
    CMainDlg& window = *c.main.Windows().front();
    auto* nick = dynamic_cast<toolkit::CEditTS*>(window.Control(L"nickname_main_edit"));
    auto* pass = dynamic_cast<toolkit::CEditTS*>(window.Control(L"password_main_edit"));
    if (nick == nullptr || pass == nullptr) return nullptr;
    nick->SetEditText(room);
    pass->SetEditText(password);
    c.waiter.Settle(50);
    window.SignIn();
    if (!c.waiter.Until([&] { return window.IsSignedIn(); })) return nullptr;
    // Ctrl+S, as the owner opens it.
    window.OnKeyPress(Key('S', platform::kModControl));
    if (!c.waiter.Until([&] {
          CSettingsDlg* open = c.settings.WindowOf(window.Handle());
          return open != nullptr && !open->IsLoading();
        })) {
      return nullptr;
    }
    return c.settings.WindowOf(window.Handle());
  }

  // Returns the first open simple dialog whose request names this owner, or null when none is open
  // or the dialogs module was never created.
  CSimpleDlgBase* DialogOwnedBy(platform::WindowHandle owner) const {
    if (dialogs_ == nullptr) return nullptr;
    for (CSimpleDlgBase* dialog : dialogs_->OpenDialogs()) {
      if (dialog->Request().owner == owner) return dialog;
    }
    return nullptr;
  }
  // Waits (30 s by default), then looks again, so a timeout yields null rather than a stale
  // pointer.
  CSimpleDlgBase* AwaitDialog(platform::WindowHandle owner, Waiter& waiter) {
    waiter.Until([&] { return DialogOwnedBy(owner) != nullptr; });
    return DialogOwnedBy(owner);
  }
  // Closes the dialog with a button command and waits until it leaves the open list. Its ASSERTs
  // end only this helper; the failure is still recorded for the test.
  void Answer(CSimpleDlgBase* dialog, Waiter& waiter, std::int32_t command) {
    ASSERT_NE(dialog, nullptr);
    dialog->CloseWith(command);
    ASSERT_TRUE(waiter.Until([&] {
      const std::vector<CSimpleDlgBase*> open = dialogs_->OpenDialogs();
      return std::find(open.begin(), open.end(), dialog) == open.end();
    }));
  }
  // Reads parameters straight from the core module, as the window does.
  std::map<std::string, control::config_entry> RoomConfig(Context& c, platform::WindowHandle window,
                                                          std::initializer_list<const char*> names) {
    // Only the names are filled in. The values are read from op.config right after Send to the
    // core returns. In the map, a duplicate name keeps the last entry.
    RoomOperationEvent op(room_op::kConfiguration, window, "settings");
    for (const char* name : names) {
      control::config_entry entry;
      entry.name = name;
      op.config.push_back(entry);
    }
    c.engine.Send(&op, kModuleCore);
    std::map<std::string, control::config_entry> out;
    for (const auto& entry : op.config) out[entry.name] = entry;
    return out;
  }

  // Declared before settings_ because settings_ is initialised from home_'s folders, and members
  // are built in declaration order.
  platform::testing::TestHome home_;
  platform::HeadlessMessageLoop loop_;
  console::SettingsStore settings_;
  std::unique_ptr<core_test::Simulator> simulator_;
  std::string bin_;
  platform::qt::QtWindowSystem windows_;
  platform::qt::QtTextService text_;
  // Built from windows_, so it must be declared after it.
  platform::qt::QtMenuTracker menus_{windows_};
  // Set when the dialogs module is made in Run; used to find open dialogs by owner.
  CSimpleDialogsModule* dialogs_ = nullptr;
  std::vector<std::string> opened_;
};

// Every kind of control takes its parameter's value from the room and gives
// the edited one back: value combos, edits, check boxes, the password pair
// with its meter, the multi-line edit. A read-only parameter disables its
// control. Pictures of every page.
TEST_F(SettingsWindowTest, ValuesMoveBetweenTheRoomAndEachKindOfControl) {
  // A zero port means the simulator did not start and no address file exists, so nothing below
  // could sign in.
  ASSERT_NE(simulator_->central_port(), 0) << "the simulator did not start";
  const int result = Run([&](Context& c) {
    CSettingsDlg* window = SignInAndOpen(c);
    ASSERT_NE(window, nullptr);
    CMainDlg& room = *c.main.Windows().front();
    EXPECT_EQ(window->CurrentPage(), L"room_general");
    // The room window stays disabled for as long as its settings window is open.
    EXPECT_FALSE(room.GetWindow()->IsEnabled()) << "the room window waits for its settings";
    EXPECT_TRUE(window->GetWindow()->IsVisible());
    // From the room's configuration.
    struct Loaded {
      const wchar_t* control;
      const wchar_t* value;
    };
    const Loaded loaded[] = {
        {L"set_room_gen_maximum_line_combo", L"8"},
        {L"set_room_gen_talk_time_combo", L"60"},
        {L"set_room_gen_block_mic_time_edit", L"30"},
        {L"set_room_gen_punish_expire_time_edit", L"600"},
        {L"set_room_gen_automatic_filte_chek", L"on"},
        {L"set_room_gen_only_allow_teens_chek", L"off"},
        {L"set_room_gen_audio_mode_combo", L"1"},
        {L"set_room_gen_simultaneous_mic_user_limit_combo", L"4"},
    };
    // The expected values are what the controls report: item values for combos, "on"/"off" for
    // check boxes and the text for edits.
    for (const Loaded& l : loaded) EXPECT_EQ(ValueOf(*window, l.control), l.value) << Narrow(l.control);
    auto* combo = ControlOf<toolkit::CComboBoxTS>(*window, L"set_room_gen_maximum_line_combo");
    // The visible item comes from the engine's text table, while ValueOf gave the item value "8".
    EXPECT_EQ(combo->GetItemText(combo->GetSelection()), c.engine.GetText(L"break_line_8")) << "the combo shows the text";
    // The parameter the room reports read-only.
    EXPECT_FALSE(window->Control(L"set_room_gen_only_allow_teens_chek")->IsEnabled());
    EXPECT_TRUE(window->Control(L"set_room_gen_automatic_filte_chek")->IsEnabled());
    // Audio mode 1: the speakers' limit is on, and the restart notice shows.
    EXPECT_TRUE(window->Control(L"set_room_gen_simultaneous_mic_user_limit_combo")->IsEnabled());
    EXPECT_TRUE(window->Control(L"set_message_restart_for_parapm_static")->IsVisible());
    EXPECT_TRUE(window->Control(L"set_room_gen_keep_the_room_running_chek")->IsEnabled());
    EXPECT_FALSE(window->ApplyEnabled()) << "nothing changed yet";
    Shot(*window, c.waiter, "settings_room_general");

    // Edited as the owner would: a combo, an edit, a check box.
    Choose(*window, *combo, combo->GetItemCount() - 1, c.engine.GetMessageLoop());
    ControlOf<toolkit::CEditTS>(*window, L"set_room_gen_block_mic_time_edit")->SetEditText(L"45");
    ClickCentre(*window->Control(L"set_room_gen_automatic_filte_chek"));
    // Waits because the posted selection change is handled only when the loop runs again.
    ASSERT_TRUE(c.waiter.Until([&] { return window->ApplyEnabled(); }));
    EXPECT_EQ(ValueOf(*window, L"set_room_gen_automatic_filte_chek"), L"off");
    ClickCentre(*window->Control(L"set_apply_button"));
    ASSERT_TRUE(c.waiter.Until([&] {
      // Three edits make the log line "3 of 3 values", and a count of exactly 1 proves a single
      // request was sent.
      return LogLines(*simulator_, {"configuration apply for \"settings\": 3 of 3 values, result 0"}) == 1;
    })) << "only the three changed values are sent";
    // After an apply the window reloads; Apply greys out once the controls match the room again.
    ASSERT_TRUE(c.waiter.Until([&] { return !window->IsLoading() && !window->ApplyEnabled(); }));
    const auto now = RoomConfig(c, room.Handle(), {"line_breaks_count", "block_mic_time", "spam_protection"});
    EXPECT_EQ(now.at("line_breaks_count").value, "20");
    EXPECT_EQ(now.at("block_mic_time").value, "45");
    EXPECT_EQ(now.at("spam_protection").value, "off");

    // The access page: the password pair, its meter, a wrong retype stops
    // the apply before anything is sent.
    window->RequestPage(L"room_room_access");
    // RequestPage is asynchronous, so the wait covers both the page switch and its load.
    ASSERT_TRUE(c.waiter.Until([&] { return window->CurrentPage() == L"room_room_access" && !window->IsLoading(); }));
    EXPECT_EQ(ValueOf(*window, L"set_room_ra_allow_web_clients_check"), L"on");
    auto* password = ControlOf<toolkit::CEditTS>(*window, L"set_room_ra_password_edit");
    auto* retype = ControlOf<toolkit::CEditTS>(*window, L"set_room_ra_retype_password_edit");
    password->SetEditText(L"Kx7#mQ2!");
    retype->SetEditText(L"Kx7#mQ2?");
    ASSERT_TRUE(c.waiter.Until([&] { return window->ApplyEnabled(); }));
    auto* meter = ControlOf<toolkit::CImageSetTS>(*window, L"set_room_ra_password_strength_images");
    EXPECT_EQ(meter->CurrentFrame(), 4u) << "eight different characters of every class";
    EXPECT_EQ(ControlOf<toolkit::CTextTS>(*window, L"set_room_ra_password_strength_static")->GetLabel(),
              L"Strength: " + c.engine.GetText(L"password_strength_level_4_text"));
    Shot(*window, c.waiter, "settings_room_access");
    // Counted before the click so the check after the mismatch can show that no request went out.
    const std::size_t applies = LogLines(*simulator_, {"configuration apply for \"settings\""});
    ClickCentre(*window->Control(L"set_apply_button"));
    // A fixed settle rather than Until, because the expected outcome is that nothing happens.
    c.waiter.Settle(200);
    EXPECT_EQ(window->LastErrorText(), c.engine.GetText(L"error_two_passwords_do_not_mach"));
    EXPECT_EQ(window->LastErrorControl(), L"set_room_ra_retype_password_edit");
    EXPECT_TRUE(FrameHasError(retype));
    EXPECT_EQ(LogLines(*simulator_, {"configuration apply for \"settings\""}), applies) << "nothing was sent";
    Shot(*window, c.waiter, "settings_room_access_mismatch");
    // With the retype matching, the same Apply now sends the password.
    retype->SetEditText(L"Kx7#mQ2!");
    ClickCentre(*window->Control(L"set_apply_button"));
    ASSERT_TRUE(c.waiter.Until([&] { return !window->IsLoading() && !window->ApplyEnabled(); }));
    EXPECT_EQ(RoomConfig(c, room.Handle(), {"room_password"}).at("room_password").value, "Kx7#mQ2!");

    // The message of the day: the markup buttons wrap the selection.
    window->RequestPage(L"room_motd");
    ASSERT_TRUE(c.waiter.Until([&] { return window->CurrentPage() == L"room_motd" && !window->IsLoading(); }));
    auto* motd = ControlOf<toolkit::CEditTS>(*window, L"set_room_motd_edit");
    EXPECT_EQ(motd->GetEditText(), L"Be kind. <b>No spam.</b>");
    motd->SetEditText(L"Hello all");
    // Selects "all" in "Hello all", positions 6 to 9. Wrapping adds "<i>" before it, so the same
    // word sits at 9 to 12 in "Hello <i>all</i>", as checked below.
    motd->NativeEdit()->SetSelection(6, 9);
    ClickCentre(*window->Control(L"set_room_motd_italic_font_button"));
    ASSERT_TRUE(c.waiter.Until([&] { return motd->GetEditText() == L"Hello <i>all</i>"; }));
    int start = 0, end = 0;
    motd->NativeEdit()->Selection(start, end);
    EXPECT_EQ(start, 9);
    EXPECT_EQ(end, 12);
    Shot(*window, c.waiter, "settings_room_motd");
    ClickCentre(*window->Control(L"set_apply_button"));
    ASSERT_TRUE(c.waiter.Until([&] { return !window->IsLoading() && !window->ApplyEnabled(); }));
    EXPECT_EQ(RoomConfig(c, room.Handle(), {"motd"}).at("motd").value, "Hello <i>all</i>");

    // The profile: its flags byte 164 (0xA4) is deaf and classic.
    window->RequestPage(L"profile_common");
    ASSERT_TRUE(c.waiter.Until([&] { return window->CurrentPage() == L"profile_common" && !window->IsLoading(); }));
    EXPECT_EQ(ValueOf(*window, L"set_profile_com_server_type_combo"), L"2");
    EXPECT_EQ(ValueOf(*window, L"set_profile_com_video_resolution_combo"), L"0");
    EXPECT_EQ(ValueOf(*window, L"set_profile_com_visitors_primary_geographic_lacation_combo"), L"NO");
    EXPECT_EQ(ValueOf(*window, L"set_profile_com_homepage_edit"), L"https://settings.example/");
    EXPECT_EQ(ValueOf(*window, L"set_profile_com_administrator_e_mail_edit"), L"owner@settings.example");
    EXPECT_EQ(ValueOf(*window, L"set_profile_com_server_name_edit"), L"settings");
    Shot(*window, c.waiter, "settings_profile_common");
    auto* resolution = ControlOf<toolkit::CComboBoxTS>(*window, L"set_profile_com_video_resolution_combo");
    Choose(*window, *resolution, 2, c.engine.GetMessageLoop());
    ControlOf<toolkit::CEditTS>(*window, L"set_profile_com_homepage_edit")->SetEditText(L"https://new.example/");
    // Two changes, the resolution and the homepage, give "2 of 2" in the profile log line.
    ASSERT_TRUE(c.waiter.Until([&] { return window->ApplyEnabled(); }));
    ClickCentre(*window->Control(L"set_apply_button"));
    // The flags byte changed: the room asks for a new sign-in.
    CSimpleDlgBase* again = AwaitDialog(window->Handle(), c.waiter);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Id(), settings_dialog::kSignInAgainProfile);
    EXPECT_EQ(LogLines(*simulator_, {"profile apply for \"settings\": 2 of 2"}), 1u);
    // Answering keeps the settings window open, and the following checks read it again.
    Answer(again, c.waiter, console::dialogs::kCommandButton2);
    EXPECT_EQ(ValueOf(*window, L"set_profile_com_video_resolution_combo"), L"2") << "deaf and super: 0xE4";
    EXPECT_EQ(ValueOf(*window, L"set_profile_com_server_type_combo"), L"2");

    window->RequestPage(L"profile_comments");
    ASSERT_TRUE(c.waiter.Until([&] { return window->CurrentPage() == L"profile_comments" && !window->IsLoading(); }));
    EXPECT_EQ(ValueOf(*window, L"set_profile_comments_edit"), L"Where the settings window is tried out.");
    Shot(*window, c.waiter, "settings_profile_comments");
    window->RequestPage(L"profile_change_email_password");
    // This page is checked only for the switch, not for loading.
    ASSERT_TRUE(c.waiter.Until([&] { return window->CurrentPage() == L"profile_change_email_password"; }));
    EXPECT_EQ(ControlOf<toolkit::CTextTS>(*window, L"set_profile_chep_current_email_static")->GetLabel(),
              L"owner@settings.example");
    Shot(*window, c.waiter, "settings_profile_change_email_password");
    window->RequestPage(L"room_operator_list");
    ASSERT_TRUE(c.waiter.Until([&] { return window->CurrentPage() == L"room_operator_list" && !window->IsLoading(); }));
    Shot(*window, c.waiter, "settings_room_operator_list");

    // OK without changes closes the window without a request.
    const std::size_t lines = simulator_->log().size();
    ClickCentre(*window->Control(L"set_ok_button"));
    ASSERT_TRUE(c.waiter.Until([&] { return c.settings.WindowOf(room.Handle()) == nullptr; }));
    EXPECT_TRUE(room.GetWindow()->IsEnabled());
    c.waiter.Settle(100);
    EXPECT_EQ(simulator_->log().size(), lines);
  });
  EXPECT_EQ(result, 0);
}

// One refused item among accepted ones: the accepted value is the room's,
// the refused control is marked and keeps the owner's entry.
TEST_F(SettingsWindowTest, ApplyMarksTheItemsTheRoomRefused) {
  ASSERT_NE(simulator_->central_port(), 0) << "the simulator did not start";
  const int result = Run([&](Context& c) {
    CSettingsDlg* window = SignInAndOpen(c);
    ASSERT_NE(window, nullptr);
    CMainDlg& room = *c.main.Windows().front();
    auto* block = ControlOf<toolkit::CEditTS>(*window, L"set_room_gen_block_mic_time_edit");
    // Together with the hyperlink box clicked next, two values change, and the room accepts one:
    // "1 of 2".
    block->SetEditText(L"");  // not a number: the room refuses it
    ClickCentre(*window->Control(L"set_room_gen_disable_hyperlinks_chek"));
    ASSERT_TRUE(c.waiter.Until([&] { return window->ApplyEnabled(); }));
    ClickCentre(*window->Control(L"set_apply_button"));
    ASSERT_TRUE(c.waiter.Until([&] {
      return LogLines(*simulator_, {"configuration apply for \"settings\": 1 of 2 values, result 0"}) == 1;
    }));
    // The refusal is shown only after the reload that follows the apply.
    ASSERT_TRUE(c.waiter.Until([&] { return !window->IsLoading(); }));
    EXPECT_TRUE(FrameHasError(block)) << "the refused value is marked";
    EXPECT_EQ(block->GetEditText(), L"") << "the owner's entry stays";
    // An untouched control next to the refused one stays unmarked.
    EXPECT_FALSE(FrameHasError(window->Control(L"set_room_gen_maximum_line_combo")));
    EXPECT_TRUE(window->ApplyEnabled()) << "the refused change is still unapplied";
    const auto now = RoomConfig(c, room.Handle(), {"disable_hyperlinks", "block_mic_time"});
    EXPECT_EQ(now.at("disable_hyperlinks").value, "on");
    // The room still holds the 30 it started with.
    EXPECT_EQ(now.at("block_mic_time").value, "30");
    Shot(*window, c.waiter, "settings_room_general_refused");

    // An audio mode change needs a new sign-in: Yes signs the room out and in.
    auto* mode = ControlOf<toolkit::CComboBoxTS>(*window, L"set_room_gen_audio_mode_combo");
    // A valid value again, so the next apply is not refused on this field.
    block->SetEditText(L"30");
    Choose(*window, *mode, 0, c.engine.GetMessageLoop());
    ASSERT_TRUE(c.waiter.Until([&] {
      // Choosing mode 0 disables the speakers' limit and, below, hides the restart notice.
      return !window->Control(L"set_room_gen_simultaneous_mic_user_limit_combo")->IsEnabled();
    })) << "the limit only applies to queue mode";
    EXPECT_FALSE(window->Control(L"set_message_restart_for_parapm_static")->IsVisible());
    ClickCentre(*window->Control(L"set_apply_button"));
    CSimpleDlgBase* question = AwaitDialog(window->Handle(), c.waiter);
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->Id(), settings_dialog::kSignInAgainAudio);
    // Counted before the answer, so the new sign-in shows up as exactly one more accepted login.
    const std::size_t logins = LogLines(*simulator_, {"login \"settings\": accepted"});
    Answer(question, c.waiter, console::dialogs::kCommandButton1);
    // The sign-out ends the session, and the settings window with it.
    ASSERT_TRUE(c.waiter.Until([&] { return c.settings.WindowOf(room.Handle()) == nullptr; }));
    EXPECT_TRUE(c.waiter.Until([&] { return LogLines(*simulator_, {"login \"settings\": accepted"}) == logins + 1; }));
    // Waits up to 30 s for the room to be signed in again.
    EXPECT_TRUE(c.waiter.Until([&] { return room.IsSignedIn(); }));
    EXPECT_TRUE(room.GetWindow()->IsEnabled());
  });
  EXPECT_EQ(result, 0);
}

// Another session changes the room while the window is open: the values
// the owner left alone follow, the one being edited keeps the entry.
TEST_F(SettingsWindowTest, AChangeFromAnotherSessionArrivesWhileOpen) {
  ASSERT_NE(simulator_->central_port(), 0) << "the simulator did not start";
#ifndef HOLVANE_CTL_PATH
  GTEST_SKIP() << "holvane_ctl is not built";
#endif
  const int result = Run([&](Context& c) {
    CSettingsDlg* window = SignInAndOpen(c);
    ASSERT_NE(window, nullptr);
    auto* punish = ControlOf<toolkit::CEditTS>(*window, L"set_room_gen_punish_expire_time_edit");
    // The owner's pending edit to a field that the other session will also change.
    punish->SetEditText(L"900");
    ASSERT_TRUE(c.waiter.Until([&] { return window->ApplyEnabled(); }));
    // A second session in the same room with the same password; its output goes to ctl.log under
    // the test home.
    OtherSession other(simulator_->central_port(), "settings", "settings-password", home_.root() + "/ctl.log");
    ASSERT_TRUE(other.started());
    // Changes three values, among them punish_expire_time, which conflicts with the owner's
    // unapplied 900.
    other.Command("set-config spam_protection off line_breaks_count 12 punish_expire_time 60");
    // The check box turning off is the signal that the broadcast change reached the window.
    ASSERT_TRUE(c.waiter.Until([&] { return ValueOf(*window, L"set_room_gen_automatic_filte_chek") == L"off"; }))
        << "the other session's change did not arrive";
    EXPECT_EQ(ValueOf(*window, L"set_room_gen_maximum_line_combo"), L"12");
    EXPECT_EQ(punish->GetEditText(), L"900") << "the owner's entry stays";
    EXPECT_TRUE(window->ApplyEnabled());
    // Ending input and waiting up to 10 s lets the client leave before the apply; the wait's
    // result is not checked, and the destructor ends a client that is still running.
    other.EndInput();
    c.waiter.Until([&] { return other.Exited(); }, std::chrono::seconds(10));
    // Applying now sends only the owner's change.
    ClickCentre(*window->Control(L"set_apply_button"));
    EXPECT_TRUE(c.waiter.Until([&] {
      // "1 of 1": the other session's values now equal the room's, so only punish_expire_time
      // counts as changed.
      return LogLines(*simulator_, {"configuration apply for \"settings\": 1 of 1 values, result 0"}) == 1;
    }));
  });
  EXPECT_EQ(result, 0);
}

// Adding and removing operators changes the list at once (pending), Apply
// sends them; removing the last entry selects the new last one.
TEST_F(SettingsWindowTest, TheOperatorListAddsAndRemoves) {
  ASSERT_NE(simulator_->central_port(), 0) << "the simulator did not start";
  const int result = Run([&](Context& c) {
    CSettingsDlg* window = SignInAndOpen(c);
    ASSERT_NE(window, nullptr);
    window->RequestPage(L"room_operator_list");
    ASSERT_TRUE(c.waiter.Until([&] { return window->CurrentPage() == L"room_operator_list" && !window->IsLoading(); }));
    auto* list = ControlOf<toolkit::CListViewTS>(*window, L"set_room_ol_list");
    // The scenario's room starts with four operators.
    ASSERT_EQ(list->RowCount(), 4);
    // Column 1 of the second row shows the role's text from the engine's table.
    EXPECT_EQ(toolkit::CListViewTS::SubItemText(*list->ItemAtIndex(1), 1), c.engine.GetText(L"role_operator+"));
    auto* add = ControlOf<toolkit::CButtonTS>(*window, L"set_room_ol_add_button");
    auto* remove = ControlOf<toolkit::CButtonTS>(*window, L"set_room_ol_remove_button");
    EXPECT_FALSE(add->IsEnabled()) << "no nickname yet";
    EXPECT_FALSE(remove->IsEnabled()) << "nothing selected";
    auto* nickname = ControlOf<toolkit::CEditTS>(*window, L"set_room_ol_nickname_edit");
    // The name is typed into the focused field through Qt input, so the field's nickname filter
    // sees each key.
    nickname->GetWindow()->SetFocus();
    c.waiter.Settle(50);
    ASSERT_TRUE(platform::qt::TypeToFocus(L"Zed Zora"));
    c.waiter.Settle(50);
    EXPECT_EQ(nickname->GetEditText(), L"ZedZora") << "the nickname filter drops blanks";
    // Index 1 of the role combo gives level 2, as checked below.
    ControlOf<toolkit::CComboBoxTS>(*window, L"set_room_ol_role_combo")->SetSelection(1);
    ASSERT_TRUE(c.waiter.Until([&] { return add->IsEnabled(); }));
    ClickCentre(*add);
    ASSERT_TRUE(c.waiter.Until([&] { return list->RowCount() == 5; }));
    // Stored in lower case: "ZedZora" becomes "zedzora".
    EXPECT_EQ(window->Operators().back().nickname, "zedzora");
    EXPECT_EQ(window->Operators().back().level, 2);
    // The form is cleared after an add, and Apply turns on for the pending change.
    EXPECT_EQ(nickname->GetEditText(), L"");
    EXPECT_TRUE(window->ApplyEnabled());
    // Remove the last: the one before it becomes the selection.
    list->Select(list->ItemAtIndex(4));
    ASSERT_TRUE(c.waiter.Until([&] { return remove->IsEnabled(); }));
    EXPECT_EQ(nickname->GetEditText(), L"zedzora") << "the selection fills the form";
    ClickCentre(*remove);
    ASSERT_TRUE(c.waiter.Until([&] { return list->RowCount() == 4; }));
    ASSERT_NE(list->GetSelection(), nullptr);
    // Five rows, the last removed: four remain and the selection moves to index 3, the new last
    // row.
    EXPECT_EQ(list->IndexOf(list->GetSelection()), 3);
    // Remove a listed operator and apply: the room hears of it.
    list->Select(list->ItemAtIndex(0));
    c.waiter.Settle(50);
    ClickCentre(*remove);
    ASSERT_TRUE(c.waiter.Until([&] { return list->RowCount() == 3; }));
    Shot(*window, c.waiter, "settings_room_operator_list_pending");
    ClickCentre(*window->Control(L"set_apply_button"));
    // One operator request carries all pending changes.
    EXPECT_TRUE(c.waiter.Until([&] { return LogLines(*simulator_, {"operator apply for \"settings\""}) == 1; }));
    ASSERT_TRUE(c.waiter.Until([&] { return !window->IsLoading() && !window->ApplyEnabled(); }));
    EXPECT_EQ(list->RowCount(), 3);
  });
  EXPECT_EQ(result, 0);
}

// The account change: checks before sending, the room's refusal at the
// current password, then a change of password and e-mail that the room
// window keeps for its next sign-in.
TEST_F(SettingsWindowTest, PasswordAndEmailChangesReportTheirResults) {
  ASSERT_NE(simulator_->central_port(), 0) << "the simulator did not start";
  const int result = Run([&](Context& c) {
    CSettingsDlg* window = SignInAndOpen(c);
    ASSERT_NE(window, nullptr);
    CMainDlg& room = *c.main.Windows().front();
    window->RequestPage(L"profile_change_email_password");
    ASSERT_TRUE(c.waiter.Until([&] { return window->CurrentPage() == L"profile_change_email_password" && !window->IsLoading(); }));
    auto* old_password = ControlOf<toolkit::CEditTS>(*window, L"set_profile_chep_old_password_edit");
    auto* new_password = ControlOf<toolkit::CEditTS>(*window, L"set_profile_chep_new_password_edit");
    auto* confirm = ControlOf<toolkit::CEditTS>(*window, L"set_profile_chep_confirm_password_edit");
    auto* email = ControlOf<toolkit::CEditTS>(*window, L"set_profile_chep_new_email_edit");
    // Two checks fail: one text, two lines.
    old_password->SetEditText(L"abc");
    new_password->SetEditText(L"one");
    confirm->SetEditText(L"one");
    ASSERT_TRUE(c.waiter.Until([&] { return window->ApplyEnabled(); }));
    ClickCentre(*window->Control(L"set_apply_button"));
    c.waiter.Settle(100);
    EXPECT_EQ(window->LastErrorControl(), L"set_profile_chep_old_password_edit");
    EXPECT_EQ(window->LastErrorText().rfind(L"- ", 0), 0u);
    EXPECT_EQ(std::count(window->LastErrorText().begin(), window->LastErrorText().end(), L'\n'), 2);
    EXPECT_TRUE(FrameHasError(old_password));
    EXPECT_TRUE(FrameHasError(new_password));
    // The checks stop the request before anything reaches the room.
    EXPECT_EQ(LogLines(*simulator_, {"account change"}), 0u) << "nothing was sent";
    Shot(*window, c.waiter, "settings_profile_change_errors");

    // A wrong current password: the room's answer at the current password.
    old_password->SetEditText(L"wrong-password");
    new_password->SetEditText(L"");
    confirm->SetEditText(L"");
    email->SetEditText(L"new@settings.example");
    ClickCentre(*window->Control(L"set_apply_button"));
    // Waits for the window to show the room's refusal text; the window stays on the same page.
    ASSERT_TRUE(c.waiter.Until([&] { return !window->LastErrorText().empty() &&
                                            window->LastErrorText() == c.engine.GetText(L"error_op_peu_current_password_invalid"); }));
    EXPECT_EQ(window->LastErrorControl(), L"set_profile_chep_old_password_edit");
    EXPECT_EQ(window->CurrentPage(), L"profile_change_email_password");

    // Both at once, right: the page starts over with the new address.
    old_password->SetEditText(L"settings-password");
    new_password->SetEditText(L"brand-new-pass");
    confirm->SetEditText(L"brand-new-pass");
    email->SetEditText(L"new@settings.example");
    ClickCentre(*window->Control(L"set_apply_button"));
    // The room logs both changes in one request with result 0.
    ASSERT_TRUE(c.waiter.Until([&] { return LogLines(*simulator_, {"account change (password e-mail ) of \"settings\": result 0"}) == 1; }));
    ASSERT_TRUE(c.waiter.Until([&] {
      return ControlOf<toolkit::CTextTS>(*window, L"set_profile_chep_current_email_static")->GetLabel() == L"new@settings.example";
    }));
    // After success the page reloads: the current address shows the new one and the password
    // fields are empty.
    EXPECT_EQ(old_password->GetEditText(), L"");
    EXPECT_EQ(new_password->GetEditText(), L"");
    // The room window took the new password: signing out and in uses it.
    RoomWindowEvent again{events::kSignRoomOut, room.Handle()};
    c.engine.Send(&again, kModuleMain);
    // The second accepted login of the run is the sign-in with the new password.
    EXPECT_TRUE(c.waiter.Until([&] { return LogLines(*simulator_, {"login \"settings\": accepted"}) == 2; }));
    EXPECT_TRUE(c.waiter.Until([&] { return room.IsSignedIn(); }));
  });
  EXPECT_EQ(result, 0);
}

// Closing with unapplied changes asks first: Cancel keeps the window and
// the changes, No closes without sending, Yes applies and closes.
TEST_F(SettingsWindowTest, ClosingWithUnappliedChangesAsks) {
  ASSERT_NE(simulator_->central_port(), 0) << "the simulator did not start";
  const int result = Run([&](Context& c) {
    CMainDlg& room = *c.main.Windows().front();
    // One Escape answer per case: which button, whether the window closes, whether an apply is
    // sent.
    struct Case {
      std::int32_t answer;
      bool closes;
      bool applies;
    };
    // The order matters: Cancel keeps the window open for the next case, and the cases after a
    // closing answer reopen it.
    const Case cases[] = {
        {console::dialogs::kCommandButton3, false, false},
        {console::dialogs::kCommandButton2, true, false},
        {console::dialogs::kCommandButton1, true, true},
    };
    CSettingsDlg* window = SignInAndOpen(c);
    ASSERT_NE(window, nullptr);
    for (const Case& k : cases) {
      // Reopens after a case that closed the window, refreshing `window` from the module.
      if (c.settings.WindowOf(room.Handle()) == nullptr) {
        room.OnKeyPress(Key('S', platform::kModControl));
        ASSERT_TRUE(c.waiter.Until([&] {
          window = c.settings.WindowOf(room.Handle());
          return window != nullptr && !window->IsLoading();
        }));
      }
      auto* cams = window->Control(L"set_room_gen_do_not_allow_user_without_webcams_chek");
      // Read before the toggle, so the room's expected value after the answer can be derived.
      const std::wstring was = ValueOf(*window, L"set_room_gen_do_not_allow_user_without_webcams_chek");
      ClickCentre(*cams);
      ASSERT_TRUE(c.waiter.Until([&] { return window->ApplyEnabled(); }));
      const std::size_t applies = LogLines(*simulator_, {"configuration apply for \"settings\""});
      // Escape is handled, returns true and asks instead of closing because a change is unapplied.
      EXPECT_TRUE(window->OnKeyPress(Key(platform::kKeyEscape)));
      CSimpleDlgBase* question = AwaitDialog(window->Handle(), c.waiter);
      ASSERT_NE(question, nullptr);
      EXPECT_EQ(question->Id(), settings_dialog::kApplyQuestion);
      EXPECT_EQ(question->Request().text, c.engine.GetText(L"sd_question_apply_settings"));
      Answer(question, c.waiter, k.answer);
      if (k.closes) {
        ASSERT_TRUE(c.waiter.Until([&] { return c.settings.WindowOf(room.Handle()) == nullptr; })) << k.answer;
        EXPECT_TRUE(room.GetWindow()->IsEnabled());
      } else {
        c.waiter.Settle(100);
        ASSERT_EQ(c.settings.WindowOf(room.Handle()), window);
        EXPECT_TRUE(window->ApplyEnabled()) << "the change is kept";
        // Put it back for the next case.
        ClickCentre(*cams);
        ASSERT_TRUE(c.waiter.Until([&] { return !window->ApplyEnabled(); }));
      }
      c.waiter.Settle(200);
      // Only the Yes answer adds one apply request.
      EXPECT_EQ(LogLines(*simulator_, {"configuration apply for \"settings\""}), applies + (k.applies ? 1 : 0))
          << k.answer;
      const std::string now = RoomConfig(c, room.Handle(), {"disable_cams"}).at("disable_cams").value;
      // The room's value flips only when the change was applied. For example, when it was "off",
      // Yes leaves "on" in the room, while No or Cancel leaves "off".
      EXPECT_EQ(now == "on", k.applies ? was != L"on" : was == L"on") << k.answer;
    }
    // Signing the room out closes an open settings window.
    room.OnKeyPress(Key('S', platform::kModControl));
    // Reopened so that the sign-out below has an open window to close.
    ASSERT_TRUE(c.waiter.Until([&] { return c.settings.WindowOf(room.Handle()) != nullptr; }));
    room.Menu()->Choose(room_cmd::kSignOnOff);
    EXPECT_TRUE(c.waiter.Until([&] { return c.settings.WindowOf(room.Handle()) == nullptr; }));
  });
  EXPECT_EQ(result, 0);
}

}  // namespace

namespace {

// The keyboard: Ctrl+Tab moves between the main tabs (asking first when a
// page has unapplied changes), Return is a new line in the message of the
// day and OK elsewhere.
TEST_F(SettingsWindowTest, KeysMoveBetweenTabsAndReturnStaysInTheMessage) {
  ASSERT_NE(simulator_->central_port(), 0) << "the simulator did not start";
  const int result = Run([&](Context& c) {
    CSettingsDlg* window = SignInAndOpen(c);
    ASSERT_NE(window, nullptr);
    CMainDlg& room = *c.main.Windows().front();
    // Ctrl+Tab from the room's first page goes to the profile's first page and swaps which tab set
    // is visible.
    EXPECT_TRUE(window->OnKeyPress(Key(platform::kKeyTab, platform::kModControl)));
    ASSERT_TRUE(c.waiter.Until([&] { return window->CurrentPage() == L"profile_common" && !window->IsLoading(); }));
    EXPECT_TRUE(window->Control(L"profile_tab_settings")->IsVisible());
    EXPECT_FALSE(window->Control(L"room_tab_settings")->IsVisible());
    // Ctrl+Shift+Tab goes back the other way.
    EXPECT_TRUE(window->OnKeyPress(Key(platform::kKeyTab, platform::kModControl | platform::kModShift)));
    ASSERT_TRUE(c.waiter.Until([&] { return window->CurrentPage() == L"room_general" && !window->IsLoading(); }));

    // A change, then Ctrl+Tab: the question; Cancel stays on the page.
    ClickCentre(*window->Control(L"set_room_gen_do_not_allow_tellavo_bots_chek"));
    ASSERT_TRUE(c.waiter.Until([&] { return window->ApplyEnabled(); }));
    EXPECT_TRUE(window->OnKeyPress(Key(platform::kKeyTab, platform::kModControl)));
    CSimpleDlgBase* question = AwaitDialog(window->Handle(), c.waiter);
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->Id(), settings_dialog::kApplyQuestion);
    EXPECT_EQ(window->PendingAction(), 8) << "the profile page waits for the answer";
    Answer(question, c.waiter, console::dialogs::kCommandButton3);
    EXPECT_EQ(window->CurrentPage(), L"room_general");
    // Cancel clears the pending move and leaves the page unchanged.
    EXPECT_EQ(window->PendingAction(), 0);
    // Yes applies, then moves on.
    EXPECT_TRUE(window->OnKeyPress(Key(platform::kKeyTab, platform::kModControl)));
    question = AwaitDialog(window->Handle(), c.waiter);
    Answer(question, c.waiter, console::dialogs::kCommandButton1);
    ASSERT_TRUE(c.waiter.Until([&] { return window->CurrentPage() == L"profile_common" && !window->IsLoading(); }));
    EXPECT_EQ(RoomConfig(c, room.Handle(), {"deny_bots"}).at("deny_bots").value, "on");

    // Return in the message of the day is a new line, not OK.
    window->RequestPage(L"room_motd");
    ASSERT_TRUE(c.waiter.Until([&] { return window->CurrentPage() == L"room_motd" && !window->IsLoading(); }));
    auto* motd = ControlOf<toolkit::CEditTS>(*window, L"set_room_motd_edit");
    motd->SetEditText(L"one");
    // The window is activated first; focus arrives through Qt events, so the wait allows up to 2
    // s.
    window->GetWindow()->Activate();
    motd->GetWindow()->SetFocus();
    ASSERT_TRUE(c.waiter.Until([&] { return motd->FieldHasFocus(); }, std::chrono::seconds(2)));
    // A false return means the window left Return to the focused edit.
    EXPECT_FALSE(window->OnKeyPress(Key(platform::kKeyReturn))) << "the edit takes Return";
    c.waiter.Settle(100);
    EXPECT_EQ(c.settings.WindowOf(room.Handle()), window) << "Return did not close the window";
    // Elsewhere Return is OK: the changed message is applied, then the
    // window closes.
    window->Control(L"set_room_motd_agreement_message_chek")->GetWindow()->SetFocus();
    ASSERT_TRUE(c.waiter.Until([&] { return !motd->FieldHasFocus(); }, std::chrono::seconds(2)));
    // OK applies the changed message, then closes the window; the room window still answers
    // RoomConfig after that.
    EXPECT_TRUE(window->OnKeyPress(Key(platform::kKeyReturn)));
    EXPECT_TRUE(c.waiter.Until([&] { return c.settings.WindowOf(room.Handle()) == nullptr; }));
    EXPECT_EQ(RoomConfig(c, room.Handle(), {"motd"}).at("motd").value, "one");
    EXPECT_EQ(RoomConfig(c, room.Handle(), {"motd"}).at("motd").value, "one");
  });
  EXPECT_EQ(result, 0);
}

}  // namespace
