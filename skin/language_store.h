#pragma once
// Localized strings: the string table, filled from the built-in default
// language and from language documents, and the registry of language pack
// files found in the language folder. The skin parser contains one.
// GUI thread only; no locking.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "skin/base_xml.h"
#include "skin/pack_cipher.h"
#include "skin/string_table.h"

namespace skin {

inline constexpr int kDefaultLanguageResource = 102;
inline constexpr int kMinSkinVersion = 100;

struct RegisteredLanguage {
  struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  LanguageHeader header;
  std::filesystem::path path;  // empty for the built-in default
  // Kept open (read-only, close-on-exec) while registered; null when it
  // could not be opened so.
  std::unique_ptr<std::FILE, FileCloser> file;
};

// How ".lang" files and the built-in default are stored.
enum class PackFormat { kEnciphered, kPlainZip };
// Whether a plain ".xml" language document may stand in for a pack.
enum class PlainDocuments { kRefused, kAccepted };

class LanguageStore {
 public:
  // The console's choice is the default: enciphered packs only.
  struct Settings {
    PackCipher cipher = BuiltInPackCipher();
    int default_resource = kDefaultLanguageResource;
    PackFormat pack_format = PackFormat::kEnciphered;
    PlainDocuments plain_documents = PlainDocuments::kRefused;
  };

  LanguageStore();
  explicit LanguageStore(Settings settings);
  ~LanguageStore();
  LanguageStore(const LanguageStore&) = delete;
  LanguageStore& operator=(const LanguageStore&) = delete;

  // The text for `key` (exact case), or empty.
  std::wstring GetString(std::wstring_view key) const { return table_.GetString(key); }
  // The stored text, or null; valid until the table next changes.
  const wchar_t* FindString(std::wstring_view key) const { return table_.FindString(key); }

  // Empties the table when `clear`, then applies the built-in default
  // (resource "BIN" 102), registers it under the empty path and appends the
  // menu shortcuts.
  void ResetToDefault(bool clear);

  // Unregisters every pack (closing the kept files), remembers `folder` and,
  // when it is a directory, registers every ".lang" file under it down to
  // three folders deep. Answers whether `folder` is a directory.
  bool ScanLanguageFolder(std::wstring_view folder);

  // Reads, deciphers and unpacks a ".lang" file into its document (or takes
  // a ".xml" file as it is, when the settings allow); through the kept file
  // when the path is registered.
  bool ReadLanguageFile(std::wstring_view path, std::vector<std::uint8_t>& document) const;
  // Registers a pack whose header passes, keeping its file open.
  bool RegisterLanguageFile(std::wstring_view path);
  void UnregisterLanguageFile(std::wstring_view path);

  // Adds the strings of a language document to the table (new keys always,
  // stored keys only by a valid replacement). False, with nothing changed,
  // when the document is malformed, not "lang" or older than version 100.
  bool ApplyDocument(std::span<const std::uint8_t> document);

  const std::map<std::wstring, RegisteredLanguage>& Languages() const { return languages_; }
  const std::wstring& LanguageFolder() const { return language_folder_; }
  const StringTable& Table() const { return table_; }

 private:
  // Wide paths name files by their UTF-8 bytes; paths found by the scan are
  // used as the file system spells them.
  bool ReadPack(const std::filesystem::path& path, std::vector<std::uint8_t>& document) const;
  bool OpenPack(std::span<const std::uint8_t> pack, std::vector<std::uint8_t>& document) const;
  bool RegisterPath(const std::filesystem::path& path);
  void Register(std::wstring key, RegisteredLanguage language);
  void ScanFolder(const std::filesystem::path& folder, int depth);
  void AppendShortcuts();

  Settings settings_;
  BaseXml xml_;
  StringTable table_;
  std::map<std::wstring, RegisteredLanguage> languages_;
  std::wstring language_folder_;
};

// A language document's text as stored: backslash-n becomes CR LF and
// backslash-t a tab; no other escapes exist.
std::wstring UnescapeLanguageText(std::wstring_view text);

}  // namespace skin
