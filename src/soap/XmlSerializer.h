// The SOAP section-5 serializer: values become child elements of the node it is bound to, each
// with an xsi:type; structs and arrays are written once, as multi-reference elements in the
// Body, and referred to with href/id.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "soap/ElementLookup.h"
#include "soap/XmlDocument.h"
#include "soap/Serializer.h"

namespace relay {

enum XmlSerializationOption : std::uint16_t {  // TROXMLSerializationOption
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
using XmlSerializationOptions = std::uint16_t;  // TROXMLSerializationOptions

// What a serializer starts with until its message's configured options replace them.
inline constexpr XmlSerializationOptions kDefaultSerializationOptions =
    xsoSendUntyped | xsoStrictStructureFieldOrder | xsoDocument | xsoSplitServiceWsdls;

// The options the relay configures on its server message and on every client message.
inline constexpr XmlSerializationOptions kRelaySerializationOptions =
    xsoWriteMultiRefArray | xsoWriteMultiRefObject | xsoStrictStructureFieldOrder | xsoEncodedXML | xsoSplitServiceWsdls;

class XmlSerializer : public Serializer {  // TROXMLSerializer
 public:
  XmlSerializer() = default;
  explicit XmlSerializer(XMLNode aNode) { SetStorageRef(aNode); }

  // Binding to a node starts a new document use (reference ids count from 0 again); binding
  // to nothing forgets the node.
  void SetStorageRef(XMLNode aNode);
  XMLNode StorageRef() const noexcept { return fNode; }
  // Reading may yield at most aBytes of values from here on: references let a small document
  // name one large value many times, and each reading copies it.
  void SetReadLimit(std::size_t aBytes) noexcept {
    fReadLimit = aBytes;
    fBytesRead = 0;
  }

  XmlSerializationOptions SerializationOptions() const noexcept { return fSerializationOptions; }
  void SetSerializationOptions(XmlSerializationOptions options) noexcept { fSerializationOptions = options; }

  // A namespace other than "*" gets a "v<n>" prefix declared on the root element the first
  // time; "*" writes unprefixed; an empty value changes nothing.
  const std::string& CurrentNamespace() const noexcept { return fCurrentNamespace; }
  void SetCurrentNamespace(const std::string& aNamespace);
  const std::string& Prefix() const noexcept { return fPrefix; }
  const std::vector<std::string>& PrefixMap() const noexcept { return fPrefixMap; }

  bool RecordStrictOrder() const noexcept override { return fSerializationOptions & xsoStrictStructureFieldOrder; }
  void ChangeClass(const ClassDescriptor&) override {}

  void WriteInteger(std::string_view aName, OrdType anOrdType, const void* Ref, int ArrayElementId) override;
  void WriteInt64(std::string_view aName, const std::int64_t& Ref, int ArrayElementId) override;
  void WriteEnumerated(std::string_view aName, const TypeInfo& anEnumTypeInfo, const void* Ref,
                       int ArrayElementId) override;
  void WriteUTF8String(std::string_view aName, const std::string& Ref, int ArrayElementId) override;
  void WriteAnsiString(std::string_view aName, const std::string& Ref, int ArrayElementId) override;
  void WriteWideString(std::string_view aName, const WideString& Ref, int ArrayElementId) override;
  void WriteDateTime(std::string_view aName, const DateTime& Ref, int ArrayElementId) override;
  void WriteDouble(std::string_view aName, FloatType aFloatType, const void* Ref, int ArrayElementId) override;
  void WriteVariant(std::string_view aName, const Variant& Ref, int ArrayElementId) override;
  void WriteXml(std::string_view aName, const std::string& Ref, int ArrayElementId) override;
  void WriteGuid(std::string_view aName, const Guid& Ref, int ArrayElementId) override;
  void WriteDecimal(std::string_view aName, const Decimal& Ref, int ArrayElementId) override;
  void WriteStruct(std::string_view aName, const ComplexType* Ref, const ClassDescriptor& aClass,
                   int ArrayElementId) override;
  void WriteArray(std::string_view aName, const ComplexType* Ref, const ClassDescriptor& aClass,
                  int ArrayElementId) override;
  void WriteBinary(std::string_view aName, const ByteStream* Ref, int ArrayElementId) override;
  void WriteException(std::string_view aName, const Exception& Ref, int ArrayElementId) override;

