// The central lookup client against the simulator's central server, over
// loopback with a real key exchange.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "control/cs_control_client.h"
#include "control/result_codes.h"
#include "net/clock.h"
#include "net/tests/support/loopback.h"
#include "tools/provider_sim/central_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace control {
namespace {

using namespace std::chrono_literals;

// Stands in for the control client's core: collects the 3002 results.
class result_collector final : public net::tcp_server {
 public:
  result_collector() { start(); }
  ~result_collector() override { stop(); }

  bool wait_results(std::size_t count, std::chrono::seconds limit = 30s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return results_.size() >= count; });
  }
  std::vector<net::control_packet> results() {
    std::lock_guard lock(mutex_);
    return results_;
  }

 protected:
  void on_tick() override {}
  void dispatch_event(std::string data, net::cid_t, std::int32_t code, std::int32_t) override {
    if (code != k_event_central_result) return;
    net::control_packet p;
    ASSERT_TRUE(p.parse(data));
    {
      std::lock_guard lock(mutex_);
      results_.push_back(p);
    }
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<net::control_packet> results_;
};

provider_sim::room_entry room(const std::string& password, provider_sim::lookup_outcome::kind kind,
                              std::uint32_t code = 0) {
  provider_sim::room_entry r;
  r.password = password;
  r.outcome.what = kind;
  r.outcome.host = "127.0.0.1";
  r.outcome.port = 4321;
  r.outcome.code = code;
  return r;
}

class CentralLookupTest : public ::testing::Test {
 protected:
  using kind = provider_sim::lookup_outcome::kind;

  void SetUp() override {
    scenario.rooms["demo"] = room("demo-password", kind::address);
    scenario.rooms["wrong"] = room("pw", kind::central_error, 1);
    scenario.rooms["offline"] = room("pw", kind::central_error, 11);
    scenario.rooms["down"] = room("pw", kind::central_error, 15);
    scenario.rooms["odd"] = room("pw", kind::central_error, 3);
    scenario.rooms["adult"] = room("pw", kind::refusal, 105);
    scenario.rooms["silent"] = room("pw", kind::address);
    scenario.rooms["silent"].faults.reply = provider_sim::reply_fault::never_answer;
  }

  void start_server(provider_sim::central_options options = {}) {
    options.port = 0;
    server = std::make_unique<provider_sim::central_server>(scenario, options, [](const std::string&) {});
    std::string error;
    ASSERT_TRUE(server->start(error)) << error;
  }

  std::unique_ptr<cs_control_client> make_client(std::int64_t request_timeout_ms = 60000) {
    central_client_settings settings;
    settings.endpoint.alternative = central_host{"127.0.0.1", server->port()};
    settings.identity.version = {1, 2, 3};
    settings.request_timeout_ms = request_timeout_ms;
    auto client = std::make_unique<cs_control_client>(traffic, owner, settings);
    client->start();
    return client;
  }

  provider_sim::scenario scenario;
  std::unique_ptr<provider_sim::central_server> server;
  net::traffic_record traffic;
  result_collector owner;
};

TEST_F(CentralLookupTest, LookupAnsweredWithTheRoomServerAddress) {
  start_server();
  auto client = make_client();
  ASSERT_TRUE(client->start_lookup(77, "demo", "demo-password"));
  ASSERT_TRUE(owner.wait_results(1));
  const net::control_packet result = owner.results()[0];
  EXPECT_EQ(result.command, k_result_lookup);
  EXPECT_FALSE(result.get_field(0).present());
  EXPECT_EQ(result.get_field(1).as_u32(), 77u);
  net::control_packet answer;
  ASSERT_TRUE(answer.parse(result.get_field(2).as_bytes()));
  EXPECT_EQ(answer.get_field(0).as_u32(), 0u);
  EXPECT_EQ(answer.get_field(1).as_bytes(), "127.0.0.1");
  EXPECT_EQ(answer.get_field(2).as_u16(), 4321);
}

