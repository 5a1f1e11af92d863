/*
 * Exercises tls_session as a TLS client against a local OpenSSL test server run as a child
 * process. socket_client owns a loopback socket, a session and a frame_reassembler. Its sink parks
 * the session's ciphertext in outbox_, and pump_until sends that out, feeds received bytes back to
 * the session and collects the reassembled frame bodies. The fixture creates the client context
 * once for the suite. Its helper builds a certificate, server and client and finishes a handshake.
 * The tests cover packets queued before the handshake, expired and anonymous servers, large
 * writes, a corrupted record and the empty-data close.
 */
#include "net/tls_session.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "net/frame_reassembler.h"
#include "net/tls_library.h"
#include "support/tls_test_peer.h"

namespace net {
namespace {

using namespace std::chrono_literals;
using testing::certificate_age;
using testing::openssl_server;

// Hashes the PEM certificate with SHA-256 and returns the digest as uppercase hex, two digits per
// byte, the form compared with peer_info().fingerprint_sha256.
std::string certificate_fingerprint(const std::string& pem_path) {
  FILE* f = std::fopen(pem_path.c_str(), "rb");
  X509* cert = PEM_read_X509(f, nullptr, nullptr, nullptr);
  std::fclose(f);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  X509_digest(cert, EVP_sha256(), digest, &length);
  X509_free(cert);
  std::string hex;
  char two[3];
  for (unsigned int i = 0; i < length; ++i) {
    // A buffer of three holds two digits and the terminator: 0x0A gives "0A".
    std::snprintf(two, sizeof(two), "%02X", digest[i]);
    hex += two;
  }
  return hex;
}

// A TLS client session over a plain blocking socket, pumped by the test.
class socket_client {
 public:
  // The session is created even when connect fails; connected() reports false unless both the
  // socket and the session succeeded.
  explicit socket_client(std::uint16_t port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    session_ = tls_session::create(client_context(), tls_role::client);
  }
  ~socket_client() { close(fd_); }

  bool connected() const { return connected_ && session_; }
  tls_session& session() { return *session_; }
  // The session never writes to the socket itself: its ciphertext collects in outbox_ until
  // pump_until finds the socket writable.
  tls_session::ciphertext_sink sink() {
    return [this](std::string_view c) { outbox_.append(c); };
  }
  // Returns encrypt_and_queue's result. The tests expect false for ordinary data, before and after
  // the handshake.
  bool send(std::string_view framed) { return session_->encrypt_and_queue(framed, sink()); }
  void drop_outbox() { outbox_.clear(); }

  // Moves bytes both ways until `done` holds or the time is up. `tamper`
  // may change ciphertext before the session sees it.
  bool pump_until(const std::function<bool()>& done, openssl_server* server = nullptr,
                  const std::function<void(std::string&)>& tamper = {}) {
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (!done()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      if (server) server->output();  // keep the child's pipe from filling
      // POLLOUT is asked for only while ciphertext waits, so poll does not return at once on an
      // always-writable socket. The 20 ms timeout lets done() and the deadline be checked again.
      pollfd p{fd_, static_cast<short>(POLLIN | (outbox_.empty() ? 0 : POLLOUT)), 0};
      poll(&p, 1, 20);
      if ((p.revents & POLLOUT) && !outbox_.empty()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE. A partial
        // send removes only the bytes that went out.
        const ssize_t n = ::send(fd_, outbox_.data(), outbox_.size(), MSG_NOSIGNAL);
        if (n > 0) outbox_.erase(0, static_cast<std::size_t>(n));
      }
      if (p.revents & (POLLIN | POLLHUP)) {
        char buffer[32768];
        const ssize_t n = recv(fd_, buffer, sizeof(buffer), 0);
        // End of stream or a receive error ends the pump. It still counts as success when done()
        // already holds, as it does for a done() that tests eof().
        if (n <= 0) {
          eof_ = true;
          if (done()) return true;
          return false;
        }
        std::string chunk(buffer, static_cast<std::size_t>(n));
        // Tampering happens before the session sees the bytes, so it damages ciphertext, not
        // plaintext.
        if (tamper) tamper(chunk);
        // receive can also produce ciphertext, such as handshake replies or alerts, which goes to
        // the outbox through the sink.
        auto result = session_->receive(reinterpret_cast<const std::uint8_t*>(chunk.data()), chunk.size(), sink());
        // Counts the calls that report a new failure, so a test can show that a failure is
        // reported only once.
        failures_ += result.failed_now ? 1 : 0;
        // One chunk of plaintext may hold several frames or part of one; the reassembler keeps
        // partial frames across calls.
        reassembler_.feed(result.plaintext.data(), result.plaintext.size(),
                          [this](std::string_view body) { bodies_.emplace_back(body); });
      }
    }
    return true;
  }

  const std::vector<std::string>& bodies() const { return bodies_; }
  int failures() const { return failures_; }
  bool eof() const { return eof_; }

