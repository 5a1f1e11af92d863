/*
 * Tests the central server wire layer: message framing, the key exchange that yields a session
 * key, and the encrypted lookup, registration and reply payloads. Framing is fed one byte at a
 * time to show that extract_message waits for whole messages. The key exchange runs both sides
 * in-process and feeds the keys to net::message_cipher. Request tests seal a payload with one
 * cipher and read it back with another holding the same key, then check each numbered item.
 */
#include "control/central_protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace control::central {
namespace {

// Copies the characters of s as raw bytes, so b("") is an empty buffer.
bytes b(const std::string& s) { return bytes(s.begin(), s.end()); }

TEST(CentralMessages, FramingSurvivesOneBytePiecesAndRejectsGarbage) {
  const bytes first = encode_message(type_key_exchange, 1, b("abc"));
  const bytes second = encode_message(type_reply, 0x0203, b(""));
  EXPECT_EQ(first, (bytes{0x11, 1, 0, 1, 0, 3, 'a', 'b', 'c'}));

  bytes stream;
  std::vector<message> got;
  // Each byte is appended and extraction is retried, so every incomplete prefix is tried and none
  // may be taken as a message.
  for (std::uint8_t byte : first) {
    stream.push_back(byte);
    message m;
    while (extract_message(stream, m) == extract_result::message) got.push_back(m);
  }
  stream.insert(stream.end(), second.begin(), second.end());
  message m;
  while (extract_message(stream, m) == extract_result::message) got.push_back(m);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].payload, b("abc"));
  EXPECT_EQ(got[1].type, type_reply);
  EXPECT_EQ(got[1].sequence, 0x0203);
  // Both messages were consumed from the stream as they were extracted.
  EXPECT_TRUE(stream.empty());

  // Differs from a valid empty message only in its leading byte, and extract_message refuses it
  // outright rather than waiting for more.
  bytes garbage = {0x12, 1, 0, 1, 0, 0};
  EXPECT_EQ(extract_message(garbage, m), extract_result::garbage);
}

TEST(CentralKeyExchange, BothSidesDeriveTheSameKey) {
  server_key_exchange server;
  // ok() is false when the server side could not set up its offer, and nothing after it would mean
  // anything then.
  ASSERT_TRUE(server.ok());
  session_key client_key{}, server_key{};
  // answer_key_offer derives the client key at once and returns the payload to send; the server
  // then derives its key from that answer alone.
  const auto answer = answer_key_offer(server.offer_payload(), client_key);
  ASSERT_TRUE(answer);
  ASSERT_TRUE(server.accept_answer(answer->payload, server_key));
  EXPECT_EQ(client_key, server_key);
  // An all-zero key would also compare equal on both sides, so equality alone proves nothing.
  EXPECT_NE(client_key, session_key{});

  // The keyed ciphers interoperate.
  net::message_cipher a, c;
  ASSERT_TRUE(a.set_key(client_key));
  ASSERT_TRUE(c.set_key(server_key));
  const auto record = a.seal(b("lookup"));
  ASSERT_TRUE(record);
  EXPECT_EQ(c.open(*record), b("lookup"));
}

// The answer goes out before the client derives; the server can key itself
// from the answer alone. Every exchange draws a fresh key pair, used once.
TEST(CentralKeyExchange, TwoStepsAnswerFirstWithAFreshKeyEachTime) {
  server_key_exchange server;
  session_key client_key{}, server_key{};
  client_key_exchange first;
  // finish before start has no key pair to use, so it fails.
  EXPECT_FALSE(first.finish(client_key));  // nothing started
  const auto answer = first.start(server.offer_payload());
  ASSERT_TRUE(answer);
  ASSERT_TRUE(server.accept_answer(answer->payload, server_key));
  ASSERT_TRUE(first.finish(client_key));
  EXPECT_EQ(client_key, server_key);
  EXPECT_FALSE(first.finish(client_key));  // the key pair is gone

  client_key_exchange second;
  const auto other = second.start(server.offer_payload());
  ASSERT_TRUE(other);
  // A second exchange against the same offer gives a different answer, so the key pair is drawn
  // per exchange.
  EXPECT_NE(other->payload, answer->payload);
}

