// The SOAP message: RPC/encoded SOAP 1.1 envelopes (answered in SOAP 1.2 form when a request
// came that way), values through the XML serializer, and faults carrying exceptions.
#pragma once
#include <memory>
#include <string>

#include "soap/XmlDocument.h"
#include "soap/MessageBase.h"
#include "soap/XmlSerializer.h"

namespace relay {

enum class SoapStyle { sRPCEncoding, sRPCLiteral, sDocumentLiteral, sUnknown };  // TROSoapMode

class SoapMessage : public MessageBase, public MessageCloning {  // TROSOAPMessage
 public:
  SoapMessage();
  ~SoapMessage() override;

  const char* ClassName() const noexcept override { return "TROSOAPMessage"; }

  XmlSerializationOptions SerializationOptions() const noexcept { return Serializer().SerializationOptions(); }
  void SetSerializationOptions(XmlSerializationOptions options) noexcept {
    Serializer().SetSerializationOptions(options);
  }
  const std::string& ServerTargetNamespace() const noexcept { return fServerTargetNamespace; }
  void SetServerTargetNamespace(std::string aNamespace) { fServerTargetNamespace = std::move(aNamespace); }
  SoapStyle SoapMode() const noexcept;
  void SetSoapMode(SoapStyle aMode) noexcept;
  const std::string& CustomLocation() const noexcept { return fCustomLocation; }
  void SetCustomLocation(std::string aLocation) { fCustomLocation = std::move(aLocation); }

  // The current document's parts (empty handles when absent) and the call's library name.
  XMLNode EnvelopeNode() const noexcept { return fEnvNode; }
  XMLNode BodyNode() const noexcept { return fBodyNode; }
  XMLNode MessageNode() const noexcept { return fMessageNode; }
  XMLNode FaultNode() const noexcept { return fFaultNode; }
  XMLNode HeaderNode() const noexcept { return fHeaderNode; }
  const std::string& LibraryName() const noexcept { return fLibraryName; }

  // Copies the settings of another SOAP message (a null source changes nothing); raises
  // EROException "Cannot Assign a %s t a %s" for a source of another class.
  void Assign(const MessageBase* aSource);

  // CallMessage
  using MessageBase::InitializeMessage;
  void InitializeMessage(Transport* aTransport, const std::string& anInterfaceName, const std::string& aMessageName,
                         MessageType aType) override;
  void InitializeException(Transport* aTransport, const std::string& aLibraryName,
                           const std::string& anInterfaceName, const std::string& aMessageName) override;
  // The action lives from the request's initialisation until here; then it is the request's.
  void FinalizeMessage() override;
  std::string RequestAction() const override;
  std::string ContentType() const override { return fContentType; }
  void RaiseFault() override;
  void DoneReading() override;
  void WriteException(ByteStream& aStream, const Exception& anException) override;
  void ClearAttributes(Transport* aTransport) override;
  void ReadTransportProperties(Transport* aTransport) override;

  // MessageCloning: a new, independent message with these settings and its own client ID.
  CallMessagePtr Clone() override;

 protected:
  void WriteMessageToStream(ByteStream& aStream) override;
  void ReadMessageFromStream(ByteStream& aStream) override;
  void SetLibraryName(const std::string& aLibraryName) override { fLibraryName = aLibraryName; }

 private:
  XmlSerializer& Serializer() const noexcept { return static_cast<XmlSerializer&>(*fSerializer); }
  bool IsSoap12() const noexcept { return SerializationOptions() & xsoSoap12; }
  // The document, rebuilt first when a new use asked for it.
  XMLDocument& XMLMessage();
  void ForgetNodes() noexcept;
  void DefaultServerTargetNamespace();
  // A new document with the Envelope, its declarations, Header and Body.
  void BuildEnvelope();
  void DeriveNames();
  void ReadClientID(XMLNode aHeader);
  // The exception the Fault element describes, with the fields of its detail.
  std::unique_ptr<Exception> FaultException();
  // "DefaultLibrary" for an empty name, then "urn:" in front of a name without a colon.
  static std::string WithUrnOrDefault(const std::string& aLibraryName);

  XMLDocument fXMLMessage;
  XMLNode fEnvNode, fBodyNode, fHeaderNode, fMessageNode, fFaultNode;
  std::string fCustomLocation;
  std::string fLibraryName;
  std::string fSoapAction;
  std::string fRequestAction;  // the action of the request last finalised, for reading its reply
  std::string fContentType;
  std::string fServiceName;
  std::string fFaultNameSpace;
  std::string fServerTargetNamespace;
  std::string fTargetNamespace;
  bool fNeedInit = true;
  std::string fInitStr = "Envelope";
};

}  // namespace relay
