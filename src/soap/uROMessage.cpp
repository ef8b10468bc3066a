#include "soap/uROMessage.h"

#include <algorithm>

#include "platform/StringUtils.h"

namespace relay {
namespace {

constexpr std::string_view kEnvelopeSignature = "ROENV";

}  // namespace

TROMessage::TROMessage(std::unique_ptr<TROSerializer> aSerializer)
    : fSerializer(std::move(aSerializer)) {}

TROMessage::~TROMessage() = default;

TGUID TROMessage::GetClientID() const {
  if (!fClientID) fClientID = NewGuid();
  return *fClientID;
}

void TROMessage::Assign(const TROMessage* aSource) {
  if (!aSource) return;
  fAddServerExceptionPrefix = aSource->fAddServerExceptionPrefix;
  fEnvelopes = aSource->fEnvelopes;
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

void TROMessage::InitializeEvent(IROTransport* aTransport, const std::string& aLibraryName,
                                 const std::string& anInterfaceName, const std::string& aMessageName) {
  InitializeMessage(aTransport, aLibraryName, anInterfaceName, aMessageName, TMessageType::mtEvent);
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
  ProcessOutgoingEnvelopes(aStream);
  aStream.Rewind();
}

void TROMessage::ReadFromStream(TROBinaryMemoryStream& aStream) {
  aStream.Rewind();
  ProcessIncomingEnvelopes(aStream);
  aStream.Rewind();
  ReadMessageFromStream(aStream);
}

void TROMessage::ReadFromStream(TROBinaryMemoryStream& aStream, bool& aFreeStream) {
  aFreeStream = true;
  ReadFromStream(aStream);
}

// A stream may start with any number of "ROENV" + length byte + marker headers, each naming
// the envelope that must undo its transform.
void TROMessage::ProcessIncomingEnvelopes(TROBinaryMemoryStream& aStream) {
  for (;;) {
    std::size_t start = aStream.Position();
    std::string_view rest = aStream.Remaining();
    if (rest.size() < 7 || !rest.starts_with(kEnvelopeSignature)) return;
    std::size_t length = static_cast<unsigned char>(rest[5]);
    if (rest.size() - 6 < length) {
      aStream.SetPosition(start);
      return;
    }
    std::string marker(rest.substr(6, length));
    aStream.SetPosition(start + 6 + length);
    auto item = std::find_if(fEnvelopes.begin(), fEnvelopes.end(),
                             [&](const TROMessageEnvelopeItem& e) { return e.EnvelopeMarker == marker; });
    if (item == fEnvelopes.end()) throw EROException(Format("%s envelope isn't found", marker));
    if (!item->Envelope)
      throw EROException(Format("%s envelope can't be processed! TROMessageEnvelope should be assigned.", marker));
    item->Envelope->ProcessIncoming(aStream);
  }
}

void TROMessage::ProcessOutgoingEnvelopes(TROBinaryMemoryStream& aStream) {
  for (TROMessageEnvelopeItem& item : fEnvelopes) {
    if (!item.Enabled || !item.Envelope) continue;
    item.Envelope->ProcessOutgoing(aStream);
    aStream.Rewind();
  }
}

}  // namespace relay
