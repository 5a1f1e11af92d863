#pragma once
// The central server's message protocol, shared by the lookup client and the
// provider simulator: message framing, the Diffie-Hellman key exchange that
// keys AES-256-CFB, the lookup and registration requests, and the replies.
//
// Message: 0x11, type (1 byte), sequence (16-bit BE), payload length n
// (16-bit BE), n payload bytes.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "net/byte_stream.h"
#include "net/control_packet.h"
#include "net/message_cipher.h"

namespace control::central {

inline constexpr std::uint8_t message_marker = 0x11;
inline constexpr std::uint16_t default_port = 2779;
inline constexpr std::uint8_t type_key_exchange = 1;  // also every client message
inline constexpr std::uint8_t type_reply = 2;

inline constexpr std::uint32_t payload_lookup = 6;
inline constexpr std::uint32_t payload_registration = 7;
inline constexpr std::uint32_t payload_client_key = 776;

// Reply classes and subtypes.
inline constexpr std::uint16_t lookup_reply_class = 0x21, lookup_reply_subtype = 0x22;
inline constexpr std::uint16_t registration_reply_class = 0x22, registration_reply_subtype = 1;

// Lookup reply items.
inline constexpr std::uint16_t item_status = 1;
inline constexpr std::uint16_t item_error = 16;
inline constexpr std::uint16_t item_answer = 128;

// Inner results the lookup client reports for a finished exchange.
inline constexpr std::int32_t inner_lookup_answered = 202;     // field 0: answer bytes
inline constexpr std::int32_t inner_lookup_refused = 203;      // field 0: error number (u32)
inline constexpr std::int32_t inner_registration_accepted = 101;
inline constexpr std::int32_t inner_registration_refused = 102;  // field 0: 1 (name refused) or 2

// A prime of more than this many bytes is refused: the server chooses it, and
// the exchange must stay cheap.
inline constexpr std::size_t max_prime_bytes = 1024;

using net::bytes;
using session_key = std::array<std::uint8_t, 32>;

struct message {
  std::uint8_t type = 0;
  std::uint16_t sequence = 0;
  bytes payload;
};

bytes encode_message(std::uint8_t type, std::uint16_t sequence, std::span<const std::uint8_t> payload);

enum class extract_result { message, need_more, garbage };
// Cuts one message off the front of `buffer`. `garbage`: the buffer does not
// start with the marker and must be discarded.
extract_result extract_message(bytes& buffer, message& out);
// The same without touching `buffer`: `used` is the length of the message
// read from its front. A reader of many messages cuts them off once, at the
// end, instead of once per message.
extract_result extract_message(std::span<const std::uint8_t> buffer, message& out, std::size_t& used);

// What the client reports about itself.
struct client_identity {
  std::array<std::uint32_t, 4> installation{};
  std::array<std::uint32_t, 3> version{};
  std::string client_name = "holvane";
  std::string language = "en";
  std::string country = "us";
};

struct lookup_request {
  std::string room;
  std::string password;
  std::uint8_t field2 = 128;
  std::uint8_t field3 = 128;
  std::string field4;
  std::uint16_t field5 = 1;
  bytes nested;  // serialized packet: command -1, field 0 room, field 1 password
};

// Overwrites the texts that may hold a password (the request's own, and the
// registration's fields).
void wipe(lookup_request& request);

struct registration_request {
  std::array<std::string, 6> fields;  // 0 room name, 1..5 as given (2 stays empty)
  std::uint32_t number = 0;
  std::string field7;
};
void wipe(registration_request& request);


// The request packets the client keeps while a request waits (commands 103, 100).
net::control_packet make_lookup_packet(const std::string& room, std::string_view password);
net::control_packet make_registration_packet(const std::string& room, const std::array<std::string, 5>& values,
                                             std::uint32_t number);
std::optional<lookup_request> lookup_from_packet(const net::control_packet& packet);
std::optional<registration_request> registration_from_packet(const net::control_packet& packet);

// Request payloads, sealed with the session cipher. nullopt when too large.
std::optional<bytes> lookup_payload(const lookup_request& request, const client_identity& who,
                                    net::message_cipher& cipher);
std::optional<bytes> registration_payload(const registration_request& request, const client_identity& who,
                                          net::message_cipher& cipher);

// The session key from a shared secret of k bytes and a prime of m bytes:
// the secret fills the front of an m-byte buffer, byte i >= k becomes
// byte (m - i) + 1, and the key is the first 32 bytes. Key bytes the buffer
// does not reach keep their value in `key`. An empty secret is refused
// (false) and leaves `key` as it was.
bool derive_session_key(std::span<const std::uint8_t> secret, std::size_t prime_bytes, session_key& key);

// Big numbers in the library's multi-precision form: 4-byte BE length, then
// the magnitude, with a leading zero byte when the top bit is set.
bytes mpi_from_bytes(std::span<const std::uint8_t> magnitude);

// Client side of the key exchange: answers the server's offer (payload of a
// type-1 message) with the client's payload and the new key. nullopt for a
// malformed offer, an oversized prime or a public value outside (1, p - 1).
struct client_key_answer {
  bytes payload;  // 32-bit LE 776, counted MPI of the client's public value
};
std::optional<client_key_answer> answer_key_offer(std::span<const std::uint8_t> offer, session_key& key);

// The same in two steps, so the answer can be on its way (and the server
// deriving its copy of the key) while the client validates the server's
// public value and derives its own: start() checks the offer and makes a
// fresh key pair; finish() validates and derives. Each object serves one
// exchange.
class client_key_exchange {
 public:
  client_key_exchange();
  ~client_key_exchange();
  client_key_exchange(const client_key_exchange&) = delete;
  client_key_exchange& operator=(const client_key_exchange&) = delete;

