#pragma once
// The cipher of language packs: AES-128 in CFB mode with 128-bit feedback,
// one key and initial vector for every pack and the built-in default.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace skin {

struct PackCipher {
  std::array<std::uint8_t, 16> key{};
  std::array<std::uint8_t, 16> iv{};
};

// The build's setting (HOLVANE_PACK_KEY, HOLVANE_PACK_IV).
PackCipher BuiltInPackCipher();

enum class CipherDirection { kEncipher, kDecipher };

// Runs AES-128-CFB128 from feedback position 0 over `in`; `out` gets exactly
// as many bytes. False only when the cipher library fails.
bool Aes128Cfb(const PackCipher& cipher, CipherDirection direction, std::span<const std::uint8_t> in,
               std::vector<std::uint8_t>& out);

}  // namespace skin
