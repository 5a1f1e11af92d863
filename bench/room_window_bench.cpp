// The room window under load: the console's engine with its four modules on
// Qt's offscreen platform (as holvane_gui builds them), against the provider
// simulator run as a separate process (its own work is not counted), in a
// private home. Modes:
//
//   start   holvane_gui as a process, exec to its loop running (what the
//           program can report), and this program's own start to the first
//           painted room window (the loop runs before the window paints, so
//           the paint is measured here, in-process): exec to paint, and
//           engine construction to paint. Target: under 150 ms.
//   fill    a room of 20,000 users: the sign-in call to the session signed
//           in, to the user list arriving, to the tree holding every row and
//           to the tree's next paint. Target: under 150 ms.
//   churn   the same room with 1,000 joins and leaves a second for 10 s: the
//           gaps between deliveries of a 1 ms timer on the GUI loop, and the
//           time the room module spends in each network record. Target: no
//           stall over 16 ms.
//   memory  VmRSS and VmHWM with one empty window (baseline), then with
//           three windows signed in to rooms of 5,000 users each, and VmRSS
//           once the allocator has returned what it holds freed. Target:
//           under 60 MB.
//
//   holvane_room_window_bench [start|fill|churn|memory|all] [runs]   (default all, 3)
//
// Each run is a fresh child process of this program; the figures printed are
// each run's and the median. Run from a Release build without sanitizers.

#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QWidget>

#include "console/controls/factories.h"
#include "console/controls/tree_user_list.h"
#include "console/core/core_module.h"
#include "console/core/net_messages.h"
#include "console/dialogs/simple_dialogs_module.h"
#include "console/engine/gui_base.h"
#include "console/password_vault.h"
#include "console/room/main_dlg.h"
#include "console/room/main_module.h"
#include "console/settings/settings_module.h"
#include "console/settings_store.h"
#include "console/toolkit_host/engine_toolkit_host.h"
#include "platform/qt/qt_menu.h"
#include "platform/qt/qt_message_loop.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/qt_theme.h"
#include "platform/qt/qt_window.h"
#include "platform/registry_store.h"
#include "toolkit/edit.h"
#include "toolkit/tooltip.h"

// The process environment, handed to posix_spawn so the simulator inherits the HOME, XDG and Qt
// variables that UseHome has already set.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Rows in the fill and churn room; churn counts as full at nine tenths of this.
constexpr int kFillUsers = 20000;
// Each of the memory mode's rooms holds this many users, and memory mode counts a window full at
// this many rows.
constexpr int kMemoryUsers = 5000;
constexpr int kMemoryRooms = 3;
// How long churn records tick gaps and record times once the tree is full and painted.
constexpr int kChurnSeconds = 10;
// Gaps above this many milliseconds are counted in gaps_over_16ms.
constexpr double kStallMs = 16;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Takes its own copy, so the caller's order is kept, and picks the nearest rank after sorting. For
// 1,000 values and p = 99, 0.99 * 999 + 0.5 = 989.51, which truncates to index 989. An empty input
// gives 0, and the min keeps a rounded index inside the vector.
double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(p / 100.0 * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

// Middle value of a sorted copy, or the mean of the two middle values when the count is even. For
// three runs that is the second smallest, and for four it is the average of the second and third.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  if (n == 0) return 0;
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// kB figures of /proc/self/status.
long StatusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::size_t n = std::strlen(field);
  while (std::getline(in, line)) {
    // The name must be followed directly by ':', so a longer field that starts with the same name
    // is skipped. atol skips the padding and stops before " kB". -1 means the field was not found.
    if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':') return std::atol(line.c_str() + n + 1);
  }
  return -1;
}

// Children print their results only through this; the parent's Parse keeps the pair after each
// word "figure" in the child's standard output.
void Figure(const std::string& name, double value) { std::printf("figure %s %.3f\n", name.c_str(), value); }

// mkdtemp replaces the X's with a unique suffix, and the program aborts if no folder can be made.
// The subfolders are the config, data and runtime roots that UseHome points at, the executable
// folder given to the engine, and the simulator's folder.
std::string MakeHome() {
  char pattern[] = "/tmp/holvane-room-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) std::abort();
  const std::string home = pattern;
  for (const char* sub : {"/config", "/data", "/runtime", "/bin", "/sim"}) std::filesystem::create_directories(home + sub);
  // Owner-only access, as the XDG base directory rules require for the runtime directory.
  std::filesystem::permissions(home + "/runtime", std::filesystem::perms::owner_all);
  return home;
}

