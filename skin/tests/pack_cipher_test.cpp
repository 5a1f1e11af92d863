/*
 * Checks Aes128Cfb against the NIST CFB128 AES-128 vectors in both directions, checks that a tail
 * shorter than a block and an empty input behave as a stream cipher's would, and checks the key
 * and IV that BuiltInPackCipher supplies.
 */
#include "skin/pack_cipher.h"

#include <string>

#include <gtest/gtest.h>

namespace skin {
namespace {

// Two hex digits per byte; a trailing odd digit is ignored, and std::stoi throws on a non-hex
// pair.
std::vector<std::uint8_t> Hex(std::string_view hex) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return bytes;
}

// NIST SP 800-38A, F.3.13 (CFB128-AES128.Encrypt) and F.3.14 (Decrypt).
PackCipher NistCipher() {
  PackCipher cipher;
  const auto key = Hex("2b7e151628aed2a6abf7158809cf4f3c");
  const auto iv = Hex("000102030405060708090a0b0c0d0e0f");
  // Fills the fixed key and iv arrays with the 16 parsed bytes each.
  std::copy(key.begin(), key.end(), cipher.key.begin());
  std::copy(iv.begin(), iv.end(), cipher.iv.begin());
  return cipher;
}
const auto kPlain = Hex(
    "6bc1bee22e409f96e93d7e117393172a" "ae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52ef" "f69f2445df4f9b17ad2b417be66c3710");
const auto kCipher = Hex(
    "3b3fd92eb72dad20333449f8e83cfb4a" "c8a64537a0b3a93fcde3cdad9f1ce58b"
    "26751f67a3cbb140b1808cf187a4f4df" "c04b05357c5d1c0eeac4c66f9ff7f2e6");

TEST(PackCipher, MatchesTheNistCfb128Vectors) {
  std::vector<std::uint8_t> out;
  ASSERT_TRUE(Aes128Cfb(NistCipher(), CipherDirection::kEncipher, kPlain, out));
  EXPECT_EQ(out, kCipher);
  ASSERT_TRUE(Aes128Cfb(NistCipher(), CipherDirection::kDecipher, kCipher, out));
  EXPECT_EQ(out, kPlain);
}

TEST(PackCipher, PartialBlocksAtTheEndStayAStreamCipher) {
  // The first 37 bytes of the vector encipher to the first 37 of the answer.
  const std::vector<std::uint8_t> head(kPlain.begin(), kPlain.begin() + 37);
  std::vector<std::uint8_t> out;
  ASSERT_TRUE(Aes128Cfb(NistCipher(), CipherDirection::kEncipher, head, out));
  EXPECT_EQ(out, std::vector<std::uint8_t>(kCipher.begin(), kCipher.begin() + 37));
  // out still held 37 bytes from the call above, so its emptiness shows the output is replaced,
  // not appended to.
  ASSERT_TRUE(Aes128Cfb(NistCipher(), CipherDirection::kEncipher, {}, out));
  EXPECT_TRUE(out.empty());
}

TEST(PackCipher, TheBuildSettingIsAFullKeyAndIv) {
  const PackCipher cipher = BuiltInPackCipher();
  // Neither may equal its value-initialised array, and the key and IV must differ from each other.
  EXPECT_NE(cipher.key, decltype(cipher.key){});
  EXPECT_NE(cipher.iv, decltype(cipher.iv){});
  EXPECT_NE(cipher.key, cipher.iv);
}

}  // namespace
}  // namespace skin
