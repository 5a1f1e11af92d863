/*
 * Drives the central protocol from the test side over a loopback TCP socket. connect comes first,
 * then exchange_keys, which reads the server's key offer and keys the session cipher; lookups,
 * registrations and hand-built item requests are sealed with that cipher. send_message wraps every
 * outgoing payload with the next sequence number. Incoming bytes pile up in received_ until
 * central::extract_message yields a whole message, so one recv can feed several read_message
 * calls. read_reply decodes a reply's header and opens its sealed record with the same cipher.
 */
#include "support/central_test_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace provider_sim::testing {
namespace {

using clock_type = std::chrono::steady_clock;

// Serialises the items into a plain stream and seals it. The request kind goes in front as a
// little-endian u32; little-endian is switched off again before the record is written. A sealing
// failure returns an empty buffer, which send_items treats as failure.
bytes sealed_request(std::uint32_t kind, const net::item_map& items, net::message_cipher& cipher) {
  net::byte_stream plain;
  for (const auto& [type, value] : items) plain.put_item({type, value});
  const auto record = cipher.seal(plain.data());
  if (!record) return {};
  net::byte_stream out;
  out.set_little_endian(true);
  out.put_u32(kind);
  out.set_little_endian(false);
  record->write_to(out);
  return out.data();
}

}  // namespace

// fd_ stays -1 until connect creates a socket, so a client that never connected closes nothing.
central_test_client::~central_test_client() {
  if (fd_ >= 0) ::close(fd_);
}

// If the socket is created but the connect fails, fd_ stays open until the destructor.
bool central_test_client::connect(std::uint16_t port) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  // Loopback connects complete or fail at once.
  return ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

// Loops because send may accept only part of the buffer. EINTR is retried, and an error or zero
// return gives false. MSG_NOSIGNAL turns a write to a closed peer into an error instead of
// SIGPIPE.
bool central_test_client::send_raw(const bytes& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::send(fd_, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool central_test_client::send_message(const bytes& payload) {
  // sequence_ starts at 1 and is post-incremented, so the first message carries 1 and the next 2.
  // Every message goes out with central::type_key_exchange as its type.
  return send_raw(central::encode_message(central::type_key_exchange, sequence_++, payload));
}

central_test_client::read_status central_test_client::read_message(central::message& out,
                                                                   std::chrono::milliseconds deadline) {
  // The deadline is fixed once, so the whole call is bounded by it however many polls it takes.
  // Buffered bytes are tried before the socket, so an already received message returns at once.
  const auto until = clock_type::now() + deadline;
  for (;;) {
    switch (central::extract_message(received_, out)) {
      case central::extract_result::message:
        return read_status::message;
      case central::extract_result::garbage:
        return read_status::garbage;
      case central::extract_result::need_more:
        break;
    }
    // The time left is recomputed after every recv. For example, a 20000 ms deadline with 5000 ms
    // spent lets poll wait 15000 ms.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - clock_type::now());
    if (left.count() <= 0) return read_status::timed_out;
    pollfd p{fd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return read_status::timed_out;
    std::uint8_t buffer[4096];
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    // recv returning 0 is an orderly close by the server; this counts as closed even if part of a
    // message is still buffered.
    if (n <= 0) return read_status::closed;
    // This counts every byte taken from the socket, including bytes of messages not yet extracted.
    bytes_received_ += static_cast<std::size_t>(n);
    received_.insert(received_.end(), buffer, buffer + n);
  }
}

// The first message must be the key offer; anything else fails. The cipher is keyed before the
// answer goes out.
bool central_test_client::exchange_keys() {
  central::message offer;
  if (read_message(offer) != read_status::message || offer.type != central::type_key_exchange) return false;
  central::session_key key{};
  const auto answer = central::answer_key_offer(offer.payload, key);
  return answer && cipher_.set_key(key) && send_message(answer->payload);
}

// Builds the lookup the way a console packet would carry it, then seals it with an empty
// client_identity and the session cipher.
bool central_test_client::send_lookup(const std::string& room, const std::string& password) {
  const auto request = central::lookup_from_packet(central::make_lookup_packet(room, password));
  if (!request) return false;
  const auto payload = central::lookup_payload(*request, central::client_identity{}, cipher_);
  return payload && send_message(*payload);
}

bool central_test_client::send_registration(const std::string& name) {
  // The fixed extra arguments make every registration from this client identical apart from the
  // name.
  const auto request =
      central::registration_from_packet(central::make_registration_packet(name, {"pw", "b", "c", "d", "e"}, 7));
  if (!request) return false;
  const auto payload = central::registration_payload(*request, central::client_identity{}, cipher_);
  return payload && send_message(*payload);
}

bool central_test_client::send_items(std::uint32_t kind, const net::item_map& items) {
  const bytes payload = sealed_request(kind, items, cipher_);
  return !payload.empty() && send_message(payload);
}

// Builds the same sealed lookup payload as send_lookup without sending it, then opens it again
// with read_request. Gives an empty map when either step fails.
net::item_map central_test_client::lookup_items(const std::string& room, const std::string& password) {
  // What the protocol code sends, read back with the same key.
  const auto request = central::lookup_from_packet(central::make_lookup_packet(room, password));
  const auto payload = central::lookup_payload(*request, central::client_identity{}, cipher_);
  const auto read = payload ? central::read_request(*payload, cipher_) : std::nullopt;
  return read ? read->items : net::item_map{};
}

// The reply header is read in order: a u16 class, a u16 subtype, a u16 and a u32 that are skipped,
// then the encrypted record.
std::optional<reply> central_test_client::read_reply(std::chrono::milliseconds deadline) {
  central::message m;
  if (read_message(m, deadline) != read_status::message || m.type != central::type_reply) return std::nullopt;
  reply r;
  net::byte_stream in(m.payload);
  r.reply_class = in.get_u16();
  r.subtype = in.get_u16();
  in.get_u16();
  in.get_u32();
  const auto record = net::encrypted_record::read_from(in);
  // Items are opened only when the ciphertext is non-empty and a multiple of 16 bytes. For
  // example, 48 bytes are opened, while 50 bytes leave items as nullopt.
  if (record && !record->ciphertext.empty() && record->ciphertext.size() % 16 == 0) {
    r.items = net::read_item_list(cipher_.open(*record));
  }
  // inner is derived from the whole payload on its own, whether or not the items opened.
  r.inner = central::inner_result_for_reply(m.payload, cipher_);
  return r;
}

// Any message, garbage or timeout that comes first gives false, and a message read here is
// consumed.
bool central_test_client::closed_by_server(std::chrono::milliseconds deadline) {
  central::message m;
  return read_message(m, deadline) == read_status::closed;
}

// Leftover buffered bytes count as pending even when they are not yet a whole message. The
// zero-timeout poll only checks and never waits.
bool central_test_client::data_pending() {
  if (!received_.empty()) return true;
  pollfd p{fd_, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0;
}

// Only an inner result with command inner_lookup_answered qualifies. Its field 0 bytes must parse
// as a control packet, or the result is nullopt.
std::optional<net::control_packet> central_answer(const reply& r) {
  if (!r.inner || r.inner->command != central::inner_lookup_answered) return std::nullopt;
  net::control_packet answer;
  if (!answer.parse(r.inner->get_field(0).as_bytes())) return std::nullopt;
  return answer;
}

}  // namespace provider_sim::testing
