#pragma once
// A started control client against the provider simulator run in-process:
// its central server and TLS room servers from a scenario text, each room
// server with its own faults. Callbacks and simulator log lines are recorded
// as text lines.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "control/control_client.h"
#include "support/ctrl_fixture.h"
#include "tools/provider_sim/central_server.h"
#include "tools/provider_sim/room_server.h"

namespace ctrl_test {

// Per room server of the scenario: what the in-process server is started with.
struct sim_server_setup {
  provider_sim::session_faults faults;
  std::optional<std::uint32_t> faulty_connections;
  std::chrono::milliseconds keep_alive_limit = provider_sim::keep_alive_limit;
};

class SimulatorFixture : public ::testing::Test {
 protected:
  void TearDown() override;

  // Starts the room servers and the central server of `json`, then the client.
  void start(const std::string& json, const std::map<std::string, sim_server_setup>& setups = {});
  // Opens a session; returns its csid.
  std::uint32_t open(const std::string& room, const std::string& password);
  // Opens a session and waits for its sign-in result (kind 0, any result).
  std::uint32_t sign_in(const std::string& room, const std::string& password);
  std::uint16_t server_port(const std::string& name) const;
  // Simulator log lines containing `text`.
  std::size_t sim_lines(const std::string& text);

  static std::string session_line(std::uint32_t csid, int event, const std::string& text);
  static std::string op_line(std::int32_t kind, std::uint32_t csid, const std::string& text, std::int32_t result);

  control::ctrl_config config;
  // The name or address the client is given for the simulator's central server.
  std::string central_name = "127.0.0.1";
  // "session <csid> <event> <text>", "op <kind> <csid> <text> <result>",
  // "snap <csid> <event> <kind> <room>[ <result>]" (result for events 1 and 3),
  // "cert <csid> <event>".
  event_log log;
  event_log sim;  // the simulator's own log lines
  // Runs inside the snapshot callback on the work thread; set before start().
  std::function<void(control::ctrl_snapshot*, std::int32_t, const void*)> on_snapshot;

 private:
  provider_sim::scenario scenario_;
  std::map<std::string, std::unique_ptr<provider_sim::room_server>> servers_;
  std::unique_ptr<provider_sim::central_server> central_;
};

}  // namespace ctrl_test
