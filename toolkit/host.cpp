#include "toolkit/host.h"

#include <cstdio>

namespace toolkit {

void IToolkitHost::LogToolkit(std::string_view line) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

}  // namespace toolkit
