#pragma once
// Reading a whole file into a string.

#include <cstdint>
#include <string>

namespace net {

// Any thread. Reads the whole file at `path`, opened with the C library's
// `mode` ("rb", "r"), into `out`. Answers the file's size, or -1 when the file
// cannot be opened or its size cannot be determined.
std::int64_t read_file(const std::string& path, const char* mode, std::string& out);

}  // namespace net
