/*
 * Checks the conversions between DateTime, Currency, double and integer values and their XML
 * schema texts. The tests are tables of inputs with expected results, run through the encoder,
 * formatter or parser in question. Parsed dates are decoded again and compared as fixed-width
 * text, so a mismatch shows as a readable date rather than as a fraction of a day. Bad input has
 * its own lists, where the parser must raise EConvertError instead of returning a value.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/DateTime.h"
#include "platform/Exceptions.h"
#include "soap/XsdValues.h"

using namespace relay;

namespace {

// Goes through DecodeDateTime and prints six fraction digits, so two values compare equal here
// exactly when they decode to the same microsecond.
std::string Show(DateTime value) {
  DateTimeParts p = DecodeDateTime(value);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%06d", p.year, p.month, p.day, p.hour, p.minute,
                p.second, p.microsecond);
  return text;
}

}  // namespace

// Dates before 1899-12-30 count their time backwards from the date, and every date-time
// survives encoding and decoding to the microsecond.
TEST(DateTime, EncodesAndDecodesAcrossTheEpoch) {
  // The whole part counts days and the size of the fraction is the time of day, whatever the sign:
  // 06:00 on 1899-12-29 is -1 - 0.25 = -1.25, not -0.75.
  struct Case {
    DateTimeParts parts;
    double value;
  } cases[] = {
      {{1899, 12, 30, 0, 0, 0, 0}, 0.0},
      {{1899, 12, 30, 6, 0, 0, 0}, 0.25},
      {{1899, 12, 29, 6, 0, 0, 0}, -1.25},
      {{1899, 12, 29, 18, 0, 0, 0}, -1.75},
      {{1900, 1, 1, 12, 0, 0, 0}, 2.5},
      {{2011, 5, 6, 10, 0, 0, 250000}, 40669.0 + (10 * 3600 + 0.25) / 86400.0},
  };
  for (const Case& c : cases) {
    // This comparison tolerates a few units in the last place, so the next one also demands that
    // both values decode to the same microsecond.
    EXPECT_DOUBLE_EQ(EncodeDateTime(c.parts), c.value);
    EXPECT_EQ(Show(c.value), Show(EncodeDateTime(c.parts)));
  }
  // One microsecond before midnight and about 53,800 days before the epoch, a double moves in
  // steps of roughly 0.6 microseconds, so decoding has to round to the nearest microsecond without
  // slipping into the next day.
  DateTimeParts early{1752, 9, 14, 23, 59, 59, 999999};
  DateTimeParts back = DecodeDateTime(EncodeDateTime(early));
  EXPECT_EQ(std::tie(back.year, back.month, back.day, back.hour, back.minute, back.second, back.microsecond),
            std::tie(early.year, early.month, early.day, early.hour, early.minute, early.second, early.microsecond));
  EXPECT_THROW(EncodeDate(2011, 2, 29), EConvertError);
  EXPECT_THROW(EncodeTime(24, 0, 0), EConvertError);
}

// The written form has seconds and, only when there is one, a fraction without trailing zeros.
TEST(XsdValues, WritesDateTimes) {
  struct Case {
    DateTimeParts parts;
    const char* text;
  } cases[] = {
      {{2011, 5, 6, 10, 0, 0, 250000}, "2011-05-06T10:00:00.25"},
      {{2011, 5, 6, 0, 0, 0, 0}, "2011-05-06T00:00:00"},
      {{2011, 5, 6, 23, 59, 59, 1}, "2011-05-06T23:59:59.000001"},
      {{1899, 12, 29, 6, 0, 0, 0}, "1899-12-29T06:00:00"},
      {{1, 1, 1, 0, 0, 0, 0}, "0001-01-01T00:00:00"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatXsdDateTime(EncodeDateTime(c.parts)), c.text);
}

// Reading tells the forms apart by length; a zone converts to UTC, also across days and across
// the epoch.
TEST(XsdValues, ReadsDateTimesInEveryForm) {
  // A zone shifts only a full date-time: 10:00 at +08:00 becomes 02:00, while a date or a time
  // alone keeps its value and drops the zone. Unknown text after the seconds is ignored.
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"", "1899-12-30 00:00:00.000000"},
      {"2011-05-06", "2011-05-06 00:00:00.000000"},
      {"2011-05-06Z", "2011-05-06 00:00:00.000000"},
      {"2011-05-06+08:00", "2011-05-06 00:00:00.000000"},
      {"10:20:30", "1899-12-30 10:20:30.000000"},
      {"10:20:30Z", "1899-12-30 10:20:30.000000"},
      {"10:20:30+08:00", "1899-12-30 10:20:30.000000"},
      {"2011-05-06T10:00:00", "2011-05-06 10:00:00.000000"},
      {"2011-05-06 10:00:00", "2011-05-06 10:00:00.000000"},
      {"2011-05-06T10:00:00.25", "2011-05-06 10:00:00.250000"},
      {"2011-05-06T10:00:00+08:00", "2011-05-06 02:00:00.000000"},
      {"2011-05-06T10:00:00.5-02:30", "2011-05-06 12:30:00.500000"},
      {"2011-05-06T10:00:00z", "2011-05-06 10:00:00.000000"},
      {"2011-05-06T01:00:00+0800", "2011-05-05 17:00:00.000000"},
      {"2011-05-06T10:00:00.123Z", "2011-05-06 10:00:00.123000"},
      {"2011-05-06T10:00:00junk", "2011-05-06 10:00:00.000000"},
      {"1899-12-30T02:00:00+08:00", "1899-12-29 18:00:00.000000"},
      {"1850-03-01T12:00:00-01:00", "1850-03-01 13:00:00.000000"},
  };
  for (const Case& c : cases) EXPECT_EQ(Show(ParseXsdDateTime(c.text)), c.expected) << c.text;
  // Subtracting eight hours from the raw double would give 2/24 - 8/24 = -0.25, which means 06:00
  // on 1899-12-30. The right answer, 18:00 the day before, is -1 - 0.75.
  EXPECT_DOUBLE_EQ(ParseXsdDateTime("1899-12-30T02:00:00+08:00"), -1.75);
}

// Impossible dates and non-numbers are conversion errors.
TEST(XsdValues, RefusesBadDateTimes) {
  for (const char* text : {"2011-13-06T10:00:00", "2011-02-30", "24:00:00", "abcd-05-06T10:00:00", "2011-05-06T1",
                           "2011-05-06T10:00:0x", "2011-05-06T10:00:00.2x5", "2011-05-06T10:00:00+x8:00"})
    EXPECT_THROW(ParseXsdDateTime(text), EConvertError) << text;
}

// Money is written in general format with at most 15 significant digits and read rounded to
// four decimals.
TEST(XsdValues, WritesAndReadsCurrency) {
  // Currency holds ten-thousandths, so 12345678 is 1234.5678. INT64_MAX is 922337203685477.5807,
  // which 15 digits round to 922337203685478.
  struct Written {
    Currency value;
    const char* text;
  } written[] = {{12345678, "1234.5678"}, {1, "0.0001"}, {-70000, "-7"}, {0, "0"}, {12345000, "1234.5"},
                 {INT64_MAX, "922337203685478"}};
  for (const Written& w : written) EXPECT_EQ(FormatCurrency(w.value), w.text);

  struct Read {
    const char* text;
    Currency value;
  } read[] = {{"12.34567", 123457}, {"-7", -70000}, {"1E3", 10000000}, {"0.00005", 1}, {"+2.5", 25000},
              {"1234.5678", 12345678}};
  // Digits past the fourth decimal round: 12.34567 is 123456.7 units and reads as 123457, and the
  // half unit of 0.00005 goes up to 1.
  for (const Read& r : read) EXPECT_EQ(ParseCurrencyText(r.text), r.value) << r.text;
  for (const char* bad : {"", "abc", "1,5", "1e400", "nan", " 1", "--1"})
    EXPECT_THROW(ParseCurrencyText(bad), EConvertError) << bad;
}

// Doubles switch to the exponent form only at the extremes, in the short form peers expect.
TEST(XsdValues, FormatsGeneralFloats) {
  // Fifteen significant digits hide binary noise, so 0.1 + 0.2 prints as 0.3. A whole part of 15
  // digits stays plain, and 1e15, with 16, takes the exponent form.
  struct Case {
    double value;
    const char* text;
  } cases[] = {{1e15, "1E15"}, {1.5e16, "1.5E16"}, {1e-5, "1E-5"}, {0.0001, "0.0001"}, {0.1 + 0.2, "0.3"},
               {-123456789012345.0, "-123456789012345"}};
  for (const Case& c : cases) EXPECT_EQ(FormatGeneralFloat(c.value), c.text);
}

// Integers are whole decimal texts within the type's range.
TEST(XsdValues, ParsesIntegers) {
  EXPECT_EQ(ParseIntegerText("-42", INT32_MIN, INT32_MAX), -42);
  EXPECT_EQ(ParseIntegerText("+5", INT32_MIN, INT32_MAX), 5);
  // 2147483648 is one above INT32_MAX, so it fails on range alone; the others fail on form.
  for (const char* bad : {"", "12a", " 5", "2147483648", "+-1", "0x10"}) {
    try {
      ParseIntegerText(bad, INT32_MIN, INT32_MAX);
      ADD_FAILURE() << bad;
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), "'" + std::string(bad) + "' is not a valid integer value");
    }
  }
}