TEST(CentralKeyExchange, RefusesMalformedOrOutOfRangeOffers) {
  server_key_exchange server;
  const bytes good = server.offer_payload();
  net::byte_stream in(good);
  // Skips the leading 32-bit value so that p and g can be read out of the server's own offer.
  in.get_u32();
  const bytes p = in.get_counted(), g = in.get_counted();

  // Builds an offer with a zero leading word and three counted values, reusing the real prime and
  // generator so that only the value under test is wrong.
  auto offer_with = [&](const bytes& prime, const bytes& gen, const bytes& y) {
    net::byte_stream s;
    s.put_u32(0);
    s.put_counted(prime);
    s.put_counted(gen);
    s.put_counted(y);
    return s.data();
  };
  // p as a magnitude, to build values around it.
  const bytes p_magnitude(p.begin() + 4 + (p[4] == 0 ? 1 : 0), p.end());
  bytes p_minus_1 = p_magnitude;
  // Because p is odd its last byte is at least 1, so subtracting 1 never borrows.
  p_minus_1.back() = static_cast<std::uint8_t>(p_minus_1.back() - 1);  // p is odd
  bytes p_plus_2 = p_magnitude;
  p_plus_2.back() = static_cast<std::uint8_t>(p_plus_2.back() + 2);  // no carry: p ends in ...FF? checked below
  bytes negative_y = {0, 0, 0, 1, 0x85};  // top bit set without a zero byte: negative

  struct Case {
    const char* name;
    bytes offer;
  };
  // The boundary values 1, p - 1, p and p + 2 are each refused, as are a negative y, a count
  // running past the data and a prime longer than max_prime_bytes.
  std::vector<Case> cases = {
      {"empty", {}},
      {"y = 1", offer_with(p, g, mpi_from_bytes(bytes{1}))},
      {"y = p - 1", offer_with(p, g, mpi_from_bytes(p_minus_1))},
      {"y = p", offer_with(p, g, p)},
      {"negative y", offer_with(p, g, negative_y)},
      {"length runs past the data", offer_with(p, g, bytes{0, 0, 0, 9, 1})},
      {"prime too large", offer_with(mpi_from_bytes(bytes(max_prime_bytes + 1, 0xFF)), g, mpi_from_bytes(bytes{5}))},
  };
  // Added only when the last byte is at most 0xFD, so adding 2 cannot wrap and the value really is
  // p + 2.
  if (p_magnitude.back() <= 0xFD) cases.push_back({"y = p + 2", offer_with(p, g, mpi_from_bytes(p_plus_2))});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    session_key key{};
    key[0] = 0x77;
    // Every offer must be refused, and the marker byte shows that a refused offer writes nothing
    // into the key.
    EXPECT_FALSE(answer_key_offer(c.offer, key));
    EXPECT_EQ(key[0], 0x77);  // untouched
  }
}

TEST(CentralKeyExchange, ShortSecretsFillTheBufferFromItsEnd) {
  session_key key{};
  key.fill(0xEE);
  // k = 3, m = 5: byte 3 = byte 2 + 1, byte 4 = byte 1 + 1.
  EXPECT_TRUE(derive_session_key(bytes{10, 20, 30}, 5, key));
  // Traced: bytes 0 to 2 copy 10, 20, 30; byte 3 is 30 + 1 = 31, byte 4 is 20 + 1 = 21, and only
  // the first m = 5 bytes are written.
  EXPECT_EQ(key[0], 10);
  EXPECT_EQ(key[2], 30);
  EXPECT_EQ(key[3], 31);
  EXPECT_EQ(key[4], 21);
  EXPECT_EQ(key[5], 0xEE);  // beyond the buffer: unchanged

  bytes full(40);
  for (std::size_t i = 0; i < full.size(); ++i) full[i] = static_cast<std::uint8_t>(i);
  // A 40-byte secret is more than needed and is copied in order from its start, so byte 31 holds
  // 31.
  derive_session_key(full, 40, key);
  EXPECT_EQ(key[31], 31);
}

