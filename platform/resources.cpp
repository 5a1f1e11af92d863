#include "platform/resources.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace platform {
namespace {

struct ResourceTable {
  std::mutex lock;
  std::map<std::pair<std::string, int>, std::span<const std::uint8_t>> entries;
};

// Function-local so that registration from other translation units' static
// initialisers never sees an unconstructed table.
ResourceTable& Table() {
  static ResourceTable table;
  return table;
}

}  // namespace

std::span<const std::uint8_t> FindResource(std::string_view type, int id) {
  ResourceTable& table = Table();
  std::lock_guard guard(table.lock);
  auto it = table.entries.find({std::string(type), id});
  return it == table.entries.end() ? std::span<const std::uint8_t>{} : it->second;
}

void RegisterResource(std::string_view type, int id, std::span<const std::uint8_t> bytes) {
  ResourceTable& table = Table();
  std::lock_guard guard(table.lock);
  table.entries[{std::string(type), id}] = bytes;
}

}  // namespace platform