 private:
  int fd_ = -1;
  bool connected_ = false;
  bool eof_ = false;
  std::unique_ptr<tls_session> session_;
  std::string outbox_;
  frame_reassembler reassembler_;
  std::vector<std::string> bodies_;
  int failures_ = 0;
};

class TlsSessionTest : public ::testing::Test {
 protected:
  // Runs once for the whole suite; TearDownTestSuite frees the context afterwards.
  static void SetUpTestSuite() {
    init_tls_library();
    ASSERT_EQ(create_client_context(), 0);
  }
  static void TearDownTestSuite() { cleanup_tls_library({}); }

  // A default s_server with a fresh certificate, a client connected to it
  // that sent `first` and completed the handshake. Callers check
  // HasFatalFailure() after it.
  void connect_and_handshake(certificate_age age, const std::string& first) {
    // The certificate, server and client stay in fixture members so the test body can use them
    // after this helper returns.
    cert = testing::make_self_signed_certificate(folder.path(), "server", age);
    server = std::make_unique<openssl_server>(std::vector<std::string>{"-cert", cert.cert_path, "-key", cert.key_path});
    ASSERT_TRUE(server->wait_listening());
    client = std::make_unique<socket_client>(server->port());
    ASSERT_TRUE(client->connected());
    // Sent before the handshake, so it is only queued; it is the first data the server receives.
    client->send(frame_body(first));
    ASSERT_TRUE(client->pump_until([&] { return client->session().handshake_complete(); }, server.get()));
  }

