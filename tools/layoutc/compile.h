#pragma once
// Layout sources (XML) to the layout archive, and an archive back to source.

#include <string>
#include <vector>

#include "skin/layout/skin_storage.h"

namespace layoutc {

struct SourceFile {
  std::string path;  // used in messages
  std::string text;
};

// Merges every source into one archive. False with `error` as
// "file:line: field 'x': what" (or "file:line: what").
bool CompileSources(const std::vector<SourceFile>& sources, std::string& archive, std::string& error);

// The readable form of a loaded store; compiling it gives the same archive.
// Text records that do not read are kept as raw bytes and reported in
// `problems`, one line each.
std::string DumpStorage(const skin::SkinStorage& storage, std::vector<std::string>& problems);

}  // namespace layoutc
