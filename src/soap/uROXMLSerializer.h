// The SOAP section-5 serializer: values become child elements of the node it is bound to, each
// with an xsi:type; structs and arrays are written once, as multi-reference elements in the
// Body, and referred to with href/id.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "soap/ElementLookup.h"
#include "soap/XmlDocument.h"
#include "soap/uROSerializer.h"

namespace relay {

enum TROXMLSerializationOption : std::uint16_t {
  xsoWriteMultiRefArray = 1 << 0,
  xsoWriteMultiRefObject = 1 << 1,
  xsoSendUntyped = 1 << 2,
  xsoStrictStructureFieldOrder = 1 << 3,
  xsoIgnoreStructureType = 1 << 4,
  xsoEncodedXML = 1 << 5,
  xsoClientIdInWsdl = 1 << 6,
  xsoDocument = 1 << 7,
  xsoSplitServiceWsdls = 1 << 8,
  xsoExternalTypesAsReferences = 1 << 9,
  xsoSoap12 = 1 << 10,
};
using TROXMLSerializationOptions = std::uint16_t;

// What a serializer starts with until its message's configured options replace them.
inline constexpr TROXMLSerializationOptions kDefaultSerializationOptions =
    xsoSendUntyped | xsoStrictStructureFieldOrder | xsoDocument | xsoSplitServiceWsdls;

// The options the relay configures on its server message and on every client message.
inline constexpr TROXMLSerializationOptions kRelaySerializationOptions =
    xsoWriteMultiRefArray | xsoWriteMultiRefObject | xsoStrictStructureFieldOrder | xsoEncodedXML | xsoSplitServiceWsdls;

class TROXMLSerializer : public TROSerializer {
 public:
  TROXMLSerializer() = default;
  explicit TROXMLSerializer(TXMLNode aNode) { SetStorageRef(aNode); }

  // Binding to a node starts a new document use (reference ids count from 0 again); binding
  // to nothing forgets the node.
  void SetStorageRef(TXMLNode aNode);
  TXMLNode StorageRef() const noexcept { return fNode; }
  // Reading may yield at most aBytes of values from here on: references let a small document
  // name one large value many times, and each reading copies it.
  void SetReadLimit(std::size_t aBytes) noexcept {
    fReadLimit = aBytes;
    fBytesRead = 0;
  }

  TROXMLSerializationOptions SerializationOptions() const noexcept { return fSerializationOptions; }
  void SetSerializationOptions(TROXMLSerializationOptions options) noexcept { fSerializationOptions = options; }

  // A namespace other than "*" gets a "v<n>" prefix declared on the root element the first
  // time; "*" writes unprefixed; an empty value changes nothing.
  const std::string& CurrentNamespace() const noexcept { return fCurrentNamespace; }
  void SetCurrentNamespace(const std::string& aNamespace);
  const std::string& Prefix() const noexcept { return fPrefix; }
  const std::vector<std::string>& PrefixMap() const noexcept { return fPrefixMap; }

  bool RecordStrictOrder() const noexcept override { return fSerializationOptions & xsoStrictStructureFieldOrder; }
  void ChangeClass(const TROClassInfo&) override {}

  void WriteInteger(std::string_view aName, TOrdType anOrdType, const void* Ref, int ArrayElementId) override;
  void WriteInt64(std::string_view aName, const std::int64_t& Ref, int ArrayElementId) override;
  void WriteEnumerated(std::string_view aName, const TTypeInfo& anEnumTypeInfo, const void* Ref,
                       int ArrayElementId) override;
  void WriteUTF8String(std::string_view aName, const std::string& Ref, int ArrayElementId) override;
  void WriteAnsiString(std::string_view aName, const std::string& Ref, int ArrayElementId) override;
  void WriteWideString(std::string_view aName, const WideString& Ref, int ArrayElementId) override;
  void WriteDateTime(std::string_view aName, const TDateTime& Ref, int ArrayElementId) override;
  void WriteDouble(std::string_view aName, TFloatType aFloatType, const void* Ref, int ArrayElementId) override;
  void WriteVariant(std::string_view aName, const TROVariant& Ref, int ArrayElementId) override;
  void WriteXml(std::string_view aName, const std::string& Ref, int ArrayElementId) override;
  void WriteGuid(std::string_view aName, const TGUID& Ref, int ArrayElementId) override;
  void WriteDecimal(std::string_view aName, const TDecimal& Ref, int ArrayElementId) override;
  void WriteStruct(std::string_view aName, const TROComplexType* Ref, const TROClassInfo& aClass,
                   int ArrayElementId) override;
  void WriteArray(std::string_view aName, const TROComplexType* Ref, const TROClassInfo& aClass,
                  int ArrayElementId) override;
  void WriteBinary(std::string_view aName, const TROBinaryMemoryStream* Ref, int ArrayElementId) override;
  void WriteException(std::string_view aName, const Exception& Ref, int ArrayElementId) override;

