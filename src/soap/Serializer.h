// The serializer base: named, typed values in and out of a message. Write and Read dispatch on
// the type descriptor to the typed operations a concrete serializer implements.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Guid.h"
#include "platform/ByteStream.h"
#include "soap/ClassDescriptor.h"
#include "soap/TypeInfo.h"

namespace relay {

class ComplexType;
class Exception;

// Decimal numbers travel as their decimal text ("-12.5"); readers check the form.
using Decimal = std::string;

class Serializer {  // TROSerializer
 public:
  virtual ~Serializer() = default;

  // Ref points at a value of the type the descriptor names (soap/TypeInfo.h); ArrayElementId is
  // -1 for a named value and the item's index inside an array.
  void Write(std::string_view aName, const TypeInfo& aTypeInfo, const void* Ref, int ArrayElementId = -1);
  void Read(std::string_view aName, const TypeInfo& aTypeInfo, void* Ref, int ArrayElementId = -1);

  // Integer Ref: the integer type of anOrdType (std::int8_t ... std::uint32_t).
  virtual void WriteInteger(std::string_view aName, OrdType anOrdType, const void* Ref, int ArrayElementId) = 0;
  virtual void WriteInt64(std::string_view aName, const std::int64_t& Ref, int ArrayElementId) = 0;
  // Boolean is the one enumeration: Ref is a bool.
  virtual void WriteEnumerated(std::string_view aName, const TypeInfo& anEnumTypeInfo, const void* Ref,
                               int ArrayElementId) = 0;
  virtual void WriteUTF8String(std::string_view aName, const std::string& Ref, int ArrayElementId) = 0;
  virtual void WriteAnsiString(std::string_view aName, const std::string& Ref, int ArrayElementId) = 0;
  virtual void WriteWideString(std::string_view aName, const WideString& Ref, int ArrayElementId) = 0;
  virtual void WriteDateTime(std::string_view aName, const DateTime& Ref, int ArrayElementId) = 0;
  // Float Ref: float, double, long double, std::int64_t (ftComp) or Currency (ftCurr).
  virtual void WriteDouble(std::string_view aName, FloatType aFloatType, const void* Ref, int ArrayElementId) = 0;
  virtual void WriteVariant(std::string_view aName, const Variant& Ref, int ArrayElementId) = 0;
  // XML values travel as the text of one element.
  virtual void WriteXml(std::string_view aName, const std::string& Ref, int ArrayElementId) = 0;
  virtual void WriteGuid(std::string_view aName, const Guid& Ref, int ArrayElementId) = 0;
  virtual void WriteDecimal(std::string_view aName, const Decimal& Ref, int ArrayElementId) = 0;
  virtual void WriteStruct(std::string_view aName, const ComplexType* Ref, const ClassDescriptor& aClass,
                           int ArrayElementId) = 0;
  virtual void WriteArray(std::string_view aName, const ComplexType* Ref, const ClassDescriptor& aClass,
                          int ArrayElementId) = 0;
  virtual void WriteBinary(std::string_view aName, const ByteStream* Ref, int ArrayElementId) = 0;
  virtual void WriteException(std::string_view aName, const Exception& Ref, int ArrayElementId) = 0;

  virtual void ReadInteger(std::string_view aName, OrdType anOrdType, void* Ref, int ArrayElementId) = 0;
  virtual void ReadInt64(std::string_view aName, std::int64_t& Ref, int ArrayElementId) = 0;
  virtual void ReadEnumerated(std::string_view aName, const TypeInfo& anEnumTypeInfo, void* Ref,
                              int ArrayElementId) = 0;
  // The maximum length is accepted for the interface's sake and not applied.
  virtual void ReadUTF8String(std::string_view aName, std::string& Ref, int ArrayElementId, int maxLength = -1) = 0;
  virtual void ReadAnsiString(std::string_view aName, std::string& Ref, int ArrayElementId, int maxLength = -1) = 0;
  virtual void ReadWideString(std::string_view aName, WideString& Ref, int ArrayElementId, int maxLength = -1) = 0;
  virtual void ReadDateTime(std::string_view aName, DateTime& Ref, int ArrayElementId) = 0;
  virtual void ReadDouble(std::string_view aName, FloatType aFloatType, void* Ref, int ArrayElementId) = 0;
  virtual void ReadVariant(std::string_view aName, Variant& Ref, int ArrayElementId) = 0;
  virtual void ReadXml(std::string_view aName, std::string& Ref, int ArrayElementId) = 0;
  virtual void ReadGuid(std::string_view aName, Guid& Ref, int ArrayElementId) = 0;
  virtual void ReadDecimal(std::string_view aName, Decimal& Ref, int ArrayElementId) = 0;
  // True when a value (not nil) was read into Ref.
  virtual bool ReadStruct(std::string_view aName, const ClassDescriptor& aClass, std::unique_ptr<ComplexType>& Ref,
                          int ArrayElementId) = 0;
  virtual bool ReadArray(std::string_view aName, const ClassDescriptor& aClass, std::unique_ptr<ComplexType>& Ref,
                         int ArrayElementId) = 0;
  virtual void ReadBinary(std::string_view aName, ByteStream& Ref, int ArrayElementId) = 0;
  virtual void ReadException(std::string_view aName, Exception& Ref, int ArrayElementId) = 0;

  // True when structs read and write their fields in declaration order.
  virtual bool RecordStrictOrder() const noexcept = 0;
  virtual void ChangeClass(const ClassDescriptor& aClass) = 0;
  // Items of class type (anItemReference: the item, a ComplexType, or null) are named after
  // the item's class, others after their schema type.
  virtual std::string GetArrayElementName(const TypeInfo& anItemType, const void* anItemReference) const;
};

// The XML Schema name of a simple type, e.g. "xsd:string"; empty for classes and unknown kinds.
std::string_view XsdTypeName(const TypeInfo& aTypeInfo) noexcept;
bool IsDateTimeType(const TypeInfo& aTypeInfo) noexcept;

}  // namespace relay
