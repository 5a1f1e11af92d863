// holvane_layoutc: compiles layout sources into the layout archive
// (resource 103), and prints any archive back in source form.
//
//   holvane_layoutc -o OUT.bin SOURCE.xml...
//   holvane_layoutc --dump ARCHIVE [-o OUT.xml]
//   holvane_layoutc --schema

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "skin/layout/skin_storage.h"
#include "tools/layoutc/compile.h"
#include "tools/layoutc/schema.h"

namespace {

constexpr const char* kUsage =
    "usage: holvane_layoutc -o OUT.bin SOURCE.xml...   compile and merge layout sources\n"
    "       holvane_layoutc --dump ARCHIVE [-o OUT.xml]  print an archive as source\n"
    "       holvane_layoutc --schema                     list the elements and their fields\n";

// Reads the whole file as bytes. A file that cannot be opened, or a stream error, gives false; an
// empty file gives true with `out` empty.
bool ReadFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Written beside the target and renamed over it, so a failed run never
// leaves a half-written archive for the build to pick up.
bool WriteFile(const std::string& path, const std::string& bytes) {
  const std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed write returns before the rename, so the target keeps its old content.
    if (!out.flush()) return false;
  }
  std::error_code ec;
  // std::filesystem::rename replaces an existing target file in one step.
  std::filesystem::rename(temporary, path, ec);
  return !ec;
}

int Fail(const std::string& message) {
  std::cerr << "holvane_layoutc: " << message << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string output;
  std::string dump;
  std::vector<std::string> inputs;
  // Options may come in any order, and a repeated -o or --dump keeps the last value. A trailing -o
  // or --dump with no value falls through to the unknown-option branch. --schema and --help exit
  // at once, ignoring whatever follows.
  for (std::size_t i = 0; i < args.size(); ++i) {
    if ((args[i] == "-o" || args[i] == "--dump") && i + 1 < args.size()) {
      std::string& target = args[i] == "-o" ? output : dump;
      target = args[++i];
    } else if (args[i] == "--schema") {
      std::cout << layoutc::DescribeSchema();
      return 0;
    } else if (args[i] == "-h" || args[i] == "--help") {
      std::cout << kUsage;
      return 0;
    } else if (!args[i].empty() && args[i][0] == '-') {
      std::cerr << kUsage;
      return Fail("unknown option " + args[i]);
    } else {
      inputs.push_back(args[i]);
    }
  }

  // Problems are printed after the dump is written, and they make the exit status 1 even though
  // the output is complete.
  if (!dump.empty()) {
    if (!inputs.empty()) return Fail("--dump takes one archive");
    std::string bytes;
    if (!ReadFile(dump, bytes)) return Fail(dump + ": cannot read");
    skin::SkinStorage storage;
    std::string error;
    if (!storage.Load(bytes, &error)) return Fail(dump + ": " + error);
    std::vector<std::string> problems;
    const std::string text = layoutc::DumpStorage(storage, problems);
    if (output.empty()) {
      std::cout << text;
    } else if (!WriteFile(output, text)) {
      return Fail(output + ": cannot write");
    }
    for (const std::string& problem : problems) std::cerr << "holvane_layoutc: " << dump << ": " << problem << "\n";
    return problems.empty() ? 0 : 1;
  }

  // Exit status 2 marks a usage error, apart from the 1 that Fail returns.
  if (output.empty() || inputs.empty()) {
    std::cerr << kUsage;
    return 2;
  }
  std::vector<layoutc::SourceFile> sources;
  for (const std::string& path : inputs) {
    layoutc::SourceFile source{path, {}};
    if (!ReadFile(path, source.text)) return Fail(path + ": cannot read");
    sources.push_back(std::move(source));
  }
  std::string archive;
  std::string error;
  if (!layoutc::CompileSources(sources, archive, error)) return Fail(error);
  skin::SkinStorage check;
  // Loading the compiled archive before writing it keeps one the loader rejects from ever
  // replacing the output.
  if (!check.Load(archive, &error)) return Fail("the written archive does not read back: " + error);
  if (!WriteFile(output, archive)) return Fail(output + ": cannot write");
  return 0;
}
