// holvane_gui: the console's entry point. The program takes no command-line
// arguments besides --help and --version; others are ignored (a session
// manager may add its own). Development aids, read from the environment:
//   HOLVANE_DEV_STARTUP=report  print "running <ms>" on standard output once
//                               the message loop runs (ms since main began),
//                               then "room NICK signed-in users=N" whenever a
//                               signed-in room's user count changes
//   HOLVANE_DEV_STARTUP=quit    the same, then shut down in full at once
//   HOLVANE_DEV_STALE_COPIES_BELOW=<folder>  stop stale copies only inside
//                               <folder> (tests on a shared machine)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/engine/gui_base.h"
#include "console/engine/product_info.h"
#include "console/gui/dev_report.h"
#include "console/gui/standard_modules.h"
#include "console/installation_value.h"
#include "console/password_vault.h"
#include "console/settings_store.h"
#include "console/shell/instance_guard.h"
#include "console/toolkit_host/engine_toolkit_host.h"
#include "console/tray/global_menu_desktop.h"
#include "platform/paths.h"
#include "platform/process_hardening.h"
#include "platform/qt/qt_application.h"
#include "platform/qt/qt_desktop_shell.h"
#include "platform/qt/qt_menu.h"
#include "platform/qt/qt_message_loop.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/qt_theme.h"
#include "platform/qt/qt_window.h"
#include "platform/registry_store.h"
#include "platform/single_instance.h"
#include "platform/termination_signals.h"
#include "toolkit/tooltip.h"

namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// The help text; the executable's folder goes between its two halves.
constexpr const char* kHelpBeforeFolder =
    "usage: holvane_gui [--help | --version]\n"
    "\n"
    "The console for the owner of a hosted video-chat room. It takes no other\n"
    "arguments: rooms and settings live in $XDG_CONFIG_HOME/holvane/. Starting it\n"
    "while it runs shows the running console's room windows.\n"
    "\n"
    "Its folder (here ";
constexpr const char* kHelpAfterFolder =
    ") holds the language packs in DataLanguagePack/;\n"
    "a file local_cs.dat there selects another central server: empty means\n"
    "127.0.0.1:2779, otherwise it holds HOST:PORT.\n";

}  // namespace

int main(int argc, char** argv) {
  const auto began = std::chrono::steady_clock::now();
  if (argc > 1) {
    const std::string_view first = argv[1];
    if (first == "--help" || first == "-h") {
      std::printf("%s%s%s", kHelpBeforeFolder, platform::ExecutableFolder().c_str(), kHelpAfterFolder);
      return 0;
    }
    if (first == "--version") {
      std::printf("holvane_gui %s\n", console::engine::kVersionText);
      return 0;
    }
  }
  // Saved and typed room passwords stay out of core files.
  platform::DisableCoreDumps();
  const std::string startup_aid = Environment("HOLVANE_DEV_STARTUP");

  // The one console of the user, or a hand-over to the running one.
  console::shell::StartDecision start = console::shell::ClaimConsole(
      platform::SingleInstance::DefaultFolder(), Environment("HOLVANE_DEV_STALE_COPIES_BELOW"));
  if (!start.instance) return 0;

  // Qt gets no arguments of ours: the program takes none.
  int qt_argc = argc > 0 ? 1 : 0;
  platform::qt::Application app(qt_argc, argv);
  platform::qt::QtMessageLoop loop;

  const std::string settings_folder = platform::SettingsFolder();
  console::SettingsStore settings(std::make_unique<platform::RegistryStore>(settings_folder),
                                  console::MakeSecretServiceVault());
  std::string error;
  if (auto installation = console::LoadOrCreateInstallationValue(settings_folder, error)) {
    settings.SetKeyWords(*installation);
  } else {
    std::fprintf(stderr, "holvane: no installation value (%s); saved passwords use an all-zero key\n",
                 error.c_str());
  }

  console::engine::EngineConfig config;
  config.settings = &settings;
  config.make_tray_icon = platform::qt::MakeTrayIcon;
  config.make_hot_keys = platform::qt::MakeGlobalHotKeys;
  console::engine::CGUIBase* engine_pointer = nullptr;
  if (startup_aid == "report" || startup_aid == "quit") {
    config.on_loop_running = [&engine_pointer, began, quit = startup_aid == "quit"] {
      const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - began;
      std::printf("running %.2f\n", elapsed.count());
      std::fflush(stdout);
      if (quit) engine_pointer->Shutdown();
    };
  }
  // The toolkit's host: the engine's skin and services with Qt's windows,
  // fonts, menus and theme. It is made once the engine exists and goes
  // after it, so the shared tooltip and the modules' windows, which the
  // engine destroys last, still have it.
  platform::qt::QtWindowSystem qt_windows;
  platform::qt::QtTextService qt_text;
  platform::qt::QtThemePainter qt_theme;
  platform::qt::QtMenuTracker qt_menus(qt_windows);
  std::optional<console::EngineToolkitHost> toolkit_host;
  config.make_module = console::gui::StandardModules(
      [&toolkit_host]() -> toolkit::IToolkitHost* { return toolkit_host ? &*toolkit_host : nullptr; });
  if (startup_aid == "report") {
    config.make_module = [standard = std::move(config.make_module)](int slot, IEngineEx& engine) {
      std::shared_ptr<Modules::IGUIModule> module = standard(slot, engine);
      if (slot != kModuleMain) return module;
      return console::gui::WithRoomReport(std::move(module), [](const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
      });
    };
  }
  config.make_global_menu = [&toolkit_host](console::engine::CGUIBase&) {
    return std::make_unique<console::GlobalMenuDesktop>(*toolkit_host);
  };
  config.make_tooltip = [&toolkit_host](platform::MessageLoop& tooltip_loop) {
    return std::make_shared<toolkit::CSharedToolTipTS>(*toolkit_host, tooltip_loop);
  };
  console::engine::CGUIBase engine(loop, std::move(config));
  engine_pointer = &engine;
  toolkit_host.emplace(engine, console::EngineToolkitHost::Desktop{qt_windows, qt_text, &qt_menus, &qt_theme});

  // A second console asks this one to show its room windows.
  start.instance->Listen([&engine] { engine.RequestShowAll(); });
  // SIGTERM, SIGINT and the end of the desktop session shut down in full.
  platform::TerminationSignals termination([&engine](int) { engine.RequestShutdown(); });
  app.OnSessionEnd([&engine, &loop] { loop.SendMessage(engine.GetEngineWindow(), platform::kMsgQueryEndSession); });

  const int result = engine.Run();
  // No hand-over request may reach the engine once it is gone.
  start.instance.reset();
  return result;
}
