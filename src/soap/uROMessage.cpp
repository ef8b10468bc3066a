/*
 * Implements the parts common to messages: it records the library, interface and message names,
 * passes parameters to the owned serializer and rewinds streams around their use. The request and
 * response initializers differ only in the message type and lead to the four-argument
 * InitializeMessage. The stream entry points leave the actual format to WriteMessageToStream and
 * ReadMessageFromStream.
 */
#include "soap/uROMessage.h"

#include "platform/StringUtils.h"

namespace relay {
namespace {

constexpr std::string_view kEnvelopeSignature = "ROENV";

}  // namespace

TROMessage::TROMessage(std::unique_ptr<TROSerializer> aSerializer)
    : fSerializer(std::move(aSerializer)) {}

TROMessage::~TROMessage() = default;

TGUID TROMessage::GetClientID() const {
  // Created on first request and then kept, so later calls return the same id.
  if (!fClientID) fClientID = NewGuid();
  return *fClientID;
}

void TROMessage::InitializeMessage(IROTransport*, const std::string& anInterfaceName,
                                   const std::string& aMessageName, TMessageType) {
  fInterfaceName = anInterfaceName;
  fMessageName = aMessageName;
}

void TROMessage::InitializeMessage(IROTransport* aTransport, const std::string& aLibraryName,
                                   const std::string& anInterfaceName, const std::string& aMessageName,
                                   TMessageType aType) {
  SetLibraryName(aLibraryName);
  InitializeMessage(aTransport, anInterfaceName, aMessageName, aType);
}

void TROMessage::InitializeRequest(IROTransport* aTransport, const std::string& aLibraryName,
                                   const std::string& anInterfaceName, const std::string& aMessageName) {
  InitializeMessage(aTransport, aLibraryName, anInterfaceName, aMessageName, TMessageType::mtRequest);
}

void TROMessage::InitializeResponse(IROTransport* aTransport, const std::string& aLibraryName,
                                    const std::string& anInterfaceName, const std::string& aMessageName) {
  InitializeMessage(aTransport, aLibraryName, anInterfaceName, aMessageName, TMessageType::mtResponse);
}

void TROMessage::InitializeException(IROTransport*, const std::string&, const std::string&, const std::string&) {}

void TROMessage::Write(const std::string& aName, const TTypeInfo& aTypeInfo, const void* Ref, TParamAttributes) {
  fSerializer->Write(aName, aTypeInfo, Ref, -1);
}

void TROMessage::Read(const std::string& aName, const TTypeInfo& aTypeInfo, void* Ref, TParamAttributes) {
  fSerializer->Read(aName, aTypeInfo, Ref, -1);
}

void TROMessage::WriteToStream(TROBinaryMemoryStream& aStream) {
  WriteMessageToStream(aStream);
  aStream.Rewind();
}

void TROMessage::ReadFromStream(TROBinaryMemoryStream& aStream) {
  aStream.Rewind();
  // Checked before parsing, so an enveloped stream fails with the envelope's name instead of a
  // parse error.
  RefuseStreamEnvelope(aStream.Remaining());
  ReadMessageFromStream(aStream);
}

// No stream transform is configured here, so a stream that starts with one's header ("ROENV",
// a length byte, the transform's marker) cannot be read.
void TROMessage::RefuseStreamEnvelope(std::string_view aBytes) {
  // Seven bytes are the five of the signature, the length byte and at least one marker byte.
  if (aBytes.size() < 7 || !aBytes.starts_with(kEnvelopeSignature)) return;
  // Goes through unsigned char because a length above 127 could be negative as plain char and
  // become huge as size_t.
  std::size_t length = static_cast<unsigned char>(aBytes[5]);
  // With length 3 the marker fills bytes 6 to 8, so nine bytes are needed; a shorter stream is not
  // taken for an envelope and goes on to the reader.
  if (aBytes.size() - 6 < length) return;
  throw EROException(Format("%s envelope isn't found", aBytes.substr(6, length)));
}

}  // namespace relay
