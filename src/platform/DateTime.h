// Date-time numbers: days since 1899-12-30 with the time of day as the fraction. Before that
// day the time is counted backwards from the date (-1.25 is 1899-12-29 06:00), so a value's
// date is its integer part and its time the size of its fraction.
#pragma once
#include <cstdint>
#include <ctime>

namespace relay {

using DateTime = double;  // days since 1899-12-30, local time, fraction = time of day

struct DateTimeParts {
  int year = 1899, month = 12, day = 30;
  int hour = 0, minute = 0, second = 0;
  int microsecond = 0;
};

// Impossible dates and times raise EConvertError.
DateTime EncodeDate(int year, int month, int day);
DateTime EncodeTime(int hour, int minute, int second, int microsecond = 0);
// Joins a date and a time of day with the backwards rule for dates before 1899-12-30.
DateTime ComposeDateTime(DateTime date, DateTime time) noexcept;
DateTime EncodeDateTime(const DateTimeParts& parts);
// Rounded to the microsecond.
DateTimeParts DecodeDateTime(DateTime value) noexcept;

// Microseconds since 1899-12-30 00:00 on a straight time line, and back.
std::int64_t DateTimeToMicroseconds(DateTime value) noexcept;
DateTime MicrosecondsToDateTime(std::int64_t microseconds) noexcept;

// The current local date and time.
DateTime Now();

// A moment as calendar fields, in local time or in UTC (thread-safe on every platform).
std::tm LocalCalendar(std::time_t time) noexcept;
std::tm UtcCalendar(std::time_t time) noexcept;
// The moment UTC calendar fields name.
std::time_t UtcTimeFromCalendar(std::tm parts) noexcept;

}  // namespace relay
