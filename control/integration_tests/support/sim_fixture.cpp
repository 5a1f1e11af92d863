/*
 * Starts the provider simulator in-process for one test. `start` parses the scenario text, builds
 * one TLS server context from a certificate shared by every test, and starts each room server with
 * its per-name setup. It writes each server's real port into the scenario before the central
 * server is built from that same scenario, then starts the client with callbacks that become `log`
 * lines. Simulator output goes to `sim` through the same sink. `TearDown` stops the client first,
 * then the central server, then the room servers.
 */
#include "support/sim_fixture.h"

#include <algorithm>

#include "net/tests/support/tls_test_peer.h"
#include "tools/provider_sim/certificate.h"
#include "tools/provider_sim/scenario.h"

namespace ctrl_test {

namespace {

// One certificate for the whole test program: making an RSA key per test
// would cost more than most tests.
const provider_sim::certificate_files& sim_certificate() {
  // Function-local statics are made once, on first use. `files` is destroyed before `folder`,
  // which was made first.
  static const net::testing::temp_folder folder;
  static const provider_sim::certificate_files files = [] {
    provider_sim::certificate_files f;
    std::string error;
    // A failed certificate is reported as a test failure, but the empty files are still returned
    // and cached.
    if (!provider_sim::ensure_certificate(folder.path(), false, f, error)) ADD_FAILURE() << error;
    return f;
  }();
  return files;
}

}  // namespace

void SimulatorFixture::start(const std::string& json, const std::map<std::string, sim_server_setup>& setups) {
  scenario_ = provider_sim::parse_scenario(json, "test scenario");
  std::string error;
  auto context = provider_sim::make_server_context(sim_certificate(), false, error);
  // ASSERT macros in a void function return from it, so a failed step leaves the client unstarted.
  ASSERT_TRUE(context) << error;
  const auto sink = [this](const std::string& line) { sim.add(line); };
  for (const auto& [name, entry] : scenario_.room_servers) {
    provider_sim::room_server_options options;
    options.name = name;
    options.tls = context;
    // Room servers not named in `setups` keep the default options.
    if (const auto it = setups.find(name); it != setups.end()) {
      options.faults = it->second.faults;
      options.faulty_connections = it->second.faulty_connections;
      options.keep_alive_limit = it->second.keep_alive_limit;
    }
    auto server = std::make_unique<provider_sim::room_server>(scenario_, options, sink);
    ASSERT_TRUE(server->start(error)) << error;
    // The port is known only after `start`, and the central server must be built after every port
    // is set.
    scenario_.set_room_server_port(name, server->port());
    servers_[name] = std::move(server);
  }
  provider_sim::central_options central_options;
  // Port 0 lets the kernel pick a free port, read back through `port()`.
  central_options.port = 0;
  central_ = std::make_unique<provider_sim::central_server>(scenario_, central_options, sink);
  ASSERT_TRUE(central_->start(error)) << error;

  config.version = {1, 2, 3};
  config.installation = {11, 22, 33, 44};
  config.central_override = control::central_host{central_name, central_->port()};
  control::ctrl_callbacks callbacks;
  callbacks.session_event = [this](std::uint32_t csid, std::int32_t event, const std::string& text) {
    log.add(session_line(csid, event, text));
  };
  callbacks.operation_result = [this](std::int32_t kind, std::uint32_t csid, const std::string& text,
                                      std::int32_t result) { log.add(op_line(kind, csid, text, result)); };
  callbacks.snapshot_event = [this](control::ctrl_snapshot* s, std::int32_t event, const void* argument) {
    // `on_snapshot` runs before the line is added, so a test that waits for the line also sees
    // what `on_snapshot` did.
    if (on_snapshot) on_snapshot(s, event, argument);
    std::string line = "snap " + std::to_string(control::ctrl_snapshot_csid(s)) + " " + std::to_string(event) + " " +
                       std::to_string(control::ctrl_snapshot_kind(s)) + " " + control::ctrl_snapshot_room(s);
    // For event 1, the argument points to an int32, which is appended.
    if (event == 1) line += " " + std::to_string(*static_cast<const std::int32_t*>(argument));
    // For event 3, the argument's type follows the snapshot kind. Any kind other than profile or
    // config is read as an operator result.
    if (event == 3) {
      // Every apply result starts with its overall result.
      switch (control::ctrl_snapshot_kind(s)) {
        case control::k_snapshot_profile:
          line += " " + std::to_string(static_cast<const control::profile_apply_result*>(argument)->result);
          break;
        case control::k_snapshot_config:
          line += " " + std::to_string(static_cast<const control::config_apply_result*>(argument)->result);
          break;
        default:
          line += " " + std::to_string(static_cast<const control::operator_apply_result*>(argument)->result);
          break;
      }
    }
    log.add(line);
  };
  callbacks.certificate = [this](const control::certificate_report& r) {
    log.add("cert " + std::to_string(r.csid) + " " + std::to_string(static_cast<int>(r.event)));
  };
  ASSERT_EQ(control::ctrl_start(nullptr, callbacks, config), 0);
}

void SimulatorFixture::TearDown() {
  control::ctrl_stop();
  central_.reset();
  servers_.clear();
}

std::uint32_t SimulatorFixture::open(const std::string& room, const std::string& password) {
  const std::uint32_t csid = control::ctrl_take_session_id();
  EXPECT_EQ(control::ctrl_open_remote_session(room.c_str(), csid, password.c_str()), 0);
  return csid;
}

std::uint32_t SimulatorFixture::sign_in(const std::string& room, const std::string& password) {
  const std::uint32_t csid = open(room, password);
  // Matches any result. For csid 3 and room "demo", the prefix is "op 0 3 demo ".
  const std::string prefix = "op 0 " + std::to_string(csid) + " " + room + " ";
  EXPECT_TRUE(log.wait_until([&](const std::vector<std::string>& lines) {
    // `rfind(prefix, 0) == 0` tests whether the line starts with `prefix`.
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  })) << ::testing::PrintToString(log.lines());
  return csid;
}

std::uint16_t SimulatorFixture::server_port(const std::string& name) const {
  const auto it = servers_.find(name);
  // Returns 0 for a name that has no server.
  return it == servers_.end() ? 0 : it->second->port();
}

std::size_t SimulatorFixture::sim_lines(const std::string& text) {
  const auto lines = sim.lines();
  // Counts lines containing `text` anywhere, not only at the start.
  return static_cast<std::size_t>(
      std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; }));
}

std::string SimulatorFixture::session_line(std::uint32_t csid, int event, const std::string& text) {
  return "session " + std::to_string(csid) + " " + std::to_string(event) + " " + text;
}

std::string SimulatorFixture::op_line(std::int32_t kind, std::uint32_t csid, const std::string& text,
                                      std::int32_t result) {
  return "op " + std::to_string(kind) + " " + std::to_string(csid) + " " + text + " " + std::to_string(result);
}

}  // namespace ctrl_test
