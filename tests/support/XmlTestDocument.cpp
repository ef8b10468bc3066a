#include "support/XmlTestDocument.h"

#include <stdexcept>
#include <string>

namespace relay::test {

std::unique_ptr<TXMLDocument> ParseXml(std::string_view text) {
  auto document = std::make_unique<TXMLDocument>();
  TXMLParseResult result = document->TryParse(text);
  if (!result.ok) throw std::runtime_error("test fixture is not XML: " + LoadErrorText(result));
  return document;
}

}  // namespace relay::test
