// The settings window on offscreen Qt windows in a whole engine run against
// the in-process provider simulator (room "settings" of the example
// scenario), signed in and with the room's snapshots already cached by a
// first opening:
//   open   - event 20 to the window built, laid out and shown, and on to its
//            first paint delivered ("painted"); "cpu" is the GUI thread's
//            processor time for the same, which a busy machine does not
//            inflate
//   apply  - Apply on a general page with every value changed that needs
//            no new sign-in (all but the audio ones), to the results shown
//            (the room's answer and the page reloaded)
//
//   holvane_settings_window_bench [runs]   (default 30)
//
// Prints the medians and the worst run; no pass or fail.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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
#include "platform/qt/qt_menu.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/qt_window.h"
#include "platform/qt/test_input.h"
#include "platform/registry_store.h"
#include "platform/tests/support/test_home.h"
#include "toolkit/button.h"
#include "toolkit/combo_box.h"
#include "toolkit/edit.h"
#include "toolkit/messages.h"

// Last: Qt's keywords would clash with names above.
#include <QApplication>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The GUI thread's own processor time: what the opening costs, apart from
// waiting for the processor on a busy machine.
double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  // Seconds and nanoseconds in milliseconds; 1 s and 500,000 ns give 1000.5.
  return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Sorts a copy and prints its median, its smallest value as best and its largest as worst; with no
// values it prints "no runs".
void Report(const char* what, std::vector<double> values) {
  if (values.empty()) {
    std::printf("%-8s no runs\n", what);
    return;
  }
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  const double median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  std::printf("%-8s median %8.2f ms   best %8.2f ms   worst %8.2f ms   (%zu runs)\n", what, median, values.front(),
              values.back(), n);
}

// Keeps the loop running, nested, until a condition holds or a deadline passes, checking on a 1 ms
// timer.
class Waiter final : private platform::IWindowProc {
 public:
  explicit Waiter(platform::MessageLoop& loop) : loop_(loop), handle_(loop.CreateWindow(this)) {}
  ~Waiter() override { loop_.DestroyWindow(handle_); }
  // Checks once after flushing Qt's pending events and returns at once if the condition already
  // holds. Otherwise it runs the loop until OnMessage posts quit. The final check makes a timeout
  // return false. With a condition that is always false, it serves as a fixed pause that keeps
  // events flowing.
  bool Until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    platform::qt::ProcessPendingEvents();
    if (done()) return true;
    done_ = done;
    deadline_ = Clock::now() + limit;
    loop_.SetTimer(handle_, 1, 1);
    loop_.Run();
    loop_.KillTimer(handle_, 1);
    // Cleared so that timer messages still queued are ignored.
    done_ = nullptr;
    return done();
  }

 private:
  std::intptr_t OnMessage(const platform::Message& message) override {
    if (message.id == platform::kMsgTimer && done_) {
      platform::qt::ProcessPendingEvents();
      // Qt's events are flushed before each check, so the condition sees their effects; quitting
      // ends only the nested Run started by Until.
      if (done_() || Clock::now() > deadline_) {
        done_ = nullptr;
        loop_.PostQuit(0);
      }
    }
    return 0;
  }
  platform::MessageLoop& loop_;
  platform::WindowHandle handle_;
  std::function<bool()> done_;
  Clock::time_point deadline_;
};

// Setting the selection alone does not notify the window, so the selection-change command is
// posted to it as a choice made by the user would be; it is handled on a later loop pass.
void Choose(CSettingsDlg& window, toolkit::CComboBoxTS& combo, int index, platform::MessageLoop& loop) {
  combo.SetSelection(index);
  loop.PostMessage(window.Handle(), platform::kMsgCommand,
                   toolkit::ComboCommand(combo.GetId(), toolkit::kComboSelectionChange));
}

}  // namespace

