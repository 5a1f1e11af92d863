#pragma once
// The user's registry section, kept in one user-only file (mode 0600) in a
// user-only folder, normally $XDG_CONFIG_HOME/holvane/registry. Nothing is
// cached: every read loads the file and every change is a read-modify-write
// that replaces the file atomically (platform/file_io.h), under a lock that
// also holds off other processes of the same user.
//
// A file that cannot be read or parsed, or anything at the path that is not
// a regular file, is never deleted: it is renamed to
// "registry.damaged-<UTC time>" beside the store, the reporter is told (once
// per damaged file) and the store starts empty, so every setting takes its
// default. A read that fails for a passing reason (out of descriptors, say)
// moves nothing: the defaults apply for that read and no change is written.
// Changes are written only under the lock, which must be a regular file.

#include <functional>
#include <mutex>
#include <string>

#include "platform/registry_tree.h"

namespace platform {

class RegistryStore {
 public:
  using Reporter = std::function<void(const std::string& notice)>;

  // `folder` is created with mode 0700 (or brought to it) on every write.
  // Without a reporter, notices go to standard error.
  explicit RegistryStore(std::string folder, Reporter reporter = {});
  RegistryStore(const RegistryStore&) = delete;
  RegistryStore& operator=(const RegistryStore&) = delete;

  const std::string& path() const { return path_; }

  // Any thread. The stored tree; empty when there is no store yet.
  RegistryTree Read();

  // Any thread. Hands the stored tree to `change`; when it returns true the
  // result is written. False when `change` declined or the write failed (the
  // file then keeps its previous content; the failure is reported).
  bool Update(const std::function<bool(RegistryTree&)>& change);

  // Any thread. Whether a damaged store was ever set aside here (a
  // "registry.damaged-*" copy lies beside the store): what it held is lost
  // to the program until the owner looks at it.
  bool HasDamagedCopies();

 private:
  // `writable` turns false when a damaged file is still in the way.
  RegistryTree LoadLocked(bool& writable);
  bool SetAside(const std::string& why);
  void Report(const std::string& notice) const;

  std::string folder_;
  std::string path_;
  Reporter reporter_;
  std::mutex mutex_;
};

}  // namespace platform