TEST_F(CentralLookupTest, RefusalsMapToReasonIdentifiers) {
  start_server();
  auto client = make_client();
  struct Case {
    std::string room, password, error;
  };
  const std::vector<Case> cases = {
      {"demo", "not-the-password", "cs_incorrect_password"},
      {"wrong", "pw", "cs_incorrect_password"},
      {"nobody", "pw", "cs_room_not_exists"},
      {"offline", "pw", "cs_room_offline"},
      {"down", "pw", "cs_system_down"},
      {"odd", "pw", "cs_unknown_error"},
  };
  // All queued at once: they run one at a time and report in order.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    ASSERT_TRUE(client->start_lookup(static_cast<std::uint32_t>(i), cases[i].room, cases[i].password));
  }
  ASSERT_TRUE(owner.wait_results(cases.size()));
  const auto results = owner.results();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].room);
    EXPECT_EQ(results[i].get_field(1).as_u32(), i);
    EXPECT_EQ(results[i].get_field(0).as_bytes(), cases[i].error);
  }

  // A refusal inside a positive answer travels on to the room client.
  ASSERT_TRUE(client->start_lookup(99, "adult", "pw"));
  ASSERT_TRUE(owner.wait_results(cases.size() + 1));
  net::control_packet answer;
  ASSERT_TRUE(answer.parse(owner.results().back().get_field(2).as_bytes()));
  EXPECT_EQ(answer.get_field(0).as_u32(), 2u);
  EXPECT_EQ(central_refusal_reason(answer.get_field(1).as_u32()), "af_kicked_as_adult");
}

TEST_F(CentralLookupTest, RegistrationStatuses) {
  scenario.registrations["taken"].status = 2;
  scenario.registrations["odd"].status = 5;
  scenario.registrations["torn"].omit_item_2 = true;
  start_server();
  auto client = make_client();
  const std::vector<std::pair<std::string, std::uint32_t>> cases = {
      {"fresh", k_registration_ok},
      {"taken", k_registration_name_refused},
      {"odd", k_registration_failed},
      {"torn", k_registration_failed},
  };
  for (const auto& [name, code] : cases) {
    ASSERT_TRUE(client->start_registration(name, {"owner@example.com", "a", "b", "c", "d"}, 1));
  }
  ASSERT_TRUE(owner.wait_results(cases.size()));
  const auto results = owner.results();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].first);
    EXPECT_EQ(results[i].command, k_result_registration);
    EXPECT_EQ(results[i].get_field(0).as_u32(), cases[i].second);
    EXPECT_EQ(results[i].get_field(1).as_bytes(), cases[i].first);
  }
}

TEST_F(CentralLookupTest, SilentServerEndsInTimeoutAndTheQueueMovesOn) {
  start_server();
  auto client = make_client(3000);
  client->set_next_request_id(0xFFFFFFFF);  // the second request gets id 1, never 0
  const std::int64_t made = net::now_ms();
  ASSERT_TRUE(client->start_lookup(1, "silent", "pw"));
  // Made later, so its own deadline is still ahead when the first one ends.
  // A deliberate offset between two deadlines, not a wait for readiness: the
  // second lookup has this long to be answered once the first has timed out.
  std::this_thread::sleep_for(1500ms);
  ASSERT_TRUE(client->start_lookup(2, "demo", "demo-password"));
  ASSERT_TRUE(owner.wait_results(2));
  const auto results = owner.results();
  EXPECT_GE(net::now_ms() - made, 3000);
  EXPECT_EQ(results[0].get_field(0).as_bytes(), "cs_response_timeout");
  EXPECT_EQ(results[0].get_field(1).as_u32(), 1u);
  EXPECT_FALSE(results[1].get_field(0).present());
  EXPECT_EQ(results[1].get_field(1).as_u32(), 2u);
}

