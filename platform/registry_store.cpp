#include "platform/registry_store.h"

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
  explicit FileLock(const std::string& path) {
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) return;
    while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~FileLock() {
    if (fd_ >= 0) close(fd_);  // closing releases the lock
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_ = -1;
};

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
  return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

RegistryStore::RegistryStore(std::string folder, Reporter reporter)
    : folder_(std::move(folder)), path_(folder_ + "/registry"), reporter_(std::move(reporter)) {}

RegistryTree RegistryStore::Read() {
  std::lock_guard guard(mutex_);
  if (!FolderExists(folder_)) return {};
  FileLock lock(path_ + ".lock");
  bool writable = true;
  return LoadLocked(writable);
}

bool RegistryStore::Update(const std::function<bool(RegistryTree&)>& change) {
  std::lock_guard guard(mutex_);
  if (!MakeFolders(folder_, 0700)) {
    Report("settings folder " + folder_ + " cannot be created: " + std::strerror(errno));
    return false;
  }
  FileLock lock(path_ + ".lock");
  bool writable = true;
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
  switch (ReadWholeFile(path_, kMaxRegistryFileSize, text)) {
    case ReadResult::kMissing:
      return {};
    case ReadResult::kTooLarge:
      writable = SetAside("larger than " + std::to_string(kMaxRegistryFileSize) + " bytes");
      return {};
    case ReadResult::kFailed:
      writable = SetAside("unreadable");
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

bool RegistryStore::SetAside(const std::string& why) {
  std::string aside = path_ + ".damaged-" + UtcStamp();
  std::string candidate = aside;
  // Never overwrite an earlier damaged copy.
  for (int n = 2; access(candidate.c_str(), F_OK) == 0 && n < 1000; ++n) candidate = aside + "-" + std::to_string(n);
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
