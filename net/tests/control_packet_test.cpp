/*
 * Tests control_packet, a signed command number plus fields keyed by signed id. Its byte form is a
 * four-byte little-endian command followed by each non-empty field as a four-byte id, a four-byte
 * length and the value. The make_field_* helpers build typed fields, get_field finds one by id and
 * the typed accessors read it back. parse rebuilds a packet from bytes, keeping whatever it read
 * before any damage.
 */
#include "net/control_packet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace net {
namespace {

// Takes byte values, not hex text: each int becomes one char, so embedded zeros survive.
std::string hex_bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

TEST(ControlPacket, SerializesKnownLayouts) {
  // A default packet has command -1 and no fields.
  EXPECT_EQ(control_packet().serialize(), hex_bytes({0xFF, 0xFF, 0xFF, 0xFF}));

  control_packet p(103);
  p.add_field(make_field_u16(5, 1));
  // Command 103 is 0x67. The field adds id 5, length 2 and the value 1 as 01 00.
  EXPECT_EQ(p.serialize(), hex_bytes({0x67, 0, 0, 0, 5, 0, 0, 0, 2, 0, 0, 0, 1, 0}));
}

TEST(ControlPacket, WritesFieldsInAscendingSignedIdOrderAndSkipsEmptyOnes) {
  control_packet p(1);
  p.add_field(make_field_u8(7, 0x77));
  p.add_field(make_field_u8(0, 0x00));
  p.add_field(make_field_u8(-1, 0xEE));
  p.add_field(make_field_bytes(3, ""));
  // Ids sort as signed numbers, so -1 (FF FF FF FF) comes before 0 and 7 whatever the insertion
  // order. The empty id-3 field produces no bytes at all.
  EXPECT_EQ(p.serialize(), hex_bytes({1, 0, 0, 0,                                 //
                                      0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 0xEE,  //
                                      0, 0, 0, 0, 1, 0, 0, 0, 0x00,              //
                                      7, 0, 0, 0, 1, 0, 0, 0, 0x77}));

  control_packet parsed;
  ASSERT_TRUE(parsed.parse(p.serialize()));
  // A missing field comes back with id -1; that is how absence shows.
  EXPECT_EQ(parsed.get_field(3).id, -1);  // the empty field never travelled
  EXPECT_EQ(parsed.get_field(7).as_u8(), 0x77);
}

TEST(ControlPacket, FirstFieldOfAnIdWins) {
  control_packet p(1);
  p.add_field(make_field_u32(2, 10));
  p.add_field(make_field_u32(2, 20));
  // A second field with the same id does not replace the first: get_field answers the one added
  // first.
  EXPECT_EQ(p.get_field(2).as_u32(), 10u);
}

TEST(ControlPacket, RoundTripsEveryKindOfValue) {
  control_packet inner(42);
  inner.add_field(make_field_text(1, "inner"));

  control_packet p(-7);
  p.add_field(make_field_u8(1, 0xAB));
  p.add_field(make_field_u16(2, 0xBEEF));
  p.add_field(make_field_u32(3, 0xDEADBEEF));
  p.add_field(make_field_u64(4, 0x0123456789ABCDEFull));
  p.add_field(make_field_text(5, "room name"));
  p.add_field(make_field_bytes(6, std::string("a\0b", 3)));
  // A serialized packet can travel as a bytes field and be parsed again on its own.
  p.add_field(make_field_bytes(7, inner.serialize()));

  control_packet q;
  ASSERT_TRUE(q.parse(p.serialize()));
  EXPECT_EQ(q.command, -7);
  EXPECT_EQ(q.get_field(1).as_u8(), 0xAB);
  EXPECT_EQ(q.get_field(2).as_u16(), 0xBEEF);
  EXPECT_EQ(q.get_field(3).as_u32(), 0xDEADBEEFu);
  EXPECT_EQ(q.get_field(4).as_u64(), 0x0123456789ABCDEFull);
  EXPECT_EQ(q.get_field(5).as_bytes(), "room name");
  EXPECT_EQ(q.get_field(6).as_bytes(), std::string("a\0b", 3));

  control_packet nested;
  ASSERT_TRUE(nested.parse(q.get_field(7).as_bytes()));
  EXPECT_EQ(nested.command, 42);
  EXPECT_EQ(nested.get_field(1).as_bytes(), "inner");
}

// Each accessor answers only when the value has exactly its width, otherwise 0. A default field is
// absent and reads 0 too.
TEST(ControlPacket, TypedAccessorsCheckTheWidth) {
  const packet_field two_bytes = make_field_u16(1, 0x1234);
  EXPECT_EQ(two_bytes.as_u32(), 0u);
  EXPECT_EQ(two_bytes.as_u8(), 0u);
  EXPECT_EQ(two_bytes.as_u16(), 0x1234);
  const packet_field absent;
  EXPECT_FALSE(absent.present());
  EXPECT_EQ(absent.as_u32(), 0u);
}

struct ParseCase {
  const char* name;
  std::string body;
  bool ok;
  std::int32_t command;
  std::vector<std::pair<std::int32_t, std::string>> fields;
};

// Each case starts from command 99 and a stray field 50. A parse that fails before the command
// keeps 99, and the stray field is gone afterwards even on failure.
TEST(ControlPacket, ParseKeepsWhatPrecedesDamage) {
  const std::string field1 = hex_bytes({1, 0, 0, 0, 2, 0, 0, 0, 'h', 'i'});
  // Parsing stops at the first field it cannot take whole but still returns true once the command
  // is read. That covers a truncated value, a zero length, an id without a full length, and a
  // length too large for the remaining bytes. A repeated id keeps the earlier value.
  const std::vector<ParseCase> cases = {
      {"three bytes", hex_bytes({1, 2, 3}), false, 99, {}},
      {"command only", hex_bytes({5, 0, 0, 0}), true, 5, {}},
      {"second field truncated", hex_bytes({5, 0, 0, 0}) + field1 + hex_bytes({2, 0, 0, 0, 9, 0, 0, 0, 'x'}), true,
       5, {{1, "hi"}}},
      {"zero length ends the body",
       hex_bytes({5, 0, 0, 0}) + field1 + hex_bytes({2, 0, 0, 0, 0, 0, 0, 0}) + hex_bytes({3, 0, 0, 0, 1, 0, 0, 0, 'z'}),
       true, 5, {{1, "hi"}}},
      {"id without length", hex_bytes({5, 0, 0, 0}) + field1 + hex_bytes({2, 0, 0}), true, 5, {{1, "hi"}}},
      {"duplicate id keeps the first", hex_bytes({5, 0, 0, 0}) + field1 + hex_bytes({1, 0, 0, 0, 1, 0, 0, 0, 'X'}),
       true, 5, {{1, "hi"}}},
      {"length near 2^32 is not trusted", hex_bytes({5, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 'a'}), true, 5,
       {}},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    control_packet p(99);
    p.add_field(make_field_u8(50, 1));  // must be cleared by parse
    EXPECT_EQ(p.parse(c.body), c.ok);
    EXPECT_EQ(p.command, c.command);
    ASSERT_EQ(p.all_fields().size(), c.fields.size());
    for (const auto& [id, data] : c.fields) EXPECT_EQ(p.get_field(id).as_bytes(), data);
  }
}

}  // namespace
}  // namespace net
