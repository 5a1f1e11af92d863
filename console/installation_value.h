#pragma once
// The installation value: 128 random bits made once per installation and
// kept in the user-only file "<settings folder>/installation" (32 hex digits).
// The control client receives it as four 32-bit words, and its first 12
// bytes scramble saved passwords, so losing it only costs those passwords.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace console {

using InstallationValue = std::array<std::uint32_t, 4>;

// Any thread. Reads the value, or makes and stores a new one when the file
// is missing. A damaged file, or anything at the path that is not a regular
// file, is renamed aside ("installation.damaged") and replaced. nullopt (with
// `error` set) when no value can be kept, and when the read failed for a
// passing reason (the file is then left as it is).
std::optional<InstallationValue> LoadOrCreateInstallationValue(const std::string& folder, std::string& error);

}  // namespace console
