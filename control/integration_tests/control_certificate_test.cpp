// Which room server certificates pass: a chain the library trusts (here a
// test authority named in SSL_CERT_FILE) only with the connected address or
// host name among its names; everything else by its pin. And the report of
// a certificate comes before the password goes out.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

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
    bool passes;        // signs in without a report; otherwise pinned (no pin) or refused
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
      for (const auto& line : log.lines()) EXPECT_NE(line.rfind("cert " + id + " ", 0), 0u) << line;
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
