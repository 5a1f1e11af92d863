// The simulated central server against a client built on the protocol code
// the console uses, over loopback.
#include "tools/provider_sim/central_server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/central_test_client.h"

namespace provider_sim {
namespace {

using testing::central_test_client;
using testing::reply;
namespace central = control::central;
using net::bytes;

// Each room stands for one lookup outcome or one reply fault that the tests below check. Every
// password contains "-pw", so the log check can search for that suffix to find any leaked
// password. The registrations cover four answers: accepted by default, "taken" refused, "odd" with
// status 9, and "half" without item 2.
constexpr const char* rooms_json = R"({
  "rooms": {
    "demo":        {"password": "demo-pw", "host": "10.1.2.3", "port": 4567},
    "off":         {"password": "off-pw", "offline": true},
    "down":        {"password": "down-pw", "central_error": 15},
    "odd-central": {"password": "odd-pw", "central_error": 77},
    "adult":       {"password": "adult-pw", "refusal": 105},
    "unlisted":    {"password": "unlisted-pw", "refusal": 4242},
    "odd-answer":  {"password": "answer-pw", "answer_error": 7},
    "flaky":       {"password": "flaky-pw", "port": 4000, "faults": {"close_after_key_exchange": 2}},
    "silent":      {"password": "silent-pw", "port": 4000, "faults": {"never_answer": true}},
    "garbled":     {"password": "garbled-pw", "port": 4000, "faults": {"garbage_reply": true}},
    "torn":        {"password": "torn-pw", "port": 4000, "faults": {"corrupt_record": true}},
    "slow":        {"password": "slow-pw", "port": 4001, "faults": {"one_byte_pieces": true}}
  },
  "registrations": {"default": "accept", "names": {"taken": "refuse", "odd": 9, "half": "missing_item_2"}}
})";

// Every test gets its own server. The server's log lines are collected under `mutex_`, and
// `changed_` is signalled on each one, so a test can wait for a line written on the server's
// thread.
class CentralServer : public ::testing::Test {
 protected:
  // Port 0 lets the system pick a free port, which tests read back through `port()`. A failed
  // ASSERT here returns from this helper only, so the test goes on with a server that is not
  // listening.
  void start(central_options options = {}) {
    options.port = 0;
    // The log callback runs on the server's thread, which is why it takes the lock and notifies
    // waiters.
    server_ = std::make_unique<central_server>(parse_scenario(rooms_json, "test"), options, [this](const std::string& l) {
      std::lock_guard lock(mutex_);
      lines_.push_back(l);
      changed_.notify_all();
    });
    std::string error;
    ASSERT_TRUE(server_->start(error)) << error;
  }

  void TearDown() override {
    // ReplyFaults stops its servers itself, so this can call `stop()` on a server that is already
    // stopped.
    if (server_) server_->stop();
  }

  // EXPECT rather than ASSERT, so a failed connect or key exchange is reported but the client is
  // still returned, and the caller's next step fails instead.
  std::unique_ptr<central_test_client> keyed_client() {
    auto client = std::make_unique<central_test_client>();
    EXPECT_TRUE(client->connect(server_->port()));
    EXPECT_TRUE(client->exchange_keys());
    return client;
  }

  // Each lookup uses a connection of its own. The result is empty when `read_reply` gets no reply.
  std::optional<reply> lookup(const std::string& room, const std::string& password) {
    auto client = keyed_client();
    EXPECT_TRUE(client->send_lookup(room, password));
    return client->read_reply();
  }

  // Waits for a log line containing `needle`; the server logs a request
  // after it has written whatever it sends for it.
  bool logged(const std::string& needle) {
    std::unique_lock lock(mutex_);
    // The predicate rescans every line on each wake-up. The call returns false once
    // `default_deadline` passes without a matching line.
    return changed_.wait_for(lock, testing::default_deadline, [&] {
      for (const std::string& l : lines_) {
        if (l.find(needle) != std::string::npos) return true;
      }
      return false;
    });
  }

  // Returns a copy, so the caller can walk it without holding the lock.
  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

  std::unique_ptr<central_server> server_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
};

