// Opening the tray icon's global menu with 20 rooms: from the right click
// reaching the engine window to the menu shown (room list collected and
// sorted, the skinned menu built, measured, its window made and painted), in
// a whole engine run on Qt's offscreen platform with the built-in skin.
// Module 1 is a stand-in that answers the room-list collection with 20
// entries; the tracker is the real one, driven by a script that notes the
// time and closes the menu.
//
//   holvane_tray_menu_bench [openings]   (default 200)
//
// Prints the median, the 90th percentile and the slowest opening.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "console/engine/gui_base.h"
#include "console/settings_store.h"
#include "console/toolkit_host/engine_toolkit_host.h"
#include "console/tray/global_menu_desktop.h"
#include "platform/desktop_shell.h"
#include "platform/headless_message_loop.h"
#include "platform/menu_tracker.h"
#include "platform/qt/qt_application.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/qt_window.h"
#include "platform/registry_store.h"

namespace {

using Clock = std::chrono::steady_clock;

class TwentyRooms final : public Modules::IGUIModule {
 public:
  int OnEvent(Event* event) override {
    if (event->type != events::kCollectRoomList) return 0;
    auto* collect = static_cast<CollectRoomListEvent*>(event);
    for (int i = 0; i < 20; ++i) {
      // Unsorted on purpose, as windows are in creation order.
      const int n = (i * 7) % 20;
      collect->rooms->push_back(RoomListEntry{L"room-" + std::to_wstring(n) + L" lounge",
                                              i % 3 == 0 ? L"skin:statuses\\cl_server_16.png"
                                                         : L"skin:statuses\\cl_server_16.png#grayed",
                                              0});
    }
    return 0;
  }
};

class NoTray final : public platform::ITrayIcon {
 public:
  bool IsAvailable() const override { return true; }
  bool Show(const platform::Icon&, const std::wstring&) override { return true; }
  void Hide() override {}
};

double Percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  const std::size_t at = std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())));
  return values[at];
}

}  // namespace

int main(int argc, char** argv) {
  const int openings = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  char folder_template[] = "/tmp/tray_bench.XXXXXX";
  const char* made = mkdtemp(folder_template);
  if (made == nullptr) return 1;
  const std::string home = made;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", home.c_str(), 1);

  int qt_argc = 1;
  platform::qt::Application app(qt_argc, argv);
  platform::HeadlessMessageLoop loop;
  console::SettingsStore settings(std::make_unique<platform::RegistryStore>(home + "/config/holvane"),
                                  console::MakeNoVault());
  platform::qt::QtWindowSystem windows;
  platform::qt::QtTextService text;
  platform::ScriptedModalLoop script;
  platform::MenuTracker tracker(windows, script);

  console::engine::EngineConfig config;
  config.settings = &settings;
  config.executable_folder = home + "/bin";
  config.app_data_folder = home + "/data/";
  config.crash_handler = console::engine::CrashHandling::kNone;
  config.log = [](std::string_view) {};
  config.make_module = [](int slot, IEngineEx&) -> std::shared_ptr<Modules::IGUIModule> {
    if (slot == kModuleMain) return std::make_shared<TwentyRooms>();
    return nullptr;
  };
  config.make_tray_icon = [](platform::MessageLoop&, platform::WindowHandle, platform::MessageId) {
    return std::make_unique<NoTray>();
  };
  std::optional<console::EngineToolkitHost> host;
  config.make_global_menu = [&host](console::engine::CGUIBase&) {
    return std::make_unique<console::GlobalMenuDesktop>(*host);
  };
  std::vector<double> shown_ms;
  int items = 0;
  console::engine::CGUIBase* running = nullptr;
  config.on_loop_running = [&] {
    for (int i = 0; i < openings; ++i) {
      Clock::time_point clicked;
      script.Clear();
      script.Add([&](platform::MenuTracker& t) {
        shown_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - clicked).count());
        items = t.LevelRect(0).Height() > 0 ? t.Depth() : 0;
        t.Cancel();
      });
      clicked = Clock::now();
      loop.SendMessage(running->GetEngineWindow(), console::engine::kMsgTrayCallback, 0,
                       platform::kTrayRightButtonDown);
    }
    running->Shutdown();
  };
  console::engine::CGUIBase engine(loop, std::move(config));
  running = &engine;
  host.emplace(engine, console::EngineToolkitHost::Desktop{windows, text, &tracker, nullptr});
  const int result = engine.Run();
  std::filesystem::remove_all(home);
  if (result != 0 || shown_ms.size() != static_cast<std::size_t>(openings) || items != 1) {
    std::fprintf(stderr, "tray menu bench: the run failed (%d, %zu menus shown)\n", result, shown_ms.size());
    return 1;
  }
  std::printf("tray menu, 20 rooms, right click to menu shown: %d openings\n", openings);
  std::printf("  first %.2f ms, median %.2f ms, p90 %.2f ms, slowest %.2f ms\n", shown_ms.front(),
              Percentile(shown_ms, 0.5), Percentile(shown_ms, 0.9), Percentile(shown_ms, 1.0));
  return 0;
}
