/*
 * Turns typed values into child elements of an XML message and reads them back, with a write and a
 * read method for each kind of value. Writers append below the current node fNode through
 * BeginElement; readers locate an element there with FindElement, which also follows href
 * references. Structs, arrays and exceptions make their own element the current node through
 * NodeScope, then let the value handle its members by calling back into the serializer. Array
 * reads also stack their item elements in fElements, so that items are found by index.
 * SetStorageRef has to bind a node before values are written or read.
 */
#include "soap/XmlSerializer.h"

#include <algorithm>
#include <limits>

#include "platform/Exceptions.h"
#include "platform/StringUtils.h"
#include "soap/ClassRegistry.h"
#include "soap/ComplexType.h"
#include "soap/TextCodecs.h"
#include "soap/XsdValues.h"

namespace relay {
namespace {

// Cuts one leading run of three underscores: "___Item" becomes "Item", while "_Item" stays as it
// is. Writing and lookup both go through here, so the two sides agree on the element name.
std::string_view WithoutUnderscores(std::string_view aName) noexcept {
  return aName.starts_with('_') && StartsText("___", aName) ? aName.substr(3) : aName;
}

// Cuts at the first colon, so "xsd:int" gives "int"; a name without a colon comes back whole.
std::string_view LocalPart(std::string_view name) noexcept {
  std::size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// An xsi attribute ("type", "nil") under whatever prefix the sender chose.
std::string_view XsiAttribute(XMLNode element, std::string_view localName) {
  // The loop has no count to check against; the first empty attribute handle ends it.
  for (std::size_t i = 0;; ++i) {
    XMLAttribute a = element.Attribute(i);
    if (!a) return {};
    std::string_view name = a.Name();
    std::size_t colon = name.find(':');
    // An attribute without a prefix does not match, so a plain "type" attribute is not taken for
    // type information. The "xmlns" test skips a declaration such as xmlns:type="...", which binds
    // a prefix that happens to be called "type".
    if (colon != std::string_view::npos && name.substr(colon + 1) == localName && name.substr(0, colon) != "xmlns")
      return a.Value();
  }
}

bool IsNil(XMLNode element) { return XsiAttribute(element, "nil") == "true"; }

// Narrows back to the width of the caller's variable. T must be the exact type behind Ref, since
// the void pointer carries no size to check against.
template <typename T>
void StoreInteger(void* Ref, std::int64_t value) {
  *static_cast<T*>(Ref) = static_cast<T>(value);
}

// Widens to 64 bits because no smaller signed type holds all six ranges: otULong reaches
// 4294967295. The type must match what Ref points to, or the wrong number of bytes is read.
std::int64_t LoadInteger(OrdType type, const void* Ref) {
  switch (type) {
    case OrdType::otSByte: return *static_cast<const std::int8_t*>(Ref);
    case OrdType::otUByte: return *static_cast<const std::uint8_t*>(Ref);
    case OrdType::otSWord: return *static_cast<const std::int16_t*>(Ref);
    case OrdType::otUWord: return *static_cast<const std::uint16_t*>(Ref);
    case OrdType::otSLong: return *static_cast<const std::int32_t*>(Ref);
    case OrdType::otULong: return *static_cast<const std::uint32_t*>(Ref);
  }
  // Reached only by an OrdType value outside the six cases above.
  return 0;
}

}  // namespace

// Points the serializer at a value's element for the length of a scope.
class XmlSerializer::NodeScope {  // TROXMLSerializer
 public:
  // The old node is saved before fNode changes. The outermost scope also leaves it in fRespNode,
  // where ComplexElement later looks for referenced elements; inner scopes find fRespNode set and
  // keep it.
  NodeScope(XmlSerializer& serializer, XMLNode node) : fSerializer(serializer), fSaved(serializer.fNode) {
    if (!fSerializer.fRespNode) fSerializer.fRespNode = fSaved;
    fSerializer.fNode = node;
  }
  // Runs on exceptions too, so a failed member leaves the serializer pointing at the enclosing
  // element. Scopes must therefore end in reverse order of their creation, which local variables
  // guarantee.
  ~NodeScope() { fSerializer.fNode = fSaved; }
  // A copy would restore the saved node a second time, at a moment when another scope may be
  // active.
  NodeScope(const NodeScope&) = delete;
  NodeScope& operator=(const NodeScope&) = delete;

