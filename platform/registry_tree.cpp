/*
 * Implements an in-memory registry in which each RegistryKey holds named values and named subkeys.
 * RegistryTree addresses keys by backslash-separated paths: SplitKeyPath validates and splits a
 * path, then FindKey, CreateKey and DeleteKey walk down from the unnamed root. Limits on name
 * length, data length, depth, values per key and total keys are enforced here. A refused change
 * returns false or nullptr and leaves the tree as it was.
 */
#include "platform/registry_tree.h"

#include <algorithm>

namespace platform {
namespace {

// Folds only ASCII letters; every other byte is returned unchanged.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Counts every descendant of key but not key itself, so an empty root gives 0.
std::size_t CountKeys(const RegistryKey& key) {
  std::size_t count = key.subkeys().size();
  for (const auto& [name, subkey] : key.subkeys()) count += CountKeys(subkey);
  return count;
}

}  // namespace

// Stores the number least significant byte first, so 42 becomes the bytes 2A 00 00 00; AsDword
// reverses this.
RegistryValue RegistryValue::Dword(std::uint32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return {RegistryType::kDword, bytes};
}

std::optional<std::uint32_t> RegistryValue::AsDword() const {
  // Any other type, or DWORD data of the wrong size, gives no number.
  if (type != RegistryType::kDword || data.size() != 4) return std::nullopt;
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(data[static_cast<std::size_t>(i)]);
  return value;
}

// Orders names as if both were lower-cased, so "Name" and "NAME" are equivalent; bytes outside A–Z
// compare by their char value.
bool NoCaseLess::operator()(std::string_view a, std::string_view b) const {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return Lower(x) < Lower(y); });
}

const RegistryValue* RegistryKey::FindValue(std::string_view name) const {
  auto it = values_.find(name);
  return it == values_.end() ? nullptr : &it->second;
}

bool RegistryKey::SetValue(std::string_view name, RegistryValue value) {
  // Rejects an empty or overlong name, and data longer than kMaxValueDataLength, without touching
  // any existing value.
  if (name.empty() || name.size() > kMaxValueNameLength || value.data.size() > kMaxValueDataLength) return false;
  if (value.type == RegistryType::kDword && value.data.size() != 4) return false;
  auto it = values_.find(name);
  // Replacing an existing value never counts against kMaxValuesPerKey, so a full key can still be
  // updated.
  if (it != values_.end()) {
    it->second = std::move(value);
    return true;
  }
  if (values_.size() >= kMaxValuesPerKey) return false;
  values_.emplace(std::string(name), std::move(value));
  return true;
}

bool RegistryKey::DeleteValue(std::string_view name) {
  auto it = values_.find(name);
  if (it == values_.end()) return false;
  values_.erase(it);
  return true;
}

const RegistryKey* RegistryKey::FindSubkey(std::string_view name) const {
  auto it = subkeys_.find(name);
  return it == subkeys_.end() ? nullptr : &it->second;
}

RegistryKey* RegistryKey::FindSubkey(std::string_view name) {
  auto it = subkeys_.find(name);
  return it == subkeys_.end() ? nullptr : &it->second;
}

RegistryKey* RegistryKey::CreateSubkey(std::string_view name) {
  // A name containing a backslash could not be reached by path, so it is refused.
  if (name.empty() || name.size() > kMaxKeyNameLength || name.find('\\') != std::string_view::npos) return nullptr;
  auto it = subkeys_.find(name);
  // An existing subkey is returned as it is, keeping its values and children.
  if (it == subkeys_.end()) it = subkeys_.emplace(std::string(name), RegistryKey{}).first;
  return &it->second;
}

bool RegistryKey::DeleteSubkey(std::string_view name) {
  auto it = subkeys_.find(name);
  if (it == subkeys_.end()) return false;
  subkeys_.erase(it);
  return true;
}

// Splits on '\' into views of path, so path must outlive the result. Any empty name (from a
// leading, doubled or trailing backslash), a name longer than kMaxKeyNameLength, or more than
// kMaxKeyDepth names gives an empty vector. The path A\B gives "A" and "B".
std::vector<std::string_view> SplitKeyPath(std::string_view path) {
  std::vector<std::string_view> names;
  while (!path.empty()) {
    std::size_t slash = path.find('\\');
    std::string_view name = path.substr(0, slash);
    if (name.empty() || name.size() > kMaxKeyNameLength || names.size() == kMaxKeyDepth) return {};
    names.push_back(name);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
    if (path.empty()) return {};  // a trailing backslash names nothing
  }
  return names;
}

const RegistryKey* RegistryTree::FindKey(std::string_view path) const {
  std::vector<std::string_view> names = SplitKeyPath(path);
  // An empty split covers both invalid and empty paths, so the root itself is never returned.
  if (names.empty()) return nullptr;
  const RegistryKey* key = &root_;
  for (std::string_view name : names) {
    key = key->FindSubkey(name);
    if (key == nullptr) return nullptr;
  }
  return key;
}

RegistryKey* RegistryTree::CreateKey(std::string_view path) {
  std::vector<std::string_view> names = SplitKeyPath(path);
  if (names.empty()) return nullptr;
  RegistryKey* key = &root_;
  std::size_t missing = 0;
  for (std::string_view name : names) {
    if (RegistryKey* next = key->FindSubkey(name)) {
      key = next;
      continue;
    }
    missing = names.size();  // from here on every name is new
    break;
  }
  // When any name is missing, the full depth of the path is added to the current count before
  // comparing with kMaxKeys. A path that already exists in full skips this check.
  if (missing > 0 && KeyCount() + names.size() > kMaxKeys) return nullptr;
  key = &root_;
  // A second walk from the root: CreateSubkey returns existing keys and adds the missing ones, and
  // it cannot fail because every name passed SplitKeyPath.
  for (std::string_view name : names) key = key->CreateSubkey(name);
  return key;
}

bool RegistryTree::DeleteKey(std::string_view path) {
  std::vector<std::string_view> names = SplitKeyPath(path);
  if (names.empty()) return false;
  RegistryKey* parent = &root_;
  for (std::size_t i = 0; i + 1 < names.size(); ++i) {
    parent = parent->FindSubkey(names[i]);
    if (parent == nullptr) return false;
  }
  // Erasing the map entry removes the key together with all its subkeys and values.
  return parent->DeleteSubkey(names.back());
}

// Walks the whole tree on every call.
std::size_t RegistryTree::KeyCount() const { return CountKeys(root_); }

}  // namespace platform
