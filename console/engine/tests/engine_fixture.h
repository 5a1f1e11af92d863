/*
 * Runs a whole engine on a headless message loop and records what happens in one shared Journal.
 * RecordingModule writes a line for each creation, event and release, FakeTray writes tray calls
 * and FakeHotKeys writes hot-key calls. EngineTest::Config wires these factories and the settings
 * store into an EngineConfig. RunWith installs a hook that runs once the loop is running, then
 * asks for shutdown. From slices the journal from a chosen line onward.
 */
#pragma once
// A whole engine run on the headless message loop with recording modules,
// a recording tray icon and hot keys, and a settings store in a private home.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/engine/gui_base.h"
#include "console/settings_store.h"
#include "platform/headless_message_loop.h"
#include "platform/registry_store.h"
#include "platform/tests/support/test_home.h"

namespace console::engine::testing {

// One line per thing that happened, in order: "create 1", "0:12", "tray show", ...
using Journal = std::vector<std::string>;

// Holds references to the fixture's Reaction and Release members rather than copies, so a test
// that assigns reaction_ after Config() still changes how existing modules behave; the fixture
// must outlive every module.
class RecordingModule final : public Modules::IGUIModule {
 public:
  using Reaction = std::function<void(int slot, Event* event)>;
  using Release = std::function<void(int slot)>;
  RecordingModule(int slot, Journal& journal, Reaction& reaction, Release& release)
      : slot_(slot), journal_(journal), reaction_(reaction), release_(release) {
    journal_.push_back("create " + std::to_string(slot_));
  }
  ~RecordingModule() override {
    journal_.push_back("release " + std::to_string(slot_));
    // The release callback runs after the "release N" line, so anything it journals or queues
    // comes after that line.
    if (release_) release_(slot_);
  }
  int OnEvent(Event* event) override {
    journal_.push_back(std::to_string(slot_) + ":" + std::to_string(event->type));
    // The reaction runs after this module's line, so events it sends nest their lines directly
    // after it; the result is 0 whatever the reaction does.
    if (reaction_) reaction_(slot_, event);
    return 0;
  }

 private:
  int slot_;
  Journal& journal_;
  Reaction& reaction_;
  Release& release_;
};

// The availability flag only changes IsAvailable; Show records the call and returns true either
// way.
class FakeTray final : public platform::ITrayIcon {
 public:
  FakeTray(Journal& journal, bool available) : journal_(journal), available_(available) {}
  bool IsAvailable() const override { return available_; }
  bool Show(const platform::Icon& icon, const std::wstring& tip) override {
    // The tip is narrowed by copying each wchar_t into a char, which keeps ASCII tips readable,
    // for example "tray show 16 Holvane".
    journal_.push_back("tray show " + std::to_string(icon.width()) + " " + std::string(tip.begin(), tip.end()));
    return true;
  }
  void Hide() override { journal_.push_back("tray hide"); }

 private:
  Journal& journal_;
  bool available_;
};

class FakeHotKeys final : public platform::IGlobalHotKeys {
 public:
  FakeHotKeys(Journal& journal, bool available) : journal_(journal), available_(available) {}
  // Every attempt is journaled, and the result is the availability flag, so false imitates a
  // registration that fails; the key is printed as one character, such as "H".
  bool Register(platform::WindowHandle, int id, unsigned modifiers, unsigned key) override {
    journal_.push_back("hot key " + std::to_string(id) + " " + std::to_string(modifiers) + " " +
                       std::string(1, static_cast<char>(key)));
    return available_;
  }
  void Unregister(platform::WindowHandle, int id) override { journal_.push_back("hot key off " + std::to_string(id)); }

 private:
  Journal& journal_;
  bool available_;
};

class EngineTest : public ::testing::Test {
 protected:
  // settings_ is declared after home_, so the store is built once the private home exists.
  EngineTest()
      : settings_(std::make_unique<platform::RegistryStore>(home_.config() + "/holvane"), MakeNoVault()) {}

  EngineConfig Config() {
    EngineConfig config;
    config.settings = &settings_;
    // Each call of the factory makes a fresh module for the slot; the IEngineEx argument is
    // ignored.
    config.make_module = [this](int slot, IEngineEx&) {
      return std::make_shared<RecordingModule>(slot, journal_, reaction_, release_);
    };
    config.executable_folder = home_.root() + "/bin";
    config.app_data_folder = home_.data() + "/Holvane/";
    config.crash_handler = CrashHandling::kNone;
    config.open_link = [this](const std::string& target) {
      links_.push_back(target);
      return true;
    };
    // Engine log lines are collected here; a normal run is expected to leave this empty.
    config.log = [this](std::string_view line) { log_.emplace_back(line); };
    return config;
  }

  // Runs the engine; `while_running` runs once the loop does, then the
  // engine shuts down after whatever the callback posted (unless the
  // callback shut it down already).
  int RunWith(const std::function<void(CGUIBase&)>& while_running, EngineConfig config) {
    // The pointer is filled in after construction but before Run, and the hook only fires inside
    // Run, so it never sees null.
    CGUIBase* running = nullptr;
    config.on_loop_running = [&] {
      journal_.push_back("loop running");
      if (while_running) while_running(*running);
      // This is called even when the callback already shut down, so the engine then gets a second
      // request.
      running->RequestShutdown();
    };
    // engine_ is a member so tests can still question the engine after Run returns, for example
    // its window handle or a late PostToGui.
    engine_ = std::make_unique<CGUIBase>(loop_, std::move(config));
    running = engine_.get();
    return engine_->Run();
  }
  int RunWith(const std::function<void(CGUIBase&)>& while_running) { return RunWith(while_running, Config()); }

  // The journal from the first line equal to `from` on.
  Journal From(const std::string& from) const {
    // The first match wins; when no line equals `from`, the result is empty.
    for (std::size_t i = 0; i < journal_.size(); ++i) {
      if (journal_[i] == from) return Journal(journal_.begin() + static_cast<std::ptrdiff_t>(i), journal_.end());
    }
    return {};
  }

  platform::testing::TestHome home_;
  platform::HeadlessMessageLoop loop_;
  SettingsStore settings_;
  Journal journal_;
  RecordingModule::Reaction reaction_;
  RecordingModule::Release release_;
  std::vector<std::string> links_;
  std::vector<std::string> log_;
  // engine_ is declared last, so it is destroyed first, before the journal, callbacks, settings
  // and loop it refers to.
  std::unique_ptr<CGUIBase> engine_;
};

}  // namespace console::engine::testing
