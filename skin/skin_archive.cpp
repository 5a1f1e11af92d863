#include "skin/skin_archive.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>
#include <unistd.h>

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

bool WriteFileReplacing(const fs::path& target, const std::vector<std::uint8_t>& bytes) {
  // A partly written file of the right size would be taken as complete by a
  // later call, so the bytes go to a temporary name first.
  fs::path temporary = target;
  temporary += ".part" + std::to_string(::getpid());
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) {
      return false;
    }
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      std::error_code ignored;
      fs::remove(temporary, ignored);
      return false;
    }
  }
  std::error_code error;
  fs::rename(temporary, target, error);
  if (error) {
    fs::remove(temporary, error);
    return false;
  }
  return true;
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
  const fs::path target = fs::path(WideToUtf8(store_->extract_folder)) / WideToUtf8(name);
  std::error_code error;
  if (fs::is_regular_file(target, error) && fs::file_size(target, error) == entry->uncompressed_size && !error) {
    return Utf8ToWide(target.string());
  }
  std::vector<std::uint8_t> data;
  if (store_->directory.Extract(store_->bytes, *entry, data) != ZipError::kNone) {
    return {};
  }
  fs::create_directories(target.parent_path(), error);
  if (error || !WriteFileReplacing(target, data)) {
    return {};
  }
  return Utf8ToWide(target.string());
}

}  // namespace skin
