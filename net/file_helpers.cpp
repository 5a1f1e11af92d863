/*
 * Reads a whole file by seeking to its end for the size, sizing the string to it and reading once.
 */
#include "net/file_helpers.h"

#include <cstdio>
#include <memory>

namespace net {

std::int64_t read_file(const std::string& path, const char* mode, std::string& out) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), mode), &std::fclose);
  if (!file) {
    return -1;
  }
  if (std::fseek(file.get(), 0, SEEK_END) != 0) {
    return -1;
  }
  const long size = std::ftell(file.get());
  if (size < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0) {
    return -1;
  }
  // On every -1 above, out keeps its old content.
  out.resize(static_cast<std::size_t>(size));
  const std::size_t read = size > 0 ? std::fread(out.data(), 1, out.size(), file.get()) : 0;
  // Text mode may translate line ends; keep what was really read.
  out.resize(read);
  // The answer is the measured size, which can differ from out.size() after text-mode translation.
  return size;
}

}  // namespace net
