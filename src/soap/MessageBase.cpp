/*
 * Carries out the parts of a message that do not depend on its wire format. The request and
 * response initialisers funnel through the longer InitializeMessage into the shorter one, which a
 * protocol class can override to build its document. Single values pass through fSerializer, while
 * whole streams go through WriteToStream and ReadFromStream, which wrap the protocol's own pure
 * virtual steps.
 */
#include "soap/MessageBase.h"

#include "platform/StringUtils.h"

namespace relay {
namespace {

constexpr std::string_view kEnvelopeSignature = "ROENV";

}  // namespace

MessageBase::MessageBase(std::unique_ptr<Serializer> aSerializer)
    : fSerializer(std::move(aSerializer)) {}

MessageBase::~MessageBase() = default;

Guid MessageBase::GetClientID() const {
  // Drawing late lets SetClientID, or a reader that fills fClientID, come first and spare the
  // draw; later calls return the same value until another is set.
  if (!fClientID) fClientID = NewGuid();
  return *fClientID;
}

void MessageBase::InitializeMessage(Transport*, const std::string& anInterfaceName,
                                   const std::string& aMessageName, MessageType) {
  fInterfaceName = anInterfaceName;
  fMessageName = aMessageName;
}

void MessageBase::InitializeMessage(Transport* aTransport, const std::string& aLibraryName,
                                   const std::string& anInterfaceName, const std::string& aMessageName,
                                   MessageType aType) {
  // Goes first so that an override of the shorter InitializeMessage can already use the library
  // name.
  SetLibraryName(aLibraryName);
  InitializeMessage(aTransport, anInterfaceName, aMessageName, aType);
}

void MessageBase::InitializeRequest(Transport* aTransport, const std::string& aLibraryName,
                                   const std::string& anInterfaceName, const std::string& aMessageName) {
  InitializeMessage(aTransport, aLibraryName, anInterfaceName, aMessageName, MessageType::mtRequest);
}

void MessageBase::InitializeResponse(Transport* aTransport, const std::string& aLibraryName,
                                    const std::string& anInterfaceName, const std::string& aMessageName) {
  InitializeMessage(aTransport, aLibraryName, anInterfaceName, aMessageName, MessageType::mtResponse);
}

void MessageBase::InitializeException(Transport*, const std::string&, const std::string&, const std::string&) {}

void MessageBase::Write(const std::string& aName, const TypeInfo& aTypeInfo, const void* Ref, ParamAttributes) {
  fSerializer->Write(aName, aTypeInfo, Ref, -1);
}

void MessageBase::Read(const std::string& aName, const TypeInfo& aTypeInfo, void* Ref, ParamAttributes) {
  fSerializer->Read(aName, aTypeInfo, Ref, -1);
}

void MessageBase::WriteToStream(ByteStream& aStream) {
  WriteMessageToStream(aStream);
  aStream.Rewind();
}

void MessageBase::ReadFromStream(ByteStream& aStream) {
  RefuseStreamEnvelope(aStream.Bytes());
  ReadMessageFromStream(aStream);
}

// No stream transform is configured here, so a stream that starts with one's header ("ROENV",
// a length byte, the transform's marker) cannot be read.
void MessageBase::RefuseStreamEnvelope(std::string_view aBytes) {
  if (aBytes.size() < 7 || !aBytes.starts_with(kEnvelopeSignature)) return;
  std::size_t length = static_cast<unsigned char>(aBytes[5]);
  // A length that runs past the end means this is no envelope, and the bytes go on to the protocol
  // reader. For "ROENV", a byte 3 and "AES", 9 - 6 = 3 bytes suffice and the error names AES.
  if (aBytes.size() - 6 < length) return;
  throw EROException(Format("%s envelope isn't found", aBytes.substr(6, length)));
}

}  // namespace relay
