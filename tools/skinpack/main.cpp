// holvane_skinpack FOLDER ARCHIVE.zip          pack the PNG images under FOLDER
// holvane_skinpack --list ARCHIVE              list the entries as the program reads them
// holvane_skinpack --extract ARCHIVE NAME [OUT] extract one entry (to stdout without OUT)
// holvane_skinpack --render ARCHIVE REFERENCE OUT.png [GROUP=H,S,V ...]
//                                               draw an image reference with its flags
//
// Entry names are the images' paths below FOLDER, lower case, '/' between
// folders: exactly what the program's name normalisation asks for.

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <iterator>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/skinpack/render_command.h"
#include "skin/skin_archive.h"
#include "skin/utf8.h"
#include "skin/zip_reader.h"
#include "skin/zip_writer.h"

namespace {

namespace fs = std::filesystem;
using Args = std::span<const std::string_view>;

// The eight bytes every PNG file begins with. Pack rejects files that do not start with them.
constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";

// Reads the whole file. It fails only when the file cannot be opened or the stream goes bad, so an
// empty file gives true with no bytes.
bool ReadFile(const fs::path& path, std::vector<std::uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return false;
  }
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Writes PATH.tmp first and renames it over PATH, so an existing file is replaced only after the
// new bytes were written and flushed.
bool WriteFile(const fs::path& path, std::span<const std::uint8_t> bytes) {
  fs::path temporary = path;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
      return false;
    }
  }
  std::error_code error;
  fs::rename(temporary, path, error);
  return !error;
}

// Returns 1 so callers can return it as the exit code directly.
int Fail(const std::string& where, const std::string& what) {
  std::cerr << where << ": " << what << '\n';
  return 1;
}

// bytes is kept by the caller because directory.Extract reads entries out of those same bytes.
// Errors are reported here, so callers just return 1.
bool LoadArchive(const std::string& path, std::vector<std::uint8_t>& bytes, skin::ZipDirectory& directory) {
  if (!ReadFile(path, bytes)) {
    Fail(path, "cannot read the file");
    return false;
  }
  if (const auto error = directory.Read(bytes); error != skin::ZipError::kNone) {
    Fail(path, std::string("not readable as a skin archive: ") + skin::Describe(error));
    return false;
  }
  return true;
}

// Collects entries into a sorted map first, so the archive is in name order and clashes are found
// before anything is written. For example, "A.png" and "a.png" both become "a.png" and fail.
int Pack(Args args) {
  const fs::path folder(args[0]);
  const fs::path output(args[1]);
  std::error_code error;
  if (!fs::is_directory(folder, error)) {
    return Fail(folder.string(), "not a folder");
  }
  std::map<std::string, fs::path> images;  // entry name -> file, sorted
  // The error-code iterator stops at the first error, which is reported after the loop.
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    // The extension is compared in lower case, so ".PNG" files are taken as well.
    if (!it->is_regular_file() || skin::AsciiLower(it->path().extension().string()) != ".png") {
      continue;
    }
    // generic_string uses '/' between folders on every platform.
    const std::string name = skin::AsciiLower(fs::relative(it->path(), folder).generic_string());
    if (name.size() > skin::kMaxZipNameLength) {
      return Fail(it->path().string(), "name longer than " + std::to_string(skin::kMaxZipNameLength) + " bytes");
    }
    if (auto [at, inserted] = images.emplace(name, it->path()); !inserted) {
      return Fail(it->path().string(), "same entry name as " + at->second.string() + " (names are lower-cased)");
    }
  }
  if (error) {
    return Fail(folder.string(), error.message());
  }
  if (images.empty()) {
    return Fail(folder.string(), "no PNG images found");
  }
  skin::ZipWriter zip;
  for (const auto& [name, path] : images) {
    std::vector<std::uint8_t> bytes;
    if (!ReadFile(path, bytes)) {
      return Fail(path.string(), "cannot read the file");
    }
    if (bytes.size() < kPngSignature.size() ||
        std::memcmp(bytes.data(), kPngSignature.data(), kPngSignature.size()) != 0) {
      return Fail(path.string(), "not a PNG image");
    }
    if (!zip.Add(name, bytes, skin::ZipWriter::Method::kSmaller)) {
      return Fail(path.string(), "cannot add to the archive");
    }
  }
  const std::vector<std::uint8_t> archive = zip.Finish();
  // Read back through the program's reader before anything is written.
  skin::SkinArchive check;
  // Every entry is read back through SkinArchive by its wide name, so no archive the program
  // cannot read is ever written.
  if (!check.LoadSkinArchive(archive)) {
    return Fail(output.string(), "the program cannot read the archive just made");
  }
  for (const auto& [name, path] : images) {
    std::vector<std::uint8_t> bytes;
    if (!check.ReadSkinFile(skin::Utf8ToWide(name), bytes)) {
      return Fail(path.string(), "the program cannot read this entry back");
    }
  }
  if (!WriteFile(output, archive)) {
    return Fail(output.string(), "cannot write the archive");
  }
  return 0;
}

