// Type descriptors: each value handed to a message or serializer comes with one, naming its kind
// (and sub-kind) so the serializer knows how to encode the bytes behind the value pointer.
//
// Values behind the pointers, by descriptor:
//   TypeInfo_AnsiString  std::string (UTF-8)      TypeInfo_Boolean   bool
//   TypeInfo_Integer     std::int32_t             TypeInfo_DateTime  DateTime
//   TypeInfo_Currency    Currency (ten-thousandths)
//   TypeInfo_UTF8String  std::string (UTF-8)      TypeInfo_WideString  WideString
//   TypeInfo_Int64       std::int64_t             TypeInfo_Double      double
//   TypeInfo_Variant     Variant
//   class descriptors    struct and array classes: std::unique_ptr<ComplexType> (null = nil);
//                        exception classes: the exception object itself;
//                        the binary class: ByteStream (see soap/ClassDescriptor.h)
#pragma once
#include <cstdint>
#include <string>
#include <variant>

#include "platform/DateTime.h"

namespace relay {

using Currency = std::int64_t;  // money, counted in ten-thousandths
using WideString = std::u16string;
// A value whose type travels with it.
using Variant = std::variant<std::monostate, bool, std::int32_t, std::int64_t, double, std::string>;

enum class TypeKind { tkUnknown, tkInteger, tkEnumeration, tkFloat, tkLString, tkUString, tkWString,
                       tkInt64, tkVariant, tkClass, tkRecord, tkInterface, tkDynArray };
enum class OrdType { otSByte, otUByte, otSWord, otUWord, otSLong, otULong };
enum class FloatType { ftSingle, ftDouble, ftExtended, ftComp, ftCurr };

// The type kind's name as error texts give it, e.g. "tkRecord".
const char* TypeKindName(TypeKind kind) noexcept;

struct ClassDescriptor;

struct TypeInfo {
  TypeKind kind = TypeKind::tkUnknown;
  const char* name = "";
  OrdType ordType = OrdType::otSLong;
  FloatType floatType = FloatType::ftDouble;
  const ClassDescriptor* classInfo = nullptr;  // for tkClass
};

extern const TypeInfo TypeInfo_AnsiString;
extern const TypeInfo TypeInfo_Boolean;
extern const TypeInfo TypeInfo_Integer;
extern const TypeInfo TypeInfo_DateTime;
extern const TypeInfo TypeInfo_Currency;
extern const TypeInfo TypeInfo_UTF8String;
extern const TypeInfo TypeInfo_WideString;
extern const TypeInfo TypeInfo_Int64;
extern const TypeInfo TypeInfo_Double;
extern const TypeInfo TypeInfo_Variant;

enum ParamAttribute : unsigned { paIsDateTime = 1, paIsArrayElement = 2 };
using ParamAttributes = unsigned;  // TParamAttributes

}  // namespace relay
