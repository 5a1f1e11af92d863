/*
 * event_log gathers the control client's callback reports as text lines under one mutex, and lets
 * a test block until a predicate over every line so far holds, with exact-line, count and instant
 * checks built on that wait. ControlFixture::SetUp makes a self-signed certificate, a TLS room
 * server running the standard room script, and a scenario whose room "demo" points at that
 * server's loopback port. start() then runs a simulated central server on a free port and starts
 * the client against it, turning each callback into a log line. TearDown stops the client before
 * it destroys the central and room servers.
 */
#include "support/ctrl_fixture.h"

#include <algorithm>

namespace ctrl_test {

// The waiters are notified only after the lock is released, so they can take it at once.
void event_log::add(std::string line) {
  {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
  }
  changed_.notify_all();
}

// Returns a copy, so callers can walk the lines without holding the lock while callbacks keep
// adding.
std::vector<std::string> event_log::lines() {
  std::lock_guard lock(mutex_);
  return lines_;
}

// Moving out is safe because each line comes from the private copy that lines() returned.
std::vector<std::string> event_log::lines_starting(const std::string& prefix) {
  std::vector<std::string> out;
  for (auto& line : lines()) {
    if (line.starts_with(prefix)) out.push_back(std::move(line));
  }
  return out;
}

// The predicate runs with the mutex held, once at the start and again after each notification. It
// therefore must not call add or lines on this log, since std::mutex is not recursive.
bool event_log::wait_until(const std::function<bool(const std::vector<std::string>&)>& ready,
                           std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return ready(lines_); });
}

// Only a whole, exact line counts, not a prefix.
bool event_log::wait_for(const std::string& line, std::chrono::milliseconds limit) {
  return wait_until([&](const std::vector<std::string>& lines) {
    for (const auto& l : lines) {
      if (l == line) return true;
    }
    return false;
  }, limit);
}

// Counts exact duplicates. With times of 0 it is true at once.
bool event_log::wait_times(const std::string& line, std::size_t times, std::chrono::milliseconds limit) {
  return wait_until([&](const std::vector<std::string>& lines) {
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line)) >= times;
  }, limit);
}

// With a zero limit, wait_for still checks the predicate once, so this is an instant check that
// never waits.
bool event_log::contains(const std::string& line) {
  return wait_for(line, std::chrono::milliseconds(0));
}

// Builds a scenario room whose lookup answers with an address on the loopback interface at `port`.
provider_sim::room_entry room_at(const std::string& password, std::uint16_t port) {
  provider_sim::room_entry r;
  r.password = password;
  r.outcome.what = provider_sim::lookup_outcome::kind::address;
  r.outcome.host = "127.0.0.1";
  r.outcome.port = port;
  return r;
}

// The room server is created before the scenario entry, because the entry needs that server's
// port.
void ControlFixture::SetUp() {
  cert = net::testing::make_self_signed_certificate(folder.path(), "room", net::testing::certificate_age::current);
  fingerprint = certificate_fingerprint(cert.cert_path);
  server = std::make_unique<room_server>(cert.cert_path, cert.key_path);
  server->set_handler(standard_room(script));
  scenario.rooms["demo"] = room_at(script->password, server->port());
  config.version = {1, 2, 3};
  config.installation = {11, 22, 33, 44};
  config.timing.connect_timeout_ms = 2000;
  config.timing.connect_check_period_ms = 100;
}

// Port 0 lets the central server pick a free port. That port is read only after a successful start
// and is handed to the client. On failure the assertion returns early, leaving `started` false.
void ControlFixture::start() {
  provider_sim::central_options options;
  options.port = 0;
  central = std::make_unique<provider_sim::central_server>(scenario, options, [](const std::string&) {});
  std::string error;
  ASSERT_TRUE(central->start(error)) << error;
  config.central_override = control::central_host{"127.0.0.1", central->port()};

  control::ctrl_callbacks callbacks;
  callbacks.session_event = [this](std::uint32_t csid, std::int32_t event, const std::string& text) {
    log.add(session_line(csid, event, text));
  };
  callbacks.operation_result = [this](std::int32_t kind, std::uint32_t csid, const std::string& text,
                                      std::int32_t result) {
    log.add("op " + std::to_string(kind) + " " + std::to_string(csid) + " " + text + " " + std::to_string(result));
  };
  // The hook runs under on_snapshot_mutex, so set_on_snapshot cannot swap it mid-call. A hook that
  // called set_on_snapshot would deadlock.
  callbacks.snapshot_event = [this](control::ctrl_snapshot* s, std::int32_t event, const void* argument) {
    {
      std::lock_guard lock(on_snapshot_mutex);
      if (on_snapshot) on_snapshot(s, event, argument);
    }
    log.add("snap " + std::to_string(event) + " " + std::to_string(control::ctrl_snapshot_kind(s)) + " " +
            control::ctrl_snapshot_room(s));
  };
  callbacks.certificate = [this](const control::certificate_report& r) {
    log.add("cert " + std::to_string(r.csid) + " " + std::to_string(static_cast<int>(r.event)) + " " + r.address +
            " " + r.fingerprint);
    // The extra "known" line is written only when the event is not a first pin.
    if (r.event != control::certificate_event::pinned) {
      log.add("known " + std::to_string(r.csid) + " " + r.known_fingerprint);
    }
    if (on_certificate) on_certificate(r.csid, r.event);
  };
  ASSERT_EQ(control::ctrl_start(nullptr, callbacks, config), 0);
  started = true;
}

void ControlFixture::set_on_snapshot(std::function<void(control::ctrl_snapshot*, std::int32_t, const void*)> fn) {
  std::lock_guard lock(on_snapshot_mutex);
  on_snapshot = std::move(fn);
}

// The client stops first, so no network activity or callback reaches servers that are being torn
// down.
void ControlFixture::TearDown() {
  control::ctrl_stop();
  central.reset();
  server.reset();
}

std::string ControlFixture::session_line(std::uint32_t csid, int event, const std::string& text) {
  return "session " + std::to_string(csid) + " " + std::to_string(event) + " " + text;
}

// Waits, for the default limit, for the operation line with kind 0 and result 0 for this csid and
// room. A failure is an EXPECT, so the csid is returned either way.
std::uint32_t ControlFixture::sign_in(const std::string& room) {
  const std::uint32_t csid = control::ctrl_take_session_id();
  EXPECT_EQ(control::ctrl_open_remote_session(room.c_str(), csid, script->password.c_str()), 0);
  EXPECT_TRUE(log.wait_for("op 0 " + std::to_string(csid) + " " + room + " 0")) << ::testing::PrintToString(log.lines());
  return csid;
}

}  // namespace ctrl_test
