#pragma once
// The scrambled form of a saved password in the settings store: the UTF-8
// bytes XORed with a 12-byte key, written as upper-case hex digits. It only
// keeps the password from being read at a glance; it is used where no desktop
// keyring is available (console/password_vault.h).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace console {

using ScrambleKey = std::array<std::uint8_t, 12>;

// ASCII hex digits, two per byte; empty for an empty password.
std::string ScramblePassword(std::wstring_view password, const ScrambleKey& key);

// Pairs of hex digits are decoded as far as they go (an odd last digit or a
// non-hex pair ends the text); bytes that are not UTF-8 are read as Latin-1.
std::wstring UnscramblePassword(std::string_view stored, const ScrambleKey& key);

}  // namespace console
