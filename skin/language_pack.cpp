/*
 * Turns a language pack into its XML language document. OpenLanguagePack deciphers the whole pack
 * with Aes128Cfb into a ZIP image. ChooseLanguageDocument then takes the first extracted XML entry
 * whose root element is "lang".
 */
#include "skin/language_pack.h"

#include <string_view>

#include "skin/base_xml.h"
#include "skin/skin_archive.h"

namespace skin {

bool ChooseLanguageDocument(std::span<const std::uint8_t> zip, std::vector<std::uint8_t>& document) {
  std::vector<std::vector<std::uint8_t>> candidates;
  if (!SkinArchive::ExtractXmlEntries(zip, candidates)) {
    return false;
  }
  // Candidates are tried in extraction order. The first match is moved out, and later entries are
  // never examined.
  for (auto& candidate : candidates) {
    const std::string_view text(reinterpret_cast<const char*>(candidate.data()), candidate.size());
    if (BaseXml::RootNameIs(text, "lang")) {
      document = std::move(candidate);
      return true;
    }
  }
  return false;
}

bool OpenLanguagePack(std::span<const std::uint8_t> pack, const PackCipher& cipher,
                      std::vector<std::uint8_t>& document) {
  std::vector<std::uint8_t> zip;
  // Because of the && order, the ZIP is searched only after deciphering succeeds. A failed
  // decipher leaves `document` untouched.
  return Aes128Cfb(cipher, CipherDirection::kDecipher, pack, zip) && ChooseLanguageDocument(zip, document);
}

}  // namespace skin
