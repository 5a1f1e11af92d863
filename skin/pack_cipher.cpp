/*
 * Builds the default pack cipher from the build's key and IV constants and runs AES-128-CFB128
 * through OpenSSL's EVP interface. Aes128Cfb makes a new context on every call, so each call
 * starts from the IV. Enciphering and deciphering differ only in the direction flag.
 */
#include "skin/pack_cipher.h"

#include <algorithm>
#include <climits>
#include <memory>

#include <openssl/evp.h>

#include "holvane_pack_key.h"

namespace skin {

PackCipher BuiltInPackCipher() {
  PackCipher cipher;
  std::copy(std::begin(build::kPackKey), std::end(build::kPackKey), cipher.key.begin());
  std::copy(std::begin(build::kPackIv), std::end(build::kPackIv), cipher.iv.begin());
  return cipher;
}

bool Aes128Cfb(const PackCipher& cipher, CipherDirection direction, std::span<const std::uint8_t> in,
               std::vector<std::uint8_t>& out) {
  // The deleter frees the context on every return path.
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                          &EVP_CIPHER_CTX_free);
  if (!context || EVP_CipherInit_ex(context.get(), EVP_aes_128_cfb128(), nullptr, cipher.key.data(),
                                    cipher.iv.data(), direction == CipherDirection::kEncipher ? 1 : 0) != 1) {
    return false;
  }
  // CFB is a stream mode with no padding, so the output matches the input length and no final call
  // is needed.
  out.resize(in.size());
  // EVP takes int lengths; a stream cipher carries its state across calls.
  constexpr std::size_t kStep = 1 << 20;
  for (std::size_t at = 0; at < in.size(); at += kStep) {
    // Steps of 1 MiB keep each length within EVP's int parameter.
    const int n = static_cast<int>(std::min(kStep, in.size() - at));
    int written = 0;
    if (EVP_CipherUpdate(context.get(), out.data() + at, &written, in.data() + at, n) != 1 || written != n) {
      return false;
    }
  }
  return true;
}

}  // namespace skin
