#pragma once
// What the about box and the crash reports say about the program, and the
// provider's pages the engine opens. The version numbers come from the
// build (the CMake project version).

#include "holvane_engine_product.h"

namespace console::engine {

inline constexpr const wchar_t* kProductName = L"Holvane";
inline constexpr const wchar_t* kLegalCopyright = L"Copyright \u00A9 2026 Brindell Inc.";

// The provider's pages. No provider exists outside this project, so these
// are placeholders under the reserved ".example" domain until one does.
inline constexpr const char* kDownloadPage = "https://www.holvane.example/download";
inline constexpr const char* kRegistrationPage = "https://www.holvane.example/register";
inline constexpr const char* kBlogPage = "https://blog.holvane.example/";
inline constexpr const char* kHelpPage = "https://www.holvane.example/help";
inline constexpr const char* kHomePage = "https://www.holvane.example/";
inline constexpr const char* kPasswordRecoveryPage = "https://www.holvane.example/recover-password";
inline constexpr const char* kServiceStatusPage = "https://www.holvane.example/status";

}  // namespace console::engine
