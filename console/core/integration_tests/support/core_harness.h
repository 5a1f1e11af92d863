#pragma once
// The core module on a headless message loop with a small engine double
// that keeps every record crossing the thread switch, against the provider
// simulator (example scenario) started in-process and reached through
// local_cs.dat beside a pretend executable.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/core/core_module.h"
#include "console/core/net_messages.h"
#include "console/engine/engine.h"
#include "console/settings_store.h"
#include "platform/headless_message_loop.h"
#include "platform/tests/support/test_home.h"

namespace core_test {

// One record as the GUI thread received it.
struct Received {
  std::shared_ptr<Messages::Message> record;
  bool on_gui_thread = false;
  const FromNetEvent& event() const { return static_cast<const FromNetEvent&>(record->GetEvent()); }
  template <class T>
  const T& as() const {
    return static_cast<const T&>(Messages::BaseMsg::Of(record->GetEvent()));
  }
};

class EngineDouble final : public IEngineEx, private platform::IWindowProc {
 public:
  EngineDouble(platform::MessageLoop& loop, console::SettingsStore& settings);
  ~EngineDouble() override;

  // GUI thread. Runs the loop until `done` holds or `limit` passes; false on time-out.
  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(60));
  // GUI thread. Records received so far.
  const std::vector<Received>& received() const { return received_; }
  // The first record of `kind` for `window` (null when none yet).
  const Received* First(std::int32_t kind, platform::WindowHandle window) const;
  std::vector<const Received*> All(std::int32_t kind, platform::WindowHandle window) const;

  int Deliver(Event* event, int module) override;
  int Send(Event* event, int module) override { return Deliver(event, module); }
  platform::WindowHandle GetEngineWindow() const override { return window_; }
  void DeleteRoomRecord(std::wstring_view) override {}
  std::array<std::uint8_t, 16>& KeyBuffer() override { return settings_.KeyBuffer(); }
  const std::array<std::uint8_t, 16>& KeyBuffer() const override { return settings_.KeyBuffer(); }
  std::wstring GetStatusImagePath(int state, int a, int b, int c) const override;
  bool OpenUrl(const std::wstring&) override { return false; }
  bool OpenLink(const std::wstring&) override { return false; }
  void ShowWarning(std::int32_t, platform::WindowHandle, const std::wstring&, platform::WindowHandle) override {}
  void ShowError(std::int32_t, platform::WindowHandle, const std::wstring&, platform::WindowHandle) override {}
  bool IsValidEmail(std::wstring_view) const override { return true; }
  int GetPasswordStrength(std::wstring_view, std::wstring_view) const override { return 0; }
  void Shutdown() override {}
  bool FindBoundParameter(std::wstring_view, std::wstring&) const override { return false; }
  std::wstring FindBoundControl(std::wstring_view) const override { return {}; }
  std::wstring GetStopReasonKey(std::string_view) const override { return {}; }
  std::wstring GetSdkErrorKey(std::int32_t) const override { return {}; }
  std::wstring GetOperationErrorKey(std::int32_t) const override { return {}; }
  bool IsNewVersionMessageWanted() override { return false; }
  void GetVersion(int& major, int& minor, int& build, int& revision) const override;
  void GetProductInfo(std::wstring&, std::wstring&) const override {}
  console::SettingsStore& GetSettings() override { return settings_; }

 private:
  std::intptr_t OnMessage(const platform::Message& message) override;

  platform::MessageLoop& loop_;
  console::SettingsStore& settings_;
  platform::WindowHandle window_ = 0;
  std::vector<Received> received_;
  std::function<bool()> done_;
  std::chrono::steady_clock::time_point deadline_;
  bool timed_out_ = false;
};

// The simulator's central and room servers with the example scenario.
class Simulator {
 public:
  explicit Simulator(const std::string& data_folder);
  ~Simulator();
  std::uint16_t central_port() const;
  // "127.0.0.1:port" of a room server of the scenario.
  std::string room_server_address(const std::string& name) const;
  // What the servers logged so far; whether a line contains `part`.
  std::vector<std::string> log() const;
  bool logged(const std::string& part) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

class CoreTest : public ::testing::Test {
 protected:
  CoreTest();
  ~CoreTest() override;

  // Event 12 with the installation words 1, 2, 3, 4.
  void Initialise();
  // Event 23; returns the result written.
  std::int32_t Operate(RoomOperationEvent& op);
  std::int32_t SignIn(platform::WindowHandle window, const std::string& room, const std::string& password);
  void ShutDown();

  platform::testing::TestHome home_;
  platform::HeadlessMessageLoop loop_;
  console::SettingsStore settings_;
  std::unique_ptr<Simulator> simulator_;
  std::unique_ptr<EngineDouble> engine_;
  std::unique_ptr<CCoreModule> core_;
};

}  // namespace core_test
