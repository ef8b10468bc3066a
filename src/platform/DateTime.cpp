/*
 * Converts between calendar fields, day-count doubles and whole microseconds. Encoding checks the
 * fields, turns the date into a day number and the time into a fraction of a day, and joins the
 * two in ComposeDateTime. Decoding rounds to integer microseconds first and splits those, so
 * floating-point error does not leak into the fields. Now() sends the system clock through
 * LocalCalendar into the same encoding.
 */
#include "platform/DateTime.h"

#include <chrono>
#include <cmath>
#include <ctime>

#include "platform/Exceptions.h"

namespace relay {
namespace {

constexpr std::int64_t kMicrosecondsPerDay = 86'400'000'000LL;

// Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's civil calendar algorithm).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) noexcept {
  // Years are counted from March, so a leap day comes last in its year: 1970-01-01 becomes day 306
  // of year 1969 in era 4, and 584388 + 135080 - 719468 gives 0.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, int& year, int& month, int& day) noexcept {
  z += 719468;
  // Rounds toward minus infinity, so the day within the era stays in 0 to 146096 and survives the
  // unsigned cast.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2));
}

// This is -25569: EncodeDate subtracts it and DecodeDateTime adds it back.
const std::int64_t kEpochFrom1970 = DaysFromCivil(1899, 12, 30);

bool IsLeapYear(int year) noexcept { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month) noexcept {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

}  // namespace

DateTime EncodeDate(int year, int month, int day) {
  // The month is checked before DaysInMonth uses it as an array index. 1900-02-29 is refused, as
  // 1900 is no leap year.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
    throw EConvertError("Invalid argument to date encode");
  return static_cast<DateTime>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) -
                                kEpochFrom1970);
}

DateTime EncodeTime(int hour, int minute, int second, int microsecond) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || microsecond < 0 ||
      microsecond > 999'999)
    throw EConvertError("Invalid argument to time encode");
  std::int64_t us = ((hour * 60LL + minute) * 60 + second) * 1'000'000 + microsecond;
  return static_cast<double>(us) / static_cast<double>(kMicrosecondsPerDay);
}

DateTime ComposeDateTime(DateTime date, DateTime time) noexcept {
  return date < 0 ? date - time : date + time;
}

DateTime EncodeDateTime(const DateTimeParts& p) {
  return ComposeDateTime(EncodeDate(p.year, p.month, p.day), EncodeTime(p.hour, p.minute, p.second, p.microsecond));
}

std::int64_t DateTimeToMicroseconds(DateTime value) noexcept {
  double days = std::trunc(value);
  // The fraction counts forward from its day whatever the sign: -1.25 is day -1 plus 6 hours, or
  // -64,800,000,000. A fraction that rounds up to a whole day carries into the next one.
  std::int64_t time = std::llround(std::fabs(value - days) * static_cast<double>(kMicrosecondsPerDay));
  return static_cast<std::int64_t>(days) * kMicrosecondsPerDay + time;
}

DateTime MicrosecondsToDateTime(std::int64_t microseconds) noexcept {
  std::int64_t days = microseconds / kMicrosecondsPerDay;
  std::int64_t time = microseconds % kMicrosecondsPerDay;
  // Integer division truncates toward zero, so -64,800,000,000 first gives day 0 and a negative
  // time; the borrow makes it day -1 at 06:00, that is -1.25.
  if (time < 0) {
    days -= 1;
    time += kMicrosecondsPerDay;
  }
  return ComposeDateTime(static_cast<double>(days), static_cast<double>(time) / static_cast<double>(kMicrosecondsPerDay));
}

DateTimeParts DecodeDateTime(DateTime value) noexcept {
  std::int64_t us = DateTimeToMicroseconds(value);
  std::int64_t days = us / kMicrosecondsPerDay;
  std::int64_t time = us % kMicrosecondsPerDay;
  if (time < 0) {
    days -= 1;
    time += kMicrosecondsPerDay;
  }
  DateTimeParts parts;
  CivilFromDays(days + kEpochFrom1970, parts.year, parts.month, parts.day);
  parts.microsecond = static_cast<int>(time % 1'000'000);
  std::int64_t seconds = time / 1'000'000;
  parts.second = static_cast<int>(seconds % 60);
  parts.minute = static_cast<int>(seconds / 60 % 60);
  parts.hour = static_cast<int>(seconds / 3600);
  return parts;
}

DateTime Now() {
  using namespace std::chrono;
  auto now = system_clock::now();
  std::time_t t = system_clock::to_time_t(now);
  const std::tm local = LocalCalendar(t);
  // Comes from the same clock reading as the seconds. Before 1970 the remainder can be negative,
  // which EncodeTime would refuse, hence the 0 below.
  int us = static_cast<int>(duration_cast<microseconds>(now.time_since_epoch()).count() % 1'000'000);
  return EncodeDateTime({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                         local.tm_sec, us < 0 ? 0 : us});
}

std::tm LocalCalendar(std::time_t time) noexcept {
  std::tm parts{};
#ifdef _WIN32
  localtime_s(&parts, &time);
#else
  localtime_r(&time, &parts);
#endif
  return parts;
}

// Reads the fields as UTC, where mktime would apply the local time zone.
std::time_t UtcTimeFromCalendar(std::tm parts) noexcept {
#ifdef _WIN32
  return _mkgmtime(&parts);
#else
  return timegm(&parts);
#endif
}

std::tm UtcCalendar(std::time_t time) noexcept {
  std::tm parts{};
#ifdef _WIN32
  gmtime_s(&parts, &time);
#else
  gmtime_r(&time, &parts);
#endif
  return parts;
}

}  // namespace relay
