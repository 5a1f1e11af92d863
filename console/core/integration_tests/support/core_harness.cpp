/*
 * Test support for the core module. EngineDouble stands in for the engine: it owns a window on the
 * test's message loop, keeps every record posted across the thread switch, and RunUntil spins that
 * loop until a condition holds or a deadline passes. Simulator starts the room servers and central
 * server from the example scenario on local ports and gathers their log under a lock. CoreTest
 * writes local_cs.dat with the central port, builds the core module with shortened connect
 * timings, and drives it by handing events straight to OnEvent.
 */
#include "support/core_harness.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>

#include "console/engine/details/engine_pimpl.h"
#include "platform/registry_store.h"
#include "tools/provider_sim/central_server.h"
#include "tools/provider_sim/certificate.h"
#include "tools/provider_sim/room_server.h"
#include "tools/provider_sim/scenario.h"

namespace core_test {

namespace {

constexpr unsigned kPollTimer = 1;
constexpr unsigned kPollMs = 10;

std::shared_ptr<IEngine::Pimpl> MakePimpl(platform::MessageLoop& loop) {
  // The engine's log sink drops every line.
  return std::make_shared<IEngine::Pimpl>(loop, [](std::string_view) {});
}

}  // namespace

EngineDouble::EngineDouble(platform::MessageLoop& loop, console::SettingsStore& settings)
    : IEngineEx(MakePimpl(loop)), loop_(loop), settings_(settings) {
  // The thread switch message id must be registered before the window exists, since OnMessage
  // compares each message against it.
  pimpl_->thread_switch_message = platform::RegisterMessageName(kThreadSwitchMessageName);
  window_ = loop_.CreateWindow(this);
  // Publishes the window so records posted across the thread switch are delivered to this object's
  // OnMessage.
  pimpl_->engine_window.store(window_);
}

EngineDouble::~EngineDouble() {
  pimpl_->engine_window.store(0);
  loop_.DestroyWindow(window_);
}

int EngineDouble::Deliver(Event*, int) { return 0; }

std::wstring EngineDouble::GetStatusImagePath(int state, int a, int b, int c) const {
  return L"status " + std::to_wstring(state) + L" " + std::to_wstring(a) + L" " + std::to_wstring(b) + L" " +
         std::to_wstring(c);
}

void EngineDouble::GetVersion(int& major, int& minor, int& build, int& revision) const {
  major = 1;
  minor = 2;
  build = 3;
  revision = 4;
}

std::intptr_t EngineDouble::OnMessage(const platform::Message& message) {
  if (message.id == pimpl_->thread_switch_message) {
    auto record = std::static_pointer_cast<Messages::Message>(message.payload);
    // Each record is kept with whether it arrived on the GUI thread; an empty payload is dropped.
    if (record) received_.push_back(Received{record, loop_.OnGuiThread()});
  } else if (message.id == platform::kMsgTimer && message.wparam == kPollTimer) {
    // Each 10 ms tick checks the condition and the deadline; quitting the loop returns control to
    // RunUntil.
    const bool timed_out = std::chrono::steady_clock::now() >= deadline_;
    if ((done_ && done_()) || timed_out) {
      timed_out_ = timed_out;
      loop_.KillTimer(window_, kPollTimer);
      loop_.PostQuit(0);
    }
  }
  return 0;
}

bool EngineDouble::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  // A condition already true returns at once without running the loop.
  if (done()) return true;
  done_ = done;
  deadline_ = std::chrono::steady_clock::now() + limit;
  timed_out_ = false;
  loop_.SetTimer(window_, kPollTimer, kPollMs);
  loop_.Run();
  done_ = nullptr;
  // The answer is the condition itself, not timed_out_, so one that turns true on the last tick
  // still counts. A condition that is always false, with a 1500 ms limit, simply runs the loop for
  // that long.
  return done();
}

const Received* EngineDouble::First(std::int32_t kind, platform::WindowHandle window) const {
  for (const auto& r : received_) {
    if (r.event().kind == kind && r.event().window == window) return &r;
  }
  return nullptr;
}

std::vector<const Received*> EngineDouble::All(std::int32_t kind, platform::WindowHandle window) const {
  std::vector<const Received*> out;
  for (const auto& r : received_) {
    if (r.event().kind == kind && r.event().window == window) out.push_back(&r);
  }
  return out;
}

struct Simulator::Impl {
  provider_sim::scenario rooms;
  std::vector<std::unique_ptr<provider_sim::room_server>> room_servers;
  std::unique_ptr<provider_sim::central_server> central;
  std::map<std::string, std::uint16_t> ports;
  std::mutex log_lock;
  std::vector<std::string> log;
};

