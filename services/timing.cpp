/*
 * Works out a wall clock's date and time from a start and an elapsed count of timer units, and
 * writes both as text. wallTimeAfter does its sum in whole hundredths on the calendar's day count,
 * then splits the result back into fields. The text functions format a WallTime without checking
 * its ranges; isValidWallTime is the separate check for that. No state is kept between calls.
 */
#include "timing.h"

#include <chrono>

namespace homeport {

namespace {
using Hundredths = std::chrono::duration<std::int64_t, std::centi>;
}

WallTime wallTimeAfter(const WallTime& start, Time elapsed) {
  using namespace std::chrono;
  const year_month_day ymd{year{start.year}, month{static_cast<unsigned>(start.month)},
                           day{static_cast<unsigned>(start.day)}};
  const Hundredths startOfDay =
      hours{start.hour} + minutes{start.minute} + seconds{start.second} + Hundredths{start.hundredths};
  // The clock shows whole hundredths: a moment between two of them shows the earlier.
  const Hundredths total =
      sys_days{ymd}.time_since_epoch() + startOfDay + Hundredths{elapsed / (kUnitsPerSecond / 100)};
  // Rounding down to midnight leaves a rest of 0 to 8,639,999 hundredths, so the hours split off
  // below stay under 24.
  const sys_days dayPart = floor<days>(sys_time<Hundredths>{total});
  Hundredths rest = total - dayPart.time_since_epoch();
  const year_month_day d{dayPart};
  if (d.year() > year{kLastWallTime.year}) return kLastWallTime;
  WallTime out;
  out.year = static_cast<int>(d.year());
  out.month = static_cast<int>(static_cast<unsigned>(d.month()));
  out.day = static_cast<int>(static_cast<unsigned>(d.day()));
  const auto h = duration_cast<hours>(rest);
  rest -= h;
  const auto m = duration_cast<minutes>(rest);
  rest -= m;
  const auto s = duration_cast<seconds>(rest);
  rest -= s;
  out.hour = static_cast<int>(h.count());
  out.minute = static_cast<int>(m.count());
  out.second = static_cast<int>(s.count());
  out.hundredths = static_cast<int>(rest.count());
  return out;
}

namespace {
// Two digits of a field at `at`, with a leading zero.
void putTwo(char* at, int value) {
  at[0] = static_cast<char>('0' + value / 10 % 10);
  at[1] = static_cast<char>('0' + value % 10);
}
}  // namespace

std::string timeOfDayText(const WallTime& t) {
  // 23:59:59.50 comes to 86,400 seconds, which the remainder below turns into 0.
  int seconds = (t.hour * 60 + t.minute) * 60 + t.second + (t.hundredths >= 50 ? 1 : 0);
  seconds %= 24 * 60 * 60;
  std::string text = "00:00:00";
  putTwo(&text[0], seconds / 3600);
  putTwo(&text[3], seconds / 60 % 60);
  putTwo(&text[6], seconds % 60);
  return text;
}

std::string dateOfDayText(const WallTime& t) {
  std::string text = "00-00-0000";
  putTwo(&text[0], t.month % 100);
  putTwo(&text[3], t.day % 100);
  // The year goes in as two pairs: 1980 gives 19 here and 80 below.
  putTwo(&text[6], t.year % 10000 / 100);
  putTwo(&text[8], t.year % 100);
  return text;
}

bool isValidWallTime(const WallTime& t) {
  using namespace std::chrono;
  const year_month_day ymd{year{t.year}, month{static_cast<unsigned>(t.month)}, day{static_cast<unsigned>(t.day)}};
  // chrono accepts year 0, so the year has its own test; ymd.ok() refuses days such as 30
  // February.
  return t.year >= 1 && t.year <= 9999 && ymd.ok() && t.hour >= 0 && t.hour < 24 && t.minute >= 0 && t.minute < 60 &&
         t.second >= 0 && t.second < 60 && t.hundredths >= 0 && t.hundredths < 100;
}

}  // namespace homeport
