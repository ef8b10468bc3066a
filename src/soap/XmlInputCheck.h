// What the XML parser would let through although a document may not hold it: checked before a
// request is parsed, so the parser only ever sees text it reads as the standard says.
#pragma once
#include <cstddef>
#include <string_view>

namespace relay {

bool IsValidUtf8(std::string_view text) noexcept;
// Whether the text certainly holds nothing the parser would wrongly let through; false means
// FindInvalidContent must look.
bool IsPlainlyValid(std::string_view text) noexcept;
// Offset of the first thing the parser would let through although a document may not hold it
// (a character a document may not hold, a reference to an entity nobody defined or to a character
// a document may not hold, a document type declaration), with the reason; npos when there is none.
std::size_t FindInvalidContent(std::string_view text, const char*& reason) noexcept;

}  // namespace relay
