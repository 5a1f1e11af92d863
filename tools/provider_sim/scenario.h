#pragma once
// What the simulated provider knows: its rooms with their passwords and the
// answer each lookup gets, how registrations are answered, and the faults to
// inject. Loaded from a JSON file and validated as a whole before anything
// listens, so a typo stops the simulator instead of surprising a test.

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace provider_sim {

// What happens to the reply of a request.
enum class reply_fault {
  none,
  never_answer,    // read the request, send nothing, keep the connection open
  garbage,         // the reply with its first byte changed from the marker
  corrupt_record,  // a well-framed reply whose encrypted record cannot be opened
};

// Every member left empty defers to a wider setting (room → command line).
struct fault_modes {
  // Close the connection instead of answering the first N requests for a
  // name (counted per name for the life of the server), then behave.
  std::optional<std::uint32_t> close_after_key_exchange{};
  std::optional<bool> one_byte_pieces{};  // every byte in a write of its own
  std::optional<reply_fault> reply{};

  // Members set here win over `wider`'s.
  fault_modes over(const fault_modes& wider) const;
};

struct lookup_outcome {
  enum class kind {
    address,       // positive reply carrying the room server's host and port
    central_error, // status 0 with the error in item 16 (1, 2, 11, 15, ...)
    refusal,       // positive reply whose central answer has error 2 and `code`
    answer_error,  // positive reply whose central answer has error `code`
  };
  kind what = kind::address;
  std::string host = "127.0.0.1";
  std::uint16_t port = 0;
  std::uint32_t code = 0;
};

struct room_entry {
  std::string password;
  lookup_outcome outcome;
  fault_modes faults;
};

struct registration_outcome {
  bool omit_item_2 = false;  // status alone: the client must treat it as a failure
  std::uint32_t status = 1;  // 1 accepted, 2 name refused, anything else: other failure
};

struct scenario {
  std::map<std::string, room_entry> rooms;
  registration_outcome registration_default;
  std::map<std::string, registration_outcome> registrations;

  const registration_outcome& registration_for(const std::string& name) const;
};

// Central-server error numbers of a status-0 lookup reply.
inline constexpr std::uint32_t error_wrong_password = 1;
inline constexpr std::uint32_t error_room_not_exists = 2;
inline constexpr std::uint32_t error_room_offline = 11;
inline constexpr std::uint32_t error_system_down = 15;

// Thrown with "source: what went wrong".
class scenario_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Larger files are refused before they are read.
inline constexpr std::size_t max_scenario_bytes = 4 * 1024 * 1024;

scenario parse_scenario(std::string_view json_text, const std::string& source);
scenario load_scenario(const std::string& path);

}  // namespace provider_sim
