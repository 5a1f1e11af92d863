#pragma once
// Language pack files: a ZIP archive, enciphered as a whole, whose language
// document is the first ".xml" entry that begins with a byte-order mark and
// has the root element "lang".

#include <cstdint>
#include <span>
#include <vector>

#include "skin/pack_cipher.h"

namespace skin {

// The language document of a (deciphered) ZIP image, with a zero byte
// appended. False when the archive cannot be read or holds no document.
bool ChooseLanguageDocument(std::span<const std::uint8_t> zip, std::vector<std::uint8_t>& document);

// Deciphers `pack` and chooses its document.
bool OpenLanguagePack(std::span<const std::uint8_t> pack, const PackCipher& cipher,
                      std::vector<std::uint8_t>& document);

}  // namespace skin
