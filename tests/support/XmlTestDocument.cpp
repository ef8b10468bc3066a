/*
 * Builds a caller-owned document from fixture text, turning a failed parse result into an
 * exception.
 */
#include "support/XmlTestDocument.h"

#include <stdexcept>
#include <string>

namespace relay::test {

std::unique_ptr<XMLDocument> ParseXml(std::string_view text) {
  auto document = std::make_unique<XMLDocument>();
  XMLParseResult result = document->TryParse(text);
  // The throw also destroys the document, so no caller sees it.
  if (!result.ok) throw std::runtime_error("test fixture is not XML: " + LoadErrorText(result));
  return document;
}

}  // namespace relay::test
