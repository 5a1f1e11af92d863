// The control connection against a room server that speaks only TLS 1.0:
// `openssl s_server -tls1`, whose standard output shows what arrives.

#include <gtest/gtest.h>

#include "control/room_records.h"
#include "net/frame_reassembler.h"
#include "support/ctrl_fixture.h"

namespace ctrl_test {
namespace {

class Tls10Test : public ControlFixture {};

TEST_F(Tls10Test, HelloArrivesOverTls10AndTheCertificateIsPinned) {
  net::testing::openssl_server peer(
      {"-cert", cert.cert_path, "-key", cert.key_path, "-tls1", "-cipher", "DEFAULT:@SECLEVEL=0"});
  ASSERT_TRUE(peer.wait_listening());
  scenario.rooms["legacy"] = room_at("secret", peer.port());
  start();
  ASSERT_EQ(control::ctrl_open_remote_session("legacy", 1, "secret"), 0);

  // The hello is the first frame: 4-byte length, then the packet body.
  ASSERT_TRUE(peer.wait_output(4));
  const std::string& head = peer.output();
  const std::size_t length = static_cast<unsigned char>(head[0]) | static_cast<unsigned char>(head[1]) << 8 |
                             static_cast<unsigned char>(head[2]) << 16 |
                             static_cast<std::size_t>(static_cast<unsigned char>(head[3])) << 24;
  ASSERT_LT(length, 1000u);
  ASSERT_TRUE(peer.wait_output(4 + length));
  net::control_packet hello;
  ASSERT_TRUE(hello.parse(peer.output().substr(4, length)));
  EXPECT_EQ(hello.command, control::room_command::hello);
  EXPECT_EQ(hello.get_field(3).as_bytes(), "windows");
  EXPECT_EQ(hello.get_field(5).as_u32(), 22u);

  // The greeting brings the login, after the certificate was pinned.
  peer.send_to_client(net::frame_body(net::control_packet(control::room_command::greeting).serialize()));
  ASSERT_TRUE(peer.wait_output(4 + length + 4));
  EXPECT_TRUE(log.wait_for("cert 1 1 127.0.0.1:" + std::to_string(peer.port()) + " " + fingerprint));
}

}  // namespace
}  // namespace ctrl_test
