/*
 * Keeps the registry tree in one file and guards each access in two ways: mutex_ serialises the
 * threads using this object, and FileLock takes flock on "registry.lock" to hold off other
 * processes. Read and Update both go through LoadLocked, which reads and parses the file. When the
 * file is damaged, LoadLocked calls SetAside to rename it out of the way and clears writable if
 * that rename fails. Update then passes the loaded tree to the caller's change and atomically
 * replaces the file with the serialised result. Notices go through Report, to the reporter or to
 * standard error.
 */
#include "platform/registry_store.h"

#include <dirent.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/registry_format.h"

namespace platform {
namespace {

// Holds flock on the store's lock file; other processes of the user wait.
class FileLock {
 public:
  // Never through a link, and only on a regular file: a FIFO must not pass
  // for the lock.
  explicit FileLock(const std::string& path) {
    // O_NONBLOCK keeps open from hanging on a FIFO at the path. It has no effect on the flock
    // below, which still waits for other holders.
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd_ < 0) {
      error_ = errno;
      return;
    }
    struct stat info {};
    // Anything but a regular file is refused with EINVAL, and the descriptor is closed so that
    // held() reports false.
    if (fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
      error_ = EINVAL;
      close(fd_);
      fd_ = -1;
      return;
    }
    int result;
    // Retries when a signal interrupts the wait. Any other failure leaves the lock not held, with
    // errno saved.
    while ((result = flock(fd_, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (result != 0) {
      error_ = errno;
      close(fd_);
      fd_ = -1;
    }
  }
  ~FileLock() {
    if (fd_ >= 0) close(fd_);  // closing releases the lock
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  bool held() const { return fd_ >= 0; }
  int error() const { return error_; }

 private:
  int fd_ = -1;
  int error_ = 0;
};

// Produces sixteen characters in UTC: eight date digits, 'T', six time digits and 'Z', so the
// names sort by time.
std::string UtcStamp() {
  std::time_t now = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
  return text;
}

bool FolderExists(const std::string& folder) {
  struct stat info {};
  // stat follows links, so a link to a directory counts as a folder.
  return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

RegistryStore::RegistryStore(std::string folder, Reporter reporter)
    : folder_(std::move(folder)), path_(folder_ + "/registry"), reporter_(std::move(reporter)) {}

RegistryTree RegistryStore::Read() {
  std::lock_guard guard(mutex_);
  // A missing folder means there is no store yet; reads do not create it.
  if (!FolderExists(folder_)) return {};
  FileLock lock(path_ + ".lock");
  bool writable = true;
  return LoadLocked(writable);
}

bool RegistryStore::Update(const std::function<bool(RegistryTree&)>& change) {
  std::lock_guard guard(mutex_);
  // This runs first so that the lock file below is created inside the user-only folder.
  if (!MakePrivateFolder(folder_)) {
    Report("settings folder " + folder_ + " cannot be made user-only: " + std::strerror(errno));
    return false;
  }
  // Without the lock another process may be writing: nothing is changed.
  FileLock lock(path_ + ".lock");
  if (!lock.held()) {
    Report("settings store lock " + path_ + ".lock cannot be taken (" + std::strerror(lock.error()) +
           "); the change is not saved");
    return false;
  }
  bool writable = true;
  // The file is reread under the lock, so change sees what other processes last wrote.
  RegistryTree tree = LoadLocked(writable);
  // A damaged store that could not be moved aside is not overwritten.
  if (!writable || !change(tree)) return false;
  int error = WriteFileAtomically(path_, SerializeRegistry(tree), 0600);
  if (error != 0) {
    Report("settings store " + path_ + " was not written: " + std::strerror(error));
    return false;
  }
  return true;
}

RegistryTree RegistryStore::LoadLocked(bool& writable) {
  RemoveStaleTemporaries(path_);
  std::string text;
  // Only kUnavailable leaves the file where it is. kTooLarge, kFailed and a parse failure all move
  // it aside, and they clear writable only if that move fails.
  switch (ReadWholeFile(path_, kMaxRegistryFileSize, text)) {
    case ReadResult::kMissing:
      return {};
    case ReadResult::kTooLarge:
      writable = SetAside("larger than " + std::to_string(kMaxRegistryFileSize) + " bytes");
      return {};
    case ReadResult::kUnavailable:
      // A passing failure says nothing about the file: leave it alone.
      Report("settings store " + path_ + " cannot be read just now (" + std::strerror(errno) +
             "); default settings apply and nothing is saved");
      writable = false;
      return {};
    case ReadResult::kFailed:
      writable = SetAside("not a readable regular file");
      return {};
    case ReadResult::kOk:
      break;
  }
  std::string error;
  std::optional<RegistryTree> tree = ParseRegistry(text, error);
  if (!tree) {
    writable = SetAside(error);
    return {};
  }
  return std::move(*tree);
}

bool RegistryStore::HasDamagedCopies() {
  std::lock_guard guard(mutex_);
  DIR* folder = opendir(folder_.c_str());
  if (folder == nullptr) return false;
  const std::string prefix = "registry.damaged-";
  bool found = false;
  // Stops at the first matching name; a folder that cannot be opened counts as having none.
  while (const dirent* entry = readdir(folder)) {
    if (std::string_view(entry->d_name).starts_with(prefix)) {
      found = true;
      break;
    }
  }
  closedir(folder);
  return found;
}

bool RegistryStore::SetAside(const std::string& why) {
  std::string aside = path_ + ".damaged-" + UtcStamp();
  std::string candidate = aside;
  // Never overwrite an earlier damaged copy.
  for (int n = 2; faccessat(AT_FDCWD, candidate.c_str(), F_OK, AT_SYMLINK_NOFOLLOW) == 0 && n < 1000; ++n) candidate = aside + "-" + std::to_string(n);
  // Once the rename succeeds the store path is free, so the empty tree can later be written there.
  if (rename(path_.c_str(), candidate.c_str()) == 0) {
    Report("settings store " + path_ + " could not be read (" + why + "); kept as " + candidate +
           ", starting with default settings");
    return true;
  }
  Report("settings store " + path_ + " could not be read (" + why + ") nor moved aside (" +
         std::strerror(errno) + "); starting with default settings");
  return false;
}

void RegistryStore::Report(const std::string& notice) const {
  if (reporter_) {
    reporter_(notice);
  } else {
    std::fprintf(stderr, "holvane: %s\n", notice.c_str());
  }
}

}  // namespace platform