  // nullopt for a malformed offer, an oversized prime or a public value
  // outside (1, p - 1).
  std::optional<client_key_answer> start(std::span<const std::uint8_t> offer);
  // False when start() failed or the server's public value does not pass
  // validation.
  bool finish(session_key& key);

 private:
  struct state;
  std::unique_ptr<state> state_;
};

// Server side, for the simulator: a key pair on the 2048-bit MODP group.
class server_key_exchange {
 public:
  server_key_exchange();
  ~server_key_exchange();
  server_key_exchange(const server_key_exchange&) = delete;
  server_key_exchange& operator=(const server_key_exchange&) = delete;

  bool ok() const;
  bytes offer_payload() const;  // 32-bit BE 0, counted MPIs of p, g and the public value
  // Reads the client's payload; false when it is malformed or out of range.
  bool accept_answer(std::span<const std::uint8_t> payload, session_key& key) const;

 private:
  struct state;
  std::unique_ptr<state> state_;
};

// Server side: the request inside a client payload.
struct received_request {
  std::uint32_t kind = 0;  // payload_lookup or payload_registration
  net::item_map items;
};
std::optional<received_request> read_request(std::span<const std::uint8_t> payload, net::message_cipher& cipher);

// Server side: a reply payload (class, subtype, two ignored values, sealed items).
std::optional<bytes> reply_payload(std::uint16_t reply_class, std::uint16_t subtype,
                                   const std::vector<net::tlv_item>& items, net::message_cipher& cipher);

// Client side: the inner result for a reply, or nullopt when the reply is of
// a class the client does not wait for.
std::optional<net::control_packet> inner_result_for_reply(std::span<const std::uint8_t> payload,
                                                          net::message_cipher& cipher);

// The answer carried in item 128 of a positive lookup reply.
net::control_packet make_central_answer_address(const std::string& host, std::uint16_t port);
net::control_packet make_central_answer_error(std::uint32_t error, std::optional<std::uint32_t> refusal_code);

}  // namespace control::central
