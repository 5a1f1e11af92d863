#pragma once
// The one object through which the program reaches its skin: it loads the
// three built-in resources (skin archive 101, default language 102, layout
// archive 103), owns the string table and the layout store, and answers
// string, layout and picture requests. GUI thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "skin/image_engine.h"
#include "skin/language_store.h"
#include "skin/layout/skin_storage.h"

namespace skin {

class ISkinParser : public virtual ISkinStorage {
 public:
  // A copy of the menu item with `command_id` in the shared menu piece
  // `piece` (submenus searched depth-first), flag bit 0x200000 cleared; an
  // empty record of type -1 when there is none.
  virtual __packet FindMenuItem(std::wstring_view piece, std::int32_t command_id) const = 0;
  // The start-up sequence. False (with LoadError() saying why) only when the
  // layout archive is missing or damaged: no window can be built then.
  virtual bool Load(std::wstring_view skin_folder, std::wstring_view language_folder) = 0;
  virtual std::wstring GetString(std::wstring_view key) const = 0;
  virtual const wchar_t* FindString(std::wstring_view key) const = 0;
  // Right-to-left languages are recorded but never applied.
  virtual bool IsRightToLeft() const { return false; }
  virtual const std::string& LoadError() const = 0;
};

// Resources, cipher settings and pack formats come from the constructor.
class CLoadAndParseXMLBase : public ISkinParser {
 public:
  struct Resources {
    int skin_archive = 0;
    int default_language = 0;
    int layout_archive = 0;
  };

  CLoadAndParseXMLBase(IImageEngine& images, Resources resources, LanguageStore::Settings language_settings);

  __packet FindMenuItem(std::wstring_view piece, std::int32_t command_id) const override;
  bool Load(std::wstring_view skin_folder, std::wstring_view language_folder) override;
  std::wstring GetString(std::wstring_view key) const override { return languages_.GetString(key); }
  const wchar_t* FindString(std::wstring_view key) const override { return languages_.FindString(key); }
  const std::string& LoadError() const override { return load_error_; }

  // ISkinStorage, forwarded to the layout store.
  std::wstring GetPicture(std::wstring_view name) const override { return storage_->GetPicture(name); }
  __packet GetSharedPiece(std::wstring_view name) const override { return storage_->GetSharedPiece(name); }
  __packet GetLayout(std::wstring_view name) const override { return storage_->GetLayout(name); }
  __packet GetLayoutById(std::uint32_t id) const override { return storage_->GetLayoutById(id); }

  LanguageStore& Languages() { return languages_; }
  const SkinStorage& Storage() const { return *storage_; }

 protected:
  // Empties the table when `clear` and applies the built-in default with its
  // shortcut suffixes.
  virtual void ResetToDefault(bool clear) { languages_.ResetToDefault(clear); }

 private:
  IImageEngine& images_;
  Resources resources_;
  LanguageStore languages_;
  std::shared_ptr<SkinStorage> storage_;
  std::string load_error_;
};

// The console's parser: resources 101, 102 and 103, enciphered language
// packs only.
class CloudParser final : public CLoadAndParseXMLBase {
 public:
  explicit CloudParser(IImageEngine& images);
};

}  // namespace skin
