// Serialize and parse of typical control packets: a login answer carrying
// ten room records and a user update of 1,000 users. Reading the central
// server's item lists: whole items, and a last value cut short by the end.
#include <benchmark/benchmark.h>

#include <string>

#include "net/byte_stream.h"
#include "net/control_packet.h"

namespace {

// Builds one user record with id -1: a nickname, a u8 of i % 3, and u32 fields 3 to 7 holding i *
// f. For example, user 10 gets 30, 40, 50, 60 and 70.
net::control_packet user_entry(int i) {
  net::control_packet u(-1);
  const std::string nick = "user_" + std::to_string(i);
  u.add_field(net::make_field_text(1, nick.c_str()));
  u.add_field(net::make_field_u8(2, static_cast<std::uint8_t>(i % 3)));
  for (int f = 3; f <= 7; ++f) u.add_field(net::make_field_u32(f, static_cast<std::uint32_t>(i * f)));
  return u;
}

// Packet 114 holds the room name, the user count and one serialized user per field starting at id
// 3. A closing zero u32 goes at id 3 + users, so 1,000 users fill ids 3 to 1002 and the zero sits
// at 1003.
net::control_packet user_update(int users) {
  net::control_packet p(114);
  p.add_field(net::make_field_text(1, "demo-room"));
  p.add_field(net::make_field_u32(2, static_cast<std::uint32_t>(users)));
  for (int i = 0; i < users; ++i) p.add_field(net::make_field_bytes(3 + i, user_entry(i).serialize()));
  p.add_field(net::make_field_u32(3 + users, 0));
  return p;
}

// Packet 102 has a zero u32 at id 1, then each room serialized into a bytes field at id 10 + r.
// Each room has two text fields and 17 u32 fields (ids 3 to 19) holding f * r.
net::control_packet login_answer(int rooms) {
  net::control_packet p(102);
  p.add_field(net::make_field_u32(1, 0));
  for (int r = 0; r < rooms; ++r) {
    net::control_packet room(-1);
    const std::string name = "room_" + std::to_string(r);
    room.add_field(net::make_field_text(1, name.c_str()));
    room.add_field(net::make_field_text(2, "A room with a description of typical length for the list"));
    for (int f = 3; f < 20; ++f) room.add_field(net::make_field_u32(f, static_cast<std::uint32_t>(f * r)));
    p.add_field(net::make_field_bytes(10 + r, room.serialize()));
  }
  return p;
}

// The body size from the last pass feeds both the bytes-per-second rate and the body_bytes
// counter.
void BM_Serialize(benchmark::State& state, net::control_packet packet) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string body = packet.serialize();
    bytes = body.size();
    benchmark::DoNotOptimize(body);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["body_bytes"] = static_cast<double>(bytes);
}

void BM_Parse(benchmark::State& state, net::control_packet packet, bool nested) {
  // Serialized once, outside the loop, so only parsing is timed.
  const std::string body = packet.serialize();
  for (auto _ : state) {
    net::control_packet p;
    p.parse(body);
    if (nested) {
      // Readers parse every nested record, as the snapshot code does.
      for (const auto& [id, field] : p.all_fields()) {
        net::control_packet inner;
        // Only fields longer than 8 bytes are parsed as nested records; shorter ones are left as
        // an empty inner packet.
        if (field.data.size() > 8) inner.parse(field.data);
        benchmark::DoNotOptimize(inner);
      }
    }
    benchmark::DoNotOptimize(p);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}

// `items` whole items of `value_bytes` each, then, when `cut_short`, one
// that declares 65,535 bytes of which only 16 follow.
net::bytes item_list(int items, std::size_t value_bytes, bool cut_short) {
  net::byte_stream s;
  for (int i = 0; i < items; ++i) {
    // Each item's key is its index cast to 16 bits, and its value repeats the index cast to one
    // byte.
    s.put_item({static_cast<std::uint16_t>(i), net::bytes(value_bytes, static_cast<std::uint8_t>(i))});
  }
  if (cut_short) {
    s.put_item({0xFFFF, net::bytes(0xFFFF, 0x5A)});
    net::bytes out = s.data();
    // The item is written whole and then trimmed, removing 65,535 - 16 = 65,519 value bytes. This
    // leaves its header and the first 16 value bytes at the end of the stream.
    out.resize(out.size() - (0xFFFF - 16));
    return out;
  }
  return s.data();
}

void BM_ReadItems(benchmark::State& state, net::bytes plaintext) {
  for (auto _ : state) {
    net::item_map items = net::read_item_list(plaintext);
    benchmark::DoNotOptimize(items);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * plaintext.size()));
}

// Each input is built once, when the benchmark is registered. The cut-short case has no whole
// items before the truncated one.
BENCHMARK_CAPTURE(BM_ReadItems, reply_8_items_of_64, item_list(8, 64, false));
BENCHMARK_CAPTURE(BM_ReadItems, items_of_4096, item_list(16, 4096, false));
BENCHMARK_CAPTURE(BM_ReadItems, cut_short_65535, item_list(0, 0, true));
BENCHMARK_CAPTURE(BM_Serialize, login_answer_10_rooms, login_answer(10));
BENCHMARK_CAPTURE(BM_Parse, login_answer_10_rooms, login_answer(10), true);
BENCHMARK_CAPTURE(BM_Serialize, user_update_1000, user_update(1000));
BENCHMARK_CAPTURE(BM_Parse, user_update_1000, user_update(1000), true);

}  // namespace

BENCHMARK_MAIN();
