#pragma once
// AES-256 in CFB mode with 128-bit feedback, restarted from the zero vector
// for every message, and the record that carries its output:
//   plaintext length p (16-bit LE), ciphertext length c (16-bit LE), c bytes.
// One cipher per connection; not shared between threads.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "net/byte_stream.h"

namespace net {

enum class cfb_direction { encrypt, decrypt };

// AES-128 or AES-256 (by key size) in CFB mode with 128-bit feedback from
// `iv`; nullopt for another key size or a library failure.
std::optional<bytes> aes_cfb128(std::span<const std::uint8_t> key, std::span<const std::uint8_t, 16> iv,
                                std::span<const std::uint8_t> in, cfb_direction direction);

struct encrypted_record {
  std::uint16_t plain_length = 0;
  bytes ciphertext;  // a multiple of 16 bytes when sealed here

  void write_to(byte_stream& out) const;
  // Reads one record from the stream's position; nullopt when the stream
  // ends before the announced ciphertext does.
  static std::optional<encrypted_record> read_from(byte_stream& in);
};

class message_cipher {
 public:
  static constexpr std::size_t key_size = 32;
  // The record's lengths are 16-bit: the largest message that pads to a
  // multiple of 16 within them.
  static constexpr std::size_t max_plaintext = 0xFFF0;

  message_cipher();
  ~message_cipher();
  message_cipher(const message_cipher&) = delete;
  message_cipher& operator=(const message_cipher&) = delete;

  // False when the key is not 32 bytes; the cipher is then unusable.
  bool set_key(std::span<const std::uint8_t> key);
  bool has_key() const { return keyed_; }

  // Zero padding up to a multiple of 16. nullopt without a key or for a
  // plaintext longer than max_plaintext.
  std::optional<encrypted_record> seal(std::span<const std::uint8_t> plaintext);

  // Empty when c is not a multiple of 16 (or without a key); otherwise the
  // first min(p, c) decrypted bytes.
  bytes open(const encrypted_record& record);

 private:
  struct contexts;
  std::unique_ptr<contexts> ctx_;
  bool keyed_ = false;
};

}  // namespace net
