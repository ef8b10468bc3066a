/*
 * Runs a relay on a loopback port and gives tests the SOAP calls to drive it. PostSoap takes the
 * envelope from SoapRequest, adds the headers and sends it through Post; ElementText then picks a
 * value out of the reply body.
 */
#include "support/HttpRelayServer.h"

#include <pugixml.hpp>


namespace relay::test {

namespace {
// Quotes stay as they are because the values go only into element text, never into attributes:
// a<b&c becomes a&lt;b&amp;c.
std::string Escaped(std::string_view aText) {
  std::string escaped;
  for (char c : aText) {
    switch (c) {
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '&': escaped += "&amp;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}
}  // namespace

HttpRelayServer::HttpRelayServer(UpstreamFactory anUpstream, RelayConfig aConfig)
    : fRelay("127.0.0.1", 0, std::move(anUpstream)) {
  fRelay.Apply(std::move(aConfig));
  Server().SetActive(true);
  // Port 0 leaves the choice to the system, so the port is read only after the server has become
  // active.
  fPort = Server().Port();
}

HttpRelayServer::~HttpRelayServer() { Server().SetActive(false); }

std::string SoapRequest(std::string_view anOperation, const Parameters& aParameters, std::string_view aService) {
  std::string body =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
      "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
      "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
      "<SOAP-ENV:Body SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">";
  body.append("<NS1:").append(anOperation).append(" xmlns:NS1=\"urn:HalcyraLibrary-").append(aService).append("\">");
  // Only values are escaped; parameter names, like the operation and service, must already be
  // valid XML names.
  for (const auto& [name, value] : aParameters)
    body.append("<").append(name).append(" xsi:type=\"xsd:string\">").append(Escaped(value)).append("</").append(name).append(">");
  body.append("</NS1:").append(anOperation).append("></SOAP-ENV:Body></SOAP-ENV:Envelope>");
  return body;
}

HttpReply PostSoap(int aPort, std::string_view anOperation, const Parameters& aParameters, std::string_view aService) {
  std::string action = "SOAPAction: \"urn:HalcyraLibrary-" + std::string(aService) + "#" + std::string(anOperation) + "\"\r\n";
  return Post(aPort, "/SOAP", SoapRequest(anOperation, aParameters, aService),
              "Content-Type: text/xml; charset=\"utf-8\"\r\n" + action);
}

std::string ElementText(std::string_view aXml, std::string_view aLocalName) {
  pugi::xml_document document;
  if (!document.load_buffer(aXml.data(), aXml.size())) return {};
  // The prefix is cut off before comparing, so NS1:Result and Result both match "Result". When
  // nothing matches, the null node yields empty text.
  pugi::xml_node found = document.find_node([&](pugi::xml_node node) {
    std::string_view name = node.name();
    std::size_t colon = name.find(':');
    return node.type() == pugi::node_element &&
           (colon == std::string_view::npos ? name : name.substr(colon + 1)) == aLocalName;
  });
  return found.text().get();
}

}  // namespace relay::test
