// What the central server sends a lookup client: its byte stream cut into
// messages, the key offer of a type-1 message and the replies of type-2
// messages, as the request reads them.
//
// Input: one control byte, then the server's bytes. Bit 0 of the control
// byte: replies carry their items in the clear after the 10-byte head and
// the harness seals them with the session key, so the fuzzer reaches the
// reply items; otherwise the reply's record is opened as it arrives. Bits 1-7
// cut the stream into chunks of that many bytes (0: one chunk), as reads would.
//
// A key offer whose prime is over 96 bytes is only cut into its numbers, not
// used: key generation on a large prime costs milliseconds to seconds, and
// would slow the run to a crawl without reaching other code.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "control/central_protocol.h"
#include "net/byte_stream.h"
#include "net/message_cipher.h"

namespace {

namespace central = control::central;

constexpr std::size_t k_largest_prime_used = 96;

// The announced length of the offer's prime (the first counted value after
// the 32-bit head), or zero when the offer is too short to say.
std::size_t prime_length(const net::bytes& offer) {
  if (offer.size() < 6) return 0;
  net::byte_stream in(offer);
  in.get_u32();
  return in.get_counted().size();
}

void check_reply(const net::control_packet& inner) {
  switch (inner.command) {
    case central::inner_lookup_answered:
    case central::inner_lookup_refused:
    case central::inner_registration_refused:
      if (!inner.get_field(0).present()) std::abort();
      break;
    case central::inner_registration_accepted: break;
    default: std::abort();
  }
  // The inner result travels to the control client as a packet body.
  net::control_packet again;
  if (!again.parse(inner.serialize()) || again.command != inner.command) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool seal_replies = (data[0] & 1) != 0;
  const std::size_t chunk = data[0] >> 1;
  const net::bytes stream(data + 1, data + size);

  central::session_key key{};
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i * 7 + 1);
  net::message_cipher cipher;
  if (!cipher.set_key(key)) std::abort();

  net::bytes received;
  std::size_t at = 0;
  while (at < stream.size()) {
    const std::size_t n = chunk == 0 ? stream.size() - at : std::min(chunk, stream.size() - at);
    received.insert(received.end(), stream.begin() + static_cast<std::ptrdiff_t>(at),
                    stream.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
    for (;;) {
      central::message m;
      const std::size_t before = received.size();
      const auto result = central::extract_message(received, m);
      if (result == central::extract_result::garbage) {
        received.clear();
        break;
      }
      if (result == central::extract_result::need_more) break;
      if (received.size() + 6 + m.payload.size() != before) std::abort();
      if (m.type == central::type_key_exchange) {
        if (prime_length(m.payload) > k_largest_prime_used) continue;
        central::client_key_exchange exchange;
        const auto answer = exchange.start(m.payload);
        if (!answer) continue;
        // 776 little-endian, then the counted public value.
        if (answer->payload.size() < 6 || answer->payload[0] != 0x08 || answer->payload[1] != 0x03) std::abort();
        central::session_key derived{};
        if (exchange.finish(derived) && !cipher.set_key(derived)) std::abort();
        // Back to the harness key, so sealed replies keep meaning something.
        if (!cipher.set_key(key)) std::abort();
      } else if (m.type == central::type_reply) {
        net::bytes payload = m.payload;
        if (seal_replies && payload.size() >= 10) {
          const std::vector<std::uint8_t> plain(payload.begin() + 10, payload.end());
          const auto record = cipher.seal(plain);
          if (!record) continue;
          if (cipher.open(*record) != plain) std::abort();
          net::byte_stream out;
          out.put_bytes(std::span<const std::uint8_t>(payload.data(), 10));
          record->write_to(out);
          payload = out.data();
        }
        if (const auto inner = central::inner_result_for_reply(payload, cipher)) check_reply(*inner);
      }
    }
  }
  return 0;
}