TEST_F(CentralServer, AnswersLookupsFromTheScenario) {
  start();
  struct Case {
    const char* room;
    const char* password;
    std::int32_t inner;       // 202 answered, 203 refused by the server
    std::uint32_t error;      // 203: the server's error; 202: the answer's error
    std::int64_t refusal;     // the answer's refusal code, -1 when absent
  };
  // "demo" with the wrong password comes first and gets error 1. The same room with its right
  // password comes last and gets the address. "nobody" is absent from the scenario and gets error
  // 2. "odd-central" shows that a central error outside the known numbers (77) is passed on
  // unchanged.
  const Case cases[] = {
      {"demo", "not-the-pw", 203, 1, -1},
      {"nobody", "nobody-pw", 203, 2, -1},
      {"off", "off-pw", 203, 11, -1},
      {"down", "down-pw", 203, 15, -1},
      {"odd-central", "odd-pw", 203, 77, -1},
      {"adult", "adult-pw", 202, 2, 105},
      {"unlisted", "unlisted-pw", 202, 2, 4242},
      {"odd-answer", "answer-pw", 202, 7, -1},
      {"demo", "demo-pw", 202, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.room) + " / " + c.password);
    const auto r = lookup(c.room, c.password);
    // ASSERT inside the loop ends the whole test at the first case without an inner packet.
    ASSERT_TRUE(r && r->inner);
    EXPECT_EQ(r->reply_class, central::lookup_reply_class);
    EXPECT_EQ(r->subtype, central::lookup_reply_subtype);
    ASSERT_EQ(r->inner->command, c.inner);
    // A 203 refusal carries only the server's error, in field 0.
    if (c.inner == central::inner_lookup_refused) {
      EXPECT_EQ(r->inner->get_field(0).as_u32(), c.error);
      continue;
    }
    // For a 202 answer, the error sits in the answer nested in the reply: field 0 is the error,
    // and fields 1 and 2 are host and port, or field 1 is the refusal code.
    const auto answer = testing::central_answer(*r);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->get_field(0).as_u32(), c.error);
    if (c.error == 0) {
      EXPECT_EQ(answer->get_field(1).as_bytes(), "10.1.2.3");
      EXPECT_EQ(answer->get_field(2).as_u16(), 4567);
    } else {
      // "adult" has answer error 2 with field 1 set to 105. "odd-answer" has error 7 and no field
      // 1.
      EXPECT_EQ(answer->get_field(1).present(), c.refusal >= 0);
      if (c.refusal >= 0) {
        EXPECT_EQ(answer->get_field(1).as_u32(), static_cast<std::uint32_t>(c.refusal));
      }
    }
  }
  // One line per request, naming the room and never its password.
  ASSERT_TRUE(logged("lookup \"demo\": answered 10.1.2.3:4567"));
  // Waiting for the last case's line gives the server's thread time to log before counting. The 9
  // cases should give exactly 9 lines.
  const auto log = lines();
  EXPECT_EQ(log.size(), std::size(cases));
  // "not-the-pw" contains "-pw" as well, so this check covers every password sent.
  for (const std::string& line : log) {
    EXPECT_THAT(line, ::testing::HasSubstr("lookup \""));
    EXPECT_THAT(line, ::testing::Not(::testing::HasSubstr("-pw")));
  }
}

