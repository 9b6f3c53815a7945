// Time on the machine. Every device reads one clock; these are its units.
#pragma once

#include <cstdint>
#include <string>

namespace homeport {

// Time is counted in thousandths of a cycle of the PC timer's 1 193 182 Hz input
// clock. In these units a millisecond (the virtual clock's step), a sound tick
// (2048 cycles) and a system clock tick (65 536 cycles) are all whole numbers, so
// no device ever accumulates rounding error.
using Time = std::int64_t;

inline constexpr Time kTimerHz = 1'193'182;
inline constexpr Time kUnitsPerSecond = kTimerHz * 1000;
inline constexpr Time kUnitsPerMilli = kTimerHz;
inline constexpr Time kSoundTick = 2048 * 1000;    // about 1.716 ms
inline constexpr Time kSystemTick = 65536 * 1000;  // about 54.9 ms, 18.2 a second

// A reading of the operating system clock: the civil date and the time of day
// to the hundredth of a second.
struct WallTime {
  int year = 1980;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0;

  friend bool operator==(const WallTime&, const WallTime&) = default;
};

// The last moment the clock can show: the date service has four digits for the year,
// and the script's clock line takes the same years, 0001 to 9999.
inline constexpr WallTime kLastWallTime{9999, 12, 31, 23, 59, 59, 99};

// The wall time `elapsed` units after `start`, carrying through days, months
// and years (proleptic Gregorian calendar). The clock stops at kLastWallTime: a
// date past year 9999 could not be written, and one of year 0000 is no date.
WallTime wallTimeAfter(const WallTime& start, Time elapsed);

// The time of day as the clock service gives it: rounded to the nearest second
// (50 hundredths or more go up, carrying into minutes and hours, and past midnight
// to "00:00:00"), "HH:MM:SS".
std::string timeOfDayText(const WallTime& t);
// The date, "MM-DD-YYYY".
std::string dateOfDayText(const WallTime& t);

// Checks that every field of `t` is in its range (a real calendar date).
bool isValidWallTime(const WallTime& t);

}  // namespace homeport
