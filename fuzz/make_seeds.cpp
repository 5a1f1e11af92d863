// Writes the seed corpora of the control client's fuzz targets with the
// project's own encoders:
//   fuzz_make_seeds OUT_FOLDER   (writes OUT_FOLDER/<target>/<name>)
// The committed seeds under fuzz/corpus/ were made with it.
#include <openssl/bn.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "control/central_protocol.h"
#include "control/room_records.h"
#include "net/tls_connection.h"
#include "net/tvs_control_connection.h"

namespace {

namespace fs = std::filesystem;
namespace central = control::central;

fs::path g_out;

// Creates the target's folder on each call if it is missing, then writes the seed whole in binary
// mode, replacing any earlier file of that name; g_out must be set first, as main does before
// calling the writers.
void write(const std::string& target, const std::string& name, const std::string& bytes) {
  const fs::path dir = g_out / target;
  fs::create_directories(dir);
  std::ofstream(dir / name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Copies the encoder's byte vector into a std::string so it can be joined to the one-byte selector
// or control prefixes below.
std::string str(const net::bytes& b) { return std::string(b.begin(), b.end()); }

// --- fuzz_room_records: selector byte, then the record ---

void room_records() {
  // Every field is set to a non-default value so the seed carries text, flag, count and status
  // bytes, not only zeros.
  control::room_info info;
  info.nickname = "Lounge";
  info.second_text = "second";
  info.flags = 1;
  info.count = 12;
  info.status = 3;
  info.status_text = "open";
  // The leading byte picks the reader in the room records harness, which takes it modulo 7: 0 is
  // the room list, and selectors 1 to 5 follow in the harness's case order.
  write("fuzz_room_records", "room_info", std::string(1, '\0') + control::write_room_info(info));
  write("fuzz_room_records", "statistics",
        std::string(1, '\1') + control::write_statistics(control::room_statistics{123456789, 42}));
  // A user whose numeric fields are all distinct, so a reader that swaps two of them shows up when
  // the harness writes the entry back.
  control::user_entry user{"Alice", 2, 3, 4, 6, 5, 7};
  write("fuzz_room_records", "user", std::string(1, '\2') + control::write_user_entry(user));
  write("fuzz_room_records", "user_list",
        std::string(1, '\3') + control::write_user_list({user, control::user_entry{"bob", 1, 0, 0, 0, 0, 0}}));
  // Distinct texts and a number so each profile item has a value of its own for the harness's
  // per-item set-and-compare checks.
  control::room_profile profile{"one", "two", "three", "five", 77, "four"};
  write("fuzz_room_records", "profile", std::string(1, '\4') + control::write_profile(profile));
  write("fuzz_room_records", "config",
        std::string(1, '\5') + control::write_config_list({{1, "greeting", "hello", 0, ""}, {2, "limit", "40", 3, "x"}}));
  write("fuzz_room_records", "operators",
        std::string(1, '\6') + control::write_operator_records({{"alice", 2}, {"bob", 5}}));
}

// --- fuzz_central_exchange: control byte, then the server's bytes ---

void central_exchange() {
  // A 768-bit offer: small enough that the harness runs the exchange.
  BIGNUM* p = BN_get_rfc2409_prime_768(nullptr);
  // BN_num_bytes gives the prime's length in bytes, 96 for a 768-bit number, so the vector is
  // sized to hold it exactly.
  net::bytes magnitude(static_cast<std::size_t>(BN_num_bytes(p)));
  // BN_bn2bin writes the magnitude big-endian with no sign; the BIGNUM is no longer needed after
  // the copy.
  BN_bn2bin(p, magnitude.data());
  BN_free(p);
  net::byte_stream offer;
  // The offer payload starts with a 32-bit zero and then three counted numbers: the prime, the
  // generator 2 and a five-byte third value.
  offer.put_u32(0);
  // put_counted prefixes each number with a little-endian 16-bit length, so 96 bytes of prime go
  // out after the bytes 60 00.
  offer.put_counted(central::mpi_from_bytes(magnitude));
  offer.put_counted(central::mpi_from_bytes(net::bytes{2}));
  offer.put_counted(central::mpi_from_bytes(net::bytes{0x01, 0x23, 0x45, 0x67, 0x89}));
  // Control byte 0, then the offer framed as a message of kind 1, sub-kind 0.
  write("fuzz_central_exchange", "offer_768", std::string(1, '\0') + str(central::encode_message(1, 0, offer.data())));
  // The real group's offer (2048 bits): only cut up by the harness.
  central::server_key_exchange server;
  // The 2048-bit payload comes from the project's own server key exchange, so the seed matches
  // what the server would send; control byte 0x20 selects the harness handling named above.
  write("fuzz_central_exchange", "offer_2048",
        std::string(1, '\x20') + str(central::encode_message(1, 0, server.offer_payload())));

  // Replies with the items in the clear (control bit 0 set): the harness seals them.
  const auto clear_reply = [](std::uint16_t reply_class, std::uint16_t subtype,
                              const std::vector<net::tlv_item>& items) {
    // The reply header is class, subtype, a 16-bit zero and a 32-bit zero, written in the stream's
    // default byte order, followed by the items.
    net::byte_stream s;
    s.put_u16(reply_class);
    s.put_u16(subtype);
    s.put_u16(0);
    s.put_u32(0);
    // put_item writes each item's type and length big-endian whatever the stream's order, then the
    // value bytes.
    for (const auto& item : items) s.put_item(item);
    // Replies are framed as kind 2, sub-kind 1, unlike the offer's 1 and 0.
    return str(central::encode_message(2, 1, s.data()));
  };
  // The answer text is the serialised form of a loopback address and port, reused by the answered
  // lookup and by the sealed reply.
  const std::string address = central::make_central_answer_address("127.0.0.1", 4433).serialize();
  // A status of 1 with an answer item gives the successful lookup path.
  write("fuzz_central_exchange", "lookup_answered",
        std::string(1, '\1') + clear_reply(central::lookup_reply_class, central::lookup_reply_subtype,
                                           {net::make_u16_item(central::item_status, 1),
                                            net::make_text_item(central::item_answer, address)}));
  // A status of 0 with an error item instead of an answer gives the refused path.
  write("fuzz_central_exchange", "lookup_refused",
        std::string(1, '\1') + clear_reply(central::lookup_reply_class, central::lookup_reply_subtype,
                                           {net::make_u16_item(central::item_status, 0),
                                            net::make_u16_item(central::item_error, 2)}));
  // Items 1 and 2 are numbered directly rather than through named constants.
  write("fuzz_central_exchange", "registration",
        std::string(1, '\1') + clear_reply(central::registration_reply_class, central::registration_reply_subtype,
                                           {net::make_u32_item(1, 1), net::make_text_item(2, "ok")}));
  // A reply sealed as the server seals it, with the harness key, in 5-byte reads.
  central::session_key key{};
  // Fills each key byte as i * 7 + 1, so it begins 1, 8, 15, 22; this matches the key the harness
  // uses, so the sealed reply opens there.
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i * 7 + 1);
  // The cipher is keyed before reply_payload uses it to seal the items.
  net::message_cipher cipher;
  cipher.set_key(key);
  // The items are the same as in the answered lookup, so this seed differs only in arriving
  // sealed.
  const auto sealed = central::reply_payload(central::lookup_reply_class, central::lookup_reply_subtype,
                                             {net::make_u16_item(central::item_status, 1),
                                              net::make_text_item(central::item_answer, address)},
                                             cipher);
  // Control byte 0x0a has bit 0 clear, so the harness does not seal the reply again; the seed
  // replays the 768-bit offer first so an exchange exists before the sealed reply arrives.
  write("fuzz_central_exchange", "sealed_in_reads",
        std::string(1, '\x0a') + str(central::encode_message(1, 0, offer.data())) +
            str(central::encode_message(2, 1, *sealed)));
}

// --- fuzz_control_session: operations (see control_session_fuzz.cpp) ---

class ops {
 public:
  // Operation 0 carries one serialised packet: its length as two bytes, low byte first, then the
  // body; for example, a 300-byte body is written as 2C 01.
  ops& raw(const net::control_packet& p) {
    const std::string body = p.serialize();
    out_ += '\0';
    out_ += static_cast<char>(body.size() & 0xFF);
    out_ += static_cast<char>(body.size() >> 8);
    out_ += body;
    return *this;
  }
  // Each value is cut to one byte, so operation codes and their arguments can be listed as small
  // integers.
  ops& bytes(std::initializer_list<int> values) {
    for (int v : values) out_ += static_cast<char>(v);
    return *this;
  }
  // Text goes as a single length byte followed by the characters.
  ops& text(const std::string& t) {
    out_ += static_cast<char>(t.size());
    out_ += t;
    return *this;
  }
  const std::string& str() const { return out_; }

 private:
  std::string out_;
};

net::packet_field bytes_field(std::int32_t id, const std::string& b) { return net::make_field_bytes(id, b); }

// Field 1 is zero here and 1 in the refusal seed below; field 5 holds the room count.
net::control_packet login_answer(const std::vector<std::string>& rooms) {
  net::control_packet p(control::room_command::login_answer);
  p.add_field(net::make_field_u8(1, 0));
  p.add_field(net::make_field_u32(5, static_cast<std::uint32_t>(rooms.size())));
  for (std::size_t i = 0; i < rooms.size(); ++i) {
    // Each room takes four consecutive field ids starting at 6, so "lounge" uses 6 to 9 and "den"
    // uses 10 to 13: room info, statistics, profile and config list, in that order.
    const auto b = static_cast<std::int32_t>(6 + 4 * i);
    control::room_info info;
    info.nickname = rooms[i];
    info.status = 3;
    p.add_field(bytes_field(b, control::write_room_info(info)));
    p.add_field(bytes_field(b + 1, control::write_statistics({10, 2})));
    p.add_field(bytes_field(b + 2, control::write_profile({"a", "b", "c", "d", 5, "f"})));
    p.add_field(bytes_field(b + 3, control::write_config_list({{1, "greeting", "hi", 0, ""}, {2, "limit", "9", 1, ""}})));
  }
  return p;
}

// Field 0 is a zero word, field 1 the data kind, field 2 the room name and field 3 the encoded
// records.
net::control_packet fetch_answer(std::uint8_t data_kind, const std::string& room, const std::string& data) {
  net::control_packet p(control::room_command::fetch_answer);
  p.add_field(net::make_field_u32(0, 0));
  p.add_field(net::make_field_u8(1, data_kind));
  p.add_field(bytes_field(2, room));
  p.add_field(bytes_field(3, data));
  return p;
}

void control_session() {
  net::control_packet greeting(control::room_command::greeting);
  // TLS established (verification passed, fingerprint AA11), connected, greeted, logged in to two rooms.
  ops start;
  // Every later session seed but the last two is built on a copy of this prefix, so changing it
  // changes all of them.
  start.bytes({8, 6, 12}).raw(greeting).raw(login_answer({"lounge", "den"}));

  // Every snapshot kind on "den" (the first name), with notices, then refreshed.
  ops snapshots = start;
  // Six kinds, from 0 to 5, each requested with the same trailing arguments.
  for (int kind = 0; kind < 6; ++kind) snapshots.bytes({2, kind, 2, 0});
  for (int i = 0; i < 6; ++i) snapshots.bytes({3, i});
  snapshots.raw(fetch_answer(control::data_kind::users, "den",
                             control::write_user_list({{"alice", 1, 0, 0, 0, 0, 0}, {"bob", 2, 0, 0, 0, 0, 0}})));
  snapshots.raw(fetch_answer(control::data_kind::operators, "den", control::write_operator_records({{"alice", 2}})));
  // Unasked for: the config is cached since the login.
  snapshots.raw(fetch_answer(control::data_kind::config, "den", control::write_config_list({{1, "greeting", "hey", 0, ""}})));
  {
    control::room_info attic;
    attic.nickname = "attic";
    net::control_packet change(control::room_command::room_list_change);
    change.add_field(net::make_field_u8(1, 0));
    // The new room travels as encoded room info in field 3, next to the u8 in field 1.
    change.add_field(bytes_field(3, control::write_room_info(attic)));
    snapshots.raw(change);
    net::control_packet stats(control::room_command::statistics);
    stats.add_field(bytes_field(1, "den"));
    stats.add_field(bytes_field(2, control::write_statistics({99, 3})));
    snapshots.raw(stats);
    net::control_packet users(control::room_command::users_changed);
    users.add_field(bytes_field(1, "den"));
    // Fields 2 and 3 hold a count of added users and their entry; fields 4 and 5 hold a count of
    // removed users and their names.
    users.add_field(net::make_field_u32(2, 1));
    users.add_field(bytes_field(3, control::write_user_entry({"carol", 1, 0, 0, 0, 0, 0})));
    users.add_field(net::make_field_u32(4, 1));
    users.add_field(bytes_field(5, "bob"));
    snapshots.raw(users);
  }
  for (int i = 0; i < 6; ++i) snapshots.bytes({13, i});
  write("fuzz_control_session", "snapshots", snapshots.str());

  // Edits applied and answered: profile item 1, an operator added.
  ops edits = snapshots;
  edits.bytes({4, 3, 1, 0}).text("abc").bytes({5, 3});
  {
    net::control_packet result(control::room_command::profile_result);
    // Field 0 is a zero word, field 1 the room, and the later fields echo the edited item and its
    // new text "abc".
    result.add_field(net::make_field_u32(0, 0));
    result.add_field(bytes_field(1, "den"));
    result.add_field(net::make_field_u32(2, 1));
    result.add_field(net::make_field_u32(3, 1));
    result.add_field(bytes_field(4, "abc"));
    result.add_field(net::make_field_u32(5, 1));
    result.add_field(net::make_field_u32(6, 1));
    result.add_field(net::make_field_u32(7, 0));
    edits.raw(result);
  }
  edits.bytes({4, 5, 1}).text("Carol").bytes({3, 5, 5});
  {
    net::control_packet result(control::room_command::operators_result);
    result.add_field(net::make_field_u32(0, 0));
    result.add_field(bytes_field(1, "den"));
    result.add_field(net::make_field_u32(2, 1));
    // The operator result names "carol" in lower case although the edit typed "Carol".
    result.add_field(bytes_field(3, "carol"));
    result.add_field(net::make_field_u32(4, 3));
    result.add_field(net::make_field_u32(5, 0));
    edits.raw(result);
  }
  edits.bytes({4, 4, 1, 0, 1, 0}).text("bye").bytes({5, 4});  // config: the first name the snapshot has
  edits.bytes({6, 0, 7, 20, 13, 0});
  {
    net::control_packet notice(control::room_command::disconnect_notice);
    notice.add_field(bytes_field(1, "room_offline"));
    notice.add_field(net::make_field_u32(2, 3));
    edits.raw(notice);
  }
  edits.bytes({10, 11, 8, 4});
  write("fuzz_control_session", "edits", edits.str());

  // A certificate that did not verify: pinned on first use; then a refusal.
  ops pinned;
  pinned.bytes({8, 4, 12}).raw(greeting);
  net::control_packet refused(control::room_command::login_answer);
  // Field 1 set to 1 where the successful login answer has 0, with no room fields.
  refused.add_field(net::make_field_u8(1, 1));
  pinned.raw(refused).bytes({10});
  write("fuzz_control_session", "pinned_refused", pinned.str());

  // Built packets: logged in without rooms, then a room arrives.
  ops built;
  // Written as raw bytes so the harness builds these packets itself; the letters spell the room
  // name after its length byte 4.
  built.bytes({8, 6, 1, 1, 0, 1, 7, 2, 1, 0, 0, 3, 5, 4, 'h', 'a', 'l', 'l', 3, 2, 0, 2, 0, 7, 0, 13, 0});
  write("fuzz_control_session", "built", built.str());
}

}  // namespace

int main(int argc, char** argv) {
  // Exactly one argument is accepted; anything else prints usage and exits with status 2 before
  // writing.
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT_FOLDER\n", argv[0]);
    return 2;
  }
  // Set before the writers run, since write() joins every path to it.
  g_out = argv[1];
  room_records();
  central_exchange();
  control_session();
  return 0;
}
