/*
 * Tests aes_cfb128, AES in full-block CFB mode with a 16-byte vector; it takes 16- and 32-byte
 * keys and refuses a 24-byte one. It also tests message_cipher, which seals a message under its
 * key into an encrypted_record. The record holds the plaintext length and the ciphertext of the
 * plaintext zero-padded to whole 16-byte blocks, encrypted from a zero vector. open reverses seal,
 * and write_to and read_from carry a record through a byte_stream.
 */
#include "net/message_cipher.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "net/byte_stream.h"

namespace net {
namespace {

// Reads pairs of hex digits into bytes; an odd trailing digit is ignored.
bytes from_hex_text(const std::string& hex) {
  bytes out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

// NIST SP 800-38A, F.3.13 (CFB128-AES128) and F.3.17 (CFB128-AES256).
TEST(AesCfb128, MatchesPublishedVectors) {
  const bytes iv = from_hex_text("000102030405060708090a0b0c0d0e0f");
  const bytes plain = from_hex_text(
      "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
      "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
  struct Case {
    const char* name;
    std::string key;
    std::string cipher;
  };
  const Case cases[] = {
      {"AES-128", "2b7e151628aed2a6abf7158809cf4f3c",
       "3b3fd92eb72dad20333449f8e83cfb4ac8a64537a0b3a93fcde3cdad9f1ce58b"
       "26751f67a3cbb140b1808cf187a4f4dfc04b05357c5d1c0eeac4c66f9ff7f2e6"},
      {"AES-256", "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
       "dc7e84bfda79164b7ecd8486985d386039ffed143b28b1c832113c6331e5407b"
       "df10132415e54b92a13ed0a8267ae2f975a385741ab9cef82031623d55b1e471"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bytes key = from_hex_text(c.key);
    // A fixed-extent span views exactly the first 16 bytes.
    const std::span<const std::uint8_t, 16> iv16(iv.data(), 16);
    EXPECT_EQ(aes_cfb128(key, iv16, plain, cfb_direction::encrypt), from_hex_text(c.cipher));
    EXPECT_EQ(aes_cfb128(key, iv16, from_hex_text(c.cipher), cfb_direction::decrypt), plain);
  }
  const bytes bad_key(24, 0);
  // A 24-byte key yields no result at all.
  EXPECT_FALSE(aes_cfb128(bad_key, std::span<const std::uint8_t, 16>(iv.data(), 16), plain, cfb_direction::encrypt));
}

class MessageCipherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bytes key(32);
    // Key bytes 1, 8, 15 and so on: a fixed, non-zero key that the tests can rebuild.
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i * 7 + 1);
    ASSERT_TRUE(cipher.set_key(key));
    key_ = key;
  }
  message_cipher cipher;
  bytes key_;
};

TEST_F(MessageCipherTest, SealPadsToBlocksAndOpenGivesBackThePlaintext) {
  for (std::size_t size : {0u, 1u, 15u, 16u, 17u, 100u}) {
    SCOPED_TRACE(size);
    bytes plain(size);
    for (std::size_t i = 0; i < size; ++i) plain[i] = static_cast<std::uint8_t>(i ^ 0x5A);
    const auto record = cipher.seal(plain);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->plain_length, size);
    // Ciphertext rounds up to whole blocks: 0 stays 0, 1 and 15 become 16, 17 becomes 32, and 100
    // becomes 112. open trims back to plain_length.
    EXPECT_EQ(record->ciphertext.size(), (size + 15) / 16 * 16);
    EXPECT_EQ(cipher.open(*record), plain);
  }
}

TEST_F(MessageCipherTest, EveryMessageStartsFromTheZeroVector) {
  const bytes plain(40, 'x');
  const auto a = cipher.seal(plain);
  const auto b = cipher.seal(plain);
  ASSERT_TRUE(a && b);
  // Equal plaintexts seal to equal ciphertexts because each seal restarts from the zero vector.
  // The next check rebuilds this by hand with the 40 bytes padded to 48.
  EXPECT_EQ(a->ciphertext, b->ciphertext);

  bytes padded = plain;
  padded.resize(48, 0);
  const std::array<std::uint8_t, 16> zero{};
  EXPECT_EQ(a->ciphertext, aes_cfb128(key_, zero, padded, cfb_direction::encrypt));
}

TEST_F(MessageCipherTest, OpenRejectsCiphertextThatIsNotWholeBlocks) {
  encrypted_record record;
  record.plain_length = 4;
  record.ciphertext.assign(20, 0x11);
  // 20 bytes is not a whole number of blocks, so open returns nothing.
  EXPECT_TRUE(cipher.open(record).empty());

  record.plain_length = 100;  // more than the ciphertext holds
  record.ciphertext.assign(16, 0x11);
  // A plain_length beyond the ciphertext is capped at the 16 bytes actually decrypted.
  EXPECT_EQ(cipher.open(record).size(), 16u);
}

TEST_F(MessageCipherTest, RefusesWhatTheRecordCannotCarry) {
  // max_plaintext is the largest size seal accepts. A cipher never given a key seals nothing, and
  // set_key refuses a 16-byte key.
  EXPECT_TRUE(cipher.seal(bytes(message_cipher::max_plaintext)));
  EXPECT_FALSE(cipher.seal(bytes(message_cipher::max_plaintext + 1)));
  message_cipher unkeyed;
  EXPECT_FALSE(unkeyed.seal(bytes(4)));
  EXPECT_FALSE(unkeyed.set_key(bytes(16)));
}

TEST_F(MessageCipherTest, RecordWireFormRoundTrips) {
  const auto record = cipher.seal(bytes{1, 2, 3});
  ASSERT_TRUE(record);
  byte_stream out;
  record->write_to(out);
  // The 4 header bytes hold the plain length 3 at offset 0 and the ciphertext length 16 at offset
  // 2, low byte first.
  ASSERT_EQ(out.data().size(), 4u + 16u);
  EXPECT_EQ(out.data()[0], 3);
  EXPECT_EQ(out.data()[2], 16);

  byte_stream in(out.data());
  const auto back = encrypted_record::read_from(in);
  ASSERT_TRUE(back);
  EXPECT_EQ(cipher.open(*back), (bytes{1, 2, 3}));

  // Losing the last ciphertext byte must make read_from fail rather than return a short record.
  bytes torn = out.data();
  torn.pop_back();
  byte_stream short_in(torn);
  EXPECT_FALSE(encrypted_record::read_from(short_in));
}

}  // namespace
}  // namespace net
