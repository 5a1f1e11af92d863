// Settings store with 50 remembered rooms: loading them all at start, and the
// one write at shut-down that saves every room's flags and placement. Each
// write replaces the file atomically, fsync included, so the file system
// under $TMPDIR decides much of the save time.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "console/room_record.h"
#include "console/settings_store.h"

namespace {

constexpr int kRooms = 50;

class Fixture {
 public:
  Fixture() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/holvane-bench-XXXXXX";
    folder_ = mkdtemp(pattern.data());
    settings = std::make_unique<console::SettingsStore>(std::make_unique<platform::RegistryStore>(folder_ + "/holvane"),
                                                        console::MakeNoVault());
    settings->SetKeyWords({0x01020304u, 0x05060708u, 0x090A0B0Cu, 0});
    for (int i = 0; i < kRooms; ++i) {
      console::SettingsStore::RoomState room;
      room.id = console::RoomIdFor(13339564800000ull + static_cast<unsigned>(i), 1695091200);
      room.credentials = {"room_nickname_" + std::to_string(i), "password-" + std::to_string(i), true, true};
      room.position = {10 * i, 20 * i, 10 * i + 640, 20 * i + 480};
      rooms.push_back(room);
      settings->SaveRoomCredentials(room.id, room.credentials, console::CredentialsWrite::kEverything);
    }
    settings->SaveRoomsOnExit(rooms);
  }
  ~Fixture() { std::filesystem::remove_all(folder_); }

  std::unique_ptr<console::SettingsStore> settings;
  std::vector<console::SettingsStore::RoomState> rooms;

 private:
  std::string folder_;
};

void BM_LoadRoomRecords(benchmark::State& state) {
  Fixture fixture;
  for (auto _ : state) {
    std::vector<console::RoomRecord> records = fixture.settings->LoadRoomRecords();
    if (records.size() != kRooms) state.SkipWithError("wrong number of rooms");
    benchmark::DoNotOptimize(records);
  }
}
BENCHMARK(BM_LoadRoomRecords)->Unit(benchmark::kMillisecond);

void BM_SaveRoomsOnExit(benchmark::State& state) {
  Fixture fixture;
  for (auto _ : state) {
    fixture.rooms[0].visible = !fixture.rooms[0].visible;
    fixture.settings->SaveRoomsOnExit(fixture.rooms);
  }
}
BENCHMARK(BM_SaveRoomsOnExit)->Unit(benchmark::kMillisecond);

// One room's placement: a whole read-modify-write of the 50-room store.
void BM_SaveOneRoomPlacement(benchmark::State& state) {
  Fixture fixture;
  bool visible = false;
  for (auto _ : state) {
    visible = !visible;
    fixture.settings->SaveRoomPlacement(fixture.rooms[7].id, {1, 2, 3, 4}, visible);
  }
}
BENCHMARK(BM_SaveOneRoomPlacement)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
