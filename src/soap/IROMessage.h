// The message object's interface: one remote call between a byte stream and named, typed values.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/Guid.h"
#include "platform/MemoryStream.h"
#include "soap/IROTransport.h"
#include "soap/uROSerializer.h"
#include "soap/uROTypes.h"

namespace relay {

// Passed to InitializeMessage to give the direction that InitializeRequest and InitializeResponse
// express by their names.
enum class TMessageType { mtRequest, mtResponse };

// Joins two layers: virtual operations that each kind of message implements, and non-virtual typed
// operations that all go through GetSerializer. An implementation that overrides GetSerializer
// gets the whole typed set without writing any of it.
class IROMessage {
 public:
  // Virtual, so that deleting through an IROMessage pointer also destroys the implementation's
  // part.
  virtual ~IROMessage() = default;

  // This overload leaves out the library name. A class that overrides just one of the two hides
  // the other from calls made through its own type, unless it adds a using declaration.
  virtual void InitializeMessage(IROTransport* aTransport, const std::string& anInterfaceName,
                                 const std::string& aMessageName, TMessageType aType) = 0;
  virtual void InitializeMessage(IROTransport* aTransport, const std::string& aLibraryName,
                                 const std::string& anInterfaceName, const std::string& aMessageName,
                                 TMessageType aType) = 0;
  virtual void InitializeRequest(IROTransport* aTransport, const std::string& aLibraryName,
                                 const std::string& anInterfaceName, const std::string& aMessageName) = 0;
  virtual void InitializeResponse(IROTransport* aTransport, const std::string& aLibraryName,
                                  const std::string& anInterfaceName, const std::string& aMessageName) = 0;
  virtual void InitializeException(IROTransport* aTransport, const std::string& aLibraryName,
                                   const std::string& anInterfaceName, const std::string& aMessageName) = 0;
  virtual void FinalizeMessage() = 0;
  // The action a finalised request names beside its body, for a transport that sends one (HTTP's
  // SOAPAction header, quoted); empty when the message has none.
  virtual std::string RequestAction() const { return {}; }

  virtual TGUID GetClientID() const = 0;
  virtual void SetClientID(const TGUID& aClientID) = 0;

  // Ref points at a value of the type aTypeInfo describes (see soap/uROTypes.h).
  virtual void Write(const std::string& aName, const TTypeInfo& aTypeInfo, const void* Ref,
                     TParamAttributes Attributes) = 0;
  // The compiler cannot check Ref against aTypeInfo. The caller must supply a live, writable
  // object of exactly the described type, since a mismatch would overwrite memory with the wrong
  // layout.
  virtual void Read(const std::string& aName, const TTypeInfo& aTypeInfo, void* Ref,
                    TParamAttributes Attributes) = 0;

  virtual std::string GetInterfaceName() const = 0;
  virtual std::string GetMessageName() const = 0;
  virtual void SetInterfaceName(const std::string& aValue) = 0;
  virtual void SetMessageName(const std::string& aValue) = 0;

  virtual void WriteToStream(TROBinaryMemoryStream& aStream) = 0;
  virtual void ReadFromStream(TROBinaryMemoryStream& aStream) = 0;
  // Every value of the message read has been taken: what the message holds of it may go, so a
  // large call is not kept twice while it is handled.
  virtual void DoneReading() {}
  // The exception arrives as its base class, so an implementation that wants the actual class must
  // ask the object at run time.
  virtual void WriteException(TROBinaryMemoryStream& aStream, const Exception& anException) = 0;

  virtual void ClearAttributes(IROTransport* aTransport) = 0;
  virtual void ReadTransportProperties(IROTransport* aTransport) = 0;

  // The serializer behind the typed operations below; a message without one refuses them.
  virtual TROSerializer* GetSerializer() noexcept { return nullptr; }

