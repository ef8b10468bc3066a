/*
 * Routes a value of a type known only at run time to the typed operation that handles it. Write
 * and Read switch on the descriptor's kind, cast the untyped Ref to the C++ type that kind
 * implies, and hand it to a virtual method of the concrete serializer. The two switches mirror
 * each other, so a kind added to one needs its counterpart in the other. Schema names for simple
 * types come from the same descriptors and also supply the element names of array items.
 */
#include "soap/Serializer.h"

#include "platform/Exceptions.h"
#include "platform/StringUtils.h"
#include "soap/ComplexType.h"

namespace relay {
namespace {

// Ends both dispatchers for a type they cannot place. The text names the kind, not the type
// itself.
[[noreturn]] void Unsupported(const TypeInfo& aTypeInfo) {
  throw EROUnknownType(Format("Type \"%s\" not supported", TypeKindName(aTypeInfo.kind)));
}

// Compares addresses, not contents: a copy of the UTF-8 descriptor would be handled as an Ansi
// string.
bool IsUtf8String(const TypeInfo& aTypeInfo) noexcept { return &aTypeInfo == &TypeInfo_UTF8String; }

}  // namespace

bool IsDateTimeType(const TypeInfo& aTypeInfo) noexcept {
  // A date shares its kind with ordinary floats, so the type name alone tells them apart. Callers
  // must therefore ask this before they treat a tkFloat as a number.
  return aTypeInfo.kind == TypeKind::tkFloat && std::string_view(aTypeInfo.name) == "TDateTime";
}

std::string_view XsdTypeName(const TypeInfo& t) noexcept {
  switch (t.kind) {
    case TypeKind::tkLString:
    case TypeKind::tkUString:
    case TypeKind::tkWString: return "xsd:string";
    case TypeKind::tkInt64: return "xsd:long";
    // Boolean is the one enumeration with a schema name; others give an empty result.
    case TypeKind::tkEnumeration: return std::string_view(t.name) == "Boolean" ? "xsd:boolean" : "";
    case TypeKind::tkInteger:
      switch (t.ordType) {
        case OrdType::otSByte: return "xsd:byte";
        case OrdType::otUByte: return "xsd:unsignedByte";
        case OrdType::otSWord: return "xsd:short";
        case OrdType::otUWord: return "xsd:unsignedShort";
        case OrdType::otSLong: return "xsd:int";
        case OrdType::otULong: return "xsd:unsignedInt";
      }
      return "";
    case TypeKind::tkFloat:
      if (IsDateTimeType(t)) return "xsd:dateTime";
      // Every float type but single is reported as double, Currency and ftComp included.
      return t.floatType == FloatType::ftSingle ? "xsd:float" : "xsd:double";
    default: return "";
  }
}

std::string Serializer::GetArrayElementName(const TypeInfo& anItemType, const void* anItemReference) const {
  if (anItemType.kind == TypeKind::tkClass) {
    // The pointer must be the item itself, not the address of its unique_ptr as Write takes it. A
    // null item falls back on the declared class name.
    const auto* item = static_cast<const ComplexType*>(anItemReference);
    return item ? item->ClassInfo().name : anItemType.name;
  }
  std::string_view xsd = XsdTypeName(anItemType);
  std::size_t colon = xsd.find(':');
  // Drops the prefix, so "xsd:string" gives "string". A type without a schema name gives an empty
  // element name.
  return std::string(colon == std::string_view::npos ? xsd : xsd.substr(colon + 1));
}

void Serializer::Write(std::string_view aName, const TypeInfo& t, const void* Ref, int id) {
  switch (t.kind) {
    case TypeKind::tkInteger: return WriteInteger(aName, t.ordType, Ref, id);
    case TypeKind::tkInt64: return WriteInt64(aName, *static_cast<const std::int64_t*>(Ref), id);
    case TypeKind::tkEnumeration: return WriteEnumerated(aName, t, Ref, id);
    case TypeKind::tkFloat:
      if (IsDateTimeType(t)) return WriteDateTime(aName, *static_cast<const DateTime*>(Ref), id);
      return WriteDouble(aName, t.floatType, Ref, id);
    case TypeKind::tkLString:
      if (IsUtf8String(t)) return WriteUTF8String(aName, *static_cast<const std::string*>(Ref), id);
      return WriteAnsiString(aName, *static_cast<const std::string*>(Ref), id);
    case TypeKind::tkUString:
    case TypeKind::tkWString: return WriteWideString(aName, *static_cast<const WideString*>(Ref), id);
    case TypeKind::tkVariant: return WriteVariant(aName, *static_cast<const Variant*>(Ref), id);
    case TypeKind::tkClass: {
      const ClassDescriptor* c = t.classInfo;
      if (!c) break;
      // The array test precedes the struct test, so a class that passes both is written as an
      // array. Ref is the address of the owning unique_ptr, which may be empty; the declared class
      // is passed along beside the raw pointer.
      if (c->InheritsFrom(ArrayType::StaticClassInfo()))
        return WriteArray(aName, static_cast<const std::unique_ptr<ComplexType>*>(Ref)->get(), *c, id);
      if (c->InheritsFrom(ComplexType::StaticClassInfo()))
        return WriteStruct(aName, static_cast<const std::unique_ptr<ComplexType>*>(Ref)->get(), *c, id);
      // Binary data matches by exact descriptor, not by inheritance. From here on Ref points at
      // the object itself, not at a unique_ptr.
      if (c == &BinaryClass()) return WriteBinary(aName, static_cast<const ByteStream*>(Ref), id);
      if (c->InheritsFrom(ExceptionRootClass())) return WriteException(aName, *static_cast<const Exception*>(Ref), id);
      break;
    }
    default: break;
  }
  // Handled kinds have returned by now; what is left is an unknown kind, a class without a
  // descriptor, or a class of no supported family.
  Unsupported(t);
}

void Serializer::Read(std::string_view aName, const TypeInfo& t, void* Ref, int id) {
  switch (t.kind) {
    case TypeKind::tkInteger: return ReadInteger(aName, t.ordType, Ref, id);
    case TypeKind::tkInt64: return ReadInt64(aName, *static_cast<std::int64_t*>(Ref), id);
    case TypeKind::tkEnumeration: return ReadEnumerated(aName, t, Ref, id);
    case TypeKind::tkFloat:
      if (IsDateTimeType(t)) return ReadDateTime(aName, *static_cast<DateTime*>(Ref), id);
      return ReadDouble(aName, t.floatType, Ref, id);
    case TypeKind::tkLString:
      if (IsUtf8String(t)) return ReadUTF8String(aName, *static_cast<std::string*>(Ref), id);
      return ReadAnsiString(aName, *static_cast<std::string*>(Ref), id);
    case TypeKind::tkUString:
    case TypeKind::tkWString: return ReadWideString(aName, *static_cast<WideString*>(Ref), id);
    case TypeKind::tkVariant: return ReadVariant(aName, *static_cast<Variant*>(Ref), id);
    case TypeKind::tkClass: {
      const ClassDescriptor* c = t.classInfo;
      if (!c) break;
      if (c->InheritsFrom(ArrayType::StaticClassInfo())) {
        // The owning pointer itself is passed, so that the reader can fill or replace the object.
        // The result, which tells a value from nil, is dropped here: callers who need it must call
        // ReadArray or ReadStruct directly.
        ReadArray(aName, *c, *static_cast<std::unique_ptr<ComplexType>*>(Ref), id);
        return;
      }
      if (c->InheritsFrom(ComplexType::StaticClassInfo())) {
        ReadStruct(aName, *c, *static_cast<std::unique_ptr<ComplexType>*>(Ref), id);
        return;
      }
      if (c == &BinaryClass()) return ReadBinary(aName, *static_cast<ByteStream*>(Ref), id);
      if (c->InheritsFrom(ExceptionRootClass())) return ReadException(aName, *static_cast<Exception*>(Ref), id);
      break;
    }
    default: break;
  }
  Unsupported(t);
}

}  // namespace relay