  void ReadInteger(std::string_view aName, OrdType anOrdType, void* Ref, int ArrayElementId) override;
  void ReadInt64(std::string_view aName, std::int64_t& Ref, int ArrayElementId) override;
  void ReadEnumerated(std::string_view aName, const TypeInfo& anEnumTypeInfo, void* Ref, int ArrayElementId) override;
  void ReadUTF8String(std::string_view aName, std::string& Ref, int ArrayElementId, int maxLength = -1) override;
  void ReadAnsiString(std::string_view aName, std::string& Ref, int ArrayElementId, int maxLength = -1) override;
  void ReadWideString(std::string_view aName, WideString& Ref, int ArrayElementId, int maxLength = -1) override;
  void ReadDateTime(std::string_view aName, DateTime& Ref, int ArrayElementId) override;
  void ReadDouble(std::string_view aName, FloatType aFloatType, void* Ref, int ArrayElementId) override;
  void ReadVariant(std::string_view aName, Variant& Ref, int ArrayElementId) override;
  void ReadXml(std::string_view aName, std::string& Ref, int ArrayElementId) override;
  void ReadGuid(std::string_view aName, Guid& Ref, int ArrayElementId) override;
  void ReadDecimal(std::string_view aName, Decimal& Ref, int ArrayElementId) override;
  bool ReadStruct(std::string_view aName, const ClassDescriptor& aClass, std::unique_ptr<ComplexType>& Ref,
                  int ArrayElementId) override;
  bool ReadArray(std::string_view aName, const ClassDescriptor& aClass, std::unique_ptr<ComplexType>& Ref,
                 int ArrayElementId) override;
  void ReadBinary(std::string_view aName, ByteStream& Ref, int ArrayElementId) override;
  void ReadException(std::string_view aName, Exception& Ref, int ArrayElementId) override;

 private:
  class NodeScope;

  bool Typed() const noexcept { return !(fSerializationOptions & xsoSendUntyped); }
  // The element rule: appends the element for a value, without its type.
  XMLNode BeginElement(std::string_view aName, int ArrayElementId);
  XMLNode WriteSimple(std::string_view aName, int ArrayElementId, std::string_view xsdType, std::string_view text);
  // The lookup rule with reference resolution; an empty node when the value is missing.
  XMLNode FindElement(std::string_view aName, int ArrayElementId) const;
  // Text of the value's element; false when it is missing.
  bool ReadText(std::string_view aName, int ArrayElementId, std::string& text) const;
  XMLNode BodyNode();
  XMLNode AppendMultiRef(std::string_view aName, int ArrayElementId, const ClassDescriptor& aClass);
  // The element to read a struct or array from, after nil and reference handling; empty for nil.
  XMLNode ComplexElement(std::string_view aName, int ArrayElementId);
  const ClassDescriptor& StreamClass(XMLNode element, const ClassDescriptor& expected) const;

  XMLNode fNode;
  std::vector<std::string> fPrefixMap;
  std::string fPrefix;
  std::string fCurrentNamespace;
  XmlSerializationOptions fSerializationOptions = kDefaultSerializationOptions;
  XMLNode fBodyNode;
  int fMaxRef = 0;
  XMLNode fRespNode;
  std::string fOverrideNextName;
  std::string fArrayElementName;
  std::vector<std::vector<XMLNode>> fElements;  // item elements of each array being read
  std::size_t fReadLimit = SIZE_MAX;
  mutable std::size_t fBytesRead = 0;

  // A call's parameters are looked up one by one, and rescanning the DOM for each is the hot spot.
  mutable ElementLookup fLookup;
};

}  // namespace relay