  // Typed operations, passed unchanged to the message's serializer.
  void WriteInteger(std::string_view aName, TOrdType anOrdType, const void* Ref, int ArrayElementId) {
    // The serializer is fetched anew on each call and no pointer is kept here, so an
    // implementation may change it between calls. anOrdType must match the integer behind Ref,
    // because it is the only description of that integer passed along.
    SerializerOrFail().WriteInteger(aName, anOrdType, Ref, ArrayElementId);
  }
  void WriteInt64(std::string_view aName, const std::int64_t& Ref, int ArrayElementId) {
    // The parameter type already fixes the width, so no ordinal type is needed.
    SerializerOrFail().WriteInt64(aName, Ref, ArrayElementId);
  }
  // Ref must point at storage of the enumeration that anEnumTypeInfo describes, not at an integer
  // copy of another size.
  void WriteEnumerated(std::string_view aName, const TTypeInfo& anEnumTypeInfo, const void* Ref, int ArrayElementId) {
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
  void WriteDateTime(std::string_view aName, const TDateTime& Ref, int ArrayElementId) {
    SerializerOrFail().WriteDateTime(aName, Ref, ArrayElementId);
  }
  // aFloatType selects how the bytes behind Ref are understood, so it must name the type of the
  // variable actually passed.
  void WriteDouble(std::string_view aName, TFloatType aFloatType, const void* Ref, int ArrayElementId) {
    SerializerOrFail().WriteDouble(aName, aFloatType, Ref, ArrayElementId);
  }
  void WriteVariant(std::string_view aName, const TROVariant& Ref, int ArrayElementId) {
    SerializerOrFail().WriteVariant(aName, Ref, ArrayElementId);
  }
  void WriteXml(std::string_view aName, const std::string& Ref, int ArrayElementId) {
    SerializerOrFail().WriteXml(aName, Ref, ArrayElementId);
  }
  void WriteGuid(std::string_view aName, const TGUID& Ref, int ArrayElementId) {
    SerializerOrFail().WriteGuid(aName, Ref, ArrayElementId);
  }
  void WriteDecimal(std::string_view aName, const TDecimal& Ref, int ArrayElementId) {
    SerializerOrFail().WriteDecimal(aName, Ref, ArrayElementId);
  }
  // aClass travels beside the pointer because a null Ref could not name its own class. Null is
  // passed on as it is, and its handling is left to the serializer.
  void WriteStruct(std::string_view aName, const TROComplexType* Ref, const TROClassInfo& aClass, int ArrayElementId) {
    SerializerOrFail().WriteStruct(aName, Ref, aClass, ArrayElementId);
  }
  // Structs and arrays share the same pointer type here, so the compiler will not notice if the
  // wrong one of the two methods is called.
  void WriteArray(std::string_view aName, const TROComplexType* Ref, const TROClassInfo& aClass, int ArrayElementId) {
    SerializerOrFail().WriteArray(aName, Ref, aClass, ArrayElementId);
  }
  // Takes a pointer, so a missing stream can be expressed when writing; ReadBinary takes a
  // reference and needs an existing stream to fill.
  void WriteBinary(std::string_view aName, const TROBinaryMemoryStream* Ref, int ArrayElementId) {
    SerializerOrFail().WriteBinary(aName, Ref, ArrayElementId);
  }
  // The caller owns the storage, which must be as wide as anOrdType says, or neighbouring memory
  // is overwritten.
  void ReadInteger(std::string_view aName, TOrdType anOrdType, void* Ref, int ArrayElementId) {
    SerializerOrFail().ReadInteger(aName, anOrdType, Ref, ArrayElementId);
  }
  void ReadInt64(std::string_view aName, std::int64_t& Ref, int ArrayElementId) {
    SerializerOrFail().ReadInt64(aName, Ref, ArrayElementId);
  }
  void ReadEnumerated(std::string_view aName, const TTypeInfo& anEnumTypeInfo, void* Ref, int ArrayElementId) {
    SerializerOrFail().ReadEnumerated(aName, anEnumTypeInfo, Ref, ArrayElementId);
  }
  // maxLength exists on the three plain string reads and has no equivalent on the write side. When
  // omitted, -1 is handed to the serializer, which does the interpreting.
  void ReadUTF8String(std::string_view aName, std::string& Ref, int ArrayElementId, int maxLength = -1) {
    SerializerOrFail().ReadUTF8String(aName, Ref, ArrayElementId, maxLength);
  }
  void ReadAnsiString(std::string_view aName, std::string& Ref, int ArrayElementId, int maxLength = -1) {
    SerializerOrFail().ReadAnsiString(aName, Ref, ArrayElementId, maxLength);
  }
  void ReadWideString(std::string_view aName, WideString& Ref, int ArrayElementId, int maxLength = -1) {
    SerializerOrFail().ReadWideString(aName, Ref, ArrayElementId, maxLength);
  }
  void ReadDateTime(std::string_view aName, TDateTime& Ref, int ArrayElementId) {
    SerializerOrFail().ReadDateTime(aName, Ref, ArrayElementId);
  }
  // The storage behind Ref must be of the type aFloatType names, the same pairing as in
  // WriteDouble.
  void ReadDouble(std::string_view aName, TFloatType aFloatType, void* Ref, int ArrayElementId) {
    SerializerOrFail().ReadDouble(aName, aFloatType, Ref, ArrayElementId);
  }
  void ReadVariant(std::string_view aName, TROVariant& Ref, int ArrayElementId) {
    SerializerOrFail().ReadVariant(aName, Ref, ArrayElementId);
  }
  void ReadXml(std::string_view aName, std::string& Ref, int ArrayElementId) {
    SerializerOrFail().ReadXml(aName, Ref, ArrayElementId);
  }
  void ReadGuid(std::string_view aName, TGUID& Ref, int ArrayElementId) {
    SerializerOrFail().ReadGuid(aName, Ref, ArrayElementId);
  }
  void ReadDecimal(std::string_view aName, TDecimal& Ref, int ArrayElementId) {
    SerializerOrFail().ReadDecimal(aName, Ref, ArrayElementId);
  }
  // Ref is the caller's owning pointer passed by reference, so the serializer can put a new object
  // in it. It is typed as the base class, so a caller wanting the concrete struct has to cast
  // afterwards. The result is the serializer's own, returned unchanged.
  bool ReadStruct(std::string_view aName, const TROClassInfo& aClass, std::unique_ptr<TROComplexType>& Ref,
                  int ArrayElementId) {
    return SerializerOrFail().ReadStruct(aName, aClass, Ref, ArrayElementId);
  }
  // Ownership works as in ReadStruct, but aClass must describe an array class.
  bool ReadArray(std::string_view aName, const TROClassInfo& aClass, std::unique_ptr<TROComplexType>& Ref,
                 int ArrayElementId) {
    return SerializerOrFail().ReadArray(aName, aClass, Ref, ArrayElementId);
  }
  void ReadBinary(std::string_view aName, TROBinaryMemoryStream& Ref, int ArrayElementId) {
    SerializerOrFail().ReadBinary(aName, Ref, ArrayElementId);
  }

 private:
  // The one gate for the typed operations. It is not const because GetSerializer is not, so even
  // the Write operations need a non-const message.
  TROSerializer& SerializerOrFail() {
    if (TROSerializer* serializer = GetSerializer()) return *serializer;
    // Raised before any value is touched, so the caller's variables are unchanged when a message
    // has no serializer.
    throw EROException("The message has no serializer");
  }
};

using IROMessagePtr = std::shared_ptr<IROMessage>;

// Cloning is a separate interface that does not derive from IROMessage. Code holding an
// IROMessagePtr therefore needs a dynamic cast to find out whether the message supports it.
class IROMessageCloning {
 public:
  virtual ~IROMessageCloning() = default;
  // The copy comes back as a plain IROMessagePtr, so cloning it in turn needs the same cast again.
  virtual IROMessagePtr Clone() = 0;
};

}  // namespace relay
