// Text conversions the XML serializer's values need: UTF-8 and UTF-16, base64, decimal text.
#pragma once
#include <string>
#include <string_view>

#include "soap/TypeInfo.h"  // WideString

namespace relay {

// Lone surrogates become U+FFFD.
std::string Utf16ToUtf8(const WideString& text);
// The text comes from a document, which holds valid UTF-8 only.
WideString Utf8ToUtf16(std::string_view text);
std::string ToBase64(std::string_view bytes);
// Blanks and line breaks are skipped; text that is no base64 raises EConvertError.
std::string FromBase64(std::string_view text);
// An optional sign, digits and at most one point, with at least one digit.
bool IsDecimalText(std::string_view text);

}  // namespace relay
