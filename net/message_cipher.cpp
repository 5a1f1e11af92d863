/*
 * Encrypts and decrypts messages with AES in CFB mode and frames them as records. message_cipher
 * holds one OpenSSL context per direction, and set_key() keys both. seal() and open() both go
 * through run_cfb(), which restarts the context from the zero vector for each message. seal()
 * zero-pads and records the true length, open() trims back to it, and encrypted_record moves the
 * result over a byte_stream.
 */
#include "net/message_cipher.h"

#include <openssl/evp.h>

#include <algorithm>

#include "net/secret_text.h"

namespace net {

struct message_cipher::contexts {
  // Separate schedules per direction, as the peer keeps them; the vector is
  // reset to zero for every message.
  EVP_CIPHER_CTX* encrypt = EVP_CIPHER_CTX_new();
  EVP_CIPHER_CTX* decrypt = EVP_CIPHER_CTX_new();
  // Either pointer may be null if allocation failed; set_key() refuses to key a cipher whose
  // contexts are missing.
  ~contexts() {
    EVP_CIPHER_CTX_free(encrypt);
    EVP_CIPHER_CTX_free(decrypt);
  }
};

namespace {

const unsigned char zero_iv[16] = {};

bool run_cfb(EVP_CIPHER_CTX* ctx, bool encrypting, std::span<const std::uint8_t> in, bytes& out) {
  out.resize(in.size());
  // A null cipher and key keep the schedule set_key() installed and only restart the vector, so
  // each message is processed as if it were the first.
  if (EVP_CipherInit_ex(ctx, nullptr, nullptr, nullptr, zero_iv, encrypting ? 1 : 0) != 1) return false;
  int written = 0;
  if (!in.empty() &&
      EVP_CipherUpdate(ctx, out.data(), &written, in.data(), static_cast<int>(in.size())) != 1) {
    return false;
  }
  // CFB is a stream mode: one update writes as many bytes as it reads, so a shorter count is a
  // failure. Empty input skips the update and succeeds with empty output.
  return static_cast<std::size_t>(written) == in.size();
}

}  // namespace

std::optional<bytes> aes_cfb128(std::span<const std::uint8_t> key, std::span<const std::uint8_t, 16> iv,
                                std::span<const std::uint8_t> in, cfb_direction direction) {
  const EVP_CIPHER* cipher = key.size() == 16   ? EVP_aes_128_cfb128()
                             : key.size() == 32 ? EVP_aes_256_cfb128()
                                                : nullptr;
  if (!cipher) return std::nullopt;
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  const int enc = direction == cfb_direction::encrypt ? 1 : 0;
  if (!ctx || EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key.data(), iv.data(), enc) != 1) return std::nullopt;
  bytes out(in.size());
  int written = 0;
  if (!in.empty() &&
      EVP_CipherUpdate(ctx.get(), out.data(), &written, in.data(), static_cast<int>(in.size())) != 1) {
    return std::nullopt;
  }
  return out;
}

void encrypted_record::write_to(byte_stream& out) const {
  // The two lengths are little-endian whatever order the stream is set to. The caller's setting is
  // put back before the ciphertext, which has no byte order.
  const bool saved = out.little_endian();
  out.set_little_endian(true);
  out.put_u16(plain_length);
  out.put_u16(static_cast<std::uint16_t>(ciphertext.size()));
  out.set_little_endian(saved);
  out.put_bytes(ciphertext);
}

std::optional<encrypted_record> encrypted_record::read_from(byte_stream& in) {
  if (in.remaining() < 4) return std::nullopt;
  const bool saved = in.little_endian();
  in.set_little_endian(true);
  encrypted_record record;
  record.plain_length = in.get_u16();
  const std::size_t c = in.get_u16();
  in.set_little_endian(saved);
  // On this failure the four header bytes have already been consumed.
  if (in.remaining() < c) return std::nullopt;
  const std::size_t start = in.position();
  record.ciphertext.assign(in.data().begin() + static_cast<std::ptrdiff_t>(start),
                           in.data().begin() + static_cast<std::ptrdiff_t>(start + c));
  in.skip(c);
  return record;
}

message_cipher::message_cipher() : ctx_(std::make_unique<contexts>()) {}
message_cipher::~message_cipher() = default;

bool message_cipher::set_key(std::span<const std::uint8_t> key) {
  // Cleared first, so a failed call also leaves a previously keyed cipher unusable.
  keyed_ = false;
  if (key.size() != key_size || !ctx_->encrypt || !ctx_->decrypt) return false;
  if (EVP_CipherInit_ex(ctx_->encrypt, EVP_aes_256_cfb128(), nullptr, key.data(), zero_iv, 1) != 1) return false;
  if (EVP_CipherInit_ex(ctx_->decrypt, EVP_aes_256_cfb128(), nullptr, key.data(), zero_iv, 0) != 1) return false;
  keyed_ = true;
  return true;
}

std::optional<encrypted_record> message_cipher::seal(std::span<const std::uint8_t> plaintext) {
  if (!keyed_ || plaintext.size() > max_plaintext) return std::nullopt;
  // Sized once and wiped after use: the plain text may carry a password.
  bytes padded;
  padded.reserve((plaintext.size() + 15) / 16 * 16);
  padded.assign(plaintext.begin(), plaintext.end());
  // Example: a 20-byte plaintext reserves (20+15)/16*16 = 32 bytes, and the resize fills the room
  // after the text with zeros; plain_length records 20. An empty plaintext gives an empty
  // ciphertext with length 0.
  padded.resize(padded.capacity(), 0);
  encrypted_record record;
  record.plain_length = static_cast<std::uint16_t>(plaintext.size());
  const bool sealed = run_cfb(ctx_->encrypt, true, padded, record.ciphertext);
  wipe_bytes(padded);
  if (!sealed) return std::nullopt;
  return record;
}

bytes message_cipher::open(const encrypted_record& record) {
  if (!keyed_ || record.ciphertext.size() % 16 != 0) return {};
  bytes plain;
  if (!run_cfb(ctx_->decrypt, false, record.ciphertext, plain)) return {};
  // Example: p = 20 and c = 32 keeps 20 bytes; a record announcing p = 40 with c = 32 yields all
  // 32.
  plain.resize(std::min<std::size_t>(record.plain_length, plain.size()));
  return plain;
}

}  // namespace net
