// The central server's item-list reader and record reader over arbitrary plaintexts.
#include <cstddef>
#include <cstdint>

#include "net/byte_stream.h"
#include "net/message_cipher.h"

// Every item value goes through all three typed readers. Then encrypted records are read from the
// start for as long as they parse, stopping on an empty record at the end of the input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const net::bytes input(data, data + size);
  const net::item_map items = net::read_item_list(input);
  for (const auto& [type, value] : items) {
    (void)net::item_u16(value);
    (void)net::item_u32(value);
    (void)net::item_counted(value);
  }
  net::byte_stream stream(input);
  while (auto record = net::encrypted_record::read_from(stream)) {
    if (record->ciphertext.empty() && stream.remaining() == 0) break;
  }
  return 0;
}
