#pragma once
// The skin archive store: a ZIP image held in memory and indexed by entry
// name, answering every "skin:" image reference. The image engine owns one.
// GUI thread only; no locking.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace skin {

class SkinArchive {
 public:
  SkinArchive();
  ~SkinArchive();
  SkinArchive(const SkinArchive&) = delete;
  SkinArchive& operator=(const SkinArchive&) = delete;

  // Reads the directory of a ZIP image and, on success only, replaces the
  // store's contents with a private copy of it.
  bool LoadSkinArchive(std::span<const std::uint8_t> bytes);
  bool IsLoaded() const;

  // Normalises `name` (one leading backslash dropped, lower case, '\' -> '/')
  // and extracts that entry into `out`.
  bool ReadSkinFile(std::wstring_view name, std::vector<std::uint8_t>& out) const;

  // Every entry of another ZIP image whose name ends in ".xml", in directory
  // order, each followed by one zero byte. False only when the directory of
  // `bytes` cannot be read; the store is not touched.
  static bool ExtractXmlEntries(std::span<const std::uint8_t> bytes,
                                std::vector<std::vector<std::uint8_t>>& out);

  // Folder (ending in '/') into which GetRealFile writes entries.
  void SetExtractFolder(std::wstring folder);

  // Makes the entry named by `reference` ("skin:path" or "path") a real file
  // in the extraction folder and answers its path, or "" on failure. A file
  // already there is kept only when its size and CRC-32 match the entry.
  std::wstring GetRealFile(std::wstring_view reference);

 private:
  struct Store;
  Store* store_;
};

}  // namespace skin
