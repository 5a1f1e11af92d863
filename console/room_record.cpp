#include "console/room_record.h"

#include <atomic>
#include <chrono>
#include <openssl/evp.h>
#include <string>

namespace console {

std::wstring RoomIdFor(std::uint64_t milliseconds_since_1601, std::int64_t seconds_since_1970) {
  std::string text = std::to_string(milliseconds_since_1601) + "|" + std::to_string(seconds_since_1970);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
  static constexpr wchar_t kHex[] = L"0123456789ABCDEF";
  std::wstring id;
  for (unsigned int i = 0; i < length; ++i) {
    id += kHex[digest[i] >> 4];
    id += kHex[digest[i] & 0xF];
  }
  return id;
}

std::wstring NewRoomId() {
  // 1601-01-01 lies 11644473600 seconds before the Unix epoch.
  constexpr std::uint64_t kEpochOffsetMs = 11644473600000ull;
  auto since_1970 = std::chrono::system_clock::now().time_since_epoch();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_1970).count();
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_1970).count();
  // Two ids asked for within one millisecond would be the same room record:
  // each id takes a millisecond of its own.
  static std::atomic<std::uint64_t> last_issued{0};
  std::uint64_t stamp = static_cast<std::uint64_t>(ms) + kEpochOffsetMs;
  std::uint64_t previous = last_issued.load();
  do {
    if (stamp <= previous) stamp = previous + 1;
  } while (!last_issued.compare_exchange_weak(previous, stamp));
  return RoomIdFor(stamp, seconds);
}

}  // namespace console
