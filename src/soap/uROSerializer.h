// The serializer base: named, typed values in and out of a message. Write and Read dispatch on
// the type descriptor to the typed operations a concrete serializer implements.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Guid.h"
#include "platform/MemoryStream.h"
#include "soap/uROClassInfo.h"
#include "soap/uROTypes.h"

namespace relay {

class TROComplexType;
class Exception;

// Decimal numbers travel as their decimal text ("-12.5"); readers check the form.
using TDecimal = std::string;

class TROSerializer {
 public:
  virtual ~TROSerializer() = default;

  // Ref points at a value of the type the descriptor names (soap/uROTypes.h); ArrayElementId is
  // -1 for a named value and the item's index inside an array.
  void Write(std::string_view aName, const TTypeInfo& aTypeInfo, const void* Ref, int ArrayElementId = -1);
  void Read(std::string_view aName, const TTypeInfo& aTypeInfo, void* Ref, int ArrayElementId = -1);

  // Integer Ref: the integer type of anOrdType (std::int8_t ... std::uint32_t).
  virtual void WriteInteger(std::string_view aName, TOrdType anOrdType, const void* Ref, int ArrayElementId) = 0;
  virtual void WriteInt64(std::string_view aName, const std::int64_t& Ref, int ArrayElementId) = 0;
  // Boolean is the one enumeration: Ref is a bool.
  virtual void WriteEnumerated(std::string_view aName, const TTypeInfo& anEnumTypeInfo, const void* Ref,
                               int ArrayElementId) = 0;
  virtual void WriteUTF8String(std::string_view aName, const std::string& Ref, int ArrayElementId) = 0;
  virtual void WriteAnsiString(std::string_view aName, const std::string& Ref, int ArrayElementId) = 0;
  virtual void WriteWideString(std::string_view aName, const WideString& Ref, int ArrayElementId) = 0;
  virtual void WriteDateTime(std::string_view aName, const TDateTime& Ref, int ArrayElementId) = 0;
  // Float Ref: float, double, long double, std::int64_t (ftComp) or Currency (ftCurr).
  virtual void WriteDouble(std::string_view aName, TFloatType aFloatType, const void* Ref, int ArrayElementId) = 0;
  virtual void WriteVariant(std::string_view aName, const TROVariant& Ref, int ArrayElementId) = 0;
  // XML values travel as the text of one element.
  virtual void WriteXml(std::string_view aName, const std::string& Ref, int ArrayElementId) = 0;
  virtual void WriteGuid(std::string_view aName, const TGUID& Ref, int ArrayElementId) = 0;
  virtual void WriteDecimal(std::string_view aName, const TDecimal& Ref, int ArrayElementId) = 0;
  virtual void WriteStruct(std::string_view aName, const TROComplexType* Ref, const TROClassInfo& aClass,
                           int ArrayElementId) = 0;
  virtual void WriteArray(std::string_view aName, const TROComplexType* Ref, const TROClassInfo& aClass,
                          int ArrayElementId) = 0;
  virtual void WriteBinary(std::string_view aName, const TROBinaryMemoryStream* Ref, int ArrayElementId) = 0;
  virtual void WriteException(std::string_view aName, const Exception& Ref, int ArrayElementId) = 0;

  virtual void ReadInteger(std::string_view aName, TOrdType anOrdType, void* Ref, int ArrayElementId) = 0;
  virtual void ReadInt64(std::string_view aName, std::int64_t& Ref, int ArrayElementId) = 0;
  virtual void ReadEnumerated(std::string_view aName, const TTypeInfo& anEnumTypeInfo, void* Ref,
                              int ArrayElementId) = 0;
  // The maximum length is accepted for the interface's sake and not applied.
  virtual void ReadUTF8String(std::string_view aName, std::string& Ref, int ArrayElementId, int maxLength = -1) = 0;
  virtual void ReadAnsiString(std::string_view aName, std::string& Ref, int ArrayElementId, int maxLength = -1) = 0;
  virtual void ReadWideString(std::string_view aName, WideString& Ref, int ArrayElementId, int maxLength = -1) = 0;
  virtual void ReadDateTime(std::string_view aName, TDateTime& Ref, int ArrayElementId) = 0;
  virtual void ReadDouble(std::string_view aName, TFloatType aFloatType, void* Ref, int ArrayElementId) = 0;
  virtual void ReadVariant(std::string_view aName, TROVariant& Ref, int ArrayElementId) = 0;
  virtual void ReadXml(std::string_view aName, std::string& Ref, int ArrayElementId) = 0;
  virtual void ReadGuid(std::string_view aName, TGUID& Ref, int ArrayElementId) = 0;
  virtual void ReadDecimal(std::string_view aName, TDecimal& Ref, int ArrayElementId) = 0;
  // True when a value (not nil) was read into Ref.
  virtual bool ReadStruct(std::string_view aName, const TROClassInfo& aClass, std::unique_ptr<TROComplexType>& Ref,
                          int ArrayElementId) = 0;
  virtual bool ReadArray(std::string_view aName, const TROClassInfo& aClass, std::unique_ptr<TROComplexType>& Ref,
                         int ArrayElementId) = 0;
  virtual void ReadBinary(std::string_view aName, TROBinaryMemoryStream& Ref, int ArrayElementId) = 0;
  virtual void ReadException(std::string_view aName, Exception& Ref, int ArrayElementId) = 0;

  // True when structs read and write their fields in declaration order.
  virtual bool RecordStrictOrder() const noexcept = 0;
  virtual void ChangeClass(const TROClassInfo& aClass) = 0;
  // Items of class type (anItemReference: the item, a TROComplexType, or null) are named after
  // the item's class, others after their schema type.
  virtual std::string GetArrayElementName(const TTypeInfo& anItemType, const void* anItemReference) const;
};

// The XML Schema name of a simple type, e.g. "xsd:string"; empty for classes and unknown kinds.
std::string_view XsdTypeName(const TTypeInfo& aTypeInfo) noexcept;
bool IsDateTimeType(const TTypeInfo& aTypeInfo) noexcept;

}  // namespace relay
