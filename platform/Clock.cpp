/*
 * Supplies the machine's clock behind the Clock interface: a steady-clock millisecond count that
 * changes to the system time do not move, and the local calendar time with its UTC offset, both
 * served by the single static instance that SystemClock returns.
 */
#include "platform/Clock.h"

#include <chrono>
#include <ctime>

namespace tv::platform {

namespace {

class RealClock : public Clock {
 public:
  std::uint64_t MonotonicMilliseconds() const override {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
  }

  LocalTime Now() const override {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    LocalTime result;
    // tm counts years from 1900 and months from 0, so tm_mon 0 becomes month 1.
    result.year = local.tm_year + 1900;
    result.month = local.tm_mon + 1;
    result.day = local.tm_mday;
    result.hour = local.tm_hour;
    result.minute = local.tm_min;
    result.second = local.tm_sec;
    // tm_gmtoff carries the zone's real offset, daylight saving included.
    result.utcOffsetMinutes = static_cast<int>(local.tm_gmtoff / 60);
    return result;
  }
};

}  // namespace

const Clock& SystemClock() {
  static const RealClock clock;
  return clock;
}

}  // namespace tv::platform