// With no secret byte the fill rule would start from byte m of an m-byte
// buffer; the derivation refuses instead and leaves the key alone.
TEST(CentralKeyExchange, AnEmptySecretIsRefused) {
  // Zero, one and 256 prime bytes all fail alike, so the refusal depends on the empty secret, not
  // on m.
  for (std::size_t prime_bytes : {std::size_t{0}, std::size_t{1}, std::size_t{256}}) {
    SCOPED_TRACE(prime_bytes);
    session_key key{};
    key.fill(0x77);
    EXPECT_FALSE(derive_session_key(bytes{}, prime_bytes, key));
    for (std::uint8_t b : key) EXPECT_EQ(b, 0x77);
  }
}

TEST(CentralRequests, LookupCarriesEveryItem) {
  // Both ciphers share one fixed key, which is all a round trip needs.
  session_key key{};
  key.fill(3);
  net::message_cipher client, server;
  client.set_key(key);
  server.set_key(key);
  client_identity who;
  who.installation = {1, 2, 3, 0xA0B0C0D0};
  who.version = {0x101, 0x102, 0x12345};

  // The request is built from a control packet, as a caller would pass it, and then parsed back
  // into a lookup request.
  const auto request = lookup_from_packet(make_lookup_packet("demo", "pw"));
  ASSERT_TRUE(request);
  const auto payload = lookup_payload(*request, who, client);
  ASSERT_TRUE(payload);
  const auto received = read_request(*payload, server);
  ASSERT_TRUE(received);
  EXPECT_EQ(received->kind, payload_lookup);
  const net::item_map& items = received->items;
  EXPECT_EQ(net::item_text(items.at(1)), "demo");
  EXPECT_EQ(net::item_text(items.at(2)), "pw");
  EXPECT_EQ(net::item_text(items.at(3)), "holvane");
  EXPECT_TRUE(items.at(4).empty());
  EXPECT_EQ(net::item_text(items.at(5)), "en");
  EXPECT_EQ(net::item_text(items.at(6)), "us");
  // Version words travel as 16-bit items, so 0x12345 arrives as 0x2345.
  EXPECT_EQ(net::item_u16(items.at(7)), 1);
  EXPECT_EQ(net::item_u16(items.at(8)), 2);
  EXPECT_EQ(net::item_u16(items.at(9)), 0x2345);
  EXPECT_EQ(net::item_text(items.at(0x20)), "cw");
  EXPECT_EQ(items.at(0x22), (bytes{4, 0, 'd', 'e', 'm', 'o', 2, 0, 'p', 'w', 0, 0, 128, 128, 1, 0}));
  // The four installation words are written little-endian, so 0xA0B0C0D0 appears as D0 C0 B0 A0.
  EXPECT_EQ(items.at(0x30), (bytes{1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 0xD0, 0xC0, 0xB0, 0xA0}));
  EXPECT_EQ(net::item_u16(items.at(0x23)), 0);
  net::control_packet nested;
  // Item 0x60 holds a counted text that is itself a serialized control packet, with command -1,
  // repeating the name and password.
  ASSERT_TRUE(nested.parse(net::item_text(net::item_counted(items.at(0x60)))));
  EXPECT_EQ(nested.command, -1);
  EXPECT_EQ(nested.get_field(0).as_bytes(), "demo");
  EXPECT_EQ(nested.get_field(1).as_bytes(), "pw");
}

