#pragma once
// A started control client against an in-test TLS room server and the
// simulator's central server, with every callback recorded as a text line.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "control/control_client.h"
#include "net/tests/support/tls_test_peer.h"
#include "support/room_server.h"
#include "tools/provider_sim/central_server.h"

namespace ctrl_test {

// Thread-safe list of callback lines:
//   "session <csid> <event> <text>", "op <kind> <csid> <text> <result>",
//   "snap <event> <kind> <room>", "cert <csid> <event> <address> <fingerprint>",
//   after a refused certificate "known <csid> <fingerprint trusted before>".
// Deadlines are generous for a loaded 2-core machine under ThreadSanitizer;
// a wait that succeeds returns as soon as its event is there.
class event_log {
 public:
  void add(std::string line);
  std::vector<std::string> lines();
  // The lines that start with `prefix`, in order.
  std::vector<std::string> lines_starting(const std::string& prefix);
  bool wait_for(const std::string& line, std::chrono::milliseconds limit = std::chrono::seconds(60));
  bool wait_until(const std::function<bool(const std::vector<std::string>&)>& ready,
                  std::chrono::milliseconds limit = std::chrono::seconds(60));
  bool contains(const std::string& line);
  // Waits until `line` has been added `times` times.
  bool wait_times(const std::string& line, std::size_t times,
                  std::chrono::milliseconds limit = std::chrono::seconds(60));

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
};

// Central scenario entry: a positive lookup answer pointing at `port`.
provider_sim::room_entry room_at(const std::string& password, std::uint16_t port);

class ControlFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts the central server with `scenario`, then the client with `config`.
  void start();
  // Signs `room` in; returns its csid once the sign-in result (kind 0) came.
  std::uint32_t sign_in(const std::string& room = "demo");
  std::string session_line(std::uint32_t csid, int event, const std::string& text);

  net::testing::temp_folder folder;
  net::testing::certificate_files cert;
  std::string fingerprint;
  std::shared_ptr<room_script> script = std::make_shared<room_script>();
  std::unique_ptr<room_server> server;
  provider_sim::scenario scenario;
  std::unique_ptr<provider_sim::central_server> central;
  control::ctrl_config config;
  event_log log;
  // Runs inside the snapshot callback, on the work thread.
  void set_on_snapshot(std::function<void(control::ctrl_snapshot*, std::int32_t, const void*)> fn);
  std::mutex on_snapshot_mutex;
  std::function<void(control::ctrl_snapshot*, std::int32_t, const void*)> on_snapshot;
  // Runs inside the certificate callback, on the work thread; set before start().
  std::function<void(std::uint32_t csid, control::certificate_event)> on_certificate;
  bool started = false;
};

}  // namespace ctrl_test
