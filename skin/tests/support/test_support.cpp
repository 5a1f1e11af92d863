/*
 * Helpers for skin tests that touch the file system and outside tools. TempDir makes a temporary
 * folder and removes it with its contents on destruction. RunCommand runs a shell command and
 * captures its output and exit status. The rest read and write files as bytes or text, or build
 * archives in memory. MakePack enciphers the image from MakeZip with the built-in key, so a
 * deciphered pack is a ZIP image made by the project's own writer.
 */
#include "support/test_support.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/wait.h>

#include "skin/pack_cipher.h"
#include "skin/zip_writer.h"

namespace skin::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "holvane_skin_XXXXXX").string();
  // mkdtemp replaces the six X characters in place and creates the folder. The string is therefore
  // passed by its data pointer, and afterwards it holds the real path.
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Owner rights are added back first, so a test that took rights from the folder does not stop
  // the removal. Errors go to the ignored code because a destructor must not throw.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

CommandResult RunCommand(const std::string& command) {
  CommandResult result;
  // Appending 2>&1 sends stderr into the same pipe, so output holds both streams.
  std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) {
    // When popen fails, the result keeps its default exit code of -1 and an empty output.
    return result;
  }
  std::array<char, 4096> chunk;
  std::size_t n = 0;
  while ((n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0) {
    result.output.append(chunk.data(), n);
  }
  const int status = ::pclose(pipe);
  // A command ended by a signal has no exit status, so it reports -1, the same as a failed popen.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string Quote(const fs::path& path) {
  std::string quoted = "'";
  for (char c : path.string()) {
    // A single quote cannot appear inside single quotes in sh. Each one therefore closes the
    // quote, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return quoted + "'";
}

std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const fs::path& path, std::span<const std::uint8_t> bytes) {
  // Parent folders are created first, so a test can write a nested path inside a fresh TempDir.
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void WriteText(const fs::path& path, std::string_view text) { WriteBytes(path, AsBytes(text)); }

std::span<const std::uint8_t> AsBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string AsText(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::vector<std::uint8_t> MakeZip(const Files& files) {
  ZipWriter zip;
  for (const auto& [name, content] : files) {
    if (!zip.Add(name, AsBytes(content), ZipWriter::Method::kSmaller)) {
      throw std::runtime_error("cannot add " + name);
    }
  }
  return zip.Finish();
}

std::vector<std::uint8_t> MakePack(const Files& files) {
  std::vector<std::uint8_t> pack;
  if (!Aes128Cfb(BuiltInPackCipher(), CipherDirection::kEncipher, MakeZip(files), pack)) {
    throw std::runtime_error("cipher failed");
  }
  return pack;
}

std::string LangDocument(std::string_view body, std::string_view attributes) {
  // The three bytes before the XML declaration are the UTF-8 byte-order mark.
  return "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<lang " + std::string(attributes) + ">\n" +
         std::string(body) + "\n</lang>\n";
}

}  // namespace skin::testing
