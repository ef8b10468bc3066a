// Type descriptors: each value handed to a message or serializer comes with one, naming its kind
// (and sub-kind) so the serializer knows how to encode the bytes behind the value pointer.
//
// Values behind the pointers, by descriptor:
//   TypeInfo_AnsiString  std::string (UTF-8)      TypeInfo_Boolean   bool
//   TypeInfo_Integer     std::int32_t             TypeInfo_DateTime  TDateTime
//   TypeInfo_Currency    Currency (ten-thousandths)
//   TypeInfo_UTF8String  std::string (UTF-8)      TypeInfo_WideString  WideString
//   TypeInfo_Int64       std::int64_t             TypeInfo_Double      double
//   TypeInfo_Variant     TROVariant
//   class descriptors    struct and array classes: std::unique_ptr<TROComplexType> (null = nil);
//                        exception classes: the exception object itself;
//                        the binary class: TROBinaryMemoryStream (see soap/uROClassInfo.h)
#pragma once
#include <cstdint>
#include <string>
#include <variant>

#include "platform/DateTime.h"

namespace relay {

using Currency = std::int64_t;  // money, counted in ten-thousandths
using WideString = std::u16string;
// A value whose type travels with it.
using TROVariant = std::variant<std::monostate, bool, std::int32_t, std::int64_t, double, std::string>;

enum class TTypeKind { tkUnknown, tkInteger, tkEnumeration, tkFloat, tkLString, tkUString, tkWString,
                       tkInt64, tkVariant, tkClass, tkRecord, tkInterface, tkDynArray };
enum class TOrdType { otSByte, otUByte, otSWord, otUWord, otSLong, otULong };
enum class TFloatType { ftSingle, ftDouble, ftExtended, ftComp, ftCurr };

// The type kind's name as error texts give it, e.g. "tkRecord".
const char* TypeKindName(TTypeKind kind) noexcept;

struct TROClassInfo;

struct TTypeInfo {
  TTypeKind kind = TTypeKind::tkUnknown;
  const char* name = "";
  TOrdType ordType = TOrdType::otSLong;
  TFloatType floatType = TFloatType::ftDouble;
  const TROClassInfo* classInfo = nullptr;  // for tkClass
};

extern const TTypeInfo TypeInfo_AnsiString;
extern const TTypeInfo TypeInfo_Boolean;
extern const TTypeInfo TypeInfo_Integer;
extern const TTypeInfo TypeInfo_DateTime;
extern const TTypeInfo TypeInfo_Currency;
extern const TTypeInfo TypeInfo_UTF8String;
extern const TTypeInfo TypeInfo_WideString;
extern const TTypeInfo TypeInfo_Int64;
extern const TTypeInfo TypeInfo_Double;
extern const TTypeInfo TypeInfo_Variant;

enum TParamAttribute : unsigned { paIsDateTime = 1, paIsArrayElement = 2 };
using TParamAttributes = unsigned;

}  // namespace relay