TEST(CentralRequests, RegistrationCarriesEveryItem) {
  session_key key{};
  net::message_cipher client, server;
  client.set_key(key);
  server.set_key(key);
  // Registration goes through the same round trip with a default identity, and its item 0x22 must
  // match byte for byte.
  const auto request = registration_from_packet(make_registration_packet("room", {"a", "b", "c", "d", "e"}, 7));
  ASSERT_TRUE(request);
  const auto received = read_request(*registration_payload(*request, client_identity{}, client), server);
  ASSERT_TRUE(received);
  EXPECT_EQ(received->kind, payload_registration);
  EXPECT_EQ(net::item_text(received->items.at(1)), "room");
  EXPECT_EQ(net::item_text(received->items.at(2)), "a");
  EXPECT_EQ(net::item_text(received->items.at(3)), "s");
  EXPECT_EQ(received->items.at(0x22), (bytes{4, 0, 'r', 'o', 'o', 'm', 1, 0, 'a', 0, 0, 1, 0, 'b', 1, 0, 'c', 1, 0,
                                             'd', 7, 0, 0, 0, 1, 0, 'e', 0, 0, 0, 0}));
}

TEST(CentralReplies, InnerResults) {
  session_key key{};
  net::message_cipher server, client;
  server.set_key(key);
  client.set_key(key);
  const std::string answer = make_central_answer_address("127.0.0.1", 4000).serialize();
  struct Case {
    const char* name;
    std::uint16_t cls, subtype;
    std::vector<net::tlv_item> items;
    std::int32_t command;  // 0: no result
    std::uint32_t field0;
  };
  // Lookup replies, class 0x21 subtype 0x22, give 202 with the answer address, or 203 with item 16
  // when the status is not 1 or is missing. Registration replies, class 0x22 subtype 1, give 101
  // on status 1, otherwise 102 with 1 for status 2 and 2 for anything else, even without item 2.
  // Any other pair gives no result.
  const std::vector<Case> cases = {
      {"lookup answered", 0x21, 0x22, {net::make_u16_item(1, 1), net::make_text_item(128, answer)}, 202, 0},
      {"lookup room offline", 0x21, 0x22, {net::make_u16_item(1, 0), net::make_u16_item(16, 11)}, 203, 11},
      {"lookup without status", 0x21, 0x22, {net::make_u16_item(16, 3)}, 203, 3},
      {"registration accepted", 0x22, 1, {net::make_u32_item(1, 1), net::make_u32_item(2, 0)}, 101, 0},
      {"registration name refused", 0x22, 1, {net::make_u32_item(1, 2), net::make_u32_item(2, 0)}, 102, 1},
      {"registration other status", 0x22, 1, {net::make_u32_item(1, 5), net::make_u32_item(2, 0)}, 102, 2},
      {"registration without item 2", 0x22, 1, {net::make_u32_item(1, 2)}, 102, 2},
      {"other class", 0x21, 0x23, {net::make_u16_item(1, 1)}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto inner = inner_result_for_reply(*reply_payload(c.cls, c.subtype, c.items, server), client);
    if (c.command == 0) {
      EXPECT_FALSE(inner);
      continue;
    }
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->command, c.command);
    if (c.command == 202) {
      EXPECT_EQ(inner->get_field(0).as_bytes(), answer);
    } else if (c.command != 101) {
      EXPECT_EQ(inner->get_field(0).as_u32(), c.field0);
    }
  }
  // A reply torn inside its record still ends the lookup, as a refusal.
  bytes torn = *reply_payload(0x21, 0x22, {net::make_u16_item(1, 1)}, server);
  // Cutting three bytes leaves a record that cannot be opened, yet the result is still command 203
  // rather than nothing.
  torn.resize(torn.size() - 3);
  const auto inner = inner_result_for_reply(torn, client);
  ASSERT_TRUE(inner);
  EXPECT_EQ(inner->command, 203);
}

}  // namespace
}  // namespace control::central
