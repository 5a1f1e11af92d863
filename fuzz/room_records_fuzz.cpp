// The room records of every snapshot kind over arbitrary bytes: the first
// byte picks the reader. Whatever a reader makes of the bytes must survive
// the matching writer and the reader again unchanged, so a record the client
// caches reads back the same when the simulator or a tool writes it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "control/room_records.h"

namespace {

template <typename T>
void expect_equal(const T& a, const T& b) {
  if (!(a == b)) std::abort();
}

void profile_items(const control::room_profile& profile) {
  // Each item's text sets the item back to the same value.
  for (std::int32_t item = 1; item <= 6; ++item) {
    control::room_profile again = profile;
    if (!control::set_profile_item(again, item, control::profile_item_text(profile, item))) std::abort();
    expect_equal(again, profile);
  }
  control::room_profile probe;
  if (control::set_profile_item(probe, 0, "x") || control::set_profile_item(probe, 7, "x")) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 7) {
    case 0: {  // room list
      const control::room_info info = control::read_room_info(bytes);
      expect_equal(control::read_room_info(control::write_room_info(info)), info);
      break;
    }
    case 1: {  // statistics
      const control::room_statistics statistics = control::read_statistics(bytes);
      expect_equal(control::read_statistics(control::write_statistics(statistics)), statistics);
      break;
    }
    case 2: {  // one user
      const control::user_entry user = control::read_user_entry(bytes);
      expect_equal(control::read_user_entry(control::write_user_entry(user)), user);
      break;
    }
    case 3: {  // user list
      const std::vector<control::user_entry> users = control::read_user_list(bytes);
      expect_equal(control::read_user_list(control::write_user_list(users)), users);
      break;
    }
    case 4: {  // profile
      const control::room_profile profile = control::read_profile(bytes);
      expect_equal(control::read_profile(control::write_profile(profile)), profile);
      profile_items(profile);
      break;
    }
    case 5: {  // configuration
      const control::config_map config = control::read_config_list(bytes);
      std::vector<control::config_entry> entries;
      for (const auto& [name, entry] : config) {
        if (name != entry.name) std::abort();
        entries.push_back(entry);
      }
      expect_equal(control::read_config_list(control::write_config_list(entries)), config);
      break;
    }
    default: {  // operators
      const std::map<std::string, std::int32_t> operators = control::read_operator_records(bytes);
      std::vector<control::operator_entry> entries;
      for (const auto& [nickname, level] : operators) {
        if (control::fold_nickname(nickname) != nickname || level < 0 || level > 255) std::abort();
        entries.push_back(control::operator_entry{nickname, level});
      }
      expect_equal(control::read_operator_records(control::write_operator_records(entries)), operators);
      break;
    }
  }
  return 0;
}
