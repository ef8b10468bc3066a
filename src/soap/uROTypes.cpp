/*
 * Defines the shared type descriptors and the kind names used in error texts. The serializer
 * recognises some descriptors by address or by name, so pass these objects themselves and keep
 * their names unchanged.
 */
#include "soap/uROTypes.h"

namespace relay {

const TTypeInfo TypeInfo_AnsiString{TTypeKind::tkLString, "AnsiString"};
const TTypeInfo TypeInfo_Boolean{TTypeKind::tkEnumeration, "Boolean"};
const TTypeInfo TypeInfo_Integer{TTypeKind::tkInteger, "Integer", TOrdType::otSLong};
// The ordinal type only fills the position before floatType and is not consulted for floats.
const TTypeInfo TypeInfo_DateTime{TTypeKind::tkFloat, "TDateTime", TOrdType::otSLong, TFloatType::ftDouble};
// Although the kind is tkFloat, ftCurr marks an integer count: 12.5 is stored as 125000.
const TTypeInfo TypeInfo_Currency{TTypeKind::tkFloat, "Currency", TOrdType::otSLong, TFloatType::ftCurr};
const TTypeInfo TypeInfo_UTF8String{TTypeKind::tkLString, "UTF8String"};
const TTypeInfo TypeInfo_WideString{TTypeKind::tkWString, "WideString"};
const TTypeInfo TypeInfo_Int64{TTypeKind::tkInt64, "Int64"};
const TTypeInfo TypeInfo_Double{TTypeKind::tkFloat, "Double", TOrdType::otSLong, TFloatType::ftDouble};
const TTypeInfo TypeInfo_Variant{TTypeKind::tkVariant, "Variant"};

const char* TypeKindName(TTypeKind kind) noexcept {
  switch (kind) {
    case TTypeKind::tkInteger: return "tkInteger";
    case TTypeKind::tkEnumeration: return "tkEnumeration";
    case TTypeKind::tkFloat: return "tkFloat";
    case TTypeKind::tkLString: return "tkLString";
    case TTypeKind::tkUString: return "tkUString";
    case TTypeKind::tkWString: return "tkWString";
    case TTypeKind::tkInt64: return "tkInt64";
    case TTypeKind::tkVariant: return "tkVariant";
    case TTypeKind::tkClass: return "tkClass";
    case TTypeKind::tkRecord: return "tkRecord";
    case TTypeKind::tkInterface: return "tkInterface";
    case TTypeKind::tkDynArray: return "tkDynArray";
    case TTypeKind::tkUnknown: break;
  }
  // Also covers values outside the enumeration, so the result is never null and can go straight
  // into a format string.
  return "tkUnknown";
}

}  // namespace relay
