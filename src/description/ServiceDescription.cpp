#include "description/ServiceDescription.h"

#include "platform/Resources.h"

namespace relay {

namespace {
const char* const kXmlContentType = "text/xml; charset=\"utf-8\"";

void WriteResource(TROBinaryMemoryStream& aStream, std::string_view aName) { aStream.Write(FindResource(aName)); }

std::string ReplaceAll(std::string aText, std::string_view aFrom, std::string_view aTo) {
  for (std::size_t at = aText.find(aFrom); at != std::string::npos; at = aText.find(aFrom, at + aTo.size()))
    aText.replace(at, aFrom.size(), aTo);
  return aText;
}
}  // namespace

std::string WriteContractDocument(TROBinaryMemoryStream& aStream, IROTransport* aTransport) {
  WriteResource(aStream, "RODLFILE");
  if (auto* http = dynamic_cast<IROHTTPTransport*>(aTransport)) {
    http->SetContentType(kXmlContentType);
    http->SetAgentName("Relay SDK");
  }
  return kXmlContentType;
}

void WriteDocumentationXml(TROBinaryMemoryStream& aStream) {
  std::string document(FindResource("RODLFILE"));
  document.insert(document.find("\r\n") + 2, "<?xml-stylesheet type=\"text/xsl\" href=\"/doc/xslt\"?>\r\n");
  aStream.Write(document);
}

void WriteDocumentationStylesheet(TROBinaryMemoryStream& aStream) { WriteResource(aStream, "HtmlServerDocumentation"); }
void WriteDocumentationCss(TROBinaryMemoryStream& aStream) { WriteResource(aStream, "HtmlServerDocumentationCss"); }
void WriteIcon(TROBinaryMemoryStream& aStream) { WriteResource(aStream, "HtmlIcon"); }

void WriteServerInfoPage(TROBinaryMemoryStream& aStream, const std::string& aBasePath,
                         const std::vector<TDispatcherInfo>& aDispatchers) {
  std::string base = aBasePath.empty() || aBasePath.back() != '/' ? aBasePath + "/" : aBasePath;
  std::string list;
  for (const TDispatcherInfo& d : aDispatchers) {
    if (d.pathInfo.empty()) continue;
    std::string p = d.pathInfo.front() == '/' ? d.pathInfo.substr(1) : d.pathInfo;
    list += "<li><a href=\"" + base + p + "\">" + p + "</a> <i>(" + d.messageClassName + ")</i></li>";
  }
  std::string page(FindResource("HtmlServerInfo"));
  page = ReplaceAll(page, "%BASEPATH%", base);
  page = ReplaceAll(page, "%NAME%", "HalcyraLibrary");
  page = ReplaceAll(page, "%DOC%", "");
  page = ReplaceAll(page, "%DISPATCHERS%", list);
  page = ReplaceAll(page, "%RO%", "v0.0.0.0");
  aStream.Write(page);
}

std::string WriteWsdlModuleInfo(TROBinaryMemoryStream& aStream, IROTransport* aTransport, TWsdlSettings& aSettings) {
  WriteContractDocument(aStream, aTransport);
  if (aSettings.serverTargetNamespace.empty()) aSettings.serverTargetNamespace = "http://tempuri.org/";
  aStream.Clear();
  aStream.Write("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<wsdl:definitions xmlns:wsdl=\"http://schemas.xmlsoap.org/wsdl/\" name=\"HalcyraLibrary\">\r\n</wsdl:definitions>\r\n");
  return kXmlContentType;
}

}  // namespace relay
