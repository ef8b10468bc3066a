/*
 * Routes a value to the typed operation its descriptor calls for, writing or reading, and leaves
 * the encoding to the concrete serializer. Write and Read test the same conditions in the same
 * order, so a value written under one descriptor is read back by the matching operation; a new
 * kind has to go into both. Ref is cast on the descriptor's word alone, so a descriptor that
 * doesn't describe the value behind the pointer gives undefined behaviour. Descriptors that match
 * no operation end in EROUnknownType.
 */
#include "soap/uROSerializer.h"

#include "platform/Exceptions.h"
#include "platform/StringUtils.h"
#include "soap/uROComplexType.h"

namespace relay {
namespace {

// The text carries the kind, not the type's own name: a record descriptor gives Type "tkRecord"
// not supported.
[[noreturn]] void Unsupported(const TTypeInfo& aTypeInfo) {
  throw EROUnknownType(Format("Type \"%s\" not supported", TypeKindName(aTypeInfo.kind)));
}

// Compares addresses, so a copy of the descriptor is treated as an AnsiString; both kinds are held
// in std::string, so the cast stays valid.
bool IsUtf8String(const TTypeInfo& aTypeInfo) noexcept { return &aTypeInfo == &TypeInfo_UTF8String; }

}  // namespace

// Date-times share tkFloat with plain floats and differ only by name, so callers test this before
// looking at floatType.
bool IsDateTimeType(const TTypeInfo& aTypeInfo) noexcept {
  return aTypeInfo.kind == TTypeKind::tkFloat && std::string_view(aTypeInfo.name) == "TDateTime";
}

std::string_view XsdTypeName(const TTypeInfo& t) noexcept {
  switch (t.kind) {
    case TTypeKind::tkLString:
    case TTypeKind::tkUString:
    case TTypeKind::tkWString: return "xsd:string";
    case TTypeKind::tkInt64: return "xsd:long";
    // Other enumerations have no schema name here and yield an empty one.
    case TTypeKind::tkEnumeration: return std::string_view(t.name) == "Boolean" ? "xsd:boolean" : "";
    case TTypeKind::tkInteger:
      switch (t.ordType) {
        case TOrdType::otSByte: return "xsd:byte";
        case TOrdType::otUByte: return "xsd:unsignedByte";
        case TOrdType::otSWord: return "xsd:short";
        case TOrdType::otUWord: return "xsd:unsignedShort";
        case TOrdType::otSLong: return "xsd:int";
        case TOrdType::otULong: return "xsd:unsignedInt";
      }
      return "";
    case TTypeKind::tkFloat:
      if (IsDateTimeType(t)) return "xsd:dateTime";
      // Everything but ftSingle is named double, including ftCurr and ftComp, whose values are
      // held as integers.
      return t.floatType == TFloatType::ftSingle ? "xsd:float" : "xsd:double";
    default: return "";
  }
}

std::string TROSerializer::GetArrayElementName(const TTypeInfo& anItemType, const void* anItemReference) const {
  if (anItemType.kind == TTypeKind::tkClass) {
    // The reference is the object itself, not the unique_ptr that Write takes. Its runtime class
    // wins over the declared item type, which serves only for a null item.
    const auto* item = static_cast<const TROComplexType*>(anItemReference);
    return item ? item->ClassInfo().name : anItemType.name;
  }
  std::string_view xsd = XsdTypeName(anItemType);
  std::size_t colon = xsd.find(':');
  // "xsd:int" becomes "int"; a type without a schema name gives an empty string.
  return std::string(colon == std::string_view::npos ? xsd : xsd.substr(colon + 1));
}

void TROSerializer::Write(std::string_view aName, const TTypeInfo& t, const void* Ref, int id) {
  switch (t.kind) {
    case TTypeKind::tkInteger: return WriteInteger(aName, t.ordType, Ref, id);
    case TTypeKind::tkInt64: return WriteInt64(aName, *static_cast<const std::int64_t*>(Ref), id);
    case TTypeKind::tkEnumeration: return WriteEnumerated(aName, t, Ref, id);
    case TTypeKind::tkFloat:
      if (IsDateTimeType(t)) return WriteDateTime(aName, *static_cast<const TDateTime*>(Ref), id);
      return WriteDouble(aName, t.floatType, Ref, id);
    case TTypeKind::tkLString:
      if (IsUtf8String(t)) return WriteUTF8String(aName, *static_cast<const std::string*>(Ref), id);
      return WriteAnsiString(aName, *static_cast<const std::string*>(Ref), id);
    case TTypeKind::tkUString:
    case TTypeKind::tkWString: return WriteWideString(aName, *static_cast<const WideString*>(Ref), id);
    case TTypeKind::tkVariant: return WriteVariant(aName, *static_cast<const TROVariant*>(Ref), id);
    case TTypeKind::tkClass: {
      const TROClassInfo* c = t.classInfo;
      if (!c) break;
      // Arrays are also held through TROComplexType pointers, so the more specific class is tested
      // before the struct case. A null pointer is passed on as nil.
      if (c->InheritsFrom(TROArray::StaticClassInfo()))
        return WriteArray(aName, static_cast<const std::unique_ptr<TROComplexType>*>(Ref)->get(), *c, id);
      if (c->InheritsFrom(TROComplexType::StaticClassInfo()))
        return WriteStruct(aName, static_cast<const std::unique_ptr<TROComplexType>*>(Ref)->get(), *c, id);
      // Matched by identity, so a class derived from the binary class is not accepted here.
      if (c == &BinaryClass()) return WriteBinary(aName, static_cast<const TROBinaryMemoryStream*>(Ref), id);
      if (c->InheritsFrom(ExceptionRootClass())) return WriteException(aName, *static_cast<const Exception*>(Ref), id);
      break;
    }
    default: break;
  }
  // Class descriptors without class info, or of an unrelated class, arrive here too.
  Unsupported(t);
}

void TROSerializer::Read(std::string_view aName, const TTypeInfo& t, void* Ref, int id) {
  switch (t.kind) {
    case TTypeKind::tkInteger: return ReadInteger(aName, t.ordType, Ref, id);
    case TTypeKind::tkInt64: return ReadInt64(aName, *static_cast<std::int64_t*>(Ref), id);
    case TTypeKind::tkEnumeration: return ReadEnumerated(aName, t, Ref, id);
    case TTypeKind::tkFloat:
      if (IsDateTimeType(t)) return ReadDateTime(aName, *static_cast<TDateTime*>(Ref), id);
      return ReadDouble(aName, t.floatType, Ref, id);
    case TTypeKind::tkLString:
      if (IsUtf8String(t)) return ReadUTF8String(aName, *static_cast<std::string*>(Ref), id);
      return ReadAnsiString(aName, *static_cast<std::string*>(Ref), id);
    case TTypeKind::tkUString:
    case TTypeKind::tkWString: return ReadWideString(aName, *static_cast<WideString*>(Ref), id);
    case TTypeKind::tkVariant: return ReadVariant(aName, *static_cast<TROVariant*>(Ref), id);
    case TTypeKind::tkClass: {
      const TROClassInfo* c = t.classInfo;
      if (!c) break;
      if (c->InheritsFrom(TROArray::StaticClassInfo())) {
        // The owning pointer goes by reference so the serializer can set it. The result telling
        // whether a value was read is dropped; callers needing it call ReadArray directly.
        ReadArray(aName, *c, *static_cast<std::unique_ptr<TROComplexType>*>(Ref), id);
        return;
      }
      if (c->InheritsFrom(TROComplexType::StaticClassInfo())) {
        ReadStruct(aName, *c, *static_cast<std::unique_ptr<TROComplexType>*>(Ref), id);
        return;
      }
      // Streams and exceptions are filled in place, so the caller must supply an existing object.
      if (c == &BinaryClass()) return ReadBinary(aName, *static_cast<TROBinaryMemoryStream*>(Ref), id);
      if (c->InheritsFrom(ExceptionRootClass())) return ReadException(aName, *static_cast<Exception*>(Ref), id);
      break;
    }
    default: break;
  }
  Unsupported(t);
}

}  // namespace relay
