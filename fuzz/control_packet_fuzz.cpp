// control_packet::parse over arbitrary bodies: whatever parses must
// serialize and parse again to the same fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "net/control_packet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  net::control_packet packet;
  if (!packet.parse(data, size)) return 0;
  net::control_packet again;
  if (!again.parse(packet.serialize())) std::abort();
  if (again.command != packet.command || again.all_fields().size() != packet.all_fields().size()) std::abort();
  for (const auto& [id, field] : packet.all_fields()) {
    if (again.get_field(id).data != field.data) std::abort();
  }
  return 0;
}
