#pragma once
// The in-memory form of the registry store: keys addressed by backslash
// paths such as "Software\\BrindellInc\\Holvane\\Rooms\\<id>", each holding
// named values of the three types the program uses. Key and value names
// compare without regard to ASCII case, as the registry does.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The registry's own numbers, so the file and a future Windows backend agree.
enum class RegistryType : std::uint32_t { kString = 1, kBinary = 3, kDword = 4 };

struct RegistryValue {
  RegistryType type = RegistryType::kBinary;
  // kString: UTF-8 text without terminator. kBinary: the bytes. kDword: four
  // bytes, least significant first.
  std::string data;

  static RegistryValue String(std::string_view text) { return {RegistryType::kString, std::string(text)}; }
  static RegistryValue Binary(std::string_view bytes) { return {RegistryType::kBinary, std::string(bytes)}; }
  static RegistryValue Dword(std::uint32_t value);
  // The value as a DWORD when it is one of exactly four bytes.
  std::optional<std::uint32_t> AsDword() const;
  bool operator==(const RegistryValue&) const = default;
};

struct NoCaseLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const;
};

// Limits of the store, enforced when writing and when reading the file.
inline constexpr std::size_t kMaxKeyNameLength = 255;
inline constexpr std::size_t kMaxKeyDepth = 32;
inline constexpr std::size_t kMaxValueNameLength = 1024;
inline constexpr std::size_t kMaxValueDataLength = 65536;
inline constexpr std::size_t kMaxKeys = 20000;
inline constexpr std::size_t kMaxValuesPerKey = 2000;

class RegistryKey {
 public:
  using Values = std::map<std::string, RegistryValue, NoCaseLess>;
  using Subkeys = std::map<std::string, RegistryKey, NoCaseLess>;

  const Values& values() const { return values_; }
  const Subkeys& subkeys() const { return subkeys_; }

  const RegistryValue* FindValue(std::string_view name) const;
  // False (and no change) for an empty or over-long name, over-long data or
  // a full key.
  bool SetValue(std::string_view name, RegistryValue value);
  bool DeleteValue(std::string_view name);

  const RegistryKey* FindSubkey(std::string_view name) const;
  RegistryKey* FindSubkey(std::string_view name);
  // Creates the subkey when missing; null for an invalid name.
  RegistryKey* CreateSubkey(std::string_view name);
  bool DeleteSubkey(std::string_view name);

  bool operator==(const RegistryKey&) const = default;

 private:
  Values values_;
  Subkeys subkeys_;
};

// Splits "A\\B\\C" into its names; empty when a name is empty or too long,
// or the path is too deep.
std::vector<std::string_view> SplitKeyPath(std::string_view path);

class RegistryTree {
 public:
  const RegistryKey& root() const { return root_; }

  // Paths below the user's root, e.g. "Software\\BrindellInc\\Holvane".
  const RegistryKey* FindKey(std::string_view path) const;
  // Creates missing keys along the way; null for an invalid path or when the
  // store holds kMaxKeys keys already.
  RegistryKey* CreateKey(std::string_view path);
  // Deletes the key and everything below it; false when it did not exist.
  bool DeleteKey(std::string_view path);
  std::size_t KeyCount() const;

  bool operator==(const RegistryTree&) const = default;

 private:
  RegistryKey root_;
};

}  // namespace platform
