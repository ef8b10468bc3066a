// The documents the listener publishes about the service: contract document, documentation
// view, icon, information page and WSDL.
#pragma once
#include <string>
#include <vector>

#include "platform/ByteStream.h"
#include "soap/Transport.h"

namespace relay {

// Copies the contract document into aStream. With a transport, sets its content type to
// "text/xml; charset=\"utf-8\"" and its agent name to "Relay SDK". Returns that content type.
std::string WriteContractDocument(ByteStream& aStream, Transport* aTransport);

// /doc, /doc/xslt, /doc/css and /favicon.ico bodies (the caller sets the content type).
void WriteDocumentationXml(ByteStream& aStream);
void WriteDocumentationStylesheet(ByteStream& aStream);
void WriteDocumentationCss(ByteStream& aStream);
void WriteIcon(ByteStream& aStream);

// One dispatcher as the information page lists it.
struct DispatcherInfo {
  std::string pathInfo;
  std::string messageClassName;
};
void WriteServerInfoPage(ByteStream& aStream, const std::string& aBasePath,
                         const std::vector<DispatcherInfo>& aDispatchers);

// Settings of the SOAP message that shape its WSDL. The WSDL is always RPC style with SOAP
// encoding, so of the message's serialization options only the split of services matters.
struct WsdlSettings {
  std::string serverTargetNamespace;  // empty: "http://tempuri.org/" is used and stored back
  std::string customLocation;         // not blank: the service address instead of the request's
  bool splitServiceWsdls = true;      // several services and none asked for: a page listing them
};
// The module-information step of the SOAP message: writes the WSDL (or its error page) and
// returns the content type of what it wrote.
std::string WriteWsdlModuleInfo(ByteStream& aStream, Transport* aTransport, WsdlSettings& aSettings);

}  // namespace relay
