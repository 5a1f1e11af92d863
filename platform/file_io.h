#pragma once
// Whole-file reads with a size bound, and atomic replacement: the new bytes go
// to a temporary file in the same folder, which is flushed to disk and then
// renamed over the target, and the folder is flushed too. A crash or a full
// disk at any moment leaves either the old file or the new one, never a mix.

#include <cstddef>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace platform {

// kFailed: what stands at the path is not a regular file we may read (a
// link, FIFO, folder, device, or no permission); its content is not to be
// trusted and it may be moved aside. kUnavailable: the read failed for a
// passing reason (out of descriptors or memory, interrupted, an I/O error):
// nothing is known about the file, so it must be left alone.
enum class ReadResult { kOk, kMissing, kTooLarge, kFailed, kUnavailable };

// Any thread. Reads at most `limit` bytes; a larger file gives kTooLarge.
ReadResult ReadWholeFile(const std::string& path, std::size_t limit, std::string& bytes);

// Any thread. Opens `path` for reading the way every file of ours is opened:
// a final symbolic link is not followed, a FIFO or device does not hold the
// caller, and the descriptor is close-on-exec. The descriptor (blocking
// again) is returned only for a regular file; otherwise -1 with `error` set
// (ELOOP for a link, EINVAL for anything else that is not a regular file).
int OpenRegularFile(const std::string& path, int& error);

// Whether a failed open or read says nothing about the file itself.
bool IsPassingError(int error);

// Any thread. Replaces `path` with `bytes`, created with `mode` (the umask
// cannot widen it). Returns 0 or the errno of the step that failed; on
// failure the old file is untouched and no temporary file is left behind.
int WriteFileAtomically(const std::string& path, std::string_view bytes, mode_t mode);

// Temporary files are named `path` + kTempSuffix + six random characters.
inline constexpr const char* kTempSuffix = ".tmp-";

// Removes temporary files that a killed writer left beside `path`.
void RemoveStaleTemporaries(const std::string& path);

}  // namespace platform
