// Parses an XML literal into a document, so tests can state their fixtures as text.
#pragma once
#include <memory>
#include <string_view>

#include "soap/XmlDocument.h"

namespace relay::test {
// Fails the calling test (by exception) when the text does not parse.
std::unique_ptr<XMLDocument> ParseXml(std::string_view text);
}  // namespace relay::test
