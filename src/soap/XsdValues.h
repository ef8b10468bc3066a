// Text forms of simple values on the wire: numbers, money and date-times. Independent of the
// process locale, since the window's toolkit may set one.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "soap/TypeInfo.h"

namespace relay {

// Decimal integer of the whole text within [minimum, maximum]; else EConvertError.
std::int64_t ParseIntegerText(std::string_view text, std::int64_t minimum, std::int64_t maximum);

// General format: at most 15 significant digits, "." as separator, no trailing zeros,
// exponent form ("1E15", "1E-5") only for very large or small magnitudes.
std::string FormatGeneralFloat(double value);
// A decimal number with "." (exponent allowed); else EConvertError.
double ParseFloatText(std::string_view text);

std::string FormatCurrency(Currency value);
// Rounded to the nearest ten-thousandth.
Currency ParseCurrencyText(std::string_view text);

// yyyy-mm-ddThh:nn:ss with ".ffffff" (trailing zeros removed) when there is a fraction.
std::string FormatXsdDateTime(DateTime value);
// Time-only, date-only and full forms told apart by length; a zone converts the result to UTC.
DateTime ParseXsdDateTime(std::string_view text);

}  // namespace relay
