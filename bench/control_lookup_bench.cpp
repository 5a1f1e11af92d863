// Central lookup latency against the simulator's central server on loopback:
// request made -> result event delivered to the owner's work thread. 200
// lookups one after another, in both pacing modes of the cores.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <vector>

#include "control/cs_control_client.h"
#include "tools/provider_sim/central_server.h"

namespace {

using clock_type = std::chrono::steady_clock;

// Stands in as the lookup's owner. It is a tcp_server whose event dispatch stamps each
// central-result event and hands that time to the bench thread through a flag and a condition
// variable.
class result_waiter final : public net::tcp_server {
 public:
  explicit result_waiter(net::pacing mode) : tcp_server(net::outgoing_connections::refused, mode) { start(); }
  ~result_waiter() override { stop(); }

  // Blocks until a result has been stamped, then clears the flag so the next call waits for a
  // fresh one. Only one pending stamp is kept, which is enough because run issues one lookup at a
  // time.
  clock_type::time_point wait_one() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return ready_; });
    ready_ = false;
    return when_;
  }

 protected:
  void on_tick() override {}
  // Runs on the owner's work thread, and every other event code is ignored. The stamp is written
  // under the lock before the notify, so the waiter reads it together with ready_.
  void dispatch_event(std::string, net::cid_t, std::int32_t code, std::int32_t) override {
    if (code != control::k_event_central_result) return;
    {
      std::lock_guard lock(mutex_);
      when_ = clock_type::now();
      ready_ = true;
    }
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool ready_ = false;
  clock_type::time_point when_;
};

// Each sample runs from just before start_lookup to the stamp taken on the owner's work thread. It
// therefore covers the client's request, the simulator's answer and the handoff of the event.
void run(net::pacing mode, const char* name, std::uint16_t port, int count) {
  net::traffic_record traffic;
  result_waiter owner(mode);
  control::central_client_settings settings;
  // Points the client at the simulator's port on loopback through the alternative endpoint.
  settings.endpoint.alternative = control::central_host{"127.0.0.1", port};
  settings.pacing = mode;
  control::cs_control_client client(traffic, owner, settings);
  client.start();

  std::vector<double> ms;
  for (int i = 0; i < count; ++i) {
    const auto made = clock_type::now();
    if (!client.start_lookup(static_cast<std::uint32_t>(i), "demo", "demo-password")) {
      std::printf("%s: lookup could not start\n", name);
      return;
    }
    ms.push_back(std::chrono::duration<double, std::milli>(owner.wait_one() - made).count());
  }
  client.stop();
  // Percentiles are read by index from the sorted samples. With 200 lookups the median is ms[100],
  // p99 is ms[198] (200 * 99 / 100) and max is the last element.
  std::sort(ms.begin(), ms.end());
  std::printf("%-8s %d lookups: median %.2f ms, p99 %.2f ms, max %.2f ms\n", name, count, ms[ms.size() / 2],
              ms[ms.size() * 99 / 100], ms.back());
}

}  // namespace

int main() {
  provider_sim::scenario scenario;
  provider_sim::room_entry demo;
  demo.password = "demo-password";
  demo.outcome.port = 2780;
  scenario.rooms["demo"] = demo;
  provider_sim::central_options options;
  // Port 0 lets the system pick a free port, which server.port() then reports to both runs.
  options.port = 0;
  // The callback ignores every string the server passes to it.
  provider_sim::central_server server(scenario, options, [](const std::string&) {});
  std::string error;
  if (!server.start(error)) {
    std::printf("simulator: %s\n", error.c_str());
    return 1;
  }
  // Both modes share one server, and each run builds its own owner and client.
  run(net::pacing::wake_up, "wake_up", server.port(), 200);
  run(net::pacing::fixed, "fixed", server.port(), 200);
}