// Must run before QApplication is constructed, since Qt picks its platform plugin from
// QT_QPA_PLATFORM at that point. Dropping the session bus address keeps the run off the desktop's
// D-Bus session.
void UseHome(const std::string& home) {
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (home + "/runtime").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

// ---- the simulator, a separate process

struct Simulator {
  // -1 means there is no child to stop; the destructor acts only on a positive pid.
  pid_t pid = -1;
  // Stays 0 until Start has read the port the simulator announced.
  std::uint16_t port = 0;

  // Writes the scenario and spawns the simulator with its standard output on a pipe and its
  // standard error discarded. It then reads only the first output line to learn the central port.
  // Start returns false on a pipe or spawn failure, a malformed first line or a zero port. When
  // spawning succeeded but the line was bad, pid stays set, so the destructor still stops the
  // process.
  bool Start(const std::string& folder, const std::string& scenario_json) {
    const std::string scenario = folder + "/scenario.json";
    // The scenario file must exist before the simulator starts, because its path goes on the
    // command line.
    std::ofstream(scenario) << scenario_json;
    int out[2];
    if (pipe(out) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, standard output becomes the pipe's write end and the read end is closed.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // The port is not fixed here; the one actually used is parsed from the simulator's first line.
    std::vector<std::string> words = {HOLVANE_PROVIDER_SIM, "--scenario", scenario,     "--central-port",
                                      "0",                  "--data-dir", folder + "/data"};
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    // argv[0] is used as a path, with no PATH search.
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its copy of the write end so that the read loop sees end of file if the
    // simulator exits before writing a newline.
    close(out[1]);
    if (spawned != 0) {
      pid = -1;
      close(out[0]);
      return false;
    }
    // "central 127.0.0.1:PORT" comes first.
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    const auto colon = line.rfind(':');
    if (!line.starts_with("central ") || colon == std::string::npos) return false;
    port = static_cast<std::uint16_t>(std::atoi(line.c_str() + colon + 1));
    return port != 0;
  }
  // SIGTERM followed by waitpid, so the simulator is stopped and reaped when the Child that owns
  // it goes away.
  ~Simulator() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
};

// One member of the scenario's "rooms" object. The password is the room name plus "-password", the
// form FillForm types, and "rs1" names the single room server declared in Child::Run.
// RoomJson("big", 20000, 1000) yields "big": {"password": "big-password", "server": "rs1",
// "generated_users": 20000, "churn": 1000}.
std::string RoomJson(const std::string& name, int users, int churn) {
  return "\"" + name + "\": {\"password\": \"" + name + "-password\", \"server\": \"rs1\", \"generated_users\": " +
         std::to_string(users) + ", \"churn\": " + std::to_string(churn) + "}";
}

// ---- the console in this process

// Records when Qt has delivered a paint event, after the widget painted.
class BenchApplication final : public QApplication {
 public:
  using QApplication::QApplication;
  // Called with the receiver of every paint event, including child widgets, so the callback does
  // its own filtering.
  std::function<void(QObject*)> on_painted;
  bool notify(QObject* receiver, QEvent* event) override {
    // The type is read before dispatch; the callback runs only after QApplication::notify has
    // returned, so the stamp falls after the painting.
    const bool paint = event->type() == QEvent::Paint;
    const bool result = QApplication::notify(receiver, event);
    if (paint && on_painted) on_painted(receiver);
    return result;
  }
};

// nullptr for a null window or for a window that is not a Qt window; dynamic_cast yields null in
// both cases.
QWidget* WidgetOf(const platform::IPlatformWindow* window) {
  const auto* qt = dynamic_cast<const platform::qt::QtWindow*>(window);
  return qt != nullptr ? qt->widget() : nullptr;
}

// The room module behind a module that times the records it is given.
class TimedMainModule final : public Modules::IGUIModule {
 public:
  // Shares ownership of the room module. The engine gets this wrapper, and Child::Run keeps the
  // inner pointer to query windows.
  explicit TimedMainModule(std::shared_ptr<CMainModule> inner) : inner_(std::move(inner)) {}
  // Events that are not network records are passed straight through untimed. Network records are
  // timed around the inner call only, so the time spent in on_record is not counted.
  int OnEvent(Event* event) override {
    if (event->type != events::kFromNet) return inner_->OnEvent(event);
    const std::int32_t kind = static_cast<const FromNetEvent*>(event)->kind;
    const Clock::time_point began = Clock::now();
    const int result = inner_->OnEvent(event);
    const Clock::time_point ended = Clock::now();
    if (on_record) on_record(kind, began, ended);
    return result;
  }
  // Empty until the loop runs; until then records are handled but not reported.
  std::function<void(std::int32_t kind, Clock::time_point began, Clock::time_point ended)> on_record;

 private:
  std::shared_ptr<CMainModule> inner_;
};

// A 1 ms timer on the GUI loop driving the run; the gaps between its
// deliveries are the loop's stalls.
class Ticker final : private platform::IWindowProc {
 public:
  // Creates a hidden loop window of its own and starts timer id 1 at a 1 ms interval on it.
  Ticker(platform::MessageLoop& loop, std::function<void()> tick)
      : loop_(loop), tick_(std::move(tick)), handle_(loop.CreateWindow(this)) {
    loop_.SetTimer(handle_, 1, 1);
  }
  // The timer is killed before the window it targets is destroyed.
  ~Ticker() override {
    loop_.KillTimer(handle_, 1);
    loop_.DestroyWindow(handle_);
  }
  // Gaps are kept only while recording.
  void Record(bool on) {
    recording_ = on;
    // Clearing the last stamp makes the first delivery after a switch only a reference point, so
    // time from before recording never counts as a gap.
    last_ = Clock::time_point();
  }
  const std::vector<double>& gaps() const { return gaps_; }

 private:
  // tick_ runs after the stamp, so the time the driver itself takes shows up in the next gap, the
  // same as any other work on the loop.
  std::intptr_t OnMessage(const platform::Message& message) override {
    if (message.id != platform::kMsgTimer) return 0;
    const Clock::time_point now = Clock::now();
    if (recording_ && last_ != Clock::time_point()) gaps_.push_back(Ms(now - last_));
    last_ = now;
    tick_();
    return 0;
  }
  platform::MessageLoop& loop_;
  std::function<void()> tick_;
  platform::WindowHandle handle_;
  bool recording_ = false;
  Clock::time_point last_;
  std::vector<double> gaps_;
};

// Types the room name as the nickname and name + "-password" as the password, matching RoomJson.
// It returns false when either field is missing or is not an edit control. Each char is widened on
// its own, which suits the ASCII room names used here.
bool FillForm(CMainDlg& window, const std::string& room) {
  auto* nick = dynamic_cast<toolkit::CEditTS*>(window.Control(L"nickname_main_edit"));
  auto* pass = dynamic_cast<toolkit::CEditTS*>(window.Control(L"password_main_edit"));
  if (nick == nullptr || pass == nullptr) return false;
  nick->SetEditText(std::wstring(room.begin(), room.end()));
  const std::string password = room + "-password";
  pass->SetEditText(std::wstring(password.begin(), password.end()));
  return true;
}

// nullptr when the window has no control under the user tree's name or that control is of another
// type.
server_controls::TreeUserList* UsersOf(const CMainDlg& window) {
  return dynamic_cast<server_controls::TreeUserList*>(window.Control(server_controls::kUserTreeName));
}

// One measured run inside a child process; main sets mode and started before calling Run.
struct Child {
  std::string mode;
  Clock::time_point started = Clock::now();
  std::optional<Clock::time_point> spawned;  // the parent's exec, when it said
  std::string home;
  // Owned here, so the simulator process is stopped when the Child is destroyed.
  std::unique_ptr<Simulator> simulator;

  int Run();
};

// Sets up the private home and, except in start mode, a simulator. It builds the engine with the
// four modules, measures while a 1 ms tick steps through a state machine, and prints figures after
// Run returns.
int Child::Run() {
  home = MakeHome();
  UseHome(home);
  // Spawn sets this variable just before execv as nanoseconds since the steady_clock epoch.
  // Comparing it with this process's stamps relies on steady_clock meaning the same clock in both
  // processes.
  if (const char* at = std::getenv("HOLVANE_BENCH_SPAWNED_NS")) {
    spawned = Clock::time_point(std::chrono::nanoseconds(std::atoll(at)));
  }
  // Start mode leaves this empty, so no simulator is spawned and no sign-in happens.
  std::string rooms;
  if (mode == "fill") rooms = RoomJson("big", kFillUsers, 0);
  if (mode == "churn") rooms = RoomJson("big", kFillUsers, 1000);
  if (mode == "memory") {
    for (int i = 1; i <= kMemoryRooms; ++i) {
      // Joins the members with ", ", giving room1, room2 and room3.
      rooms += (i > 1 ? ", " : "") + RoomJson("room" + std::to_string(i), kMemoryUsers, 0);
    }
  }
  if (!rooms.empty()) {
    simulator = std::make_unique<Simulator>();
    const std::string json = "{\"room_servers\": {\"rs1\": {\"port\": 0}}, \"rooms\": {" + rooms + "}}";
    if (!simulator->Start(home + "/sim", json)) {
      std::fprintf(stderr, "the simulator did not start\n");
      return 1;
    }
    std::ofstream(home + "/bin/local_cs.dat") << "127.0.0.1:" << simulator->port;
  }

  // QApplication keeps a reference to argc and the argv array, so both must outlive app; the name
  // is a mutable array because argv needs char*.
  int qt_argc = 1;
  char name[] = "holvane_room_window_bench";
  char* qt_argv[] = {name, nullptr};
  BenchApplication app(qt_argc, qt_argv);
  // The run ends only through RequestShutdown, never because windows closed.
  app.setQuitOnLastWindowClosed(false);
  platform::qt::QtMessageLoop loop;
  console::SettingsStore settings(std::make_unique<platform::RegistryStore>(home + "/config/holvane"),
                                  console::MakeNoVault());
  settings.SetKeyWords({1, 2, 3, 4});

  console::engine::EngineConfig config;
  config.settings = &settings;
  config.executable_folder = home + "/bin";
  config.app_data_folder = home + "/data/Holvane/";
  config.crash_handler = console::engine::CrashHandling::kNone;
  // Links are reported as opened without opening anything, and log lines are dropped.
  config.open_link = [](const std::string&) { return true; };
  config.log = [](std::string_view) {};
  platform::qt::QtWindowSystem qt_windows;
  platform::qt::QtTextService qt_text;
  platform::qt::QtThemePainter qt_theme;
  platform::qt::QtMenuTracker qt_menus(qt_windows);
  // Empty until the engine exists, because the host needs it; the host lambda returns nullptr
  // until then.
  std::optional<console::EngineToolkitHost> toolkit_host;
  auto host = [&toolkit_host]() -> toolkit::IToolkitHost* { return toolkit_host ? &*toolkit_host : nullptr; };
  std::shared_ptr<CMainModule> main;
  std::shared_ptr<TimedMainModule> timed;
  const std::string bin = home + "/bin";
  // Captures main and timed by reference, so the driver and callbacks below can reach the modules
  // once the engine has made them.
  config.make_module = [&](int slot, IEngineEx& engine) -> std::shared_ptr<Modules::IGUIModule> {
    switch (slot) {
      case kModuleCore: {
        CoreOptions options;
        options.executable_folder = bin;
        return std::make_shared<CCoreModule>(engine, std::move(options));
      }
      case kModuleMain:
        // The engine gets the timing wrapper, so every event for the room module passes through
        // it.
        main = std::make_shared<CMainModule>(engine, host);
        timed = std::make_shared<TimedMainModule>(main);
        return timed;
      case kModuleDialogs:
        // host() must already return the emplaced toolkit host when this slot is made, since it is
        // dereferenced here.
        return std::make_shared<CSimpleDialogsModule>(engine, *host());
      case kModuleSettings:
        return std::make_shared<CSettingsModule>(engine);
      // Slots other than these four get no module.
      default:
        return nullptr;
    }
  };
  // Dereferences toolkit_host, so it must be emplaced before the engine asks for a tooltip.
  config.make_tooltip = [&toolkit_host](platform::MessageLoop& tooltip_loop) {
    return std::make_shared<toolkit::CSharedToolTipTS>(*toolkit_host, tooltip_loop);
  };

  // What happened when; the driver below reads it on every tick.
  std::optional<Clock::time_point> first_paint, sign_in_call, signed_in, list_arrived, tree_full, tree_painted;
  // How long the room module took on the first user-list record after the sign-in call.
  double list_handler_ms = 0;
  // Per-record handling times, kept only while churn is observing.
  std::vector<double> handler_ms;
  bool recording_records = false;
  long records = 0;
  // How many windows all_full requires; it is set when sign-in is started.
  std::size_t want_windows = 0;
  bool asked_for_windows = false;
  bool baseline_taken = false;
  // Set right after the engine is constructed; finish uses it to end the loop.
  console::engine::CGUIBase* running = nullptr;

  // Only paints of the first room window or its descendants count. The first one sets first_paint.
  // After the tree is full, the first paint of the tree's own widget sets tree_painted.
  app.on_painted = [&](QObject* receiver) {
    if (!main || main->Windows().empty()) return;
    const CMainDlg& window = *main->Windows().front();
    QWidget* top = WidgetOf(window.GetWindow());
    if (top == nullptr || !receiver->isWidgetType()) return;
    auto* widget = static_cast<QWidget*>(receiver);
    // isAncestorOf accepts any depth of child widget, so paints of controls inside the window
    // count as the window painting.
    if (widget != top && !top->isAncestorOf(widget)) return;
    const Clock::time_point now = Clock::now();
    if (!first_paint) first_paint = now;
    if (tree_full && !tree_painted) {
      server_controls::TreeUserList* users = UsersOf(window);
      if (users != nullptr && widget == WidgetOf(users->GetWindow())) tree_painted = now;
    }
  };

  std::unique_ptr<Ticker> ticker;
  enum class Step { kFirstPaint, kSettle, kSignedIn, kObserve, kDone } step = Step::kFirstPaint;
  Clock::time_point step_began;
  // Resetting step_began makes every timeout below count from entry into the current step.
  auto next = [&](Step s) {
    step = s;
    step_began = Clock::now();
  };
  // Churn moves the room's size by up to a tenth while it is fetched.
  const std::size_t want_users = mode == "memory"  ? kMemoryUsers
                                 : mode == "churn" ? kFillUsers * 9 / 10
                                                   : kFillUsers;
  // True once at least want_windows windows exist and every window is signed in with a tree of at
  // least want_users rows. For memory mode that means three signed-in windows with 5,000 rows
  // each.
  auto all_full = [&]() {
    if (main->Windows().size() < want_windows) return false;
    for (const auto& window : main->Windows()) {
      const server_controls::TreeUserList* users = UsersOf(*window);
      if (!window->IsSignedIn() || users == nullptr || users->Model().size() < want_users) return false;
    }
    return true;
  };
  int failures = 0;
  // Moving to kDone makes later ticks do nothing. RequestShutdown makes engine.Run return, after
  // which the figures are printed.
  auto finish = [&](bool ok) {
    if (!ok) ++failures;
    next(Step::kDone);
    running->RequestShutdown();
  };

  // The driver, run on every timer delivery. Paint and record stamps come from the callbacks, and
  // this moves through the steps and enforces their timeouts.
  auto tick = [&] {
    const Clock::time_point now = Clock::now();
    const double in_step = Ms(now - step_began);
    switch (step) {
      case Step::kFirstPaint:
        if (first_paint) {
          next(Step::kSettle);
        } else if (in_step > 10000) {
          std::fprintf(stderr, "no room window painted (%.1f ms)\n", in_step);
          finish(false);
        }
        break;
      case Step::kSettle: {
        // Waits 500 ms after the first paint before taking the baseline and starting any sign-in.
        if (in_step < 500) break;
        if (!baseline_taken) {
          // kB / 1024 gives MB, so 51,200 kB prints 50.000. The baseline is printed once, in every
          // mode.
          Figure("baseline_rss_mb", static_cast<double>(StatusKb("VmRSS")) / 1024.0);
          Figure("baseline_hwm_mb", static_cast<double>(StatusKb("VmHWM")) / 1024.0);
          baseline_taken = true;
        }
        if (mode == "start") {
          finish(true);
          break;
        }
        CMainDlg& first = *main->Windows().front();
        if (mode == "memory") {
          // Two more windows, as Ctrl+N makes them.
          if (!asked_for_windows) {
            platform::KeyEvent key;
            key.key = 'N';
            key.modifiers = platform::kModControl;
            // Sends kMemoryRooms - 1 presses, two. The flag keeps later ticks from sending more
            // while the windows appear.
            for (int i = 1; i < kMemoryRooms; ++i) first.OnKeyPress(key);
            asked_for_windows = true;
          }
          // Waits for all three windows, failing when 10 s have passed since the settle step
          // began, a span that includes its 500 ms wait.
          if (main->Windows().size() < kMemoryRooms) {
            if (in_step > 10000) finish(false);
            break;
          }
          want_windows = kMemoryRooms;
          for (std::size_t i = 0; i < main->Windows().size(); ++i) {
            // Window i signs in to room i + 1, and a missing edit field fails the run.
            if (!FillForm(*main->Windows()[i], "room" + std::to_string(i + 1))) return finish(false);
          }
          // One stamp before all three SignIn calls, so the figures span the whole batch.
          sign_in_call = Clock::now();
          for (const auto& window : main->Windows()) window->SignIn();
        } else {
          want_windows = 1;
          if (!FillForm(first, "big")) return finish(false);
          // Record times are collected only once observing starts, and that step lasts beyond one
          // tick only in churn mode.
          recording_records = true;
          sign_in_call = Clock::now();
          first.SignIn();
        }
        next(Step::kSignedIn);
        break;
      }
      case Step::kSignedIn:
        // signed_in follows the first window only, while tree_full covers every window.
        if (!signed_in && main->Windows().front()->IsSignedIn()) signed_in = now;
        if (!tree_full && all_full()) tree_full = now;
        // Memory mode moves on without waiting for the tree to paint. The other modes need the
        // tree's own paint after it became full.
        if (tree_full && (tree_painted || mode == "memory")) {
          next(Step::kObserve);
          if (mode == "churn") {
            // Anything gathered before observing began is dropped, and tick gaps start being
            // recorded.
            handler_ms.clear();
            records = 0;
            ticker->Record(true);
          }
        } else if (in_step > 60000) {
          std::fprintf(stderr, "the rooms did not fill: %zu windows\n", main->Windows().size());
          for (const auto& window : main->Windows()) {
            const server_controls::TreeUserList* users = UsersOf(*window);
            std::fprintf(stderr, "  panel %ls, signed in %d, %zu users\n", window->CurrentPanel().c_str(),
                         window->IsSignedIn() ? 1 : 0, users != nullptr ? users->Model().size() : 0);
          }
          finish(false);
        }
        break;
      case Step::kObserve:
        if (mode == "fill") {
          finish(true);
        } else if (mode == "memory" && in_step > 1000) {
          Figure("rooms_rss_mb", static_cast<double>(StatusKb("VmRSS")) / 1024.0);
          Figure("rooms_hwm_mb", static_cast<double>(StatusKb("VmHWM")) / 1024.0);
          // What of it is freed memory the allocator still holds.
          malloc_trim(0);
          Figure("rooms_rss_trimmed_mb", static_cast<double>(StatusKb("VmRSS")) / 1024.0);
          finish(true);
        } else if (mode == "churn" && in_step > kChurnSeconds * 1000) {
          ticker->Record(false);
          finish(true);
        }
        break;
      case Step::kDone:
        break;
    }
  };

  // The modules exist once the loop runs; records come only after a sign-in.
  config.on_loop_running = [&] {
    // timed exists only if the engine has made the room-module slot.
    if (timed) {
      timed->on_record = [&](std::int32_t kind, Clock::time_point began, Clock::time_point ended) {
        const double took = Ms(ended - began);
        // The first user-list record after the sign-in call gives both stamps: the start of its
        // handling as the list's arrival and its duration as list_handler_ms.
        if (kind == Messages::FromNet::kUserList && sign_in_call && !list_arrived) {
          list_arrived = began;
          list_handler_ms = took;
        }
        // Checked here too: the tree may paint before the next tick.
        if (sign_in_call && !tree_full && all_full()) tree_full = ended;
        // Counts only while observing in fill or churn mode; in fill, observing ends on its first
        // tick.
        if (recording_records && step == Step::kObserve) {
          handler_ms.push_back(took);
          ++records;
        }
      };
    }
    // The ticker is created here, and the step clock restarts so the 10 s first-paint limit counts
    // from the running loop.
    ticker = std::make_unique<Ticker>(loop, tick);
    next(Step::kFirstPaint);
  };

  // Stamped before construction, so engine_to_paint_ms includes building the engine, its modules
  // and the first paint.
  const Clock::time_point engine_made = Clock::now();
  console::engine::CGUIBase engine(loop, std::move(config));
  running = &engine;
  // Emplaced once the engine exists but before Run, where the dialogs slot and tooltips
  // dereference it.
  toolkit_host.emplace(engine, console::EngineToolkitHost::Desktop{qt_windows, qt_text, &qt_menus, &qt_theme});
  const int result = engine.Run();

  // exec_to_paint_ms needs the parent's stamp, which is present only when the parent spawned this
  // process.
  if (first_paint && mode == "start") {
    Figure("engine_to_paint_ms", Ms(*first_paint - engine_made));
    Figure("main_to_paint_ms", Ms(*first_paint - started));
    if (spawned) Figure("exec_to_paint_ms", Ms(*first_paint - *spawned));
  }
  // A figure is printed only when both of its stamps were taken, so a run that stopped early omits
  // it rather than printing a wrong span.
  if (mode == "fill" || mode == "memory") {
    if (sign_in_call && signed_in) Figure("signin_to_signed_in_ms", Ms(*signed_in - *sign_in_call));
    if (sign_in_call && list_arrived) Figure("signin_to_list_ms", Ms(*list_arrived - *sign_in_call));
    if (list_arrived && tree_full) Figure("list_to_full_ms", Ms(*tree_full - *list_arrived));
    if (mode == "fill") Figure("list_handler_ms", list_handler_ms);
    if (sign_in_call && tree_full) Figure("signin_to_full_ms", Ms(*tree_full - *sign_in_call));
    if (sign_in_call && tree_painted) Figure("signin_to_painted_ms", Ms(*tree_painted - *sign_in_call));
    if (list_arrived && tree_painted) Figure("list_to_painted_ms", Ms(*tree_painted - *list_arrived));
  }
  if (mode == "churn" && ticker) {
    const std::vector<double>& gaps = ticker->gaps();
    // With a 1 ms timer over 10 s there are about 10,000 gaps when nothing stalls; fewer gaps
    // means longer ones.
    Figure("tick_gaps", static_cast<double>(gaps.size()));
    Figure("gap_p50_ms", Percentile(gaps, 50));
    Figure("gap_p99_ms", Percentile(gaps, 99));
    Figure("gap_p999_ms", Percentile(gaps, 99.9));
    Figure("gap_max_ms", gaps.empty() ? 0 : *std::max_element(gaps.begin(), gaps.end()));
    Figure("gaps_over_16ms",
           static_cast<double>(std::count_if(gaps.begin(), gaps.end(), [](double g) { return g > kStallMs; })));
    Figure("records", static_cast<double>(records));
    Figure("record_p50_ms", Percentile(handler_ms, 50));
    Figure("record_p99_ms", Percentile(handler_ms, 99));
    Figure("record_max_ms", handler_ms.empty() ? 0 : *std::max_element(handler_ms.begin(), handler_ms.end()));
  }
  // The ticker is destroyed while the engine still exists, rather than after the engine when the
  // scope ends.
  ticker.reset();
  std::filesystem::remove_all(home);
  // Exit status 0 only when the engine returned 0 and no step failed; the parent treats anything
  // else as a failed run.
  return result == 0 && failures == 0 ? 0 : 1;
}

// ---- the parent: runs and medians

using Figures = std::map<std::string, double>;

// Runs `words` with extra environment; its standard output, and false when it failed.
bool Spawn(std::vector<std::string> words, const std::vector<std::string>& env, std::string& out) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return false;
  // In the child, standard output goes to the pipe and the extra "NAME=value" entries are added to
  // the inherited environment before execv.
  const pid_t child = fork();
  if (child == 0) {
    dup2(pipe_fds[1], STDOUT_FILENO);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    // Stamped as late as possible before execv, so the child's exec_to_paint_ms covers little
    // beyond the exec itself.
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
    setenv("HOLVANE_BENCH_SPAWNED_NS", std::to_string(ns).c_str(), 1);
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only if execv failed. _exit skips atexit handlers and stdio flushing, so buffers
    // copied from the parent are not written twice.
    _exit(127);
  }
  // The parent closes the write end so that read returns 0 once the child exits.
  close(pipe_fds[1]);
  char buffer[4096];
  ssize_t got = 0;
  while ((got = read(pipe_fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(got));
  close(pipe_fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // Success only on a normal exit with status 0; death by a signal counts as failure.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Takes the name and number after each word "figure" and skips every other word. A repeated name
// keeps its last value, and a value that fails to parse stops the scan.
Figures Parse(const std::string& text) {
  Figures figures;
  std::istringstream in(text);
  std::string word, name;
  double value = 0;
  while (in >> word) {
    if (word == "figure" && in >> name >> value) figures[name] = value;
  }
  return figures;
}

// holvane_gui itself: exec to "running" as its startup aid reports it.
Figures GuiProcessOnce() {
  Figures figures;
  // A separate private home; the same variables as UseHome are passed as extra environment.
  const std::string home = MakeHome();
  std::string out;
  const Clock::time_point spawned = Clock::now();
  const bool ok = Spawn({HOLVANE_GUI},
                        {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/config", "XDG_DATA_HOME=" + home + "/data",
                         "XDG_RUNTIME_DIR=" + home + "/runtime", "QT_QPA_PLATFORM=offscreen",
                         "HOLVANE_DEV_STARTUP=quit", "HOLVANE_DEV_STALE_COPIES_BELOW=" + home + "/none"},
                        out);
  // Wall time from before the fork to the child's exit, so it includes fork, exec and shutdown.
  const double total = Ms(Clock::now() - spawned);
  std::filesystem::remove_all(home);
  // Figures are kept only when the run succeeded and the output starts with "running "; the number
  // after those 8 characters is parsed, so "running 123.4" gives 123.4.
  if (ok && out.rfind("running ", 0) == 0) {
    figures["gui_main_to_running_ms"] = std::atof(out.c_str() + 8);
    figures["gui_exec_to_exit_ms"] = total;
  }
  return figures;
}

// Prints each run's figures in name order, then the median of each name over the runs that
// produced it. A figure missing from some runs gets its median from fewer values.
void Report(const std::string& mode, const std::vector<Figures>& runs) {
  std::map<std::string, std::vector<double>> by_name;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    std::printf("  run %zu:", i + 1);
    for (const auto& [name, value] : runs[i]) {
      std::printf(" %s=%.2f", name.c_str(), value);
      by_name[name].push_back(value);
    }
    std::printf("\n");
  }
  std::printf("  median of %zu runs (%s):\n", runs.size(), mode.c_str());
  for (const auto& [name, values] : by_name) std::printf("    %-26s %10.2f\n", name.c_str(), Median(values));
}

int Parent(const std::vector<std::string>& modes, int runs) {
  // The program re-runs itself through its own executable path with "--child MODE", so each run is
  // a fresh process.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  int failed = 0;
  for (const std::string& mode : modes) {
    std::printf("%s\n", mode.c_str());
    std::vector<Figures> results;
    for (int i = 0; i < runs; ++i) {
      std::string out;
      Figures figures;
      // A failed run is counted and left out, so the medians cover only the successful runs.
      if (!Spawn({self, "--child", mode}, {}, out)) {
        std::fprintf(stderr, "%s run %d failed\n", mode.c_str(), i + 1);
        ++failed;
        continue;
      }
      figures = Parse(out);
      if (mode == "start") {
        // Start mode adds one holvane_gui process measurement after each child run; its figure
        // names differ from the child's, so insert keeps both sets.
        const Figures gui = GuiProcessOnce();
        figures.insert(gui.begin(), gui.end());
      }
      results.push_back(figures);
    }
    Report(mode, results);
    std::fflush(stdout);
  }
  return failed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Stamped first, so main_to_paint_ms counts from the start of main.
  const Clock::time_point started = Clock::now();
  // The parent spawns children with "--child MODE"; any other arguments are the mode and the run
  // count.
  if (argc > 2 && std::strcmp(argv[1], "--child") == 0) {
    Child child;
    child.started = started;
    child.mode = argv[2];
    return child.Run();
  }
  const std::string mode = argc > 1 ? argv[1] : "all";
  // A missing count gives 3. A count of zero or one that is not a number gives atoi 0, raised to
  // 1.
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  std::vector<std::string> modes;
  if (mode == "all") {
    modes = {"start", "fill", "churn", "memory"};
  } else if (mode == "start" || mode == "fill" || mode == "churn" || mode == "memory") {
    modes = {mode};
  } else {
    std::fprintf(stderr, "usage: %s [start|fill|churn|memory|all] [runs]\n", argv[0]);
    return 2;
  }
  return Parent(modes, runs);
}
