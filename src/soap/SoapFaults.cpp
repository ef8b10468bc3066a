// Faults of the SOAP message: the fault document the server writes for an exception, and the
// exception a client raises for a fault it reads.
#include "platform/StringUtils.h"
#include "soap/SoapNames.h"
#include "soap/ClassRegistry.h"
#include "soap/SoapMessage.h"

namespace relay {
namespace {

// Matches the name as written, prefix included, and looks at direct children only. The first match
// wins, and an empty node means none.
XMLNode ChildNamed(XMLNode parent, std::string_view name) {
  for (XMLNode child = parent.FirstChild(); child; child = child.NextSibling())
    if (child.IsElement() && child.Name() == name) return child;
  return {};
}

// Ignores the prefix, so "detail" also finds "x:detail".
XMLNode ChildWithLocalName(XMLNode parent, std::string_view localName, bool ignoreCase) {
  for (XMLNode child = parent.FirstChild(); child; child = child.NextSibling())
    if (child.IsElement() && (ignoreCase ? SameText(child.LocalName(), localName) : child.LocalName() == localName))
      return child;
  return {};
}

}  // namespace

// Builds a fresh envelope, so whatever the message held before is discarded. The namespace default
// must come before BuildEnvelope, which writes it into the root element.
void SoapMessage::WriteException(ByteStream& aStream, const Exception& anException) {
  DefaultServerTargetNamespace();
  BuildEnvelope();
  std::string library = WithUrnOrDefault(fLibraryName);
  fBodyNode.SetAttribute("xmlns:ro", library);

  XMLNode fault = fBodyNode.AppendElement("SOAP-ENV:Fault");
  fMessageNode = fFaultNode = fault;
  // The class name travels as the code; FaultException looks the class up by it on the other side.
  fault.AppendElement(IsSoap12() ? "Code" : "faultcode").SetText(anException.ClassName());
  fault.AppendElement(IsSoap12() ? "Reason" : "faultstring").SetText(anException.Message());
  // Only the framework's own errors carry fields a peer can restore.
  if (dynamic_cast<const EROException*>(&anException)) {
    // A separate serializer writes beneath the detail element and leaves the message's own one
    // where it was.
    XmlSerializer detail(fault.AppendElement("detail"));
    detail.SetSerializationOptions(SerializationOptions());
    detail.SetCurrentNamespace(fServerTargetNamespace);
    detail.WriteException("ROException", anException, -1);
  }
  // Goes through the base's stream step, which also adds the client ID header and rewinds the
  // stream.
  WriteToStream(aStream);
}

// Expects fFaultNode to be set by ReadMessageFromStream. Each part is sought first under its plain
// SOAP 1.1 name and then under looser spellings, as peers differ in prefix, case and version. The
// caller owns the result; nothing is thrown for the fault itself here.
std::unique_ptr<Exception> SoapMessage::FaultException() {
  XMLNode fault = fFaultNode;
  XMLNode codeNode = ChildNamed(fault, "faultcode");
  if (!codeNode) codeNode = ChildNamed(fault, "Code");
  XMLNode messageNode = ChildNamed(fault, "faultstring");
  if (!messageNode) messageNode = ChildWithLocalName(fault, "faultstring", true);
  if (!messageNode) messageNode = ChildWithLocalName(fault, "Reason", true);
  XMLNode detail = ChildNamed(fault, "detail");
  if (!detail) detail = ChildWithLocalName(fault, "detail", false);
  if (!detail) detail = ChildNamed(fault, "Detail");
  if (!detail) detail = ChildWithLocalName(fault, "Detail", false);

  // The detail's first element names the exception element; comments and text are skipped.
  std::string elementName = "ROException";
  for (XMLNode child = detail.FirstChild(); child; child = child.NextSibling()) {
    if (child.IsElement()) {
      elementName = child.LocalName();
      break;
    }
  }

  const ClassDescriptor& cls = FindExceptionClass(codeNode.Text());
  std::string text = messageNode.Text();
  // The prefix marks the text as coming from the server.
  std::unique_ptr<Exception> exception =
      cls.createException(soap::kServerExceptionPrefix + text);
  // Mirrors the test in WriteException: other classes have no fields to restore, and an empty
  // detail leaves the exception with its code and text.
  if (dynamic_cast<EROException*>(exception.get()) && detail.FirstChild()) {
    XmlSerializer reader(detail);
    reader.SetSerializationOptions(SerializationOptions());
    reader.ReadException(elementName, *exception, -1);
  }
  return exception;
}

}  // namespace relay
