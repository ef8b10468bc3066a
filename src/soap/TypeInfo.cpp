/*
 * Defines the shared descriptors of the built-in value types and turns a type kind into its name
 * for error texts. The descriptors are constant-initialized from literals, so initializers of
 * other static objects can already read them.
 */
#include "soap/TypeInfo.h"

namespace relay {

const TypeInfo TypeInfo_AnsiString{TypeKind::tkLString, "AnsiString"};
const TypeInfo TypeInfo_Boolean{TypeKind::tkEnumeration, "Boolean"};
const TypeInfo TypeInfo_Integer{TypeKind::tkInteger, "Integer", OrdType::otSLong};
// Has the same kind and float type as TypeInfo_Double; the name is the only field that differs.
const TypeInfo TypeInfo_DateTime{TypeKind::tkFloat, "TDateTime", OrdType::otSLong, FloatType::ftDouble};
// The kind is float although the value is an integer count: 1.5 is held as 15000, so ftCurr must
// be checked before the bytes are read as a double.
const TypeInfo TypeInfo_Currency{TypeKind::tkFloat, "Currency", OrdType::otSLong, FloatType::ftCurr};
const TypeInfo TypeInfo_UTF8String{TypeKind::tkLString, "UTF8String"};
const TypeInfo TypeInfo_WideString{TypeKind::tkWString, "WideString"};
const TypeInfo TypeInfo_Int64{TypeKind::tkInt64, "Int64"};
const TypeInfo TypeInfo_Double{TypeKind::tkFloat, "Double", OrdType::otSLong, FloatType::ftDouble};
const TypeInfo TypeInfo_Variant{TypeKind::tkVariant, "Variant"};

const char* TypeKindName(TypeKind kind) noexcept {
  switch (kind) {
    case TypeKind::tkInteger: return "tkInteger";
    case TypeKind::tkEnumeration: return "tkEnumeration";
    case TypeKind::tkFloat: return "tkFloat";
    case TypeKind::tkLString: return "tkLString";
    case TypeKind::tkUString: return "tkUString";
    case TypeKind::tkWString: return "tkWString";
    case TypeKind::tkInt64: return "tkInt64";
    case TypeKind::tkVariant: return "tkVariant";
    case TypeKind::tkClass: return "tkClass";
    case TypeKind::tkRecord: return "tkRecord";
    case TypeKind::tkInterface: return "tkInterface";
    case TypeKind::tkDynArray: return "tkDynArray";
    case TypeKind::tkUnknown: break;
  }
  // A value outside the enumeration ends here too, so the result is never null.
  return "tkUnknown";
}

}  // namespace relay
