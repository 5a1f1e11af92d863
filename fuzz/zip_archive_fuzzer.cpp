// The skin archive's ZIP reader over arbitrary images: directory, every
// entry's extraction, the store and the XML entry pick.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "skin/skin_archive.h"
#include "skin/zip_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  skin::ZipDirectory directory;
  if (directory.Read(bytes) == skin::ZipError::kNone) {
    std::vector<std::uint8_t> out;
    for (const skin::ZipEntry& entry : directory.Entries()) {
      directory.Extract(bytes, entry, out);
    }
    skin::SkinArchive archive;
    if (archive.LoadSkinArchive(bytes) && !directory.Entries().empty()) {
      archive.ReadSkinFile(directory.Entries().front().name, out);
    }
  }
  std::vector<std::vector<std::uint8_t>> xml;
  skin::SkinArchive::ExtractXmlEntries(bytes, xml);
  return 0;
}
