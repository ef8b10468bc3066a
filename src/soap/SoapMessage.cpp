/*
 * Builds and reads SOAP envelopes for remote calls. For sending, InitializeMessage or
 * WriteException lays out the envelope, the serializer fills the message element, and the stream
 * step adds the client ID and saves the document. For reading, the parsed envelope is split into
 * header, body and message or fault, and the interface, method and library names are derived from
 * the action or the XML itself. The node members point into fXMLMessage, so they must be forgotten
 * whenever that document is reset or reparsed. FinalizeMessage keeps the action of a request so
 * that its reply can be understood.
 */
#include "soap/SoapMessage.h"

#include <cstring>

#include "platform/StringUtils.h"
#include "soap/SoapNames.h"

namespace relay {
namespace {

HTTPTransport* AsHTTP(Transport* aTransport) noexcept { return dynamic_cast<HTTPTransport*>(aTransport); }

// A name that already has a colon is taken as qualified: "Lib" becomes "urn:Lib", while "x:Lib"
// stays as it is.
std::string WithUrn(std::string name) { return name.find(':') == std::string::npos ? "urn:" + name : name; }

// Bytes of an unreadable stream as they may appear in an error text.
std::string PrintableBytes(std::string_view bytes) {
  // Caps the excerpt at 500 bytes. Line breaks and tabs turn into dots too, as do bytes above 126.
  std::string out(bytes.substr(0, 500));
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) c = '.';
  return out;
}

// The values read from a document add up to at most its size and this much: enough for any
// honest use of references, too little for one large value named many times.
constexpr std::size_t kReadAllowanceBeyondSize = 1 << 20;

}  // namespace

SoapMessage::SoapMessage() : MessageBase(std::make_unique<XmlSerializer>()) {}

SoapMessage::~SoapMessage() = default;

SoapStyle SoapMessage::SoapMode() const noexcept {
  XmlSerializationOptions options = SerializationOptions();
  // Document mode is tested first because it also carries xsoSendUntyped and would otherwise pass
  // for RPC literal.
  if (options & xsoDocument) return SoapStyle::sDocumentLiteral;
  return (options & xsoSendUntyped) ? SoapStyle::sRPCLiteral : SoapStyle::sRPCEncoding;
}

void SoapMessage::SetSoapMode(SoapStyle aMode) noexcept {
  XmlSerializationOptions options = SerializationOptions();
  switch (aMode) {
    // Clears the bits in 0x84 and sets those in 0x23, so 0xC4 becomes 0x40 and then 0x63. The
    // other modes touch only their two named flags.
    case SoapStyle::sRPCEncoding: options = (options & 0xFF7B) | 0x0023; break;
    case SoapStyle::sRPCLiteral: options = (options & ~xsoDocument) | xsoSendUntyped; break;
    case SoapStyle::sDocumentLiteral: options = options | xsoDocument | xsoSendUntyped; break;
    // An unknown mode leaves the options as they were.
    case SoapStyle::sUnknown: return;
  }
  SetSerializationOptions(options);
}

// Copies settings only: names, client ID, action and document stay behind. A null source changes
// nothing, and a source of another message class throws.
void SoapMessage::Assign(const MessageBase* aSource) {
  if (!aSource) return;
  const auto* source = dynamic_cast<const SoapMessage*>(aSource);
  if (!source) throw EROException(Format("Cannot Assign a %s t a %s", ClassName(), aSource->ClassName()));
  fCustomLocation = source->fCustomLocation;
  SetSerializationOptions(source->SerializationOptions());
  fServerTargetNamespace = source->fServerTargetNamespace;
  // Must follow the copy of the options, which it adjusts. It can add bits the source lacks:
  // options of 0 count as RPC encoding, and the copy ends up with 0x23.
  SetSoapMode(source->SoapMode());
}

CallMessagePtr SoapMessage::Clone() {
  auto clone = std::make_shared<SoapMessage>();
  clone->Assign(this);
  return clone;
}

XMLDocument& SoapMessage::XMLMessage() {
  // The document is created on first use after BuildEnvelope asks for it. A parsed document
  // survives because reading clears fNeedInit.
  if (fNeedInit) {
    fXMLMessage.Reset(fInitStr);
    fNeedInit = false;
  }
  return fXMLMessage;
}

void SoapMessage::DoneReading() {
  // The nodes go first, since resetting the document leaves them pointing at nothing.
  ForgetNodes();
  fXMLMessage.Reset();
}

