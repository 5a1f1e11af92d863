/*
 * File helpers that keep errors as errno values. ReadWholeFile opens through OpenRegularFile and
 * sorts failures into missing, passing (IsPassingError) or failed. WriteFileAtomically writes a
 * uniquely named temporary beside the target, syncs it, renames it over the target and syncs the
 * folder. RemoveStaleTemporaries deletes temporaries with the same name pattern that a failed run
 * left behind.
 */
#include "platform/file_io.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// "a" gives ".", "/x" gives "/", "/a/b" gives "/a".
std::string FolderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t written = write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

int OpenRegularFile(const std::string& path, int& error) {
  int fd = -1;
  // An interrupted open is tried again a few times, then reported as passing.
  for (int attempt = 0; attempt < 8; ++attempt) {
    // O_NOFOLLOW refuses a symbolic link, and O_NONBLOCK keeps the open from blocking on a FIFO
    // before the file type is checked.
    fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0 || errno != EINTR) break;
  }
  if (fd < 0) {
    error = errno;
    return -1;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    error = errno;
    close(fd);
    return -1;
  }
  if (!S_ISREG(info.st_mode)) {
    error = EINVAL;
    close(fd);
    return -1;
  }
  // Blocking mode is restored once the file is known to be regular.
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    error = errno;
    close(fd);
    return -1;
  }
  return fd;
}

bool IsPassingError(int error) {
  switch (error) {
    case EINTR:
    case EAGAIN:
    case EMFILE:
    case ENFILE:
    case ENOMEM:
    case ENOBUFS:
    case EIO:
      return true;
    default:
      return false;
  }
}

ReadResult ReadWholeFile(const std::string& path, std::size_t limit, std::string& bytes) {
  bytes.clear();
  int error = 0;
  int fd = OpenRegularFile(path, error);
  if (fd < 0) {
    if (error == ENOENT) return ReadResult::kMissing;
    return IsPassingError(error) ? ReadResult::kUnavailable : ReadResult::kFailed;
  }
  // Read one byte past the limit so that a file that grew since it was opened is still caught.
  char buffer[65536];
  ReadResult result = ReadResult::kOk;
  int interruptions = 0;
  for (;;) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR && ++interruptions < 8) continue;
      result = IsPassingError(errno) ? ReadResult::kUnavailable : ReadResult::kFailed;
      break;
    }
    if (got == 0) break;
    // A file of exactly `limit` bytes is accepted; one byte more gives kTooLarge.
    if (bytes.size() + static_cast<std::size_t>(got) > limit) {
      result = ReadResult::kTooLarge;
      break;
    }
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  close(fd);
  // Only kOk leaves content, so a partial read never reaches the caller.
  if (result != ReadResult::kOk) bytes.clear();
  return result;
}

int WriteFileAtomically(const std::string& path, std::string_view bytes, mode_t mode) {
  std::string temp = path + kTempSuffix + "XXXXXX";
  // mkostemp fills in the six X's, giving a new name beside the target on each call.
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return errno;
  int error = 0;
  if (fchmod(fd, mode) != 0 || !WriteAll(fd, bytes.data(), bytes.size()) || fsync(fd) != 0) error = errno;
  if (close(fd) != 0 && error == 0) error = errno;
  // The target is replaced only after the temporary is complete and synced; on any failure the
  // temporary is removed and the target is untouched.
  if (error == 0 && rename(temp.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    unlink(temp.c_str());
    return error;
  }
  // The rename is durable only once the folder's entry is on disk.
  int folder = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    if (fsync(folder) != 0) error = errno;
    close(folder);
  }
  return error == EINVAL ? 0 : error;  // some file systems cannot sync folders
}

void RemoveStaleTemporaries(const std::string& path) {
  std::string folder = FolderOf(path);
  std::size_t slash = path.rfind('/');
  std::string prefix = (slash == std::string::npos ? path : path.substr(slash + 1)) + kTempSuffix;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  while (dirent* entry = readdir(dir)) {
    // Matches only names exactly six characters longer than the prefix, the length that
    // WriteFileAtomically's template gives.
    if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) == 0 &&
        std::strlen(entry->d_name) == prefix.size() + 6) {
      unlinkat(dirfd(dir), entry->d_name, 0);
    }
  }
  closedir(dir);
}

}  // namespace platform
