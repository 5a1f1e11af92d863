#include "net/clock.h"

#include <chrono>
#include <thread>

namespace net {

std::int64_t now_ms() {
  using namespace std::chrono;
  const auto since_1970 = duration_cast<milliseconds>(system_clock::now().time_since_epoch());
  return since_1970.count() + k_epoch_1601_offset_ms;
}

void sleep_ms(std::int64_t milliseconds) {
  if (milliseconds > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }
}

std::tm local_time(std::time_t seconds) {
  // localtime_r writes into our own buffer, so unlike localtime() it needs
  // no process-wide lock.
  std::tm result{};
  localtime_r(&seconds, &result);
  return result;
}

}  // namespace net
