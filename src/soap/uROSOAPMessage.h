// The SOAP message: RPC/encoded SOAP 1.1 envelopes (answered in SOAP 1.2 form when a request
// came that way), values through the XML serializer, and faults carrying exceptions.
#pragma once
#include <memory>
#include <string>

#include "soap/XmlDocument.h"
#include "soap/uROMessage.h"
#include "soap/uROXMLSerializer.h"

namespace relay {

enum class TROSoapMode { sRPCEncoding, sRPCLiteral, sDocumentLiteral, sUnknown };

class TROSOAPMessage : public TROMessage, public IROMessageCloning {
 public:
  TROSOAPMessage();
  ~TROSOAPMessage() override;

  const char* ClassName() const noexcept override { return "TROSOAPMessage"; }

  TROXMLSerializationOptions SerializationOptions() const noexcept { return Serializer().SerializationOptions(); }
  void SetSerializationOptions(TROXMLSerializationOptions options) noexcept {
    Serializer().SetSerializationOptions(options);
  }
  const std::string& ServerTargetNamespace() const noexcept { return fServerTargetNamespace; }
  void SetServerTargetNamespace(std::string aNamespace) { fServerTargetNamespace = std::move(aNamespace); }
  TROSoapMode SoapMode() const noexcept;
  void SetSoapMode(TROSoapMode aMode) noexcept;
  const std::string& CustomLocation() const noexcept { return fCustomLocation; }
  void SetCustomLocation(std::string aLocation) { fCustomLocation = std::move(aLocation); }

  // The current document's parts (empty handles when absent) and the call's library name.
  TXMLNode EnvelopeNode() const noexcept { return fEnvNode; }
  TXMLNode BodyNode() const noexcept { return fBodyNode; }
  TXMLNode MessageNode() const noexcept { return fMessageNode; }
  TXMLNode FaultNode() const noexcept { return fFaultNode; }
  TXMLNode HeaderNode() const noexcept { return fHeaderNode; }
  const std::string& LibraryName() const noexcept { return fLibraryName; }

  // Copies the settings of another SOAP message (a null source changes nothing); raises
  // EROException "Cannot Assign a %s t a %s" for a source of another class.
  void Assign(const TROMessage* aSource);

  // IROMessage
  using TROMessage::InitializeMessage;
  void InitializeMessage(IROTransport* aTransport, const std::string& anInterfaceName, const std::string& aMessageName,
                         TMessageType aType) override;
  void InitializeException(IROTransport* aTransport, const std::string& aLibraryName,
                           const std::string& anInterfaceName, const std::string& aMessageName) override;
  // The action lives from the request's initialisation until here; then it is the request's.
  void FinalizeMessage() override;
  std::string RequestAction() const override;
  void DoneReading() override;
  void WriteException(TROBinaryMemoryStream& aStream, const Exception& anException) override;
  void ClearAttributes(IROTransport* aTransport) override;
  void ReadTransportProperties(IROTransport* aTransport) override;

  // IROMessageCloning: a new, independent message with these settings and its own client ID.
  IROMessagePtr Clone() override;

 protected:
  void WriteMessageToStream(TROBinaryMemoryStream& aStream) override;
  void ReadMessageFromStream(TROBinaryMemoryStream& aStream) override;
  void SetLibraryName(const std::string& aLibraryName) override { fLibraryName = aLibraryName; }

 private:
  TROXMLSerializer& Serializer() const noexcept { return static_cast<TROXMLSerializer&>(*fSerializer); }
  bool IsSoap12() const noexcept { return SerializationOptions() & xsoSoap12; }
  // The document, rebuilt first when a new use asked for it.
  TXMLDocument& XMLMessage();
  void ForgetNodes() noexcept;
  void DefaultServerTargetNamespace();
  // A new document with the Envelope, its declarations, Header and Body.
  void BuildEnvelope();
  void DeriveNames();
  void ReadClientID(TXMLNode aHeader);
  // The exception the Fault element describes, with the fields of its detail.
  std::unique_ptr<Exception> FaultException();
  // "DefaultLibrary" for an empty name, then "urn:" in front of a name without a colon.
  static std::string WithUrnOrDefault(const std::string& aLibraryName);

  TXMLDocument fXMLMessage;
  TXMLNode fEnvNode, fBodyNode, fHeaderNode, fMessageNode, fFaultNode;
  std::string fCustomLocation;
  std::string fLibraryName;
  std::string fSoapAction;
  std::string fRequestAction;  // the action of the request last finalised, for reading its reply
  std::string fServiceName;
  std::string fFaultNameSpace;
  std::string fServerTargetNamespace;
  std::string fTargetNamespace;
  bool fNeedInit = true;
  std::string fInitStr = "Envelope";
};

}  // namespace relay