  testing::temp_folder folder;
  testing::certificate_files cert;
  std::unique_ptr<openssl_server> server;
  std::unique_ptr<socket_client> client;
};

// The context is made without the system's trust store (its creation runs
// on the console's GUI thread); whoever takes the context for a session gets
// it with the store read.
TEST(TlsTrustStore, TheContextHandedOutHasTheSystemsTrustStore) {
  // A plain TEST: it sets up and tears down the library itself instead of relying on the fixture.
  init_tls_library();
  ASSERT_EQ(create_client_context(), 0);
  X509_STORE* store = SSL_CTX_get_cert_store(client_context());
  ASSERT_NE(store, nullptr);
  // The object count is checked only when the default bundle file exists on this system; otherwise
  // only a non-null store is required.
  if (std::FILE* bundle = std::fopen(X509_get_default_cert_file(), "r")) {
    std::fclose(bundle);
    EXPECT_GT(sk_X509_OBJECT_num(X509_STORE_get0_objects(store)), 0) << "the bundle exists but was not read";
  }
  cleanup_tls_library({});
  // After cleanup the global context is null, and client_context() returns it as it is.
  EXPECT_EQ(client_context(), nullptr);
}

TEST_F(TlsSessionTest, PacketsSentBeforeTheHandshakeArriveOnceFramedAndInOrder) {
  const auto cert = testing::make_self_signed_certificate(folder.path(), "server", certificate_age::current);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string protocol;
  };
  // The second server accepts only TLS 1.0 with the security level lowered, and its protocol name
  // is expected as "TLSv1".
  const Case cases[] = {
      {"modern server", {}, "TLSv1.3"},
      {"TLS 1.0 only server", {"-tls1", "-cipher", "DEFAULT:@SECLEVEL=0"}, "TLSv1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"-cert", cert.cert_path, "-key", cert.key_path};
    args.insert(args.end(), c.args.begin(), c.args.end());
    openssl_server server(args);
    ASSERT_TRUE(server.wait_listening());
    socket_client client(server.port());
    ASSERT_TRUE(client.connected());

    // The explicit length keeps the four NUL bytes; the const char* constructor alone would stop
    // at the first one.
    const std::string hello = frame_body(std::string("\x00\x00\x00\x00hello", 9));
    const std::string second = frame_body("second packet");
    // Both sends happen before any handshake, so false shows the data was held back rather than
    // written.
    EXPECT_FALSE(client.send(hello));
    EXPECT_FALSE(client.send(second));
    EXPECT_FALSE(client.session().handshake_complete());

    ASSERT_TRUE(client.pump_until([&] { return client.session().handshake_complete(); }, &server));
    // Comparing with the concatenation shows that each queued frame arrived exactly once and in
    // order.
    ASSERT_TRUE(client.pump_until([&] { return server.output().size() >= hello.size() + second.size(); }, &server));
    EXPECT_EQ(server.output(), hello + second);

    const tls_peer_info peer = client.session().peer_info();
    EXPECT_EQ(peer.protocol, c.protocol);
    EXPECT_EQ(peer.fingerprint_sha256, certificate_fingerprint(cert.cert_path));
    EXPECT_EQ(peer.verify_result, 18);  // self-signed: the owner decides

    // Server to client: two frames in one write come out as two bodies.
    server.send_to_client(frame_body("one") + frame_body("two"));
    ASSERT_TRUE(client.pump_until([&] { return client.bodies().size() >= 2; }, &server));
    EXPECT_EQ(client.bodies(), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(client.failures(), 0);
  }
}

TEST_F(TlsSessionTest, ExpiredCertificateStillCompletesTheHandshake) {
  connect_and_handshake(certificate_age::expired, "hi");
  ASSERT_FALSE(HasFatalFailure());
  socket_client& client = *this->client;
  const tls_peer_info peer = client.session().peer_info();
  EXPECT_EQ(peer.fingerprint_sha256, certificate_fingerprint(cert.cert_path));
  EXPECT_NE(peer.verify_result, 0);
}

TEST_F(TlsSessionTest, LargeWritesCompleteThroughTheBioPair) {
  connect_and_handshake(certificate_age::current, "start");
  ASSERT_FALSE(HasFatalFailure());
  openssl_server& server = *this->server;
  socket_client& client = *this->client;

  // 3 MiB + 17 bytes with a varying pattern (i * 31 + i / 7), so misplaced or repeated data
  // changes the output.
  std::string big(3 * 1024 * 1024 + 17, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 + i / 7);
  const std::string framed = frame_body(big);
  EXPECT_FALSE(client.send(framed));
  // The expected total includes the "start" frame sent by connect_and_handshake.
  const std::size_t expected = frame_body("start").size() + framed.size();
  ASSERT_TRUE(client.pump_until([&] { return server.output().size() >= expected; }, &server));
  EXPECT_EQ(server.output(), frame_body("start") + framed);
}

TEST_F(TlsSessionTest, CorruptedRecordFailsExactlyOnce) {
  connect_and_handshake(certificate_age::current, "hi");
  ASSERT_FALSE(HasFatalFailure());
  openssl_server& server = *this->server;
  socket_client& client = *this->client;

  bool tampered = false;
  auto flip_first_payload_byte = [&](std::string& chunk) {
    // Skips chunks of 10 bytes or fewer, then flips bit 0x40 of the last byte of the first larger
    // chunk, and only that once.
    if (!tampered && chunk.size() > 10) {
      chunk[chunk.size() - 1] = static_cast<char>(chunk[chunk.size() - 1] ^ 0x40);
      tampered = true;
    }
  };
  server.send_to_client(frame_body("this record gets damaged"));
  ASSERT_TRUE(client.pump_until([&] { return client.failures() > 0; }, &server, flip_first_payload_byte));
  server.send_to_client(frame_body("more") + frame_body("and more"));
  // done() never holds, so this pumps until the server closes the socket or 15 s pass; the result
  // is ignored.
  client.pump_until([&] { return false; }, &server);  // runs until the peer gives up or time passes
  // The records sent after the failure add no further failure and produce no bodies.
  EXPECT_EQ(client.failures(), 1);
  EXPECT_TRUE(client.session().read_failed());
  EXPECT_TRUE(client.bodies().empty());
}

TEST_F(TlsSessionTest, EmptyDataClosesWithAnAlertAndLaterSendsFail) {
  connect_and_handshake(certificate_age::current, "hi");
  ASSERT_FALSE(HasFatalFailure());
  openssl_server& server = *this->server;
  socket_client& client = *this->client;
  // Waits until the server has received at least 6 bytes, so data has flowed before the close.
  ASSERT_TRUE(client.pump_until([&] { return server.output().size() >= 6; }, &server));

  std::string alert;
  // Empty data is the close: the call reports true, emits the alert's ciphertext and marks writing
  // as failed.
  EXPECT_TRUE(client.session().encrypt_and_queue("", [&](std::string_view c) { alert.append(c); }));
  EXPECT_FALSE(alert.empty());
  EXPECT_TRUE(client.session().write_failed());

  std::string after;
  // After the close, a send still reports true but yields no ciphertext.
  EXPECT_TRUE(client.session().encrypt_and_queue(frame_body("late"), [&](std::string_view c) { after.append(c); }));
  EXPECT_TRUE(after.empty());
}

TEST_F(TlsSessionTest, AnonymousOnlyServerIsRefused) {
  // The server has no certificate and offers only anonymous suites, so the client's cipher list
  // leaves the two sides nothing in common.
  openssl_server server({"-nocert", "-tls1_2", "-cipher", "aNULL:@SECLEVEL=0"});
  ASSERT_TRUE(server.wait_listening());
  socket_client client(server.port());
  ASSERT_TRUE(client.connected());
  client.send(frame_body("hi"));
  client.pump_until([&] { return client.failures() > 0 || client.eof(); }, &server);
  EXPECT_FALSE(client.session().handshake_complete());
  // Either the session reported a read failure, or the server hung up first.
  EXPECT_TRUE(client.session().read_failed() || client.eof());
  EXPECT_TRUE(server.output().empty());
}

}  // namespace
}  // namespace net