TEST_F(CentralServer, AnswersRegistrations) {
  start();
  struct Case {
    const char* name;
    std::int32_t inner;
    std::uint32_t field0;  // of a refusal
    std::uint32_t status;  // item 1
    bool item_2;
  };
  // The expected refusal code is 1 when the status is 2 (name refused) and 2 otherwise. "half"
  // keeps status 1 but lacks item 2, and is still refused with 2.
  const Case cases[] = {
      {"fresh", central::inner_registration_accepted, 0, 1, true},
      {"taken", central::inner_registration_refused, 1, 2, true},
      {"odd", central::inner_registration_refused, 2, 9, true},
      {"half", central::inner_registration_refused, 2, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto client = keyed_client();
    ASSERT_TRUE(client->send_registration(c.name));
    const auto r = client->read_reply();
    ASSERT_TRUE(r && r->inner && r->items);
    EXPECT_EQ(r->reply_class, central::registration_reply_class);
    EXPECT_EQ(r->subtype, central::registration_reply_subtype);
    EXPECT_EQ(net::item_u32(r->items->at(1)), c.status);
    EXPECT_EQ(r->items->contains(2), c.item_2);
    ASSERT_EQ(r->inner->command, c.inner);
    if (c.inner == central::inner_registration_refused) {
      EXPECT_EQ(r->inner->get_field(0).as_u32(), c.field0);
    }
  }
}

// A lookup carries its credentials several times: items 1 and 2, a block in item 0x22, and a
// counted nested packet in item 0x60. Each tamper spoils one copy, and every case must be refused
// with `error_inconsistent_request`.
TEST_F(CentralServer, RefusesLookupsWhoseCopiesOfTheCredentialsDisagree) {
  start();
  struct Case {
    const char* name;
    void (*tamper)(net::item_map&);
  };
  // Going by the case names, byte 2 of the 0x22 block lies in the room name and byte 8 in the
  // password.
  const Case cases[] = {
      {"no room name", [](net::item_map& m) { m.erase(1); }},
      {"no password", [](net::item_map& m) { m.erase(2); }},
      {"block names another room", [](net::item_map& m) { m[0x22][2] = 'x'; }},
      {"block holds another password", [](net::item_map& m) { m[0x22][8] = 'x'; }},
      {"block one byte long", [](net::item_map& m) { m[0x22].push_back(0); }},
      {"no block", [](net::item_map& m) { m.erase(0x22); }},
      {"nested holds another password",
       [](net::item_map& m) {
         // The nested packet keeps the right room, "demo", but pairs it with the password "other".
         // It is re-wrapped as a counted item in place of 0x60.
         net::control_packet nested(-1);
         nested.add_field(net::make_field_bytes(0, "demo"));
         nested.add_field(net::make_field_bytes(1, "other"));
         const std::string body = nested.serialize();
         // Removing the first byte of item 0x60 means it no longer reads as a counted item.
         m[0x60] = net::make_counted_item(0x60, bytes(body.begin(), body.end())).value;
       }},
      {"nested not counted", [](net::item_map& m) { m[0x60].erase(m[0x60].begin()); }},
      {"no nested", [](net::item_map& m) { m.erase(0x60); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto client = keyed_client();
    net::item_map items = client->lookup_items("demo", "demo-pw");
    // Both copies must exist before tampering; otherwise an erase would change nothing and the
    // case would test nothing.
    ASSERT_TRUE(items.contains(0x22) && items.contains(0x60));
    c.tamper(items);
    ASSERT_TRUE(client->send_items(central::payload_lookup, items));
    const auto r = client->read_reply();
    ASSERT_TRUE(r && r->inner);
    EXPECT_EQ(r->inner->command, central::inner_lookup_refused);
    EXPECT_EQ(r->inner->get_field(0).as_u32(), error_inconsistent_request);
  }
  // The untampered items pass the same checks.
  auto client = keyed_client();
  ASSERT_TRUE(client->send_items(central::payload_lookup, client->lookup_items("demo", "demo-pw")));
  const auto r = client->read_reply();
  ASSERT_TRUE(r && r->inner);
  EXPECT_EQ(r->inner->command, central::inner_lookup_answered);
}

// Closes are counted per name. Every name gets 1 from the options, while "flaky" sets 2 itself,
// and the room's own setting wins. Traced: "demo" is closed once and then answered. "flaky" is
// closed on its first and second tries and answered on the third. The interleaving shows the
// counts are kept apart.
TEST_F(CentralServer, ClosesAfterTheKeyExchangeNTimesPerNameThenAnswers) {
  central_options options;
  options.faults.close_after_key_exchange = 1;  // "flaky" asks for 2 itself
  start(options);
  struct Step {
    const char* room;
    const char* password;
    bool answered;
  };
  const Step steps[] = {
      {"demo", "demo-pw", false}, {"flaky", "flaky-pw", false}, {"demo", "demo-pw", true},
      {"flaky", "flaky-pw", false}, {"demo", "demo-pw", true},  {"flaky", "flaky-pw", true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.room) + (s.answered ? " answered" : " closed"));
    auto client = keyed_client();
    ASSERT_TRUE(client->send_lookup(s.room, s.password));
    if (!s.answered) {
      // The server reads the request and closes the connection without a reply.
      EXPECT_TRUE(client->closed_by_server());
      continue;
    }
    const auto r = client->read_reply();
    ASSERT_TRUE(r && r->inner);
    EXPECT_EQ(r->inner->command, central::inner_lookup_answered);
  }
  // Registrations are counted by their name as well.
  for (bool answered : {false, true}) {
    auto client = keyed_client();
    ASSERT_TRUE(client->send_registration("fresh"));
    if (answered) {
      const auto r = client->read_reply();
      ASSERT_TRUE(r && r->inner);
      EXPECT_EQ(r->inner->command, central::inner_registration_accepted);
    } else {
      EXPECT_TRUE(client->closed_by_server());
    }
  }
}

// What a client sees of each reply fault, set for one room or for all.
TEST_F(CentralServer, ReplyFaults) {
  // Options apply when a server starts, so each case starts a server of its own. `start` replaces
  // `server_`, which destroys the previous one.
  enum class sees { garbage, torn_record, nothing, answer_in_pieces };
  struct Case {
    const char* name;
    const char* room;
    const char* password;
    fault_modes everywhere;
    sees expected;
  };
  const Case cases[] = {
      {"garbage for one room", "garbled", "garbled-pw", {}, sees::garbage},
      {"garbage for all", "demo", "demo-pw", {.reply = reply_fault::garbage}, sees::garbage},
      {"torn record for one room", "torn", "torn-pw", {}, sees::torn_record},
      {"torn record for all", "demo", "demo-pw", {.reply = reply_fault::corrupt_record}, sees::torn_record},
      {"silence for one room", "silent", "silent-pw", {}, sees::nothing},
      {"silence for all", "demo", "demo-pw", {.reply = reply_fault::never_answer}, sees::nothing},
      {"pieces for one room", "slow", "slow-pw", {}, sees::answer_in_pieces},
      {"pieces for all", "demo", "demo-pw", {.one_byte_pieces = true}, sees::answer_in_pieces},
      {"a room's own reply fault wins", "garbled", "garbled-pw", {.reply = reply_fault::never_answer}, sees::garbage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    central_options options;
    options.faults = c.everywhere;
    start(options);
    auto client = std::make_unique<central_test_client>();
    ASSERT_TRUE(client->connect(server_->port()));
    ASSERT_TRUE(client->exchange_keys());
    // The byte count after the key exchange marks where the key offer ends and the reply begins,
    // for the write count below.
    const std::size_t offer_bytes = client->bytes_received();
    ASSERT_TRUE(client->send_lookup(c.room, c.password));

    central::message m;
    switch (c.expected) {
      case sees::garbage:
        EXPECT_EQ(client->read_message(m), central_test_client::read_status::garbage);
        break;
      // The test expects a record that cannot be opened to reach the client as a 203 refusal with
      // error 0 and no items.
      case sees::torn_record: {
        const auto r = client->read_reply();
        ASSERT_TRUE(r && r->inner);
        EXPECT_FALSE(r->items);
        EXPECT_EQ(r->inner->command, central::inner_lookup_refused);
        EXPECT_EQ(r->inner->get_field(0).as_u32(), 0u);
        break;
      }
      case sees::nothing:
        // The server logs only after writing anything it sends, so once "never answering" appears,
        // nothing can still be in flight.
        ASSERT_TRUE(logged("never answering"));
        EXPECT_FALSE(client->data_pending());
        break;
      case sees::answer_in_pieces: {
        const auto r = client->read_reply();
        ASSERT_TRUE(r && r->inner);
        EXPECT_EQ(r->inner->command, central::inner_lookup_answered);
        // Every byte in a write of its own: from the key offer on when
        // asked for everybody, from the reply on when asked for the room.
        server_->stop();
        const central_stats written = server_->stats();
        const std::size_t total = client->bytes_received();
        EXPECT_EQ(written.bytes_written, total);
        EXPECT_EQ(written.write_calls, c.everywhere.one_byte_pieces ? total : 1 + (total - offer_bytes));
        break;
      }
    }
    // Clearing the lines keeps the next case's `logged` wait from matching this case's log line.
    client.reset();
    server_->stop();
    std::lock_guard lock(mutex_);
    lines_.clear();
  }
}

TEST_F(CentralServer, ServesInterleavedClientsAndDropsOnlyTheOnesThatBreakTheProtocol) {
  start();
  // All 12 clients connect and finish the key exchange before any sends, so the server holds 12
  // sessions at once.
  std::vector<std::unique_ptr<central_test_client>> clients(12);
  for (auto& c : clients) {
    c = std::make_unique<central_test_client>();
    ASSERT_TRUE(c->connect(server_->port()));
  }
  for (auto& c : clients) ASSERT_TRUE(c->exchange_keys());

  // Every third client breaks the protocol in its own way.
  const std::vector<bytes> breaches = {
      bytes{'G', 'E', 'T', ' ', '/'},                                       // no marker
      central::encode_message(central::type_reply, 1, bytes{0, 0, 0, 0}),  // a server's message type
      bytes{},                                                             // a second key answer
      bytes{9, 0, 0, 0, 0, 0, 0, 0},                                        // unknown request kind
  };
  // The loop runs backwards, so requests arrive in the reverse of connection order. Clients 0, 3,
  // 6 and 9 take breaches 0 to 3, each breach exactly once.
  for (std::size_t i = clients.size(); i-- > 0;) {
    if (i % 3 != 0) {
      ASSERT_TRUE(clients[i]->send_lookup("demo", "demo-pw"));
      continue;
    }
    const bytes& breach = breaches[(i / 3) % breaches.size()];
    // The empty entry stands for a second key answer, built from the offer of a separate
    // `server_key_exchange`.
    if (breach.empty()) {
      central::session_key unused{};
      central::server_key_exchange other;
      ASSERT_TRUE(clients[i]->send_message(central::answer_key_offer(other.offer_payload(), unused)->payload));
    } else if (breach[0] == 9) {
      ASSERT_TRUE(clients[i]->send_message(breach));
    } else {
      ASSERT_TRUE(clients[i]->send_raw(breach));
    }
  }
  // Every client that followed the protocol must still get its answer.
  for (std::size_t i = 0; i < clients.size(); ++i) {
    SCOPED_TRACE(i);
    if (i % 3 == 0) {
      EXPECT_TRUE(clients[i]->closed_by_server());
      continue;
    }
    const auto r = clients[i]->read_reply();
    ASSERT_TRUE(r && r->inner);
    EXPECT_EQ(r->inner->command, central::inner_lookup_answered);
  }
}

TEST_F(CentralServer, ClosesConnectionsThatSkipOrSpoilTheKeyExchange) {
  start();
  // Built little-endian like the protocol's payloads: the payload kind, then a counted value of 1
  // as the client's public value.
  net::byte_stream out_of_range;
  out_of_range.set_little_endian(true);
  out_of_range.put_u32(central::payload_client_key);
  out_of_range.put_counted(central::mpi_from_bytes(bytes{1}));
  net::byte_stream early_request;
  early_request.set_little_endian(true);
  early_request.put_u32(central::payload_lookup);
  early_request.put_bytes(bytes{0, 0, 0, 0});

  const std::vector<std::pair<const char*, bytes>> cases = {
      {"public value 1", out_of_range.data()},
      {"request before the key answer", early_request.data()},
      {"empty payload", bytes{}},
  };
  // Each client reads the key offer and then sends a bad payload where the key answer belongs. The
  // server must close the connection every time.
  for (const auto& [name, payload] : cases) {
    SCOPED_TRACE(name);
    central_test_client client;
    ASSERT_TRUE(client.connect(server_->port()));
    central::message offer;
    ASSERT_EQ(client.read_message(offer), central_test_client::read_status::message);
    ASSERT_TRUE(client.send_message(payload));
    EXPECT_TRUE(client.closed_by_server());
  }
  // Only the "request before the key answer" case should produce this line.
  EXPECT_TRUE(logged("request before the key exchange"));
}

}  // namespace
}  // namespace provider_sim