void SoapMessage::ForgetNodes() noexcept {
  fEnvNode = fBodyNode = fHeaderNode = fMessageNode = fFaultNode = XMLNode();
  // The serializer holds a node of the same document and has to let go of it too.
  Serializer().SetStorageRef({});
}

void SoapMessage::DefaultServerTargetNamespace() {
  // The contract document names no target namespace of its own.
  if (fServerTargetNamespace.empty()) fServerTargetNamespace = soap::kTempUri;
}

// Starts a new document with an empty Header and Body. fServerTargetNamespace must be set
// beforehand, as its value is written here as the HNS namespace.
void SoapMessage::BuildEnvelope() {
  ForgetNodes();
  fInitStr = "SOAP-ENV:Envelope";
  // Makes the XMLMessage call below replace the old document instead of returning it.
  fNeedInit = true;
  fEnvNode = XMLMessage().RootElement();
  fEnvNode.SetAttribute("xmlns:xsd", soap::kXsdNamespace);
  fEnvNode.SetAttribute("xmlns:xsi", soap::kXsiNamespace);
  fEnvNode.SetAttribute("xmlns:HNS", fServerTargetNamespace);
  fEnvNode.SetAttribute("xmlns:SOAP-ENC", soap::kEncodingNamespace);
  fEnvNode.SetAttribute("xmlns:SOAP-ENV", IsSoap12() ? soap::kSoap12Namespace : soap::kSoap11Namespace);
  fHeaderNode = fEnvNode.AppendElement("SOAP-ENV:Header");
  fBodyNode = fEnvNode.AppendElement("SOAP-ENV:Body");
  fBodyNode.SetAttribute("SOAP-ENV:encodingStyle", soap::kEncodingNamespace);
}

// Lays out the envelope and the element that will hold the parameters. With library "Lib",
// interface "Svc", message "Add" and no namespace of its own, the element is NS1:Add in
// "urn:Lib-Svc" and the action is "urn:Lib-Svc#Add", the form DeriveNames takes apart again.
void SoapMessage::InitializeMessage(Transport* aTransport, const std::string& anInterfaceName,
                                       const std::string& aMessageName, MessageType aType) {
  MessageBase::InitializeMessage(aTransport, anInterfaceName, aMessageName, aType);
  DefaultServerTargetNamespace();
  if ((aType == MessageType::mtRequest || aType == MessageType::mtResponse) && fTargetNamespace.empty())
    fTargetNamespace = fServerTargetNamespace;

  // fLibraryName gets its "urn:" further down, so a second initialisation has to strip it before
  // building names.
  std::string library = fLibraryName.starts_with("urn:") ? fLibraryName.substr(4) : fLibraryName;
  std::string rpcNamespace = fTargetNamespace;
  // The placeholder namespace says nothing about the service, so library and interface stand in
  // for it.
  if (rpcNamespace.empty() || rpcNamespace == soap::kTempUri) rpcNamespace = library + "-" + anInterfaceName;
  rpcNamespace = WithUrn(std::move(rpcNamespace));

  // An action already set, for instance by ReadTransportProperties, is kept.
  if (fSoapAction.empty()) {
    fSoapAction = "urn:" + library + "-" + anInterfaceName + "#" + aMessageName;
  }
  fContentType = IsSoap12() ? "application/soap+xml; charset=utf-8; action=" + fSoapAction
                            : std::string(soap::kXmlContentType);

  BuildEnvelope();
  fLibraryName = WithUrnOrDefault(fLibraryName);
  fBodyNode.SetAttribute("xmlns:ro", fTargetNamespace.empty() ? fLibraryName : fTargetNamespace);

  std::string_view rpcName = aMessageName;
  if (StartsText("___", rpcName)) rpcName.remove_prefix(3);
  // A leftover "urn:" would put a second colon into the element name after "NS1:".
  if (rpcName.starts_with("urn:")) rpcName.remove_prefix(4);
  fMessageNode = fBodyNode.AppendElement("NS1:" + std::string(rpcName), rpcNamespace);
  fMessageNode.SetAttribute("xmlns:NS1", rpcNamespace);
  // From here on, values given to Write land under the message element.
  Serializer().SetStorageRef(fMessageNode);
}

std::string SoapMessage::WithUrnOrDefault(const std::string& aLibraryName) {
  return WithUrn(aLibraryName.empty() ? std::string("DefaultLibrary") : aLibraryName);
}

