/*
 * Creates a unique folder under the system temp folder with mkdtemp and deletes it with all its
 * contents on destruction. path() stays empty when creation fails.
 */
#pragma once
// A temporary folder for certificates, removed with the object.

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace provider_sim::testing {

class scoped_folder {
 public:
  scoped_folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "holvane-sim-test-XXXXXX").string();
    // mkdtemp overwrites the X's in place, so pattern then holds the created name.
    if (::mkdtemp(pattern.data())) path_ = pattern;
  }
  ~scoped_folder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  scoped_folder(const scoped_folder&) = delete;
  scoped_folder& operator=(const scoped_folder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace provider_sim::testing