// Prints one line per entry: method, uncompressed size, compressed size, crc32 as eight hex
// digits, and name. Each entry is also extracted, so broken ones are marked and the exit code
// becomes 1.
int List(Args args) {
  const std::string path(args[0]);
  std::vector<std::uint8_t> bytes;
  skin::ZipDirectory directory;
  if (!LoadArchive(path, bytes, directory)) {
    return 1;
  }
  if (directory.BaseOffset() != 0) {
    std::cout << "# " << directory.BaseOffset() << " bytes precede the archive\n";
  }
  if (directory.SkippedEntries() != 0) {
    std::cout << "# " << directory.SkippedEntries() << " entries left out: names longer than "
              << skin::kMaxZipNameLength << " bytes\n";
  }
  int failed = 0;
  for (const skin::ZipEntry& entry : directory.Entries()) {
    std::vector<std::uint8_t> data;
    const auto error = directory.Extract(bytes, entry, data);
    // hex and the '0' fill are reset after the crc, so later numbers print in decimal with spaces.
    std::cout << std::setw(2) << entry.method << ' ' << std::setw(9) << entry.uncompressed_size << ' '
              << std::setw(9) << entry.compressed_size << ' ' << std::hex << std::setfill('0') << std::setw(8)
              << entry.crc32 << std::dec << std::setfill(' ') << ' ' << skin::WideToUtf8(entry.name);
    if (error != skin::ZipError::kNone) {
      std::cout << "  ! " << skin::Describe(error);
      ++failed;
    }
    std::cout << '\n';
  }
  return failed == 0 ? 0 : 1;
}

int Extract(Args args) {
  const std::string path(args[0]);
  const std::wstring name = skin::Utf8ToWide(args[1]);
  std::vector<std::uint8_t> bytes;
  if (!ReadFile(path, bytes)) {
    return Fail(path, "cannot read the file");
  }
  skin::SkinArchive archive;
  // On failure, the bytes are read again with ZipDirectory only to get the specific error for the
  // message.
  if (!archive.LoadSkinArchive(bytes)) {
    skin::ZipDirectory directory;
    return Fail(path, std::string("not readable as a skin archive: ") + skin::Describe(directory.Read(bytes)));
  }
  std::vector<std::uint8_t> data;
  if (!archive.ReadSkinFile(name, data)) {
    return Fail(path, "no entry \"" + std::string(args[1]) + "\", or it cannot be extracted (see --list)");
  }
  // Three arguments mean OUT was given; otherwise the raw bytes go to standard output.
  if (args.size() == 3) {
    return WriteFile(fs::path(args[2]), data) ? 0 : Fail(std::string(args[2]), "cannot write the file");
  }
  std::cout.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  return std::cout.flush() ? 0 : 1;
}

int Render(Args args) {
  std::vector<skinpack::RenderColourGroup> groups;
  // Arguments from index 3 on are colour groups. A malformed one returns 2, the same code Usage
  // uses for bad arguments.
  for (std::size_t i = 3; i < args.size(); ++i) {
    skinpack::RenderColourGroup group;
    if (!skinpack::ParseColourGroupArgument(std::string(args[i]), group)) {
      std::cerr << "holvane_skinpack: colour group \"" << args[i] << "\" is not NAME=HUE,SATURATION,VALUE\n";
      return 2;
    }
    groups.push_back(group);
  }
  return skinpack::RunRenderCommand(std::string(args[0]), std::string(args[1]), std::string(args[2]), std::cerr,
                                    groups);
}

// min_args and max_args count the arguments after the command name.
struct Command {
  std::string_view name;  // empty: the default command
  std::string_view usage;
  std::size_t min_args;
  std::size_t max_args;
  int (*run)(Args);
};

// One row per command.
constexpr std::array<Command, 4> kCommands{{
    {"--list", "--list ARCHIVE", 1, 1, List},
    {"--render", "--render ARCHIVE REFERENCE OUT.png [GROUP=H,S,V ...]", 3, 64, Render},
    {"--extract", "--extract ARCHIVE NAME [OUTPUT]", 2, 3, Extract},
    {"", "FOLDER ARCHIVE.zip", 2, 2, Pack},
}};

// Prints "usage:" before the first row and matching indentation before the others.
int Usage() {
  for (const Command& command : kCommands) {
    std::cerr << (&command == &kCommands.front() ? "usage: " : "       ") << "holvane_skinpack " << command.usage
              << '\n';
  }
  return 2;
}

}  // namespace

// For example, "--extract a.zip skin/x.png" gives rest {a.zip, skin/x.png}, two arguments within 2
// to 3, so Extract runs. "folder out.zip" falls to Pack with both arguments. An unknown "--"
// option matches no row and prints the usage.
int main(int argc, char** argv) {
  const std::vector<std::string_view> all(argv + 1, argv + argc);
  Args args(all);
  for (const Command& command : kCommands) {
    const bool named = !args.empty() && args.front().starts_with("--");
    // The default row takes only arguments that do not start with "--". A named row needs its
    // exact name first.
    if (command.name.empty() ? named : (!named || args.front() != command.name)) {
      continue;
    }
    const Args rest = command.name.empty() ? args : args.subspan(1);
    if (rest.size() < command.min_args || rest.size() > command.max_args) {
      return Usage();
    }
    return command.run(rest);
  }
  return Usage();
}
