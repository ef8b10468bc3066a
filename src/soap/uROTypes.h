// Type descriptors: each value handed to a message or serializer comes with one, naming its kind
// (and sub-kind) so the serializer knows how to encode the bytes behind the value pointer.
//
// Values behind the pointers, by descriptor:
//   TypeInfo_AnsiString  std::string (UTF-8)      TypeInfo_Boolean   bool
//   TypeInfo_Integer     std::int32_t             TypeInfo_DateTime  TDateTime
//   TypeInfo_Currency    Currency (ten-thousandths)
//   class descriptors    the class's object pointer (see TROClassInfo)
#pragma once
#include <cstdint>

namespace relay {

using TDateTime = double;      // days since 1899-12-30, local time, fraction = time of day
using Currency = std::int64_t;  // money, counted in ten-thousandths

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

enum TParamAttribute : unsigned { paIsDateTime = 1, paIsArrayElement = 2 };
using TParamAttributes = unsigned;

}  // namespace relay
