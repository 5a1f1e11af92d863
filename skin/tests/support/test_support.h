#pragma once
// Helpers shared by the skin tests: temporary folders, running the real zip
// and unzip commands, and building archives and language packs in memory.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace skin::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

struct CommandResult {
  int exit_code = -1;
  std::string output;  // stdout and stderr together
};
CommandResult RunCommand(const std::string& command);
// Single-quoted for /bin/sh.
std::string Quote(const std::filesystem::path& path);

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
void WriteText(const std::filesystem::path& path, std::string_view text);
std::span<const std::uint8_t> AsBytes(std::string_view text);
std::string AsText(std::span<const std::uint8_t> bytes);

using Files = std::vector<std::pair<std::string, std::string>>;  // name, content
// A ZIP image written by our own writer (deflated where that is smaller).
std::vector<std::uint8_t> MakeZip(const Files& files);
// A language pack: the ZIP image enciphered with the build's key.
std::vector<std::uint8_t> MakePack(const Files& files);
// A language document: byte-order mark, <lang ATTRIBUTES>, BODY, </lang>.
std::string LangDocument(std::string_view body, std::string_view attributes = "skin_version=\"100\"");

}  // namespace skin::testing
