/*
 * Default host behaviour: warnings and toolkit log lines are written to standard error, one line
 * each.
 */
#include "toolkit/host.h"

#include <cstdio>

namespace toolkit {

void IToolkitHost::ShowWarningBox(const std::wstring& title, const std::wstring& text) {
  std::fprintf(stderr, "%ls: %ls\n", title.c_str(), text.c_str());
}

void IToolkitHost::LogToolkit(std::string_view line) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

}  // namespace toolkit
