/*
 * Tests byte_stream, a byte buffer written with put_* calls and read back with get_* calls from a
 * moving position, in a byte order that can change mid-stream. On top of it sit TLV items: a
 * big-endian two-byte type and two-byte length around a value. The make_*_item helpers build
 * items, and read_item_list folds a whole buffer into an item_map keyed by type. Reads past the
 * end yield zeros rather than failing, and the table below records how far each one moves the
 * position.
 */
#include "net/byte_stream.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace net {
namespace {

// The flag only affects numbers put or got after it changes. So 0x1234 is written 12 34 first,
// then 34 12.
TEST(ByteStream, WritesInTheCurrentByteOrder) {
  byte_stream s;
  s.put_u16(0x1234);
  s.put_u32(0x01020304);
  s.set_little_endian(true);
  s.put_u16(0x1234);
  s.put_u32(0x01020304);
  EXPECT_EQ(s.data(), (bytes{0x12, 0x34, 1, 2, 3, 4, 0x34, 0x12, 4, 3, 2, 1}));

  // A reader over existing bytes starts at position 0 and big-endian, like a fresh writer, hence
  // the switch before the second pair.
  byte_stream r(s.data());
  EXPECT_EQ(r.get_u16(), 0x1234);
  EXPECT_EQ(r.get_u32(), 0x01020304u);
  r.set_little_endian(true);
  EXPECT_EQ(r.get_u16(), 0x1234);
  EXPECT_EQ(r.get_u32(), 0x01020304u);
  EXPECT_EQ(r.remaining(), 0u);
}

TEST(ByteStream, ItemsAreBigEndianFramedWithLittleEndianNumbers) {
  byte_stream s;
  s.put_item(make_bytes_item(0x22, bytes{7, 8, 9}));
  s.put_item(make_u16_item(1, 0x1234));
  s.put_item(make_counted_item(2, bytes{'a', 'b'}));
  // Type and length are big-endian. The u16 value 0x1234 is stored as 34 12. The counted value is
  // a little-endian count 2 0 plus its bytes, so its length field says 4.
  EXPECT_EQ(s.data(), (bytes{0, 0x22, 0, 3, 7, 8, 9,  //
                             0, 1, 0, 2, 0x34, 0x12,  //
                             0, 2, 0, 4, 2, 0, 'a', 'b'}));
  EXPECT_FALSE(s.little_endian());  // helpers leave the stream big-endian

  const item_map items = read_item_list(s.data());
  EXPECT_EQ(item_u16(items.at(1)), 0x1234);
  EXPECT_EQ(item_counted(items.at(2)), (bytes{'a', 'b'}));
}

// The map holds one entry per type, so the later type-1 text replaces the earlier one.
TEST(ByteStream, RepeatedItemTypeKeepsTheLaterValue) {
  byte_stream s;
  s.put_item(make_text_item(1, "first"));
  s.put_item(make_text_item(2, "other"));
  s.put_item(make_text_item(1, "second"));
  const item_map items = read_item_list(s.data());
  EXPECT_EQ(items.size(), 2u);
  EXPECT_EQ(item_text(items.at(1)), "second");
}

// Type 2, length 65,535, then only 300 bytes of the value.
bytes longest_item_cut_short() {
  // 0xFFFF is the largest length two bytes can announce. The ramp of real bytes can be told apart
  // from zero fill.
  bytes data{0, 2, 0xFF, 0xFF};
  for (std::size_t i = 0; i < 300; ++i) data.push_back(static_cast<std::uint8_t>(i * 7 + 1));
  return data;
}

// A short fixed-width read answers 0 yet moves by its full width, while a one-byte read at the
// very end leaves the position alone.
TEST(ByteStream, ReadsPastTheEndYieldZeros) {
  struct Case {
    const char* name;
    bytes data;
    std::function<void(byte_stream&)> check;
  };
  const std::vector<Case> cases = {
      {"u8 at end keeps position", {},
       [](byte_stream& s) {
         EXPECT_EQ(s.get_u8(), 0);
         EXPECT_EQ(s.position(), 0u);
       }},
      {"short u16 moves by 2", {0xAA},
       [](byte_stream& s) {
         EXPECT_EQ(s.get_u16(), 0);
         EXPECT_EQ(s.position(), 2u);
         EXPECT_EQ(s.remaining(), 0u);
       }},
      {"short u32 moves by 4", {1, 2, 3},
       [](byte_stream& s) {
         EXPECT_EQ(s.get_u32(), 0u);
         EXPECT_EQ(s.position(), 4u);
       }},
      {"counted string stops at the end", {5, 0, 'a', 'b'},
       [](byte_stream& s) {
         // The count 5 claims more than the two bytes present, so the read returns just those two.
         EXPECT_EQ(s.get_counted(), (bytes{'a', 'b'}));
         EXPECT_EQ(s.remaining(), 0u);
       }},
      {"item value cut short is zero-filled", {0, 9, 0, 4, 'x'},
       [](byte_stream& s) {
         // The value keeps its announced length of 4, with the missing bytes zero.
         const tlv_item item = s.get_item();
         EXPECT_EQ(item.type, 9);
         EXPECT_EQ(item.value, (bytes{'x', 0, 0, 0}));
         EXPECT_EQ(s.remaining(), 0u);
       }},
      {"item with none of its value present", {0, 9, 0, 3},
       [](byte_stream& s) {
         EXPECT_EQ(s.get_item().value, (bytes{0, 0, 0}));
         EXPECT_EQ(s.position(), 7u);
       }},
      {"longest item cut short keeps what is there", longest_item_cut_short(),
       [](byte_stream& s) {
         const tlv_item item = s.get_item();
         EXPECT_EQ(item.type, 2);
         bytes expected(0xFFFF, 0);
         for (std::size_t i = 0; i < 300; ++i) expected[i] = static_cast<std::uint8_t>(i * 7 + 1);
         EXPECT_EQ(item.value, expected);
         // The position becomes 4 + 65535, far past the 304 real bytes. An item read from there
         // has an empty value, not a zero-filled one.
         EXPECT_EQ(s.position(), 4u + 0xFFFF);
         EXPECT_EQ(s.get_item().value, bytes{});  // read from past the end
       }},
      {"item list over a torn header ends", {0, 1, 0, 1, 'q', 0},
       [](byte_stream& s) {
         item_map m;
         s.get_items(m);
         EXPECT_EQ(item_text(m.at(1)), "q");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    byte_stream s(c.data);
    c.check(s);
  }
}

// reset empties the data but keeps little-endian, while clear also returns to big-endian.
TEST(ByteStream, ClearAndResetDifferOnTheByteOrder) {
  byte_stream s;
  s.set_little_endian(true);
  s.put_u8(1);
  s.reset();
  EXPECT_TRUE(s.little_endian());
  EXPECT_TRUE(s.data().empty());
  s.clear();
  EXPECT_FALSE(s.little_endian());
}

}  // namespace
}  // namespace net
