/*
 * Converts integers, floats, currency amounts and date-times to and from their wire text. Text
 * that fails a parser's checks raises EConvertError quoting the text as received. Currency goes
 * through the float pair, scaled by 10000, and full date-times go through DateTimeParts. Numbers
 * use std::from_chars and std::to_chars, which ignore the locale.
 */
#include "soap/XsdValues.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/DateTime.h"
#include "platform/Exceptions.h"
#include "platform/StringUtils.h"

namespace relay {
namespace {

[[noreturn]] void NotAnInteger(std::string_view text) {
  throw EConvertError(Format("'%s' is not a valid integer value", text));
}

[[noreturn]] void NotAFloat(std::string_view text) {
  throw EConvertError(Format("'%s' is not a valid floating point value", text));
}

[[noreturn]] void NotADateTime(std::string_view text) {
  throw EConvertError(Format("'%s' is not a valid date and time", text));
}

// A fixed-width decimal field of a date-time text.
int DigitsAt(std::string_view text, std::size_t from, std::size_t count, std::string_view whole) {
  if (from + count > text.size()) NotADateTime(whole);
  int value = 0;
  for (std::size_t i = from; i < from + count; ++i) {
    if (text[i] < '0' || text[i] > '9') NotADateTime(whole);
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

}  // namespace

std::int64_t ParseIntegerText(std::string_view text, std::int64_t minimum, std::int64_t maximum) {
  std::string_view digits = text;
  // std::from_chars takes a minus sign but no plus, so one plus is dropped here; the last test
  // below then refuses "+-5", which would otherwise read as -5.
  if (digits.starts_with('+')) digits.remove_prefix(1);
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // A partial match such as "12a" stops before the end and is refused, as is a number beyond 64
  // bits, which from_chars reports through error.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || value < minimum ||
      value > maximum || (digits.size() != text.size() && digits.starts_with('-')))
    NotAnInteger(text);
  return value;
}

std::string FormatGeneralFloat(double value) {
  // Covers negative zero too, which would otherwise come out as "-0".
  if (value == 0) return "0";
  char buffer[64];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
  if (error != std::errc()) return "0";
  std::string text(buffer, end);
  // "1e+15" -> "1E15", "1e-05" -> "1E-5".
  std::size_t e = text.find('e');
  if (e == std::string::npos) return text;
  std::string mantissa = text.substr(0, e);
  std::string_view exponent = std::string_view(text).substr(e + 1);
  bool negative = exponent.starts_with('-');
  if (exponent.starts_with('-') || exponent.starts_with('+')) exponent.remove_prefix(1);
  while (exponent.size() > 1 && exponent.front() == '0') exponent.remove_prefix(1);
  return mantissa + "E" + (negative ? "-" : "") + std::string(exponent);
}

double ParseFloatText(std::string_view text) {
  std::string_view digits = text;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  double value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::general);
  // isfinite is needed because from_chars also accepts "inf" and "nan".
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value) ||
      (digits.size() != text.size() && digits.starts_with('-')))
    NotAFloat(text);
  return value;
}

std::string FormatCurrency(Currency value) { return FormatGeneralFloat(static_cast<double>(value) / 10000.0); }

Currency ParseCurrencyText(std::string_view text) {
  // The amount is held in ten-thousandths: "1.23456" gives 12345.6 and is stored as 12346.
  double scaled = std::round(ParseFloatText(text) * 10000.0);
  // The bounds are -2^63 and 2^63; the upper one is excluded because it no longer fits a signed
  // 64-bit integer.
  if (!(scaled >= -9.2233720368547758e18 && scaled < 9.2233720368547758e18)) NotAFloat(text);
  return static_cast<Currency>(scaled);
}

std::string FormatXsdDateTime(DateTime value) {
  DateTimeParts p = DecodeDateTime(value);
  char buffer[48];
  int length = std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d", p.year, p.month, p.day, p.hour,
                             p.minute, p.second);
  std::string text(buffer, static_cast<std::size_t>(length));
  // 500000 microseconds print as ".500000" and are cut to ".5"; a nonzero fraction keeps a digit,
  // so the trimming stops before the point.
  if (p.microsecond != 0) {
    std::snprintf(buffer, sizeof buffer, ".%06d", p.microsecond);
    std::string fraction(buffer);
    while (fraction.back() == '0') fraction.pop_back();
    text += fraction;
  }
  return text;
}

DateTime ParseXsdDateTime(std::string_view text) {
  const std::string_view whole = text;
  // Empty text yields 0 rather than an error. The short lengths are bare times (8 is "10:30:00")
  // and bare dates (10 is "2024-05-01").
  switch (text.size()) {
    case 0: return 0;
    case 8:
    case 9:
    case 14: return EncodeTime(DigitsAt(text, 0, 2, whole), DigitsAt(text, 3, 2, whole), DigitsAt(text, 6, 2, whole));
    case 10:
    case 11:
    case 16: return EncodeDate(DigitsAt(text, 0, 4, whole), DigitsAt(text, 5, 2, whole), DigitsAt(text, 8, 2, whole));
    default: break;
  }
  DateTimeParts parts{DigitsAt(text, 0, 4, whole),  DigitsAt(text, 5, 2, whole),  DigitsAt(text, 8, 2, whole),
                       DigitsAt(text, 11, 2, whole), DigitsAt(text, 14, 2, whole), DigitsAt(text, 17, 2, whole)};
  // The seconds field ended at position 19, so DigitsAt has already refused shorter text and
  // substr cannot throw.
  std::string_view rest = text.substr(19);
  if (rest.starts_with('.')) {
    // The fraction runs up to the zone mark: for ".25+01:00" end is 3 and digits is "25".
    std::size_t end = rest.find_last_of("+-Zz");
    if (end == std::string_view::npos) end = rest.size();
    std::string_view digits = rest.substr(1, end - 1);
    double fraction = 0, scale = 0.1;
    for (char c : digits) {
      if (c < '0' || c > '9') NotADateTime(whole);
      fraction += (c - '0') * scale;
      scale /= 10;
    }
    // Capped because ".9999999" rounds to 1000000, which would be a whole second.
    parts.microsecond = static_cast<int>(std::min(999'999.0, std::round(fraction * 1e6)));
    rest = rest.substr(end);
  }
  DateTime value = EncodeDateTime(parts);
  std::int64_t offsetMinutes = 0;
  bool zoned = false;
  if (rest.starts_with('Z') || rest.starts_with('z')) {
    zoned = true;
  } else if ((rest.starts_with('+') || rest.starts_with('-')) && rest.size() >= 3) {
    zoned = true;
    offsetMinutes = DigitsAt(rest, 1, 2, whole) * 60;
    if (rest.size() >= 6 && rest[3] == ':') offsetMinutes += DigitsAt(rest, 4, 2, whole);
    if (rest.starts_with('-')) offsetMinutes = -offsetMinutes;
  }
  if (!zoned || offsetMinutes == 0) return value;
  // Local time minus its offset is UTC: 10:00:00+02:00 has 120 minutes taken off and becomes
  // 08:00:00.
  return MicrosecondsToDateTime(DateTimeToMicroseconds(value) - offsetMinutes * 60'000'000LL);
}

}  // namespace relay
