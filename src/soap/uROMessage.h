// The protocol-independent message base: names, client ID, the owned serializer, and the
// stream steps every message shares (rewinding, refusing a stream transform none is set up for).
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "soap/IROMessage.h"

namespace relay {

class TROMessage : public IROMessage {
 public:
  explicit TROMessage(std::unique_ptr<TROSerializer> aSerializer);
  ~TROMessage() override;

  virtual const char* ClassName() const noexcept { return "TROMessage"; }
  // The component name the server lists the message under.
  const std::string& Name() const noexcept { return fName; }
  void SetName(std::string aName) { fName = std::move(aName); }

  void InitializeMessage(IROTransport* aTransport, const std::string& anInterfaceName, const std::string& aMessageName,
                         TMessageType aType) override;
  void InitializeMessage(IROTransport* aTransport, const std::string& aLibraryName, const std::string& anInterfaceName,
                         const std::string& aMessageName, TMessageType aType) override;
  void InitializeRequest(IROTransport* aTransport, const std::string& aLibraryName, const std::string& anInterfaceName,
                         const std::string& aMessageName) override;
  void InitializeResponse(IROTransport* aTransport, const std::string& aLibraryName,
                          const std::string& anInterfaceName, const std::string& aMessageName) override;
  void InitializeException(IROTransport* aTransport, const std::string& aLibraryName,
                           const std::string& anInterfaceName, const std::string& aMessageName) override;
  void FinalizeMessage() override {}

  TGUID GetClientID() const override;
  void SetClientID(const TGUID& aClientID) override { fClientID = aClientID; }

  void Write(const std::string& aName, const TTypeInfo& aTypeInfo, const void* Ref, TParamAttributes) override;
  void Read(const std::string& aName, const TTypeInfo& aTypeInfo, void* Ref, TParamAttributes) override;

  std::string GetInterfaceName() const override { return fInterfaceName; }
  std::string GetMessageName() const override { return fMessageName; }
  void SetInterfaceName(const std::string& aValue) override { fInterfaceName = aValue; }
  void SetMessageName(const std::string& aValue) override { fMessageName = aValue; }

  void WriteToStream(TROBinaryMemoryStream& aStream) override;
  void ReadFromStream(TROBinaryMemoryStream& aStream) override;

  void ClearAttributes(IROTransport*) override {}
  void ReadTransportProperties(IROTransport*) override {}

  TROSerializer* GetSerializer() noexcept override { return fSerializer.get(); }

 protected:
  // The protocol parts of the stream operations, around which the base runs its steps.
  virtual void WriteMessageToStream(TROBinaryMemoryStream& aStream) = 0;
  virtual void ReadMessageFromStream(TROBinaryMemoryStream& aStream) = 0;
  // Records the library name a caller passed to initialisation.
  virtual void SetLibraryName(const std::string&) {}

  std::unique_ptr<TROSerializer> fSerializer;
  std::string fMessageName;
  std::string fInterfaceName;
  // Random and fixed from the start, but drawn only when first asked for: a server clone
  // usually takes the caller's, and drawing one costs more than reading a whole request.
  mutable std::optional<TGUID> fClientID;

 private:
  static void RefuseStreamEnvelope(std::string_view aBytes);

  std::string fName;
};

}  // namespace relay
