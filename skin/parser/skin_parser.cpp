/*
 * Loads the skin in a fixed order. The skin archive goes to the image engine, the layout archive
 * goes into the shared SkinStorage, and only then are the language folder scanned and the default
 * strings applied. CloudParser fixes the resource numbers and the language-pack rules.
 */
#include "skin/parser/skin_parser.h"

#include <vector>

#include "platform/resources.h"

namespace skin {

CLoadAndParseXMLBase::CLoadAndParseXMLBase(IImageEngine& images, Resources resources,
                                           LanguageStore::Settings language_settings)
    : images_(images),
      resources_(resources),
      languages_(std::move(language_settings)),
      storage_(std::make_shared<SkinStorage>()) {}

__packet CLoadAndParseXMLBase::FindMenuItem(std::wstring_view piece, std::int32_t command_id) const {
  return storage_->FindMenuItem(piece, command_id);
}

bool CLoadAndParseXMLBase::Load(std::wstring_view /*skin_folder*/, std::wstring_view language_folder) {
  // Cleared so a later successful Load reports no error left over from an earlier one.
  load_error_.clear();

  // A missing or damaged skin archive only costs the images.
  const auto archive = platform::FindResource("BIN", resources_.skin_archive);
  images_.LoadSkinArchive(archive);

  // Without layouts no window can be built: the caller must stop and say so.
  const auto layouts = platform::FindResource("BIN", resources_.layout_archive);
  if (layouts.empty()) {
    load_error_ = "the built-in layout archive (resource " + std::to_string(resources_.layout_archive) +
                  ") is missing";
    return false;
  }
  std::string error;
  // The storage's own reason is appended to the message so the damage can be told apart.
  if (!storage_->Load(layouts, &error)) {
    load_error_ = "the built-in layout archive (resource " + std::to_string(resources_.layout_archive) +
                  ") is damaged: " + error;
    return false;
  }

  // Reached only when the layouts loaded, so a failed Load leaves the string table untouched.
  languages_.ScanLanguageFolder(language_folder);
  ResetToDefault(true);
  return true;
}

namespace {

// Language packs must be enciphered with the built-in cipher, plain documents are refused, and
// resource 102 is the default language.
LanguageStore::Settings console_language_settings() {
  LanguageStore::Settings settings;
  settings.cipher = BuiltInPackCipher();
  settings.default_resource = 102;
  settings.pack_format = PackFormat::kEnciphered;
  settings.plain_documents = PlainDocuments::kRefused;
  return settings;
}

}  // namespace

// Skin archive 101, default language 102, layout archive 103, in the order Resources declares
// them.
CloudParser::CloudParser(IImageEngine& images)
    : CLoadAndParseXMLBase(images, Resources{101, 102, 103}, console_language_settings()) {}

}  // namespace skin
