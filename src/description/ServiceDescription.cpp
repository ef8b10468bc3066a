/*
 * Writes what the server publishes about itself. The contract, stylesheets and icon are copied
 * from resources, the documentation XML is printed from the shared model, and the info page is a
 * template whose markers are replaced. Only WriteContractDocument touches the transport.
 */
#include "description/ServiceDescription.h"

#include "description/ContractModel.h"
#include "description/ContractWriter.h"
#include "platform/Resources.h"

namespace relay {

namespace {
const char* const kXmlContentType = "text/xml; charset=\"utf-8\"";

void WriteResource(ByteStream& aStream, std::string_view aName) { aStream.Write(ProgramResource(aName)); }

std::string ReplaceAll(std::string aText, std::string_view aFrom, std::string_view aTo) {
  // Resuming behind the inserted text keeps a replacement that contains aFrom from being expanded
  // again. aFrom must not be empty: it would match at each position and the loop would not end.
  for (std::size_t at = aText.find(aFrom); at != std::string::npos; at = aText.find(aFrom, at + aTo.size()))
    aText.replace(at, aFrom.size(), aTo);
  return aText;
}

std::string DispatcherList(const std::string& aBasePath, const std::vector<DispatcherInfo>& aDispatchers) {
  std::string list;
  for (const DispatcherInfo& dispatcher : aDispatchers) {
    if (dispatcher.pathInfo.empty()) continue;
    std::string_view path = dispatcher.pathInfo;
    // The caller's base path ends with a slash, so the path's own is dropped: "/x/" and "/bin"
    // give "/x/bin".
    if (path.starts_with('/')) path.remove_prefix(1);
    list += "<li><a href=\"" + aBasePath + std::string(path) + "\">" + std::string(path) + "</a> <i>(" +
            dispatcher.messageClassName + ")</i></li>";
  }
  return list;
}
}  // namespace

std::string WriteContractDocument(ByteStream& aStream, Transport* aTransport) {
  WriteResource(aStream, "RODLFILE");
  // The cast gives null for a null or non-HTTP transport, which then gets no headers; the content
  // type is returned either way.
  if (auto* http = dynamic_cast<HTTPTransport*>(aTransport)) {
    http->SetContentType(kXmlContentType);
    http->SetAgentName("Relay SDK");
  }
  return kXmlContentType;
}

void WriteDocumentationXml(ByteStream& aStream) {
  aStream.Write(ContractWriter("/doc/xslt").Convert(ResourceContractModel()));
}

void WriteDocumentationStylesheet(ByteStream& aStream) { WriteResource(aStream, "HtmlServerDocumentation"); }
void WriteDocumentationCss(ByteStream& aStream) { WriteResource(aStream, "HtmlServerDocumentationCss"); }
void WriteIcon(ByteStream& aStream) { WriteResource(aStream, "HtmlIcon"); }

void WriteServerInfoPage(ByteStream& aStream, const std::string& aBasePath,
                         const std::vector<DispatcherInfo>& aDispatchers) {
  const std::string base = aBasePath.ends_with('/') ? aBasePath : aBasePath + "/";
  const ContractLibrary& library = ResourceContractModel();
  std::string page(ProgramResource("HtmlServerInfo"));
  // Each pass also scans the text that earlier passes inserted, so the order of these calls
  // matters.
  page = ReplaceAll(std::move(page), "%BASEPATH%", base);
  page = ReplaceAll(std::move(page), "%NAME%", library.Name());
  page = ReplaceAll(std::move(page), "%DOC%", library.Documentation());
  page = ReplaceAll(std::move(page), "%DISPATCHERS%", DispatcherList(base, aDispatchers));
  // The program carries no version resource, so its version reads as all zeros.
  page = ReplaceAll(std::move(page), "%RO%", "v0.0.0.0");
  aStream.Write(page);
}

}  // namespace relay