Simulator::Simulator(const std::string& data_folder) : impl_(std::make_unique<Impl>()) {
  const char* source = std::getenv("HOLVANE_SOURCE_DIR");
  // Without HOLVANE_SOURCE_DIR nothing starts and central_port() stays 0, so CoreTest::Initialise
  // fails its assertion. Any later failing step also returns early, leaving the servers started so
  // far running.
  if (source == nullptr) return;
  impl_->rooms = provider_sim::load_scenario(std::string(source) + "/tools/provider_sim/scenarios/example.json");
  std::string error;
  provider_sim::certificate_files certificate;
  if (!provider_sim::ensure_certificate(data_folder, false, certificate, error)) return;
  auto context = provider_sim::make_server_context(certificate, false, error);
  if (!context) return;
  // The servers' threads write the log.
  const auto quiet = [impl = impl_.get()](const std::string& line) {
    std::lock_guard guard(impl->log_lock);
    impl->log.push_back(line);
  };
  for (const auto& [name, entry] : impl_->rooms.room_servers) {
    provider_sim::room_server_options options;
    options.name = name;
    options.tls = context;
    auto server = std::make_unique<provider_sim::room_server>(impl_->rooms, std::move(options), quiet);
    if (!server->start(error)) return;
    // The port is written into the scenario before the central server is built from that same
    // scenario.
    impl_->rooms.set_room_server_port(name, server->port());
    impl_->ports[name] = server->port();
    impl_->room_servers.push_back(std::move(server));
  }
  provider_sim::central_options options;
  // Port 0 lets the system pick a free port, read back through central_port().
  options.port = 0;
  impl_->central = std::make_unique<provider_sim::central_server>(impl_->rooms, options, quiet);
  if (!impl_->central->start(error)) impl_->central.reset();
}

Simulator::~Simulator() {
  if (impl_->central) impl_->central->stop();
  for (auto& server : impl_->room_servers) server->stop();
}

std::string Simulator::room_server_address(const std::string& name) const {
  auto it = impl_->ports.find(name);
  // An unknown server name gives an empty string.
  return it == impl_->ports.end() ? std::string() : "127.0.0.1:" + std::to_string(it->second);
}

std::vector<std::string> Simulator::log() const {
  std::lock_guard guard(impl_->log_lock);
  return impl_->log;
}

bool Simulator::logged(const std::string& part) const {
  std::lock_guard guard(impl_->log_lock);
  for (const std::string& line : impl_->log) {
    if (line.find(part) != std::string::npos) return true;
  }
  return false;
}

std::uint16_t Simulator::central_port() const { return impl_->central ? impl_->central->port() : 0; }

CoreTest::CoreTest()
    : settings_(std::make_unique<platform::RegistryStore>(home_.config() + "/holvane"), console::MakeNoVault()) {
  simulator_ = std::make_unique<Simulator>(home_.data() + "/sim");
  engine_ = std::make_unique<EngineDouble>(loop_, settings_);
  const std::string bin = home_.root() + "/bin";
  std::filesystem::create_directories(bin);
  // Without a running central server no local_cs.dat is written.
  if (simulator_->central_port() != 0) {
    platform::testing::WriteFile(bin + "/local_cs.dat", "127.0.0.1:" + std::to_string(simulator_->central_port()));
  }
  CoreOptions options;
  options.executable_folder = bin;
  // Shorter connect timings than the client's own, applied last to its start-up settings.
  options.adjust_config = [](control::ctrl_config& config) {
    config.timing.connect_timeout_ms = 5000;
    config.timing.connect_check_period_ms = 100;
  };
  core_ = std::make_unique<CCoreModule>(*engine_, std::move(options));
}

CoreTest::~CoreTest() {
  // The core module goes first, so its destructor can stop the client while the engine and
  // simulator still exist.
  core_.reset();
  engine_.reset();
  simulator_.reset();
}

void CoreTest::Initialise() {
  ASSERT_NE(simulator_->central_port(), 0) << "the simulator did not start";
  settings_.SetKeyWords({1, 2, 3, 4});
  // The event carries the engine's key buffer, which the tests read back after start-up.
  InitialiseEvent event(&engine_->KeyBuffer());
  core_->OnEvent(&event);
}

std::int32_t CoreTest::Operate(RoomOperationEvent& op) {
  core_->OnEvent(&op);
  // OnEvent writes its answer into op.result, so a result set beforehand comes back unchanged when
  // the operation does nothing.
  return op.result;
}

std::int32_t CoreTest::SignIn(platform::WindowHandle window, const std::string& room, const std::string& password) {
  RoomOperationEvent op(room_op::kSignIn, window, room);
  op.password = password;
  return Operate(op);
}

void CoreTest::ShutDown() {
  Event event{events::kShutDown};
  core_->OnEvent(&event);
}

}  // namespace core_test