// Only the content type is set; WriteException builds the document itself.
void SoapMessage::InitializeException(Transport*, const std::string&, const std::string&, const std::string&) {
  fContentType = soap::kXmlContentType;
}

void SoapMessage::FinalizeMessage() {
  // Emptying fSoapAction makes the next InitializeMessage derive a new one, while the saved copy
  // serves RequestAction and DeriveNames. The explicit clear is needed because a moved-from string
  // has no guaranteed content.
  fRequestAction = std::move(fSoapAction);
  fSoapAction.clear();
}

std::string SoapMessage::RequestAction() const {
  // A received action is kept as its sender wrote it; one of our own is quoted as it is sent.
  if (fRequestAction.empty() || fRequestAction.starts_with('"')) return fRequestAction;
  return "\"" + fRequestAction + "\"";
}

// With the namespace gone, the next request or response takes fServerTargetNamespace again.
void SoapMessage::ClearAttributes(Transport*) { fTargetNamespace.clear(); }

// Must run before the stream is read, because DeriveNames uses both values. Transports other than
// HTTP leave them unchanged.
void SoapMessage::ReadTransportProperties(Transport* aTransport) {
  if (HTTPTransport* http = AsHTTP(aTransport)) {
    fSoapAction = http->RequestHeader("SOAPAction");
    fServiceName = http->QueryParameter("service");
  }
}

void SoapMessage::WriteMessageToStream(ByteStream& aStream) {
  XMLDocument& document = XMLMessage();
  // A document that was read without a Header, or had none built, gets one here.
  if (!fHeaderNode) {
    // The Header goes before the Body, as SOAP wants it.
    fHeaderNode = XMLNode(document.RootElement().Native().prepend_child(pugi::node_element));
    fHeaderNode.Native().set_name("SOAP-ENV:Header");
  }
  // Each call appends an entry, so build the envelope anew for each message sent.
  XMLNode clientID = fHeaderNode.AppendElement("HNS:ROClientID");
  clientID.SetAttribute("SOAP-ENV:mustUnderstand", 0);
  clientID.SetText(GUIDToString(GetClientID()));
  document.Save(aStream);
}

void SoapMessage::ReadMessageFromStream(ByteStream& aStream) {
  ForgetNodes();
  fInitStr.clear();
  // Otherwise the next XMLMessage call would replace the parsed document with an empty one.
  fNeedInit = false;
  XMLParseResult parsed = fXMLMessage.TryParse(aStream.Bytes());
  if (!parsed.ok) {
    fXMLMessage.Reset();
    std::string_view bytes = aStream.Bytes();
    if (bytes.starts_with("rorock"))
      throw EROInvalidStream(
          "Invalid binary header. It seems that encryption is active on the other side of the communication, but "
          "not locally?\r\r" +
          PrintableBytes(bytes));
    throw EROException("Cannot parse SOAP error: " + LoadErrorText(parsed));
  }

  XMLNode envelope = fXMLMessage.RootElement();
  if (envelope.LocalName() != "Envelope")
    throw EROException("Invalid SOAP Envelope. SOAP Envelope node missing or not root.");
  fEnvNode = envelope;
  std::string_view version = envelope.NamespaceURI();
  // The SOAP 1.2 namespace is accepted with or without a final slash. Any other namespace clears
  // the flag, so a reused message follows the latest document.
  bool soap12 = version == soap::kSoap12Namespace || version == std::string(soap::kSoap12Namespace) + "/";
  SetSerializationOptions(soap12 ? (SerializationOptions() | xsoSoap12) : (SerializationOptions() & ~xsoSoap12));

  for (XMLNode child = envelope.FirstChild(); child; child = child.NextSibling()) {
    if (!child.IsElement()) continue;
    if (child.LocalName() == "Body") {
      fBodyNode = child;
      // Starts afresh for each Body, so if there were several, the last would count.
      fMessageNode = fFaultNode = XMLNode();
      for (XMLNode n = child.FirstChild(); n; n = n.NextSibling()) {
        // Skips the white space between elements; the first node after it is the message or the
        // fault.
        if (n.LocalName() == "#text") continue;
        fMessageNode = n;
        if (n.LocalName() == "Fault") {
          fFaultNode = n;
          fFaultNameSpace = n.Prefix();
        }
        break;
      }
    } else if (child.LocalName() == "Header") {
      fHeaderNode = child;
      ReadClientID(child);
    }
  }
  if (!fBodyNode) throw EROException("Invalid SOAP Envelope. SOAP envelope does not contain a Body.");
  if (!fMessageNode) throw EROException("Invalid SOAP Envelope. SOAP Body does not contain a message nor a fault");
  // A fault has no names to derive, and the serializer stays without a node.
  if (fFaultNode) return;  // its reader raises it, see RaiseFault
  DeriveNames();
  Serializer().SetStorageRef(fMessageNode);
  // A document of 4096 bytes allows 4096 + 1048576 = 1052672 bytes of values.
  Serializer().SetReadLimit(aStream.Size() + kReadAllowanceBeyondSize);
}

