#pragma once
// A blocking client of the central protocol for the simulator's tests. Every
// wait has a deadline; nothing here asserts, callers check the results.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "control/central_protocol.h"
#include "net/byte_stream.h"
#include "net/control_packet.h"
#include "net/message_cipher.h"

namespace provider_sim::testing {

namespace central = control::central;
using net::bytes;

inline constexpr std::chrono::milliseconds default_deadline{20000};

struct reply {
  std::uint16_t reply_class = 0;
  std::uint16_t subtype = 0;
  std::optional<net::item_map> items;         // nullopt when the record does not open
  std::optional<net::control_packet> inner;  // what a correct client concludes
};

class central_test_client {
 public:
  central_test_client() = default;
  ~central_test_client();
  central_test_client(const central_test_client&) = delete;
  central_test_client& operator=(const central_test_client&) = delete;

  bool connect(std::uint16_t port);
  bool send_raw(const bytes& data);
  bool send_message(const bytes& payload);  // type 1, the client's next sequence number

  enum class read_status { message, closed, garbage, timed_out };
  read_status read_message(central::message& out, std::chrono::milliseconds deadline = default_deadline);

  // Reads the server's offer and answers it; the cipher is keyed after.
  bool exchange_keys();
  bool send_lookup(const std::string& room, const std::string& password);
  bool send_registration(const std::string& name);
  // A request of `kind` carrying exactly these items, sealed with the session key.
  bool send_items(std::uint32_t kind, const net::item_map& items);
  // The items a correct client sends for this lookup.
  net::item_map lookup_items(const std::string& room, const std::string& password);

  // The next message as a reply; nullopt when none arrives intact.
  std::optional<reply> read_reply(std::chrono::milliseconds deadline = default_deadline);
  // True once the server has closed the connection (and sent nothing before).
  bool closed_by_server(std::chrono::milliseconds deadline = default_deadline);
  // True when bytes are waiting to be read right now.
  bool data_pending();

  std::size_t bytes_received() const { return bytes_received_; }
  net::message_cipher& cipher() { return cipher_; }

 private:
  int fd_ = -1;
  bytes received_;
  std::size_t bytes_received_ = 0;
  std::uint16_t sequence_ = 1;
  net::message_cipher cipher_;
};

// The central answer inside a positive lookup result (inner 202).
std::optional<net::control_packet> central_answer(const reply& r);

}  // namespace provider_sim::testing
