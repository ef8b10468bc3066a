#include "description/ServiceDescription.h"

#include "description/ContractModel.h"
#include "description/uRODLToXML.h"
#include "platform/Resources.h"

namespace relay {

namespace {
const char* const kXmlContentType = "text/xml; charset=\"utf-8\"";

void WriteResource(TROBinaryMemoryStream& aStream, std::string_view aName) { aStream.Write(ProgramResource(aName)); }

std::string ReplaceAll(std::string aText, std::string_view aFrom, std::string_view aTo) {
  for (std::size_t at = aText.find(aFrom); at != std::string::npos; at = aText.find(aFrom, at + aTo.size()))
    aText.replace(at, aFrom.size(), aTo);
  return aText;
}

std::string DispatcherList(const std::string& aBasePath, const std::vector<TDispatcherInfo>& aDispatchers) {
  std::string list;
  for (const TDispatcherInfo& dispatcher : aDispatchers) {
    if (dispatcher.pathInfo.empty()) continue;
    std::string_view path = dispatcher.pathInfo;
    if (path.starts_with('/')) path.remove_prefix(1);
    list += "<li><a href=\"" + aBasePath + std::string(path) + "\">" + std::string(path) + "</a> <i>(" +
            dispatcher.messageClassName + ")</i></li>";
  }
  return list;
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
  aStream.Write(TRODLToXML("/doc/xslt").Convert(ResourceContractModel()));
}

void WriteDocumentationStylesheet(TROBinaryMemoryStream& aStream) { WriteResource(aStream, "HtmlServerDocumentation"); }
void WriteDocumentationCss(TROBinaryMemoryStream& aStream) { WriteResource(aStream, "HtmlServerDocumentationCss"); }
void WriteIcon(TROBinaryMemoryStream& aStream) { WriteResource(aStream, "HtmlIcon"); }

void WriteServerInfoPage(TROBinaryMemoryStream& aStream, const std::string& aBasePath,
                         const std::vector<TDispatcherInfo>& aDispatchers) {
  const std::string base = aBasePath.ends_with('/') ? aBasePath : aBasePath + "/";
  const TRODLLibrary& library = ResourceContractModel();
  std::string page(ProgramResource("HtmlServerInfo"));
  page = ReplaceAll(std::move(page), "%BASEPATH%", base);
  page = ReplaceAll(std::move(page), "%NAME%", library.Name());
  page = ReplaceAll(std::move(page), "%DOC%", library.Documentation());
  page = ReplaceAll(std::move(page), "%DISPATCHERS%", DispatcherList(base, aDispatchers));
  // The program carries no version resource, so its version reads as all zeros.
  page = ReplaceAll(std::move(page), "%RO%", "v0.0.0.0");
  aStream.Write(page);
}

}  // namespace relay
