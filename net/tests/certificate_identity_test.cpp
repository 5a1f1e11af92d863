// Which names make a certificate name the server connected to.

#include "net/certificate_identity.h"

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>

#include "support/tls_test_peer.h"

namespace net {
namespace {

// Returns the certificate's DER encoding as a string. A missing file, unreadable PEM or failed
// encoding gives an empty string, which the caller rejects. i2d_X509 allocates the output buffer
// itself, hence OPENSSL_free.
std::string der_of(const std::string& pem_path) {
  FILE* f = std::fopen(pem_path.c_str(), "rb");
  if (!f) return {};
  X509* cert = PEM_read_X509(f, nullptr, nullptr, nullptr);
  std::fclose(f);
  unsigned char* der = nullptr;
  const int length = cert ? i2d_X509(cert, &der) : 0;
  std::string out = length > 0 ? std::string(reinterpret_cast<char*>(der), static_cast<std::size_t>(length)) : "";
  OPENSSL_free(der);
  X509_free(cert);
  return out;
}

// Each case issues a certificate from one test authority carrying only the listed subject
// alternative names. It then asks whether that certificate names the peer at ip. An empty host
// means the peer was reached by address, so only IP entries can match. Wildcards cover exactly one
// label and must be the whole label.
TEST(CertificateIdentityTest, AddressOrGivenHostNameAmongTheAlternativeNames) {
  testing::temp_folder folder;
  const auto authority = testing::make_test_authority(folder.path(), "ca");
  struct Case {
    std::vector<std::string> names;
    std::string ip, host;
    bool named;
  };
  const Case cases[] = {
      {{"IP:127.0.0.1"}, "127.0.0.1", "", true},
      {{"IP:127.0.0.1"}, "127.0.0.1", "room.example", true},
      {{"IP:127.0.0.2"}, "127.0.0.1", "", false},
      {{"DNS:127.0.0.1"}, "127.0.0.1", "", false},  // an address written as a name is no address
      {{"DNS:room.example"}, "127.0.0.1", "room.example", true},
      {{"DNS:ROOM.example"}, "127.0.0.1", "room.EXAMPLE", true},
      {{"DNS:room.example"}, "127.0.0.1", "", false},  // reached by address
      {{"DNS:room.example"}, "127.0.0.1", "other.example", false},
      {{"DNS:*.rooms.example"}, "127.0.0.1", "a.rooms.example", true},
      {{"DNS:*.rooms.example"}, "127.0.0.1", "b.a.rooms.example", false},
      {{"DNS:*.example"}, "127.0.0.1", "room.example", false},  // too wide to count
      {{"DNS:r*.rooms.example"}, "127.0.0.1", "room.rooms.example", false},  // no partial wildcards
      {{}, "127.0.0.1", "holvane-test", false},  // the common name does not count
  };
  int index = 0;
  for (const Case& c : cases) {
    // A distinct stem per case, c0, c1 and so on, gives each certificate its own files in the
    // shared folder.
    const auto issued = testing::make_issued_certificate(folder.path(), "c" + std::to_string(index++), authority, c.names);
    const std::string der = der_of(issued.cert_path);
    ASSERT_FALSE(der.empty());
    EXPECT_EQ(certificate_names_peer(der, c.ip, c.host), c.named)
        << (c.names.empty() ? "(none)" : c.names[0]) << " " << c.ip << " " << c.host;
  }
  // Empty input or bytes that are not DER must answer false rather than match.
  EXPECT_FALSE(certificate_names_peer("", "127.0.0.1", "room.example"));
  EXPECT_FALSE(certificate_names_peer("not a certificate", "127.0.0.1", "room.example"));
}

}  // namespace
}  // namespace net
