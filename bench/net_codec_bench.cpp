// Serialize and parse of typical control packets: a login answer carrying
// ten room records and a user update of 1,000 users.
#include <benchmark/benchmark.h>

#include <string>

#include "net/control_packet.h"

namespace {

net::control_packet user_entry(int i) {
  net::control_packet u(-1);
  const std::string nick = "user_" + std::to_string(i);
  u.add_field(net::make_field_text(1, nick.c_str()));
  u.add_field(net::make_field_u8(2, static_cast<std::uint8_t>(i % 3)));
  for (int f = 3; f <= 7; ++f) u.add_field(net::make_field_u32(f, static_cast<std::uint32_t>(i * f)));
  return u;
}

net::control_packet user_update(int users) {
  net::control_packet p(114);
  p.add_field(net::make_field_text(1, "demo-room"));
  p.add_field(net::make_field_u32(2, static_cast<std::uint32_t>(users)));
  for (int i = 0; i < users; ++i) p.add_field(net::make_field_bytes(3 + i, user_entry(i).serialize()));
  p.add_field(net::make_field_u32(3 + users, 0));
  return p;
}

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
  const std::string body = packet.serialize();
  for (auto _ : state) {
    net::control_packet p;
    p.parse(body);
    if (nested) {
      // Readers parse every nested record, as the snapshot code does.
      for (const auto& [id, field] : p.all_fields()) {
        net::control_packet inner;
        if (field.data.size() > 8) inner.parse(field.data);
        benchmark::DoNotOptimize(inner);
      }
    }
    benchmark::DoNotOptimize(p);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}

BENCHMARK_CAPTURE(BM_Serialize, login_answer_10_rooms, login_answer(10));
BENCHMARK_CAPTURE(BM_Parse, login_answer_10_rooms, login_answer(10), true);
BENCHMARK_CAPTURE(BM_Serialize, user_update_1000, user_update(1000));
BENCHMARK_CAPTURE(BM_Parse, user_update_1000, user_update(1000), true);

}  // namespace

BENCHMARK_MAIN();
