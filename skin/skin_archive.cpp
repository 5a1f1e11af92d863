#include "skin/skin_archive.h"

#include <array>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "platform/file_io.h"
#include "platform/paths.h"

#include "skin/utf8.h"
#include "skin/zip_reader.h"

namespace skin {
namespace {

namespace fs = std::filesystem;

// One leading backslash dropped, lower case, backslashes become slashes.
std::wstring NormaliseName(std::wstring_view name) {
  if (!name.empty() && name.front() == L'\\') {
    name.remove_prefix(1);
  }
  std::wstring normal = AsciiLower(name);
  for (wchar_t& c : normal) {
    if (c == L'\\') {
      c = L'/';
    }
  }
  return normal;
}

// A normalised entry name that stays inside the extraction folder: relative,
// no "." or ".." component, no empty component, no zero character.
bool StaysInside(std::wstring_view name) {
  if (name.empty() || name.front() == L'/' || name.find(L'\0') != std::wstring_view::npos) {
    return false;
  }
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find(L'/', start);
    if (end == std::wstring_view::npos) {
      end = name.size();
    }
    const std::wstring_view part = name.substr(start, end - start);
    if (part.empty() || part == L"." || part == L"..") {
      return false;
    }
    start = end + 1;
  }
  return true;
}

// Whether `path` itself (no link followed) is a regular file with exactly the
// entry's bytes: the size alone would take a damaged file for a good one.
bool HoldsEntry(const std::string& path, const ZipEntry& entry) {
  int error = 0;
  const int fd = platform::OpenRegularFile(path, error);
  if (fd < 0) {
    return false;
  }
  struct stat info {};
  bool same = fstat(fd, &info) == 0 && static_cast<std::uint64_t>(info.st_size) == entry.uncompressed_size;
  uLong crc = crc32(0L, Z_NULL, 0);
  std::array<Bytef, 16384> chunk;
  while (same) {
    const ssize_t got = read(fd, chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      same = got == 0;
      break;
    }
    crc = crc32(crc, chunk.data(), static_cast<uInt>(got));
  }
  close(fd);
  return same && crc == entry.crc32;
}

}  // namespace

struct SkinArchive::Store {
  std::vector<std::uint8_t> bytes;
  ZipDirectory directory;
  std::wstring extract_folder;
};

SkinArchive::SkinArchive() : store_(new Store) {}

SkinArchive::~SkinArchive() { delete store_; }

bool SkinArchive::LoadSkinArchive(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
  ZipDirectory directory;
  if (directory.Read(copy) != ZipError::kNone) {
    return false;
  }
  store_->bytes = std::move(copy);
  store_->directory = std::move(directory);
  return true;
}

bool SkinArchive::IsLoaded() const { return !store_->bytes.empty(); }

bool SkinArchive::ReadSkinFile(std::wstring_view name, std::vector<std::uint8_t>& out) const {
  if (!IsLoaded()) {
    return false;
  }
  const ZipEntry* entry = store_->directory.Find(NormaliseName(name));
  return entry != nullptr && store_->directory.Extract(store_->bytes, *entry, out) == ZipError::kNone;
}

bool SkinArchive::ExtractXmlEntries(std::span<const std::uint8_t> bytes,
                                    std::vector<std::vector<std::uint8_t>>& out) {
  ZipDirectory directory;
  if (directory.Read(bytes) != ZipError::kNone) {
    return false;
  }
  for (const ZipEntry& entry : directory.Entries()) {
    if (entry.name.size() < 4 || !entry.name.ends_with(L".xml")) {
      continue;
    }
    std::vector<std::uint8_t> data;
    if (directory.Extract(bytes, entry, data) != ZipError::kNone) {
      continue;
    }
    data.push_back(0);
    out.push_back(std::move(data));
  }
  return true;
}

void SkinArchive::SetExtractFolder(std::wstring folder) { store_->extract_folder = std::move(folder); }

std::wstring SkinArchive::GetRealFile(std::wstring_view reference) {
  if (!IsLoaded() || store_->extract_folder.empty()) {
    return {};
  }
  std::wstring_view relative = reference;
  if (const std::size_t colon = reference.find(L':'); colon != std::wstring_view::npos) {
    relative = reference.substr(colon + 1);
  }
  // The file is named after the normalised entry name, so every spelling of
  // a reference shares one file, and names that climb out are refused.
  const std::wstring name = NormaliseName(relative);
  if (!StaysInside(name)) {
    return {};
  }
  const ZipEntry* entry = store_->directory.Find(name);
  if (entry == nullptr) {
    return {};
  }
  std::string folder = WideToUtf8(store_->extract_folder);
  const fs::path target = fs::path(folder) / WideToUtf8(name);
  if (HoldsEntry(target.string(), *entry)) {
    return Utf8ToWide(target.string());
  }
  std::vector<std::uint8_t> data;
  if (store_->directory.Extract(store_->bytes, *entry, data) != ZipError::kNone) {
    return {};
  }
  while (folder.size() > 1 && folder.back() == '/') {
    folder.pop_back();
  }
  // The extraction folder and every folder made below it are the user's
  // alone; the file arrives whole through an exclusive temporary file.
  if (!platform::MakePrivateFolder(folder) || !platform::MakeFolders(target.parent_path().string(), 0700)) {
    return {};
  }
  const std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
  if (platform::WriteFileAtomically(target.string(), bytes, 0600) != 0) {
    return {};
  }
  return Utf8ToWide(target.string());
}

}  // namespace skin
