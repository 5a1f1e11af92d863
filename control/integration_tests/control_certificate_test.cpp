// Which room server certificates pass: a chain the library trusts (here a
// test authority named in SSL_CERT_FILE) only with the connected address or
// host name among its names; everything else by its pin. And the report of
// a certificate comes before the password goes out.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "control/room_records.h"
#include "support/ctrl_fixture.h"

namespace ctrl_test {
namespace {

// The trust store is read when the client starts; nothing else runs yet
// when the variables change.
class scoped_environment {
 public:
  scoped_environment(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~scoped_environment() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class CertificateTest : public ControlFixture {
 protected:
  void SetUp() override {
    authority = net::testing::make_test_authority(trust.path(), "authority");
    cert_file.emplace("SSL_CERT_FILE", authority.cert_path);
    cert_dir.emplace("SSL_CERT_DIR", trust.path() + "/none");
    ControlFixture::SetUp();
  }
  void TearDown() override {
    ControlFixture::TearDown();
    cert_dir.reset();
    cert_file.reset();
  }

  net::testing::temp_folder trust;
  net::testing::certificate_authority authority;
  std::optional<scoped_environment> cert_file;
  std::optional<scoped_environment> cert_dir;
};

TEST_F(CertificateTest, ATrustedChainPassesOnlyWithTheServersNameOtherwiseThePinDecides) {
  struct Case {
    std::string label;
    std::vector<std::string> alt_names;
    std::string host;  // what the central server answers
    bool pinned_before;  // a pin of another certificate is stored for the address
    bool passes;        // chain-trusted: signs in, remembered as the pin; otherwise pinned (no pin) or refused
  };
  const Case cases[] = {
      {"another name, no pin", {"DNS:elsewhere.example"}, "127.0.0.1", false, false},
      {"another name, stale pin", {"DNS:elsewhere.example"}, "127.0.0.1", true, false},
      {"another address", {"IP:127.0.0.2"}, "127.0.0.1", true, false},
      {"a name, but reached by address", {"DNS:localhost"}, "127.0.0.1", true, false},
      {"no names at all", {}, "127.0.0.1", true, false},
      {"the address", {"DNS:elsewhere.example", "IP:127.0.0.1"}, "127.0.0.1", true, true},
      {"the host name", {"DNS:localhost"}, "localhost", true, true},
      {"the address, reached by name", {"IP:127.0.0.1"}, "localhost", true, true},
  };
  for (const Case& c : cases) {
    scenario.rooms[c.label] = room_at("secret", server->port());
    scenario.rooms[c.label].outcome.host = c.host;
  }
  start();
  const std::string address = "127.0.0.1:" + std::to_string(server->port());
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const auto issued = net::testing::make_issued_certificate(folder.path(), "issued" + std::to_string(index++),
                                                              authority, c.alt_names);
    const std::string issued_fingerprint = certificate_fingerprint(issued.cert_path);
    server->set_certificate(issued.cert_path, issued.key_path);
    if (c.pinned_before) {
      ASSERT_EQ(control::ctrl_accept_certificate(address, fingerprint), 0);
    }
    const std::size_t logins = server->count(control::room_command::login);
    const std::uint32_t csid = control::ctrl_take_session_id();
    const std::string id = std::to_string(csid);
    ASSERT_EQ(control::ctrl_open_remote_session(c.label.c_str(), csid, "secret"), 0);
    if (c.passes) {
      ASSERT_TRUE(log.wait_for("op 0 " + id + " " + c.label + " 0")) << ::testing::PrintToString(log.lines());
      // Passed over the stale pin, and remembered in its place.
      EXPECT_EQ(log.lines_starting("cert " + id + " "),
                std::vector<std::string>{"cert " + id + " 1 " + address + " " + issued_fingerprint});
      ASSERT_EQ(control::ctrl_close_session(csid), 0);
      ASSERT_TRUE(log.wait_for(session_line(csid, 2, "client_closed_connection")));
    } else if (!c.pinned_before) {
      ASSERT_TRUE(log.wait_for("op 0 " + id + " " + c.label + " 0")) << ::testing::PrintToString(log.lines());
      EXPECT_TRUE(log.contains("cert " + id + " 1 " + address + " " + issued_fingerprint));
      ASSERT_EQ(control::ctrl_close_session(csid), 0);
      ASSERT_TRUE(log.wait_for(session_line(csid, 2, "client_closed_connection")));
    } else {
      EXPECT_TRUE(log.wait_for(session_line(csid, 2, "ssl_certificate_changed")))
          << ::testing::PrintToString(log.lines());
      EXPECT_TRUE(log.contains("cert " + id + " 2 " + address + " " + issued_fingerprint));
      EXPECT_EQ(server->count(control::room_command::login), logins);  // the password never went out
    }
  }
}

// The owner may refuse a certificate seen for the first time; the password
// must not be on its way by then.
TEST_F(CertificateTest, TheReportComesBeforeTheLoginSoTheCallbackCanStillRefuse) {
  on_certificate = [](std::uint32_t csid, control::certificate_event) { control::ctrl_close_session(csid); };
  start();
  const std::uint32_t csid = control::ctrl_take_session_id();
  ASSERT_EQ(control::ctrl_open_remote_session("demo", csid, "secret"), 0);
  ASSERT_TRUE(log.wait_for(session_line(csid, 2, "client_closed_connection"))) << ::testing::PrintToString(log.lines());
  EXPECT_TRUE(log.contains("cert " + std::to_string(csid) + " 1 127.0.0.1:" + std::to_string(server->port()) + " " +
                           fingerprint));
  EXPECT_EQ(server->count(control::room_command::login), 0u);
}

}  // namespace
}  // namespace ctrl_test

namespace ctrl_test {
namespace {

std::string lower_case(std::string hex) {
  for (char& c : hex) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return hex;
}

// What the client remembers: every certificate it trusted, by address and
// by room, so that neither a later self-signed certificate at an address
// that showed a trusted chain, nor a room sent to another address by the
// (unauthenticated) central server, counts as a first sight.
TEST_F(CertificateTest, PinRules) {
  const auto self_signed = [&](const std::string& name) {
    return net::testing::make_self_signed_certificate(folder.path(), name, net::testing::certificate_age::current);
  };
  const auto trusted = net::testing::make_issued_certificate(folder.path(), "trusted", authority, {"IP:127.0.0.1"});
  const auto spoof = self_signed("spoof");
  const auto elsewhere = self_signed("elsewhere");
  const auto moved = self_signed("moved");
  const auto lower = self_signed("lower");

  struct hosted {
    std::string room;
    net::testing::certificate_files files;
    std::unique_ptr<room_server> server;
  };
  std::vector<hosted> rooms;
  for (auto [room, files] : {std::pair{"trusted", trusted}, {"moved", moved}, {"moved-same", elsewhere},
                             {"lower", lower}}) {
    auto server_for = std::make_unique<room_server>(files.cert_path, files.key_path);
    server_for->set_handler(standard_room(script));
    scenario.rooms[room] = room_at(script->password, server_for->port());
    rooms.push_back({room, files, std::move(server_for)});
  }
  const auto address_of = [&](std::size_t i) { return "127.0.0.1:" + std::to_string(rooms[i].server->port()); };
  // From an earlier run: "moved" signed in with another certificate; "Moved-Same"
  // (rooms compare without case) with the one its new server shows; the pin of
  // "lower" was stored in lower case.
  config.room_certificates["moved"] = certificate_fingerprint(spoof.cert_path);
  config.room_certificates["Moved-Same"] = certificate_fingerprint(elsewhere.cert_path);
  config.certificate_pins[address_of(3)] = lower_case(certificate_fingerprint(lower.cert_path));
  start();

  const auto attempt = [&](std::size_t i) {
    const std::uint32_t csid = control::ctrl_take_session_id();
    EXPECT_EQ(control::ctrl_open_remote_session(rooms[i].room.c_str(), csid, "secret"), 0);
    EXPECT_TRUE(log.wait_until([&](const std::vector<std::string>& lines) {
      const std::string id = std::to_string(csid);
      for (const auto& l : lines) {
        if (l == "op 0 " + id + " " + rooms[i].room + " 0" || l == session_line(csid, 2, "ssl_certificate_changed")) {
          return true;
        }
      }
      return false;
    })) << ::testing::PrintToString(log.lines());
    return csid;
  };
  const auto certificate_lines = [&](std::uint32_t csid) {
    auto lines = log.lines_starting("cert " + std::to_string(csid) + " ");
    for (auto& l : log.lines_starting("known " + std::to_string(csid) + " ")) lines.push_back(l);
    return lines;
  };
  const auto fp = [](const net::testing::certificate_files& f) { return certificate_fingerprint(f.cert_path); };

  // A chain-trusted visit is remembered for its address and its room...
  std::uint32_t csid = attempt(0);
  EXPECT_EQ(certificate_lines(csid), std::vector<std::string>{"cert " + std::to_string(csid) + " 1 " + address_of(0) +
                                                              " " + fp(trusted)});
  // ...so a self-signed certificate there later is a change, and no password goes out.
  rooms[0].server->set_certificate(spoof.cert_path, spoof.key_path);
  std::size_t logins = rooms[0].server->count(control::room_command::login);
  csid = attempt(0);
  EXPECT_EQ(certificate_lines(csid),
            (std::vector<std::string>{"cert " + std::to_string(csid) + " 2 " + address_of(0) + " " + fp(spoof),
                                      "known " + std::to_string(csid) + " " + fp(trusted)}));
  EXPECT_EQ(rooms[0].server->count(control::room_command::login), logins);

  // A room that signed in before, at a new address with neither a chain nor
  // the certificate it used: a change, not a first sight.
  logins = rooms[1].server->count(control::room_command::login);
  csid = attempt(1);
  EXPECT_EQ(certificate_lines(csid),
            (std::vector<std::string>{"cert " + std::to_string(csid) + " 2 " + address_of(1) + " " + fp(moved),
                                      "known " + std::to_string(csid) + " " + fp(spoof)}));
  EXPECT_EQ(rooms[1].server->count(control::room_command::login), logins);

  // The same room at a new address with the certificate it used: trusted,
  // and the new address pinned.
  csid = attempt(2);
  EXPECT_EQ(certificate_lines(csid), std::vector<std::string>{"cert " + std::to_string(csid) + " 1 " + address_of(2) +
                                                              " " + fp(elsewhere)});
  EXPECT_TRUE(log.contains("op 0 " + std::to_string(csid) + " moved-same 0"));

  // A pin stored in lower case matches.
  csid = attempt(3);
  EXPECT_TRUE(log.contains("op 0 " + std::to_string(csid) + " lower 0")) << ::testing::PrintToString(log.lines());
  for (const auto& line : certificate_lines(csid)) EXPECT_EQ(line.rfind("cert " + std::to_string(csid) + " 1 ", 0), 0u) << line;
}

// After the pin store was found damaged, no certificate is a silent first
// sight: the owner confirms it, then the sign-in goes through.
TEST_F(CertificateTest, AfterLostPinsEveryNewCertificateIsAQuestion) {
  config.pins_unconfirmed = true;
  start();
  const std::string address = "127.0.0.1:" + std::to_string(server->port());
  std::uint32_t csid = control::ctrl_take_session_id();
  ASSERT_EQ(control::ctrl_open_remote_session("demo", csid, "secret"), 0);
  ASSERT_TRUE(log.wait_for(session_line(csid, 2, "ssl_certificate_changed"))) << ::testing::PrintToString(log.lines());
  EXPECT_EQ(log.lines_starting("cert "), std::vector<std::string>{"cert " + std::to_string(csid) + " 3 " + address +
                                                                  " " + fingerprint});
  EXPECT_TRUE(log.contains("known " + std::to_string(csid) + " "));
  EXPECT_EQ(server->count(control::room_command::login), 0u);

  ASSERT_EQ(control::ctrl_accept_certificate(address, lower_case(fingerprint)), 0);
  csid = sign_in();
  EXPECT_EQ(server->count(control::room_command::login), 1u);
}

}  // namespace
}  // namespace ctrl_test
