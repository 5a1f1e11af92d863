#pragma once
// Desktop services through Qt: opening links with the desktop's handler.

#include <string>

namespace platform::qt {

// GUI thread. Opens `target` (a URL, mailto: included) with
// QDesktopServices; falls back to xdg-open without a shell when Qt cannot.
bool OpenUrl(const std::string& target);

}  // namespace platform::qt
