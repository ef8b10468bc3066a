// The message object's interface: one remote call between a byte stream and named, typed values.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/Guid.h"
#include "platform/ByteStream.h"
#include "soap/Transport.h"
#include "soap/Serializer.h"
#include "soap/TypeInfo.h"

namespace relay {

enum class MessageType { mtRequest, mtResponse };  // TMessageType

class CallMessage {  // IROMessage
 public:
  virtual ~CallMessage() = default;

  virtual void InitializeMessage(Transport* aTransport, const std::string& anInterfaceName,
                                 const std::string& aMessageName, MessageType aType) = 0;
  virtual void InitializeMessage(Transport* aTransport, const std::string& aLibraryName,
                                 const std::string& anInterfaceName, const std::string& aMessageName,
                                 MessageType aType) = 0;
  virtual void InitializeRequest(Transport* aTransport, const std::string& aLibraryName,
                                 const std::string& anInterfaceName, const std::string& aMessageName) = 0;
  virtual void InitializeResponse(Transport* aTransport, const std::string& aLibraryName,
                                  const std::string& anInterfaceName, const std::string& aMessageName) = 0;
  virtual void InitializeException(Transport* aTransport, const std::string& aLibraryName,
                                   const std::string& anInterfaceName, const std::string& aMessageName) = 0;
  virtual void FinalizeMessage() = 0;
  // The action a finalised request names beside its body, for a transport that sends one (HTTP's
  // SOAPAction header, quoted); empty when the message has none.
  virtual std::string RequestAction() const { return {}; }
  // The content type of what the message was last initialised as (a request, a response or a
  // fault), for a transport that sends one; empty when the message names none.
  virtual std::string ContentType() const { return {}; }

  virtual Guid GetClientID() const = 0;
  virtual void SetClientID(const Guid& aClientID) = 0;

  // Ref points at a value of the type aTypeInfo describes (see soap/TypeInfo.h).
  virtual void Write(const std::string& aName, const TypeInfo& aTypeInfo, const void* Ref,
                     ParamAttributes Attributes) = 0;
  virtual void Read(const std::string& aName, const TypeInfo& aTypeInfo, void* Ref,
                    ParamAttributes Attributes) = 0;

  virtual std::string GetInterfaceName() const = 0;
  virtual std::string GetMessageName() const = 0;
  virtual void SetInterfaceName(const std::string& aValue) = 0;
  virtual void SetMessageName(const std::string& aValue) = 0;

  virtual void WriteToStream(ByteStream& aStream) = 0;
  // Reads the whole stream, from its start: an answer or a fault alike.
  virtual void ReadFromStream(ByteStream& aStream) = 0;
  // A message read from a fault raises the exception the fault describes; any other does nothing.
  virtual void RaiseFault() {}
  // Every value of the message read has been taken: what the message holds of it may go, so a
  // large call is not kept twice while it is handled.
  virtual void DoneReading() {}
  virtual void WriteException(ByteStream& aStream, const Exception& anException) = 0;

  virtual void ClearAttributes(Transport* aTransport) = 0;
  virtual void ReadTransportProperties(Transport* aTransport) = 0;

  // The serializer behind the typed operations below; a message without one refuses them.
  virtual Serializer* GetSerializer() noexcept { return nullptr; }