TEST_F(CentralLookupTest, FaultModes) {
  struct Case {
    const char* name;
    provider_sim::fault_modes faults;
    std::string error;  // "" = answered
  };
  provider_sim::fault_modes closes_3, closes_4, pieces, garbage, corrupt;
  closes_3.close_after_key_exchange = 3;
  closes_4.close_after_key_exchange = 4;
  pieces.one_byte_pieces = true;
  garbage.reply = provider_sim::reply_fault::garbage;
  corrupt.reply = provider_sim::reply_fault::corrupt_record;
  const Case cases[] = {
      {"closed three times, then answered", closes_3, ""},
      {"closed four times", closes_4, "cs_response_timeout"},
      {"one-byte pieces", pieces, ""},
      {"garbage instead of the marker", garbage, "cs_response_timeout"},
      {"damaged record", corrupt, "cs_unknown_error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scenario.rooms["faulty"] = room("pw", kind::address);
    scenario.rooms["faulty"].faults = c.faults;
    start_server();
    result_collector results;
    central_client_settings settings;
    settings.endpoint.alternative = central_host{"127.0.0.1", server->port()};
    settings.request_timeout_ms = 4000;
    cs_control_client client(traffic, results, settings);
    client.start();
    ASSERT_TRUE(client.start_lookup(5, "faulty", "pw"));
    ASSERT_TRUE(results.wait_results(1));
    EXPECT_EQ(results.results()[0].get_field(0).as_bytes(), c.error);
    client.stop();
    server.reset();
  }
}

// A central server that cannot be reached says why at once: a name that
// does not resolve, a port that refuses; neither is a time-out.
TEST_F(CentralLookupTest, AnUnreachableServerSaysWhy) {
  const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(probe, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  ASSERT_EQ(::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length), 0);
  ::close(probe);  // nothing listens there now
  const struct {
    central_host host;
    const char* error;
  } cases[] = {
      {{"127.0.0.1", ntohs(address.sin_port)}, "cs_connection_refused"},
      {{"no-such-host.invalid", 2779}, "cs_cannot_resolve"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    result_collector results;
    central_client_settings settings;
    settings.endpoint.alternative = c.host;
    settings.request_timeout_ms = 60000;
    cs_control_client client(traffic, results, settings);
    client.start();
    ASSERT_TRUE(client.start_lookup(6, "demo", "pw"));
    ASSERT_TRUE(results.wait_results(1, 20s));
    EXPECT_EQ(results.results()[0].get_field(0).as_bytes(), c.error);
    client.stop();
  }
}

// A name resolver whose first `hanging` lookups hang until released, as a
// stuck name server does; the others answer with the loopback address.
class hanging_resolver {
 public:
  explicit hanging_resolver(std::size_t hanging) : hanging_(hanging) {}
  std::optional<std::uint32_t> resolve(const std::string& host) {
    std::unique_lock lock(mutex_);
    names_.push_back(host);
    changed_.notify_all();
    if (names_.size() <= hanging_) changed_.wait(lock, [this] { return released_; });
    return htonl(INADDR_LOOPBACK);
  }
  bool wait_for_calls(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 20s, [&] { return names_.size() >= count; });
  }
  std::vector<std::string> names() {
    std::lock_guard lock(mutex_);
    return names_;
  }
  bool released() {
    std::lock_guard lock(mutex_);
    return released_;
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  const std::size_t hanging_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> names_;
  bool released_ = false;
};

// The central server's name resolves off the caller's and the client's
// threads: a lookup whose resolution hangs returns to its caller at once and
// ends by the resolution's deadline as a name that does not resolve; the
// requests queued behind it resolve (while it still hangs) and are answered.
TEST_F(CentralLookupTest, AHangingNameEndsAtItsDeadlineAndHoldsUpNothing) {
  start_server();
  const auto names = std::make_shared<hanging_resolver>(1);
  std::future<bool> started;  // declared first: it may wait for the release
  struct release_at_end {
    std::shared_ptr<hanging_resolver> names;
    ~release_at_end() { names->release(); }
  } guard{names};
  result_collector results;
  central_client_settings settings;
  settings.endpoint.alternative = central_host{"central.test", server->port()};
  settings.request_timeout_ms = 60000;  // the resolution's deadline ends it first
  settings.resolve_timeout_ms = 300;
  settings.resolve_host = [names](const std::string& host) { return names->resolve(host); };
  cs_control_client client(traffic, results, settings);
  client.start();

  started = std::async(std::launch::async, [&] { return client.start_lookup(1, "demo", "demo-password"); });
  ASSERT_EQ(started.wait_for(20s), std::future_status::ready) << "the caller waits for the name";
  EXPECT_TRUE(started.get());
  ASSERT_TRUE(names->wait_for_calls(1));
  ASSERT_TRUE(client.start_lookup(2, "demo", "demo-password"));
  ASSERT_TRUE(client.start_registration("fresh", {"owner@example.com", "a", "b", "c", "d"}, 1));

  ASSERT_TRUE(results.wait_results(3));
  const auto got = results.results();
  EXPECT_EQ(got[0].command, k_result_lookup);
  EXPECT_EQ(got[0].get_field(0).as_bytes(), reason::cs_cannot_resolve);
  EXPECT_EQ(got[0].get_field(1).as_u32(), 1u);
  EXPECT_EQ(got[1].command, k_result_lookup);
  EXPECT_FALSE(got[1].get_field(0).present()) << got[1].get_field(0).as_bytes();
  EXPECT_EQ(got[1].get_field(1).as_u32(), 2u);
  EXPECT_EQ(got[2].command, k_result_registration);
  EXPECT_EQ(got[2].get_field(0).as_u32(), k_registration_ok);
  EXPECT_FALSE(names->released());
  EXPECT_EQ(names->names(), (std::vector<std::string>(3, "central.test")));
  client.stop();
}

// A request whose deadline comes before its resolution's ends as a time-out;
// the resolution's late answer then reaches a request that is gone (under
// the address sanitizer a use of it would show) and is dropped, and the
// next request is answered as usual.
TEST_F(CentralLookupTest, ALateResolutionOfAnEndedRequestIsDropped) {
  start_server();
  const auto names = std::make_shared<hanging_resolver>(1);
  struct release_at_end {
    std::shared_ptr<hanging_resolver> names;
    ~release_at_end() { names->release(); }
  } guard{names};
  result_collector results;
  central_client_settings settings;
  settings.endpoint.alternative = central_host{"central.test", server->port()};
  settings.request_timeout_ms = 1000;
  settings.resolve_timeout_ms = 3600000;
  settings.resolve_host = [names](const std::string& host) { return names->resolve(host); };
  cs_control_client client(traffic, results, settings);
  client.start();

  ASSERT_TRUE(client.start_lookup(1, "demo", "demo-password"));
  ASSERT_TRUE(results.wait_results(1));
  EXPECT_EQ(results.results()[0].get_field(0).as_bytes(), reason::cs_response_timeout);
  names->release();  // answers now, for a request that is gone
  // Later answered requests come one by one; each has a second of its own.
  bool answered = false;
  for (std::uint32_t cookie = 2; cookie < 12 && !answered; ++cookie) {
    ASSERT_TRUE(client.start_lookup(cookie, "demo", "demo-password"));
    ASSERT_TRUE(results.wait_results(cookie));
    const net::control_packet last = results.results().back();
    EXPECT_EQ(last.get_field(1).as_u32(), cookie);
    answered = !last.get_field(0).present();
  }
  EXPECT_TRUE(answered);
  EXPECT_EQ(client.pending_requests(), 0u);
  client.stop();
}

// A central server that follows a script: key exchange, then a second key
// offer in the middle of the request, then the answer.
class scripted_central {
 public:
  scripted_central() { thread_ = std::thread([this] { run(); }); }
  ~scripted_central() {
    shutdown(listener_.fd(), SHUT_RDWR);  // ends the blocking accept
    thread_.join();
  }
  std::uint16_t port() const { return listener_.port(); }

 private:
  void send_message(int fd, std::uint8_t type, const net::bytes& payload) {
    const net::bytes m = central::encode_message(type, 1, payload);
    ::send(fd, m.data(), m.size(), MSG_NOSIGNAL);
  }
  bool read_message(int fd, net::bytes& buffer, central::message& out) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (central::extract_message(buffer, out) != central::extract_result::message) {
      pollfd p{fd, POLLIN, 0};
      if (std::chrono::steady_clock::now() > deadline || poll(&p, 1, 100) < 0) return false;
      if (!(p.revents & POLLIN)) continue;
      std::uint8_t chunk[4096];
      const ssize_t n = recv(fd, chunk, sizeof(chunk), 0);
      if (n <= 0) return false;
      buffer.insert(buffer.end(), chunk, chunk + n);
    }
    return true;
  }
  void run() {
    const int fd = accept(listener_.fd(), nullptr, nullptr);
    if (fd < 0) return;
    central::server_key_exchange keys;
    send_message(fd, central::type_key_exchange, keys.offer_payload());
    net::bytes buffer;
    central::message answer, request;
    central::session_key key{};
    if (read_message(fd, buffer, answer) && keys.accept_answer(answer.payload, key) &&
        read_message(fd, buffer, request)) {
      net::message_cipher cipher;
      cipher.set_key(key);
      // A second offer after the exchange must not restart it.
      central::server_key_exchange other;
      send_message(fd, central::type_key_exchange, other.offer_payload());
      const std::string answer_packet = central::make_central_answer_address("10.0.0.7", 4444).serialize();
      const auto reply = central::reply_payload(
          central::lookup_reply_class, central::lookup_reply_subtype,
          {net::make_u16_item(central::item_status, 1), net::make_text_item(central::item_answer, answer_packet)},
          cipher);
      send_message(fd, central::type_reply, *reply);
    }
    pollfd p{fd, POLLIN, 0};
    poll(&p, 1, 5000);  // until the client closes
    close(fd);
  }

  net_test::loopback_listener listener_{4};
  std::thread thread_;
};

TEST(CentralLookupScripted, KeyOfferAfterTheExchangeIsIgnored) {
  scripted_central server;
  net::traffic_record traffic;
  result_collector owner;
  central_client_settings settings;
  settings.endpoint.alternative = central_host{"127.0.0.1", server.port()};
  cs_control_client client(traffic, owner, settings);
  client.start();
  ASSERT_TRUE(client.start_lookup(3, "demo", "pw"));
  ASSERT_TRUE(owner.wait_results(1));
  const net::control_packet result = owner.results()[0];
  EXPECT_FALSE(result.get_field(0).present()) << result.get_field(0).as_bytes();
  net::control_packet answer;
  ASSERT_TRUE(answer.parse(result.get_field(2).as_bytes()));
  EXPECT_EQ(answer.get_field(1).as_bytes(), "10.0.0.7");
  client.stop();
}

// A central server that answers every connection with small messages of a
// type the client ignores, without end, until the client closes.
class flooding_central {
 public:
  flooding_central() { thread_ = std::thread([this] { run(); }); }
  ~flooding_central() {
    stop_ = true;
    shutdown(listener_.fd(), SHUT_RDWR);  // ends the blocking accept
    thread_.join();
  }
  std::uint16_t port() const { return listener_.port(); }
  // The client's window was full at least once: it had stopped reading.
  bool held_up() const { return held_up_.load(); }

 private:
  void run() {
    std::string batch;
    const std::uint8_t payload[1] = {0};
    for (std::uint16_t seq = 0; batch.size() < 65536; ++seq) {
      const net::bytes m = central::encode_message(9, seq, payload);
      batch.append(reinterpret_cast<const char*>(m.data()), m.size());
    }
    const int fd = accept(listener_.fd(), nullptr, nullptr);
    if (fd < 0) return;
    while (!stop_) {
      const ssize_t n = ::send(fd, batch.data(), batch.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        held_up_ = true;
        pollfd p{fd, POLLOUT, 0};
        poll(&p, 1, 50);
      } else if (n <= 0) {
        break;  // the client closed
      }
    }
    close(fd);
  }

  net_test::loopback_listener listener_{4};
  std::atomic<bool> stop_{false};
  std::atomic<bool> held_up_{false};
  std::thread thread_;
};

// The lookup's deadline ends it on time although its connection floods the
// work queue; the queue stays within its bounds meanwhile.
TEST(CentralLookupFlood, DeadlineEndsALookupWhoseServerFloodsTheQueue) {
  flooding_central server;
  net::traffic_record traffic;
  result_collector owner;
  central_client_settings settings;
  settings.endpoint.alternative = central_host{"127.0.0.1", server.port()};
  settings.request_timeout_ms = 2000;
  cs_control_client client(traffic, owner, settings);
  client.start();
  ASSERT_TRUE(client.start_lookup(4, "demo", "pw"));
  std::size_t most_queued = 0;
  const auto end = std::chrono::steady_clock::now() + 60s;
  while (!owner.wait_results(1, 0s) && std::chrono::steady_clock::now() < end) {
    most_queued = std::max(most_queued, client.queued_bytes_total());
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(owner.wait_results(1, 0s)) << "no result while flooded";
  const net::control_packet result = owner.results()[0];
  EXPECT_EQ(result.get_field(0).as_bytes(), "cs_response_timeout");
  EXPECT_EQ(result.get_field(1).as_u32(), 4u);
  EXPECT_TRUE(server.held_up());
  EXPECT_LE(most_queued, client.limits().total + net::tcp_connection_proto::k_receive_buffer_size +
                             2 * net::tcp_server::k_event_charge);
  client.stop();
}

}  // namespace
}  // namespace control