int main(int argc, char** argv) {
  // Defaults to 30 runs, and a count below 1 becomes 1.
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
  // A platform chosen by the caller is kept; otherwise offscreen is set before QApplication reads
  // it.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int qt_argc = 1;
  char name[] = "holvane_settings_window_bench";
  char* qt_argv[] = {name, nullptr};
  QApplication app(qt_argc, qt_argv);

  platform::testing::TestHome home;
  platform::HeadlessMessageLoop loop;
  console::SettingsStore store(std::make_unique<platform::RegistryStore>(home.config() + "/holvane"),
                               console::MakeNoVault());
  store.SetKeyWords({1, 2, 3, 4});
  core_test::Simulator simulator(home.data() + "/sim");
  // A zero central port means the in-process simulator did not come up.
  if (simulator.central_port() == 0) {
    std::fprintf(stderr, "the simulator did not start (HOLVANE_SOURCE_DIR?)\n");
    return 1;
  }
  const std::string bin = home.root() + "/bin";
  std::filesystem::create_directories(bin);
  platform::testing::WriteFile(bin + "/local_cs.dat", "127.0.0.1:" + std::to_string(simulator.central_port()));

  platform::qt::QtWindowSystem windows;
  platform::qt::QtTextService text;
  platform::qt::QtMenuTracker menus{windows};
  std::optional<console::EngineToolkitHost> host;
  // Filled in by make_module; the engine owns the modules through the shared pointers returned to
  // it.
  CMainModule* main_module = nullptr;
  CSettingsModule* settings_module = nullptr;
  std::vector<double> open_shown, open_painted, open_cpu, apply;
  bool ok = false;

  console::engine::EngineConfig config;
  config.settings = &store;
  config.executable_folder = bin;
  config.app_data_folder = home.data() + "/Holvane/";
  config.crash_handler = console::engine::CrashHandling::kNone;
  config.open_link = [](const std::string&) { return true; };
  config.make_module = [&](int slot, IEngineEx& engine) -> std::shared_ptr<Modules::IGUIModule> {
    switch (slot) {
      case kModuleCore: {
        CoreOptions options;
        options.executable_folder = bin;
        return std::make_shared<CCoreModule>(engine, std::move(options));
      }
      case kModuleMain: {
        auto module = std::make_shared<CMainModule>(engine, [&host]() -> toolkit::IToolkitHost* {
          return host ? &*host : nullptr;
        });
        main_module = module.get();
        return module;
      }
      case kModuleDialogs:
        // host must already be emplaced when the engine makes this slot.
        return std::make_shared<CSimpleDialogsModule>(engine, *host);
      // Every slot not listed above gets a settings module, and settings_module points at the last
      // one made.
      default: {
        auto module = std::make_shared<CSettingsModule>(engine);
        settings_module = module.get();
        return module;
      }
    }
  };
  console::engine::CGUIBase* running = nullptr;
  // The whole measurement runs inside this callback, driving the loop through Waiter, and ends by
  // requesting shutdown.
  config.on_loop_running = [&] {
    Waiter waiter(loop);
    CMainDlg& room = *main_module->Windows().front();
    dynamic_cast<toolkit::CEditTS*>(room.Control(L"nickname_main_edit"))->SetEditText(L"settings");
    dynamic_cast<toolkit::CEditTS*>(room.Control(L"password_main_edit"))->SetEditText(L"settings-password");
    // Lets 50 ms of pending events be handled after typing, before SignIn.
    waiter.Until([] { return false; }, std::chrono::milliseconds(50));
    room.SignIn();
    if (!waiter.Until([&] { return room.IsSignedIn(); })) {
      running->RequestShutdown();
      return;
    }
    // Send delivers the open event to the settings module, then the window made for this room is
    // looked up; nullptr means none opened.
    const auto open = [&]() -> CSettingsDlg* {
      RoomWindowEvent event{events::kOpenSettings, room.Handle()};
      running->Send(&event, kModuleSettings);
      return settings_module->WindowOf(room.Handle());
    };
    // After the close event, 20 ms of loop lets the closing finish before the next open.
    const auto close = [&](CSettingsDlg* window) {
      RoomWindowEvent event{events::kCloseSettings, window->Handle()};
      running->Send(&event, kModuleSettings);
      waiter.Until([] { return false; }, std::chrono::milliseconds(20));
    };
    // The first opening fetches the configuration; later ones find it cached.
    CSettingsDlg* first = open();
    // The first window must finish loading within 30 s, or the run ends without figures.
    if (first == nullptr || !waiter.Until([&] { return !first->IsLoading(); })) {
      running->RequestShutdown();
      return;
    }
    close(first);
    for (int i = 0; i < runs; ++i) {
      const Clock::time_point start = Clock::now();
      const double cpu_start = ThreadCpuMs();
      CSettingsDlg* window = open();
      // Stamped when Send returns, which is the "open" figure. A window that is still loading
      // means the cached snapshots were not used, and the timing loop stops.
      const Clock::time_point shown = Clock::now();
      if (window == nullptr || window->IsLoading()) break;
      // Update, then flushing Qt's events, delivers the first paint; "painted" and "cpu" include
      // it.
      window->GetWindow()->Update();
      platform::qt::ProcessPendingEvents();
      const Clock::time_point painted = Clock::now();
      open_cpu.push_back(ThreadCpuMs() - cpu_start);
      open_shown.push_back(Ms(shown - start));
      open_painted.push_back(Ms(painted - start));
      close(window);
    }
    CSettingsDlg* window = open();
    if (window == nullptr) {
      running->RequestShutdown();
      return;
    }
    // Each run flips every one of these checks, so each is always a change from the stored value.
    static const wchar_t* const kChecks[] = {
        L"set_room_gen_automatic_filte_chek", L"set_room_gen_do_not_allow_user_without_webcams_chek",
        L"set_room_gen_do_not_allow_tellavo_bots_chek", L"set_room_gen_disable_microphon_chek",
        L"set_room_gen_chat_commands_chek", L"set_room_gen_only_allow_owners_to_set_topics_chek",
        L"set_room_gen_disable_hyperlinks_chek", L"set_room_gen_hide_most_popular_user"};
    for (int i = 0; i < runs; ++i) {
      const bool odd = i % 2 == 1;
      for (const wchar_t* check : kChecks) {
        auto* button = dynamic_cast<toolkit::CButtonTS*>(window->Control(check));
        button->SetChecked(!button->IsChecked());
      }
      auto* lines = dynamic_cast<toolkit::CComboBoxTS*>(window->Control(L"set_room_gen_maximum_line_combo"));
      auto* talk = dynamic_cast<toolkit::CComboBoxTS*>(window->Control(L"set_room_gen_talk_time_combo"));
      // Odd and even runs alternate between two values for each combo and edit field, so
      // consecutive runs always differ from what was last applied.
      Choose(*window, *lines, odd ? 3 : 9, loop);
      Choose(*window, *talk, odd ? 20 : 40, loop);
      dynamic_cast<toolkit::CEditTS*>(window->Control(L"set_room_gen_block_mic_time_edit"))
          ->SetEditText(odd ? L"31" : L"32");
      dynamic_cast<toolkit::CEditTS*>(window->Control(L"set_room_gen_punish_expire_time_edit"))
          ->SetEditText(odd ? L"601" : L"602");
      // Apply enabling shows the window has registered the changes; timing starts only after that.
      if (!waiter.Until([&] { return window->ApplyEnabled(); })) break;
      const Clock::time_point start = Clock::now();
      dynamic_cast<toolkit::CButtonTS*>(window->Control(L"set_apply_button"))->Click();
      // Done when loading is over and Apply is disabled again, meaning the answer came back and
      // the page reloaded; a 30 s timeout stops the apply runs.
      if (!waiter.Until([&] { return !window->IsLoading() && !window->ApplyEnabled(); })) break;
      apply.push_back(Ms(Clock::now() - start));
    }
    // Set even when a loop stopped early; Report shows how many runs finished.
    ok = true;
    running->RequestShutdown();
  };
  console::engine::CGUIBase engine(loop, std::move(config));
  running = &engine;
  // Desktop services without a theme painter.
  host.emplace(engine, console::EngineToolkitHost::Desktop{windows, text, &menus, nullptr});
  engine.Run();
  // ok is false only when the callback returned before the apply runs: a failed sign-in, or a
  // window that did not open or load.
  if (!ok) {
    std::fprintf(stderr, "the room did not sign in, or the window did not open\n");
    return 1;
  }
  Report("open", open_shown);
  Report("painted", open_painted);
  Report("cpu", open_cpu);
  Report("apply", apply);
  return 0;
}