  void ReadInteger(std::string_view aName, TOrdType anOrdType, void* Ref, int ArrayElementId) override;
  void ReadInt64(std::string_view aName, std::int64_t& Ref, int ArrayElementId) override;
  void ReadEnumerated(std::string_view aName, const TTypeInfo& anEnumTypeInfo, void* Ref, int ArrayElementId) override;
  void ReadUTF8String(std::string_view aName, std::string& Ref, int ArrayElementId, int maxLength = -1) override;
  void ReadAnsiString(std::string_view aName, std::string& Ref, int ArrayElementId, int maxLength = -1) override;
  void ReadWideString(std::string_view aName, WideString& Ref, int ArrayElementId, int maxLength = -1) override;
  void ReadDateTime(std::string_view aName, TDateTime& Ref, int ArrayElementId) override;
  void ReadDouble(std::string_view aName, TFloatType aFloatType, void* Ref, int ArrayElementId) override;
  void ReadVariant(std::string_view aName, TROVariant& Ref, int ArrayElementId) override;
  void ReadXml(std::string_view aName, std::string& Ref, int ArrayElementId) override;
  void ReadGuid(std::string_view aName, TGUID& Ref, int ArrayElementId) override;
  void ReadDecimal(std::string_view aName, TDecimal& Ref, int ArrayElementId) override;
  bool ReadStruct(std::string_view aName, const TROClassInfo& aClass, std::unique_ptr<TROComplexType>& Ref,
                  int ArrayElementId) override;
  bool ReadArray(std::string_view aName, const TROClassInfo& aClass, std::unique_ptr<TROComplexType>& Ref,
                 int ArrayElementId) override;
  void ReadBinary(std::string_view aName, TROBinaryMemoryStream& Ref, int ArrayElementId) override;
  void ReadException(std::string_view aName, Exception& Ref, int ArrayElementId) override;

 private:
  class NodeScope;

  bool Typed() const noexcept { return !(fSerializationOptions & xsoSendUntyped); }
  // The element rule: appends the element for a value, without its type.
  TXMLNode BeginElement(std::string_view aName, int ArrayElementId);
  TXMLNode WriteSimple(std::string_view aName, int ArrayElementId, std::string_view xsdType, std::string_view text);
  // The lookup rule with reference resolution; an empty node when the value is missing.
  TXMLNode FindElement(std::string_view aName, int ArrayElementId) const;
  // Text of the value's element; false when it is missing.
  bool ReadText(std::string_view aName, int ArrayElementId, std::string& text) const;
  TXMLNode BodyNode();
  TXMLNode AppendMultiRef(std::string_view aName, int ArrayElementId, const TROClassInfo& aClass);
  // The element to read a struct or array from, after nil and reference handling; empty for nil.
  TXMLNode ComplexElement(std::string_view aName, int ArrayElementId);
  const TROClassInfo& StreamClass(TXMLNode element, const TROClassInfo& expected) const;

  TXMLNode fNode;
  std::vector<std::string> fPrefixMap;
  std::string fPrefix;
  std::string fCurrentNamespace;
  TROXMLSerializationOptions fSerializationOptions = kDefaultSerializationOptions;
  TXMLNode fBodyNode;
  int fMaxRef = 0;
  TXMLNode fRespNode;
  std::string fOverrideNextName;
  std::string fArrayElementName;
  std::vector<std::vector<TXMLNode>> fElements;  // item elements of each array being read
  std::size_t fReadLimit = SIZE_MAX;
  mutable std::size_t fBytesRead = 0;

  // A call's parameters are looked up one by one, and rescanning the DOM for each is the hot spot.
  mutable ElementLookup fLookup;
};

}  // namespace relay
