#pragma once
// Whole-file reads with a size bound, and atomic replacement: the new bytes go
// to a temporary file in the same folder, which is flushed to disk and then
// renamed over the target, and the folder is flushed too. A crash or a full
// disk at any moment leaves either the old file or the new one, never a mix.

#include <cstddef>
#include <string>
#include <sys/types.h>

namespace platform {

enum class ReadResult { kOk, kMissing, kTooLarge, kFailed };

// Any thread. Reads at most `limit` bytes; a larger file gives kTooLarge.
ReadResult ReadWholeFile(const std::string& path, std::size_t limit, std::string& bytes);

// Any thread. Replaces `path` with `bytes`, created with `mode` (the umask
// cannot widen it). Returns 0 or the errno of the step that failed; on
// failure the old file is untouched and no temporary file is left behind.
int WriteFileAtomically(const std::string& path, const std::string& bytes, mode_t mode);

// Temporary files are named `path` + kTempSuffix + six random characters.
inline constexpr const char* kTempSuffix = ".tmp-";

// Removes temporary files that a killed writer left beside `path`.
void RemoveStaleTemporaries(const std::string& path);

}  // namespace platform
