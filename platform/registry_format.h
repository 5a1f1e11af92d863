#pragma once
// The text form of the registry store (version 1). One line per record,
// '\n' after each, every name and datum in double quotes:
//
//   holvane-registry 1
//   key "Software\\BrindellInc\\Holvane"
//   binary "DontShowMsgExit" "01"
//   key "Software\\BrindellInc\\Holvane\\Rooms\\0A1B..."
//   string "name" "Alice"
//   dword "position_left" "0000002A"
//   end 1C291CA3
//
// Inside quotes, printable ASCII stands for itself except '"' and '\', which
// are written \" and \\; every other byte is \xHH. Binary data and DWORDs
// are upper-case hexadecimal (a DWORD as 8 digits, its numeric value). Every
// key is listed once, parents before children, each followed by its values.
// The last line holds the CRC-32 of every byte before it, so a truncated or
// damaged file is recognised as such. The reader accepts exactly this form
// and nothing longer than the limits of registry_tree.h.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/registry_tree.h"

namespace platform {

inline constexpr std::size_t kMaxRegistryFileSize = 16 * 1024 * 1024;

std::string SerializeRegistry(const RegistryTree& tree);

// On failure `error` says why and where ("line 4: ...").
std::optional<RegistryTree> ParseRegistry(std::string_view text, std::string& error);

std::uint32_t Crc32(std::string_view bytes);

}  // namespace platform