 private:
  XmlSerializer& fSerializer;
  XMLNode fSaved;
};

// Binds the serializer to the node below which the next values are written or looked up.
void XmlSerializer::SetStorageRef(XMLNode aNode) {
  fNode = aNode;
  // Node handles of a previous document must not outlive it, even when binding to nothing.
  fBodyNode = {};
  fRespNode = {};
  fElements.clear();
  fLookup.Forget();
  // Reference ids start again at 0 with each node bound; binding to nothing leaves the counter
  // alone.
  if (aNode) fMaxRef = 0;
}

// Chooses the prefix for the elements that follow. An empty namespace changes nothing and "*"
// switches to names without a prefix. Other namespaces are numbered by their place in fPrefixMap:
// the first gets "v1", the second "v2", and returning to the first gives "v1" again without a
// second declaration.
void XmlSerializer::SetCurrentNamespace(const std::string& aNamespace) {
  if (aNamespace.empty()) return;
  fCurrentNamespace = aNamespace;
  if (aNamespace == "*") {
    fPrefix.clear();
    return;
  }
  std::size_t position = 0;
  while (position < fPrefixMap.size() && fPrefixMap[position] != aNamespace) ++position;
  std::string prefix = "v" + std::to_string(position + 1);
  if (position == fPrefixMap.size()) {
    fPrefixMap.push_back(aNamespace);
    // Declared on the root element, so the prefix is in scope wherever below it a later element is
    // appended.
    fNode.RootElement().SetAttribute("xmlns:" + prefix, aNamespace);
  }
  fPrefix = std::move(prefix);
}

// ---- element and lookup rules

XMLNode XmlSerializer::BeginElement(std::string_view aName, int ArrayElementId) {
  // The tree is about to gain an element, so lookup results from before must not be used again.
  fLookup.Forget();
  std::string_view name = WithoutUnderscores(aName);
  std::string overridden;
  // The item name of an array wins over a pending override, which then stays pending; the value's
  // own name comes last.
  if (ArrayElementId >= 0 && !fArrayElementName.empty()) {
    name = fArrayElementName;
  } else if (!fOverrideNextName.empty()) {
    // name is a view, so the text moves to a local that lives until the element is appended. The
    // explicit clear is needed because a moved-from string has no guaranteed content, and the
    // override must apply to one element only.
    overridden = std::move(fOverrideNextName);
    fOverrideNextName.clear();
    name = overridden;
  }
  if (fPrefix.empty()) return fNode.AppendElement(name, fCurrentNamespace);
  // With prefix "v1" and name "Item" the element is called "v1:Item".
  std::string qualified;
  qualified.reserve(fPrefix.size() + 1 + name.size());
  qualified.append(fPrefix).append(":").append(name);
  return fNode.AppendElement(qualified, fCurrentNamespace);
}

// Shared path of the writers whose value is a single text. Callers format the value first, so a
// conversion that throws leaves no half-written element behind.
XMLNode XmlSerializer::WriteSimple(std::string_view aName, int ArrayElementId, std::string_view xsdType,
                                       std::string_view text) {
  XMLNode element = BeginElement(aName, ArrayElementId);
  if (Typed()) element.SetAttribute("xsi:type", xsdType);
  element.SetText(text);
  return element;
}

// Finds the element that holds a value: by index among the items of the innermost array being
// read, otherwise by name below the current node. An index past the items gives an empty handle,
// which readers treat as a missing value.
XMLNode XmlSerializer::FindElement(std::string_view aName, int ArrayElementId) const {
  XMLNode element;
  if (ArrayElementId >= 0 && !fElements.empty()) {
    const std::vector<XMLNode>& items = fElements.back();
    if (static_cast<std::size_t>(ArrayElementId) < items.size()) element = items[static_cast<std::size_t>(ArrayElementId)];
  } else {
    std::string_view name = fOverrideNextName.empty() ? WithoutUnderscores(aName) : std::string_view(fOverrideNextName);
    element = fLookup.ChildNamed(fNode, name);
  }
  // An empty element has no attributes, so a value that was not found leaves through the next line
  // as well.
  XMLAttribute href = element.FindAttribute("href");
  if (!href) return element;
  // The id may live among the children of the element itself or of any ancestor: senders
  // put multi-reference elements in the Body or next to their reference.
  std::string_view id = href.Value().empty() ? href.Value() : href.Value().substr(1);
  // Climbs from the element to the document, taking the nearest match: href="#5" looks for id "5"
  // at each level. An empty href is kept as it is above, because substr(1) on an empty view would
  // throw. The target's own href is not followed here.
  for (XMLNode scope = element; scope; scope = scope.Parent())
    if (XMLNode target = fLookup.ChildWithId(scope, id)) return target;
  // A reference without a target counts as a missing element, not as an error.
  return {};
}

// Returns false and leaves text untouched when there is no element, so each caller picks its own
// default. An element that is present but empty returns true with an empty text.
bool XmlSerializer::ReadText(std::string_view aName, int ArrayElementId, std::string& text) const {
  XMLNode element = FindElement(aName, ArrayElementId);
  if (!element) return false;
  element.GetText(text);
  // The sum runs over all calls, and a shared target counts each time it is read: fifty references
  // to one text of 1000 bytes add 50000. This bounds what a small document with many references
  // can expand to.
  fBytesRead += text.size();
  if (fBytesRead > fReadLimit)
    throw EROException(Format("Cannot parse SOAP error: Cannot load XML document.\rReason: the values its references "
                              "name add up to more than the %d bytes a document of its size may yield",
                              fReadLimit));
  return true;
}

// Climbs from the current node to the enclosing Body and remembers it, so later calls from deeper
// elements get the same node. SetStorageRef drops the remembered handle.
XMLNode XmlSerializer::BodyNode() {
  if (!fBodyNode) {
    for (XMLNode n = fNode; n; n = n.Parent()) {
      if (n.IsElement() && SameText(n.LocalName(), "Body")) {
        fBodyNode = n;
        break;
      }
    }
    // A document without a Body keeps its multi-reference elements under the root.
    if (!fBodyNode) fBodyNode = fNode.RootElement();
  }
  return fBodyNode;
}

// ---- simple values

void XmlSerializer::WriteInteger(std::string_view aName, OrdType anOrdType, const void* Ref, int id) {
  // A nameless type description, built just to let XsdTypeName pick the schema type for this
  // width.
  TypeInfo type{TypeKind::tkInteger, "", anOrdType};
  WriteSimple(aName, id, XsdTypeName(type), std::to_string(LoadInteger(anOrdType, Ref)));
}

void XmlSerializer::ReadInteger(std::string_view aName, OrdType anOrdType, void* Ref, int id) {
  std::string text;
  // Stays 0 when the element is missing, and that 0 is still stored below.
  std::int64_t value = 0;
  // Hands the parser the limits of the target variable, not those of the 64-bit intermediate: 0 to
  // 255 for otUByte, for example.
  auto read = [&](std::int64_t minimum, std::int64_t maximum) {
    if (ReadText(aName, id, text)) value = ParseIntegerText(text, minimum, maximum);
  };
  switch (anOrdType) {
    case OrdType::otSByte: read(INT8_MIN, INT8_MAX); return StoreInteger<std::int8_t>(Ref, value);
    case OrdType::otUByte: read(0, UINT8_MAX); return StoreInteger<std::uint8_t>(Ref, value);
    case OrdType::otSWord: read(INT16_MIN, INT16_MAX); return StoreInteger<std::int16_t>(Ref, value);
    case OrdType::otUWord: read(0, UINT16_MAX); return StoreInteger<std::uint16_t>(Ref, value);
    case OrdType::otSLong: read(INT32_MIN, INT32_MAX); return StoreInteger<std::int32_t>(Ref, value);
    case OrdType::otULong: read(0, UINT32_MAX); return StoreInteger<std::uint32_t>(Ref, value);
  }
}

void XmlSerializer::WriteInt64(std::string_view aName, const std::int64_t& Ref, int id) {
  WriteSimple(aName, id, "xsd:long", std::to_string(Ref));
}

void XmlSerializer::ReadInt64(std::string_view aName, std::int64_t& Ref, int id) {
  std::string text;
  Ref = ReadText(aName, id, text) ? ParseIntegerText(text, INT64_MIN, INT64_MAX) : 0;
}

void XmlSerializer::WriteEnumerated(std::string_view aName, const TypeInfo& anEnumTypeInfo, const void* Ref,
                                       int id) {
  // The check must come first, since the line after it reads the storage behind Ref as a bool.
  if (std::string_view(anEnumTypeInfo.name) != "Boolean")
    throw EROUnknownType(Format("Type \"%s\" not supported", TypeKindName(anEnumTypeInfo.kind)));
  WriteSimple(aName, id, "xsd:boolean", *static_cast<const bool*>(Ref) ? "true" : "false");
}

void XmlSerializer::ReadEnumerated(std::string_view aName, const TypeInfo& anEnumTypeInfo, void* Ref, int id) {
  if (std::string_view(anEnumTypeInfo.name) != "Boolean")
    throw EROUnknownType(Format("Type \"%s\" not supported", TypeKindName(anEnumTypeInfo.kind)));
  bool& value = *static_cast<bool*>(Ref);
  std::string text;
  // A missing element means false, whereas an element with unknown or empty text raises the
  // exception at the end.
  if (!ReadText(aName, id, text)) {
    value = false;
    return;
  }
  if (SameText(text, "True") || SameText(text, "Boolean_True") || text == "1") {
    value = true;
  } else if (SameText(text, "False") || SameText(text, "Boolean_False") || text == "0") {
    value = false;
  } else {
    throw EROException(Format("The value \"-1\" for parameter \"%s\" of \"%s\" type is invalid",
                              WithoutUnderscores(aName), anEnumTypeInfo.name));
  }
}

void XmlSerializer::WriteUTF8String(std::string_view aName, const std::string& Ref, int id) {
  WriteSimple(aName, id, "xsd:string", Ref);
}

// Reads straight into the caller's string to reuse its storage. ReadText leaves it untouched when
// the element is missing, so the old content has to be cleared here.
void XmlSerializer::ReadUTF8String(std::string_view aName, std::string& Ref, int id, int) {
  if (!ReadText(aName, id, Ref)) Ref.clear();
}

// 8-bit strings hold UTF-8 here, so they travel exactly like UTF-8 strings.
void XmlSerializer::WriteAnsiString(std::string_view aName, const std::string& Ref, int id) {
  WriteSimple(aName, id, "xsd:string", Ref);
}

void XmlSerializer::ReadAnsiString(std::string_view aName, std::string& Ref, int id, int) {
  if (!ReadText(aName, id, Ref)) Ref.clear();
}

void XmlSerializer::WriteWideString(std::string_view aName, const WideString& Ref, int id) {
  WriteSimple(aName, id, "xsd:string", Utf16ToUtf8(Ref));
}

void XmlSerializer::ReadWideString(std::string_view aName, WideString& Ref, int id, int) {
  std::string text;
  Ref = ReadText(aName, id, text) ? Utf8ToUtf16(text) : WideString();
}

void XmlSerializer::WriteDateTime(std::string_view aName, const DateTime& Ref, int id) {
  WriteSimple(aName, id, "xsd:dateTime", FormatXsdDateTime(Ref));
}

void XmlSerializer::ReadDateTime(std::string_view aName, DateTime& Ref, int id) {
  std::string text;
  Ref = ReadText(aName, id, text) ? ParseXsdDateTime(text) : 0;
}

void XmlSerializer::WriteDouble(std::string_view aName, FloatType aFloatType, const void* Ref, int id) {
  std::string text;
  switch (aFloatType) {
    case FloatType::ftSingle: text = FormatGeneralFloat(*static_cast<const float*>(Ref)); break;
    case FloatType::ftDouble: text = FormatGeneralFloat(*static_cast<const double*>(Ref)); break;
    // Goes through double, so digits beyond double precision are not sent.
    case FloatType::ftExtended:
      text = FormatGeneralFloat(static_cast<double>(*static_cast<const long double*>(Ref)));
      break;
    // This kind is stored as a 64-bit integer and printed as one, which keeps all its digits even
    // though the element is typed xsd:double.
    case FloatType::ftComp: text = std::to_string(*static_cast<const std::int64_t*>(Ref)); break;
    case FloatType::ftCurr: text = FormatCurrency(*static_cast<const Currency*>(Ref)); break;
  }
  WriteSimple(aName, id, aFloatType == FloatType::ftSingle ? "xsd:float" : "xsd:double", text);
}

void XmlSerializer::ReadDouble(std::string_view aName, FloatType aFloatType, void* Ref, int id) {
  std::string text;
  // Read once before the switch; each case then stores either the parsed text or 0 in the format
  // Ref points to.
  bool found = ReadText(aName, id, text);
  switch (aFloatType) {
    case FloatType::ftSingle: *static_cast<float*>(Ref) = found ? static_cast<float>(ParseFloatText(text)) : 0; break;
    case FloatType::ftDouble: *static_cast<double*>(Ref) = found ? ParseFloatText(text) : 0; break;
    case FloatType::ftExtended: *static_cast<long double*>(Ref) = found ? ParseFloatText(text) : 0; break;
    case FloatType::ftComp:
      *static_cast<std::int64_t*>(Ref) = found ? ParseIntegerText(text, INT64_MIN, INT64_MAX) : 0;
      break;
    case FloatType::ftCurr: *static_cast<Currency*>(Ref) = found ? ParseCurrencyText(text) : 0; break;
  }
}

void XmlSerializer::WriteVariant(std::string_view aName, const Variant& Ref, int id) {
  struct Writer {
    XmlSerializer& s;
    std::string_view name;
    int id;
    // An empty variant still gets an element, marked nil, which ReadVariant turns back into an
    // empty variant.
    void operator()(std::monostate) const {
      XMLNode element = s.BeginElement(name, id);
      element.SetAttribute("xsi:nil", "true");
    }
    void operator()(bool v) const { s.WriteSimple(name, id, "xsd:boolean", v ? "true" : "false"); }
    void operator()(std::int32_t v) const { s.WriteSimple(name, id, "xsd:int", std::to_string(v)); }
    void operator()(std::int64_t v) const { s.WriteSimple(name, id, "xsd:long", std::to_string(v)); }
    void operator()(double v) const { s.WriteSimple(name, id, "xsd:double", FormatGeneralFloat(v)); }
    void operator()(const std::string& v) const { s.WriteSimple(name, id, "xsd:string", v); }
  };
  std::visit(Writer{*this, aName, id}, Ref);
}

// The sender's xsi:type decides which alternative is stored: "42" typed xsd:int becomes the
// integer 42, but without a type it stays the string "42". Values written with Typed() off
// therefore come back as strings.
void XmlSerializer::ReadVariant(std::string_view aName, Variant& Ref, int id) {
  XMLNode element = FindElement(aName, id);
  if (!element || IsNil(element)) {
    Ref = std::monostate();
    return;
  }
  std::string text = element.Text();
  // Without its prefix the type matches however the sender named the schema namespace.
  std::string_view type = LocalPart(XsiAttribute(element, "type"));
  if (type == "boolean") {
    Ref = SameText(text, "true") || text == "1";
  } else if (type == "int" || type == "short" || type == "byte") {
    Ref = static_cast<std::int32_t>(ParseIntegerText(text, INT32_MIN, INT32_MAX));
  } else if (type == "long") {
    Ref = ParseIntegerText(text, INT64_MIN, INT64_MAX);
  } else if (type == "double" || type == "float" || type == "decimal") {
    Ref = ParseFloatText(text);
  } else {
    // Covers strings, a missing type and types not listed above; the text is kept as received.
    Ref = std::move(text);
  }
}

void XmlSerializer::WriteXml(std::string_view aName, const std::string& Ref, int id) {
  XMLDocument value;
  // Parsed before the element is created, so text that is not XML raises without touching the
  // message.
  value.ParseText(Ref);
  XMLNode element = BeginElement(aName, id);
  // The parsed root belongs to the temporary document, which dies with this call, so the message
  // needs a deep copy.
  element.Native().append_copy(value.RootElement().Native());
}

void XmlSerializer::ReadXml(std::string_view aName, std::string& Ref, int id) {
  Ref.clear();
  XMLNode element = FindElement(aName, id);
  // Takes the first child that is an element, passing over text and comments around it. The
  // wrapping element is not part of the result, and a missing one simply has no children.
  for (XMLNode child = element.FirstChild(); child; child = child.NextSibling()) {
    if (child.IsElement()) {
      Ref = child.Xml();
      return;
    }
  }
}

void XmlSerializer::WriteGuid(std::string_view aName, const Guid& Ref, int id) {
  WriteSimple(aName, id, "xsd:string", GUIDToString(Ref));
}

void XmlSerializer::ReadGuid(std::string_view aName, Guid& Ref, int id) {
  std::string text;
  // Both a missing and an empty element give a default Guid instead of reaching the parser.
  Ref = ReadText(aName, id, text) && !text.empty() ? StringToGUID(Trim(text)) : Guid();
}

void XmlSerializer::WriteDecimal(std::string_view aName, const Decimal& Ref, int id) {
  // A decimal is kept as text and sent unchanged, so no digits are lost to a binary float.
  // Checking before WriteSimple keeps a bad value from leaving an element behind.
  if (!IsDecimalText(Ref)) throw EConvertError(Format("'%s' is not a valid decimal value", Ref));
  WriteSimple(aName, id, "xsd:decimal", Ref);
}

void XmlSerializer::ReadDecimal(std::string_view aName, Decimal& Ref, int id) {
  std::string text;
  if (!ReadText(aName, id, text)) {
    Ref = "0";
    return;
  }
  if (!IsDecimalText(text)) throw EConvertError(Format("'%s' is not a valid decimal value", text));
  Ref = std::move(text);
}

// A null stream becomes a nil element, whereas an empty stream becomes an element with empty text.
void XmlSerializer::WriteBinary(std::string_view aName, const ByteStream* Ref, int id) {
  if (!Ref) {
    BeginElement(aName, id).SetAttribute("xsi:nil", "true");
    return;
  }
  WriteSimple(aName, id, "xsd:base64Binary", ToBase64(Ref->Bytes()));
}

void XmlSerializer::ReadBinary(std::string_view aName, ByteStream& Ref, int id) {
  std::string text;
  // Cleared before the lookup, so old bytes do not survive a missing element or a failed decode.
  Ref.Clear();
  if (ReadText(aName, id, text)) Ref.Write(FromBase64(text));
  // Writing moved the position to the end; the caller is to read from the start.
  Ref.Rewind();
}

// ---- structs and arrays

XMLNode XmlSerializer::AppendMultiRef(std::string_view aName, int id, const ClassDescriptor& aClass) {
  // Splits a value in two: a reference at the place where it belongs and the content under the
  // Body. With the counter at 0 these are href="#0" and id="0". The counter moves on before
  // members are written, so nested values get ids of their own.
  std::string refId = std::to_string(fMaxRef++);
  BeginElement(aName, id).SetAttribute("href", "#" + refId);
  std::string name = std::string("ro:") + aClass.name;
  XMLNode element = BodyNode().AppendElement(name);
  element.SetAttribute("id", refId);
  return element;
}

// The element is named and typed after the value's own class, which may descend from the
// declared one.
void XmlSerializer::WriteStruct(std::string_view aName, const ComplexType* Ref, const ClassDescriptor&, int id) {
  // A null struct leaves no element, unlike a null array, which is written as nil. Reading either
  // by name gives a null pointer again.
  if (!Ref) return;
  const ClassDescriptor& actual = Ref->ClassInfo();
  std::string type = std::string("ro:") + actual.name;
  XMLNode element;
  if (fSerializationOptions & xsoWriteMultiRefObject) {
    element = AppendMultiRef(aName, id, actual);
  } else {
    element = BeginElement(aName, id);
  }
  if (Typed()) element.SetAttribute("xsi:type", type);
  // Members are written below the new element, wherever it was placed; the scope then returns to
  // the enclosing one.
  NodeScope scope(*this, element);
  Ref->WriteComplex(*this);
}

void XmlSerializer::WriteArray(std::string_view aName, const ComplexType* Ref, const ClassDescriptor& aClass,
                                  int id) {
  if (!Ref) {
    BeginElement(aName, id).SetAttribute("xsi:nil", "true");
    return;
  }
  // Item type and count are available from ArrayType alone, so another class is refused before an
  // element is created.
  const auto* array = dynamic_cast<const ArrayType*>(Ref);
  if (!array) throw EROUnknownType(Format("Type \"%s\" not supported", aClass.name));
  XMLNode element;
  if (fSerializationOptions & xsoWriteMultiRefArray) {
    element = AppendMultiRef(aName, id, array->ClassInfo());
  } else {
    element = BeginElement(aName, id);
  }
  if (Typed()) {
    const ClassDescriptor* itemClass = array->GetItemClass();
    std::string itemType = itemClass ? std::string("ro:") + itemClass->name : std::string(XsdTypeName(array->GetItemType()));
    element.SetAttribute("xsi:type", "SOAP-ENC:Array");
    // Announces item type and length together: three items of a class named Customer give
    // "ro:Customer[3]".
    element.SetAttribute("SOAP-ENC:arrayType", itemType + "[" + std::to_string(array->Count()) + "]");
  }
  NodeScope scope(*this, element);
  array->WriteComplex(*this);
}

// Finds the element with a struct's or array's content; an empty result stands for null, be it a
// missing element, a nil one or a reference without a target.
XMLNode XmlSerializer::ComplexElement(std::string_view aName, int id) {
  XMLNode element = FindElement(aName, id);
  if (!element || IsNil(element)) return {};
  // FindElement has already followed one reference, so an href seen here sits on an element that
  // refers onward. Its target is looked up in the Body first, then below the node that was current
  // before the outermost NodeScope.
  if (XMLAttribute href = element.FindAttribute("href")) {
    std::string_view refId = href.Value().empty() ? href.Value() : href.Value().substr(1);
    XMLNode target = fLookup.ChildWithId(BodyNode(), refId);
    if (!target) target = fLookup.ChildWithId(fRespNode, refId);
    return target;
  }
  return element;
}

// Picks the class to create. The sender may name a descendant of the expected class through
// xsi:type; a missing type, a SOAP array marker or xsoIgnoreStructureType keeps the expected one.
const ClassDescriptor& XmlSerializer::StreamClass(XMLNode element, const ClassDescriptor& expected) const {
  std::string_view type = XsiAttribute(element, "type");
  if (type.empty() || type == "SOAP-ENC:Array" || type == "soapenc:Array" ||
      (fSerializationOptions & xsoIgnoreStructureType))
    return expected;
  std::string_view name = LocalPart(type);
  const ClassDescriptor* found = FindRemotableClass(name);
  if (!found) throw EROException(Format("Unknown class \"%s\" found in stream.", name));
  // The caller treats the result as the expected class, so an unrelated registered class must be
  // stopped before it is created.
  if (!found->InheritsFrom(expected))
    throw EROException(Format("Unexpected class found in stream; class \"%s\" does not descend from \"%s\".",
                              found->name, expected.name));
  return *found;
}

// Returns false with a null Ref when the element is missing or nil.
bool XmlSerializer::ReadStruct(std::string_view aName, const ClassDescriptor& aClass,
                                  std::unique_ptr<ComplexType>& Ref, int id) {
  XMLNode element = ComplexElement(aName, id);
  if (!element) {
    Ref.reset();
    return false;
  }
  const ClassDescriptor& cls = StreamClass(element, aClass);
  // A descriptor may lack a factory, and then no object can be made from it.
  if (!cls.create) throw EROException(Format("Unknown class \"%s\" found in stream.", cls.name));
  std::unique_ptr<ComplexType> value = cls.create();
  {
    NodeScope scope(*this, element);
    value->ReadComplex(*this);
  }
  // Ref is replaced after all members are read, so an exception on the way leaves the caller's
  // previous object in place.
  Ref = std::move(value);
  return true;
}

bool XmlSerializer::ReadArray(std::string_view aName, const ClassDescriptor& aClass,
                                 std::unique_ptr<ComplexType>& Ref, int id) {
  XMLNode element = ComplexElement(aName, id);
  if (!element) {
    Ref.reset();
    return false;
  }
  const ClassDescriptor& cls = StreamClass(element, aClass);
  // A class without a factory and one that is not an array both end in the error below, since
  // dynamic_cast of a null pointer gives null.
  std::unique_ptr<ComplexType> value = cls.create ? cls.create() : nullptr;
  auto* array = dynamic_cast<ArrayType*>(value.get());
  if (!array) throw EROException(Format("Unknown class \"%s\" found in stream.", cls.name));

  std::vector<XMLNode> items;
  // Text between items, such as line breaks, is left out so that index n means the n-th item.
  for (XMLNode child = element.FirstChild(); child; child = child.NextSibling())
    if (child.Name() != "#text") items.push_back(child);
  // The length comes from the children actually present; the count a sender states in arrayType is
  // not consulted.
  array->Resize(static_cast<int>(items.size()));
  // A stack, because items may contain arrays themselves: FindElement looks at the last list, and
  // the outer one is current again once the inner array is done.
  fElements.push_back(std::move(items));
  // Pops the list even when an item throws; a leftover list would answer later index lookups with
  // items of the wrong array.
  struct PopItems {
    std::vector<std::vector<XMLNode>>& stack;
    ~PopItems() { stack.pop_back(); }
  } pop{fElements};
  {
    NodeScope scope(*this, element);
    array->ReadComplex(*this);
  }
  Ref = std::move(value);
  return true;
}

// ---- exceptions

void XmlSerializer::WriteException(std::string_view aName, const Exception& Ref, int id) {
  XMLNode element = BeginElement(aName, id);
  if (Typed()) element.SetAttribute("xsi:type", std::string("ro:") + Ref.ClassName());
  NodeScope scope(*this, element);
  // Other exception classes have no fields to write here, so their element stays without content.
  if (const auto* ro = dynamic_cast<const EROException*>(&Ref)) ro->WriteException(*this);
}

void XmlSerializer::ReadException(std::string_view aName, Exception& Ref, int id) {
  XMLNode element = FindElement(aName, id);
  // Unlike the other readers, this one resets nothing: a missing or nil element leaves the
  // exception as the caller made it.
  if (!element || IsNil(element)) return;
  NodeScope scope(*this, element);
  if (auto* ro = dynamic_cast<EROException*>(&Ref)) ro->ReadException(*this);
}

}  // namespace relay
