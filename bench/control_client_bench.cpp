// Control client latencies on loopback, against the in-test TLS room server
// and the simulator's central server, in both pacing modes of the cores:
//  - sign-in: ctrl_open_remote_session -> sign-in result (operation kind 0),
//    100 sign-ins one after another (each closed before the next);
//  - a 20,000-user room: logged in -> the whole user list readable from a
//    user-list snapshot (fetch, answer, cache, copy).
// Run from a Release build without sanitizers.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "control/control_client.h"
#include "net/tests/support/tls_test_peer.h"
#include "support/room_server.h"
#include "tools/provider_sim/central_server.h"

namespace {

using clock_type = std::chrono::steady_clock;

// Keeps the first time each event key was noted; emplace ignores repeats, so a later duplicate
// event does not move the time. wait has no timeout and blocks until the key appears.
struct waiter {
  std::mutex mutex;
  std::condition_variable changed;
  std::map<std::string, clock_type::time_point> seen;

  void note(const std::string& key) {
    {
      std::lock_guard lock(mutex);
      seen.emplace(key, clock_type::now());
    }
    changed.notify_all();
  }
  clock_type::time_point wait(const std::string& key) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return seen.contains(key); });
    // Returns the callback's own timestamp, not the moment this thread woke, so wake-up delay
    // stays out of the latencies.
    return seen[key];
  }
};

// Nearest rank with rounding: with 100 values, p 0.5 picks index 50, p 0.99 gives 98.51 and so
// index 98, and p 1.0 picks index 99, the largest.
double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  const auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

double ms(clock_type::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void run(net::pacing mode, const char* name) {
  net::testing::temp_folder folder;
  const auto cert = net::testing::make_self_signed_certificate(folder.path(), "room",
                                                               net::testing::certificate_age::current);
  auto script = std::make_shared<ctrl_test::room_script>();
  for (int i = 0; i < 20000; ++i) {
    script->users.push_back(control::user_entry{"user" + std::to_string(i), static_cast<std::uint32_t>(i % 3),
                                                static_cast<std::uint32_t>(i), 1, 2, 3, 4});
  }
  ctrl_test::room_server server(cert.cert_path, cert.key_path);
  server.set_handler(ctrl_test::standard_room(script));

  provider_sim::scenario scenario;
  provider_sim::room_entry entry;
  entry.password = script->password;
  entry.outcome.host = "127.0.0.1";
  entry.outcome.port = server.port();
  scenario.rooms["demo"] = entry;
  provider_sim::central_options options;
  options.port = 0;
  // The central server knows only "demo", which points at the TLS room server started above.
  provider_sim::central_server central(scenario, options, [](const std::string&) {});
  std::string error;
  if (!central.start(error)) {
    std::fprintf(stderr, "central server: %s\n", error.c_str());
    return;
  }

  waiter events;
  control::ctrl_callbacks callbacks;
  // Keys are "session CSID EVENT", "op KIND CSID" and "snap EVENT"; the waits below build the same
  // strings.
  callbacks.session_event = [&](std::uint32_t csid, std::int32_t event, const std::string&) {
    events.note("session " + std::to_string(csid) + " " + std::to_string(event));
  };
  callbacks.operation_result = [&](std::int32_t kind, std::uint32_t csid, const std::string&, std::int32_t) {
    events.note("op " + std::to_string(kind) + " " + std::to_string(csid));
  };
  callbacks.snapshot_event = [&](control::ctrl_snapshot*, std::int32_t event, const void*) {
    events.note("snap " + std::to_string(event));
  };
  control::ctrl_config config;
  config.pacing = mode;
  config.version = {1, 0, 0};
  config.central_override = control::central_host{"127.0.0.1", central.port()};
  if (control::ctrl_start(nullptr, callbacks, config) != 0) {
    std::fprintf(stderr, "ctrl_start failed\n");
    return;
  }

  std::vector<double> sign_in;
  // Each session is closed and its event 2 awaited before the next opens, so the sign-ins never
  // overlap.
  for (int i = 0; i < 100; ++i) {
    const std::uint32_t csid = control::ctrl_take_session_id();
    const auto t0 = clock_type::now();
    control::ctrl_open_remote_session("demo", csid, script->password.c_str());
    const auto t1 = events.wait("op 0 " + std::to_string(csid));
    sign_in.push_back(ms(t1 - t0));
    control::ctrl_close_session(csid);
    events.wait("session " + std::to_string(csid) + " 2");
  }

  // The big room.
  const std::uint32_t csid = control::ctrl_take_session_id();
  control::ctrl_open_remote_session("demo", csid, script->password.c_str());
  // The time of session event 1 starts the big-room measurement.
  const auto logged_in = events.wait("session " + std::to_string(csid) + " 1");
  control::ctrl_snapshot* users = nullptr;
  control::ctrl_create_snapshot("demo", csid, control::k_snapshot_userlist, control::k_snapshot_flag_notify, &users);
  control::ctrl_refresh_snapshot(users);
  events.wait("snap 1");
  std::vector<control::user_entry> list;
  control::ctrl_get_user_list(users, list);
  // Taken after ctrl_get_user_list, so copying the 20,000 entries is included.
  const auto full = clock_type::now();
  control::ctrl_release_snapshot(users);
  control::ctrl_close_session(csid);
  events.wait("session " + std::to_string(csid) + " 2");
  control::ctrl_stop();

  // The 1.0 percentile is the maximum.
  std::printf("%-8s sign-in over %zu: median %.2f ms, p99 %.2f ms, max %.2f ms\n", name, sign_in.size(),
              percentile(sign_in, 0.5), percentile(sign_in, 0.99), percentile(sign_in, 1.0));
  std::printf("%-8s 20,000-user room: login -> %zu users in a snapshot: %.1f ms\n", name, list.size(),
              ms(full - logged_in));
}

}  // namespace

int main() {
  run(net::pacing::wake_up, "wake_up");
  run(net::pacing::fixed, "fixed");
  return 0;
}
