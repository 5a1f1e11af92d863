#pragma once
// Built-in resources, addressed as (type, id) like "BIN" 101. The build links
// generated objects into an executable that register their bytes at static
// initialisation; readers only ever see the registered bytes.

#include <cstdint>
#include <span>
#include <string_view>

namespace platform {

// Any thread. The bytes live as long as the process; an empty span when absent.
std::span<const std::uint8_t> FindResource(std::string_view type, int id);

// Called from generated code during static initialisation. A second
// registration of the same (type, id) replaces the first.
void RegisterResource(std::string_view type, int id, std::span<const std::uint8_t> bytes);

}  // namespace platform