  // Typed operations, passed unchanged to the message's serializer.
  void WriteInteger(std::string_view aName, OrdType anOrdType, const void* Ref, int ArrayElementId) {
    SerializerOrFail().WriteInteger(aName, anOrdType, Ref, ArrayElementId);
  }
  void WriteInt64(std::string_view aName, const std::int64_t& Ref, int ArrayElementId) {
    SerializerOrFail().WriteInt64(aName, Ref, ArrayElementId);
  }
  void WriteEnumerated(std::string_view aName, const TypeInfo& anEnumTypeInfo, const void* Ref, int ArrayElementId) {
    SerializerOrFail().WriteEnumerated(aName, anEnumTypeInfo, Ref, ArrayElementId);
  }
  void WriteUTF8String(std::string_view aName, const std::string& Ref, int ArrayElementId) {
    SerializerOrFail().WriteUTF8String(aName, Ref, ArrayElementId);
  }
  void WriteAnsiString(std::string_view aName, const std::string& Ref, int ArrayElementId) {
    SerializerOrFail().WriteAnsiString(aName, Ref, ArrayElementId);
  }
  void WriteWideString(std::string_view aName, const WideString& Ref, int ArrayElementId) {
    SerializerOrFail().WriteWideString(aName, Ref, ArrayElementId);
  }
  void WriteDateTime(std::string_view aName, const DateTime& Ref, int ArrayElementId) {
    SerializerOrFail().WriteDateTime(aName, Ref, ArrayElementId);
  }
  void WriteDouble(std::string_view aName, FloatType aFloatType, const void* Ref, int ArrayElementId) {
    SerializerOrFail().WriteDouble(aName, aFloatType, Ref, ArrayElementId);
  }
  void WriteVariant(std::string_view aName, const Variant& Ref, int ArrayElementId) {
    SerializerOrFail().WriteVariant(aName, Ref, ArrayElementId);
  }
  void WriteXml(std::string_view aName, const std::string& Ref, int ArrayElementId) {
    SerializerOrFail().WriteXml(aName, Ref, ArrayElementId);
  }
  void WriteGuid(std::string_view aName, const Guid& Ref, int ArrayElementId) {
    SerializerOrFail().WriteGuid(aName, Ref, ArrayElementId);
  }
  void WriteDecimal(std::string_view aName, const Decimal& Ref, int ArrayElementId) {
    SerializerOrFail().WriteDecimal(aName, Ref, ArrayElementId);
  }
  void WriteStruct(std::string_view aName, const ComplexType* Ref, const ClassDescriptor& aClass, int ArrayElementId) {
    SerializerOrFail().WriteStruct(aName, Ref, aClass, ArrayElementId);
  }
  void WriteArray(std::string_view aName, const ComplexType* Ref, const ClassDescriptor& aClass, int ArrayElementId) {
    SerializerOrFail().WriteArray(aName, Ref, aClass, ArrayElementId);
  }
  void WriteBinary(std::string_view aName, const ByteStream* Ref, int ArrayElementId) {
    SerializerOrFail().WriteBinary(aName, Ref, ArrayElementId);
  }
  void ReadInteger(std::string_view aName, OrdType anOrdType, void* Ref, int ArrayElementId) {
    SerializerOrFail().ReadInteger(aName, anOrdType, Ref, ArrayElementId);
  }
  void ReadInt64(std::string_view aName, std::int64_t& Ref, int ArrayElementId) {
    SerializerOrFail().ReadInt64(aName, Ref, ArrayElementId);
  }
  void ReadEnumerated(std::string_view aName, const TypeInfo& anEnumTypeInfo, void* Ref, int ArrayElementId) {
    SerializerOrFail().ReadEnumerated(aName, anEnumTypeInfo, Ref, ArrayElementId);
  }
  void ReadUTF8String(std::string_view aName, std::string& Ref, int ArrayElementId, int maxLength = -1) {
    SerializerOrFail().ReadUTF8String(aName, Ref, ArrayElementId, maxLength);
  }
  void ReadAnsiString(std::string_view aName, std::string& Ref, int ArrayElementId, int maxLength = -1) {
    SerializerOrFail().ReadAnsiString(aName, Ref, ArrayElementId, maxLength);
  }
  void ReadWideString(std::string_view aName, WideString& Ref, int ArrayElementId, int maxLength = -1) {
    SerializerOrFail().ReadWideString(aName, Ref, ArrayElementId, maxLength);
  }
  void ReadDateTime(std::string_view aName, DateTime& Ref, int ArrayElementId) {
    SerializerOrFail().ReadDateTime(aName, Ref, ArrayElementId);
  }
  void ReadDouble(std::string_view aName, FloatType aFloatType, void* Ref, int ArrayElementId) {
    SerializerOrFail().ReadDouble(aName, aFloatType, Ref, ArrayElementId);
  }
  void ReadVariant(std::string_view aName, Variant& Ref, int ArrayElementId) {
    SerializerOrFail().ReadVariant(aName, Ref, ArrayElementId);
  }
  void ReadXml(std::string_view aName, std::string& Ref, int ArrayElementId) {
    SerializerOrFail().ReadXml(aName, Ref, ArrayElementId);
  }
  void ReadGuid(std::string_view aName, Guid& Ref, int ArrayElementId) {
    SerializerOrFail().ReadGuid(aName, Ref, ArrayElementId);
  }
  void ReadDecimal(std::string_view aName, Decimal& Ref, int ArrayElementId) {
    SerializerOrFail().ReadDecimal(aName, Ref, ArrayElementId);
  }
  bool ReadStruct(std::string_view aName, const ClassDescriptor& aClass, std::unique_ptr<ComplexType>& Ref,
                  int ArrayElementId) {
    return SerializerOrFail().ReadStruct(aName, aClass, Ref, ArrayElementId);
  }
  bool ReadArray(std::string_view aName, const ClassDescriptor& aClass, std::unique_ptr<ComplexType>& Ref,
                 int ArrayElementId) {
    return SerializerOrFail().ReadArray(aName, aClass, Ref, ArrayElementId);
  }
  void ReadBinary(std::string_view aName, ByteStream& Ref, int ArrayElementId) {
    SerializerOrFail().ReadBinary(aName, Ref, ArrayElementId);
  }

 private:
  Serializer& SerializerOrFail() {
    if (Serializer* serializer = GetSerializer()) return *serializer;
    throw EROException("The message has no serializer");
  }
};

using CallMessagePtr = std::shared_ptr<CallMessage>;

class MessageCloning {  // IROMessageCloning
 public:
  virtual ~MessageCloning() = default;
  virtual CallMessagePtr Clone() = 0;
};

}  // namespace relay
