// The language pack reader: decipher, unzip, choose the document, read its
// header and apply it to a string table. The input is the plain ZIP image
// (enciphered here first, so that the fuzzer steers what the reader sees),
// or, when the first byte is odd, a language document alone.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "skin/language_pack.h"
#include "skin/language_store.h"
#include "skin/pack_cipher.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const std::span<const std::uint8_t> rest(data + 1, size - 1);
  static const skin::PackCipher cipher = skin::BuiltInPackCipher();
  skin::LanguageStore store;
  std::vector<std::uint8_t> document;
  if (data[0] & 1) {
    document.assign(rest.begin(), rest.end());
  } else {
    std::vector<std::uint8_t> pack;
    if (!skin::Aes128Cfb(cipher, skin::CipherDirection::kEncipher, rest, pack) ||
        !skin::OpenLanguagePack(pack, cipher, document)) {
      return 0;
    }
  }
  if (store.ApplyDocument(document)) {
    for (const auto& [key, text] : store.Table().Texts()) {
      store.FindString(key);
    }
  }
  return 0;
}
