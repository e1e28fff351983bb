// Time as the engine sees it: a monotonic millisecond count and the local
// time with its offset from UTC. Injectable, so that tests fix both.
#pragma once

#include <cstdint>

namespace tv::platform {

struct LocalTime {
  int year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int utcOffsetMinutes = 0;  // local time minus UTC, e.g. +60 for CET
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::uint64_t MonotonicMilliseconds() const = 0;
  virtual LocalTime Now() const = 0;
};

// The real clock of the machine.
const Clock& SystemClock();

// A clock that shows what it is set to; for tests.
class FixedClock : public Clock {
 public:
  FixedClock(std::uint64_t milliseconds, const LocalTime& now)
      : milliseconds_(milliseconds), now_(now) {}
  std::uint64_t MonotonicMilliseconds() const override { return milliseconds_; }
  LocalTime Now() const override { return now_; }
  void SetMilliseconds(std::uint64_t milliseconds) { milliseconds_ = milliseconds; }

 private:
  std::uint64_t milliseconds_;
  LocalTime now_;
};

}  // namespace tv::platform
