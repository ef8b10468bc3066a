// The protocol-independent message base: names, client ID, the owned serializer, and the
// stream steps every message shares (rewinding what it wrote, refusing a stream transform none is
// set up for).
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "soap/CallMessage.h"

namespace relay {

class MessageBase : public CallMessage {  // TROMessage
 public:
  explicit MessageBase(std::unique_ptr<Serializer> aSerializer);
  ~MessageBase() override;

  virtual const char* ClassName() const noexcept { return "TROMessage"; }
  // The component name the server lists the message under.
  const std::string& Name() const noexcept { return fName; }
  void SetName(std::string aName) { fName = std::move(aName); }

  void InitializeMessage(Transport* aTransport, const std::string& anInterfaceName, const std::string& aMessageName,
                         MessageType aType) override;
  void InitializeMessage(Transport* aTransport, const std::string& aLibraryName, const std::string& anInterfaceName,
                         const std::string& aMessageName, MessageType aType) override;
  void InitializeRequest(Transport* aTransport, const std::string& aLibraryName, const std::string& anInterfaceName,
                         const std::string& aMessageName) override;
  void InitializeResponse(Transport* aTransport, const std::string& aLibraryName,
                          const std::string& anInterfaceName, const std::string& aMessageName) override;
  void InitializeException(Transport* aTransport, const std::string& aLibraryName,
                           const std::string& anInterfaceName, const std::string& aMessageName) override;
  void FinalizeMessage() override {}

  Guid GetClientID() const override;
  void SetClientID(const Guid& aClientID) override { fClientID = aClientID; }

  void Write(const std::string& aName, const TypeInfo& aTypeInfo, const void* Ref, ParamAttributes) override;
  void Read(const std::string& aName, const TypeInfo& aTypeInfo, void* Ref, ParamAttributes) override;

  std::string GetInterfaceName() const override { return fInterfaceName; }
  std::string GetMessageName() const override { return fMessageName; }
  void SetInterfaceName(const std::string& aValue) override { fInterfaceName = aValue; }
  void SetMessageName(const std::string& aValue) override { fMessageName = aValue; }

  void WriteToStream(ByteStream& aStream) override;
  void ReadFromStream(ByteStream& aStream) override;

  void ClearAttributes(Transport*) override {}
  void ReadTransportProperties(Transport*) override {}

  Serializer* GetSerializer() noexcept override { return fSerializer.get(); }

 protected:
  // The protocol parts of the stream operations, around which the base runs its steps.
  virtual void WriteMessageToStream(ByteStream& aStream) = 0;
  virtual void ReadMessageFromStream(ByteStream& aStream) = 0;
  // Records the library name a caller passed to initialisation.
  virtual void SetLibraryName(const std::string&) {}

  std::unique_ptr<Serializer> fSerializer;
  std::string fMessageName;
  std::string fInterfaceName;
  // Random and fixed from the start, but drawn only when first asked for: a server clone
  // usually takes the caller's, and drawing one costs more than reading a whole request.
  mutable std::optional<Guid> fClientID;

 private:
  static void RefuseStreamEnvelope(std::string_view aBytes);

  std::string fName;
};

}  // namespace relay