void SoapMessage::RaiseFault() {
  // Call it after reading and before DoneReading, which drops the fault node. Without a fault it
  // does nothing.
  if (fFaultNode) FaultException()->Raise();
}

// Accepts two forms: an ROClientIDHeader with an ID child, or an ROClientID holding the text
// directly. The first non-empty text wins; if there is none, fClientID keeps its value.
void SoapMessage::ReadClientID(XMLNode aHeader) {
  for (XMLNode entry = aHeader.FirstChild(); entry; entry = entry.NextSibling()) {
    std::string text;
    if (entry.LocalName() == "ROClientIDHeader") {
      for (XMLNode field = entry.FirstChild(); field; field = field.NextSibling())
        if (SameText(field.LocalName(), "ID")) {
          text = field.Text();
          break;
        }
    } else if (entry.LocalName() == "ROClientID") {
      text = entry.Text();
    }
    if (!text.empty()) {
      fClientID = StringToGUID(Trim(text));
      return;
    }
  }
}

// Prefers the action and falls back on the XML. An action "urn:Lib-Svc#Add" in quotes loses them
// and its "urn:", then splits at the dash and the hash into library Lib, service Svc and operation
// Add.
void SoapMessage::DeriveNames() {
  std::string operation, library, service = fServiceName;
  // A reply is read in the light of the request it answers.
  std::string_view action = fSoapAction.empty() ? fRequestAction : fSoapAction;
  if (action.starts_with('"')) action.remove_prefix(1);
  if (action.ends_with('"')) action.remove_suffix(1);
  // The contract declares no "remap_" operation attributes, so the action's own form decides.
  if (!action.empty()) {
    if (std::size_t colon = action.find(':'); colon != std::string_view::npos) action.remove_prefix(colon + 1);
    std::size_t dash = action.find('-');
    // The hash counts only after a dash; without both, the action is ignored.
    std::size_t hash = dash == std::string_view::npos ? dash : action.find('#', dash);
    if (hash != std::string_view::npos) {
      library = action.substr(0, dash);
      service = action.substr(dash + 1, hash - dash - 1);
      operation = action.substr(hash + 1);
    }
  }
  // One missing part discards the other two as well, so names from the two sources are not mixed.
  if (operation.empty() || service.empty() || library.empty()) {
    std::string_view described;
    bool urn = false;
    // The innermost "urn:" namespace wins, from the message outward to the envelope. Without one,
    // the first attribute of the message element is used.
    for (XMLNode node : {fMessageNode, fBodyNode, fEnvNode}) {
      std::string_view uri = node.NamespaceURI();
      if (uri.starts_with("urn:")) {
        described = uri.substr(4);
        urn = true;
        break;
      }
    }
    XMLAttribute first = fMessageNode.Attribute(0);
    if (!urn && first) described = first.Value();
    std::size_t colon = described.find(':');
    std::size_t start = colon == std::string_view::npos ? 0 : colon + 1;
    std::size_t dash = described.find('-');
    // "x:Lib-Svc" gives Lib, the part between colon and dash. With no dash, or one before the
    // colon, the library stays empty.
    library = dash == std::string_view::npos || dash < start ? std::string() : std::string(described.substr(start, dash - start));
    service = dash == std::string_view::npos ? described : described.substr(dash + 1);
    if (described.empty() && first) service = first.Value();
    operation = fMessageNode.LocalName();
    // In this fallback a service named in the query outranks the one found in the XML.
    if (!fServiceName.empty()) service = fServiceName;
  }
  fMessageName = std::move(operation);
  fInterfaceName = std::move(service);
  fLibraryName = std::move(library);
}

}  // namespace relay
