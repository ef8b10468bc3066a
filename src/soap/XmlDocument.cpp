/*
 * Wraps pugixml in a small DOM: node and attribute handles that read and change a tree, and a
 * document that owns the tree, parses it strictly and writes it back as UTF-8. Input is checked
 * for invalid content, parsed by pugixml, then checked again for top-level rules the parser lets
 * pass; a failure at any stage leaves the document empty and yields a reason with line and
 * position. Handles point into the document's tree, so resetting or parsing again invalidates
 * those taken before. Text and attribute values are made valid UTF-8 before they are stored.
 */
#include "soap/XmlDocument.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/Exceptions.h"
#include "platform/StringUtils.h"
#include "soap/XmlInputCheck.h"

namespace relay {
namespace {

constexpr std::string_view kCDataOpen = "<![CDATA[";
constexpr std::string_view kCDataClose = "]]>";
// The xml prefix is bound to this namespace by the XML namespaces standard and needs no
// declaration in the document.
constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";

// pugixml wants names NUL-terminated; short names (all of ours) go through a stack buffer.
template <typename Fn>
auto WithCString(std::string_view text, Fn&& fn) {
  // Holds names of up to 127 bytes plus the NUL. Either way the pointer is good only while fn
  // runs, so fn must not keep it.
  char buffer[128];
  if (text.size() < sizeof buffer) {
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    return fn(static_cast<const char*>(buffer));
  }
  std::string copy(text);
  return fn(copy.c_str());
}

// "soap:Body" gives "Body". The result is a view into the argument and lives no longer than it
// does.
std::string_view AfterColon(std::string_view name) noexcept {
  std::size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

XMLParseResult Failure(std::string_view text, std::size_t offset, std::string reason) {
  offset = std::min(offset, text.size());
  std::string_view before = text.substr(0, offset);
  std::size_t lastBreak = before.rfind('\n');
  XMLParseResult result;
  result.ok = false;
  result.reason = std::move(reason);
  result.line = 1 + static_cast<int>(std::count(before.begin(), before.end(), '\n'));
  result.position = 1 + static_cast<int>(lastBreak == std::string_view::npos ? offset : offset - lastBreak - 1);
  return result;
}

// Comments and processing instructions fall through, so they add nothing to an element's text.
void AppendCharacterData(pugi::xml_node node, std::string& out) {
  if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) out += node.value();
}

struct StringWriter : pugi::xml_writer {
  std::string* out;
  explicit StringWriter(std::string& target) : out(&target) {}
  void write(const void* data, std::size_t size) override { out->append(static_cast<const char*>(data), size); }
};

// Stores nothing and only adds up the sizes, which lets Save learn the output length before it
// writes.
struct SizeWriter : pugi::xml_writer {
  std::size_t size = 0;
  void write(const void*, std::size_t count) override { size += count; }
};

struct StreamWriter : pugi::xml_writer {
  ByteStream* stream;
  explicit StreamWriter(ByteStream& target) : stream(&target) {}
  void write(const void* data, std::size_t size) override {
    stream->Write(std::string_view(static_cast<const char*>(data), size));
  }
};

// Whitespace-only text is kept as nodes, so child counts and indexes include it. Fragment mode and
// parse_doctype make the top-level oddities show up as nodes, which TryParse then looks for.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_comments |
                                   pugi::parse_declaration | pugi::parse_fragment | pugi::parse_doctype;
// Raw output adds no indentation or line breaks, which would otherwise become part of the content
// for a reader that keeps whitespace.
constexpr unsigned kSaveOptions = pugi::format_raw;
constexpr unsigned kNodeOptions = pugi::format_raw | pugi::format_no_declaration;

}  // namespace

std::string SanitizeUtf8(std::string_view text) {
  if (IsValidUtf8(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() + 8);
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = Utf8SequenceLength(text, i);
    if (length == 0) {
      // One U+FFFD for each bad byte, moving on by a single byte so that a valid sequence right
      // behind it is still found: 61 FF 62 becomes 61 EF BF BD 62.
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(text.substr(i, length));
      i += length;
    }
  }
  return out;
}

std::string LoadErrorText(const XMLParseResult& result) {
  return Format("Cannot load XML document.\rReason: %s\rLine: %d\rPosition: %d", result.reason, result.line,
                result.position);
}

// ---- XMLAttribute

std::string_view XMLAttribute::LocalName() const noexcept { return AfterColon(Name()); }

// ---- XMLNode

std::string_view XMLNode::Name() const noexcept {
  // Nodes without a name of their own get DOM-style names, so callers can tell them from elements
  // by the leading #. A null handle gives an empty name.
  switch (fNode.type()) {
    case pugi::node_element:
    case pugi::node_pi: return fNode.name();
    case pugi::node_pcdata: return "#text";
    case pugi::node_cdata: return "#cdata-section";
    case pugi::node_comment: return "#comment";
    case pugi::node_document: return "#document";
    case pugi::node_declaration: return "xml";
    case pugi::node_doctype: return "#doctype";
    case pugi::node_null: break;
  }
  return {};
}

std::string_view XMLNode::Prefix() const noexcept {
  if (!IsElement()) return {};
  std::string_view name = fNode.name();
  std::size_t colon = name.find(':');
  return colon == std::string_view::npos ? std::string_view() : name.substr(0, colon);
}

std::string_view XMLNode::LocalName() const noexcept {
  std::string_view name = Name();
  return IsElement() ? AfterColon(name) : name;
}

// Searches from the element up through its ancestors, so the nearest declaration wins. An
// undeclared prefix gives an empty result, the same as having no namespace.
std::string_view XMLNode::NamespaceURI() const noexcept {
  if (!IsElement()) return {};
  std::string_view prefix = Prefix();
  if (prefix == "xml") return kXmlNamespace;
  for (pugi::xml_node n = fNode; n.type() == pugi::node_element; n = n.parent()) {
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
      std::string_view name = a.name();
      if (name.substr(0, 5) != "xmlns") continue;
      // Without a prefix only a bare xmlns matches. For the prefix "soap" the name must be 6 + 4 =
      // 10 characters long, with the colon at index 5 and "soap" after it.
      if (prefix.empty() ? name.size() == 5 : (name.size() == 6 + prefix.size() && name[5] == ':' &&
                                               name.substr(6) == prefix))
        return a.value();
    }
  }
  return {};
}

std::string XMLNode::Text() const {
  std::string out;
  GetText(out);
  return out;
}

// Replaces the contents of out, so a caller can reuse one buffer. For an element or document the
// result joins the text and CDATA of all descendants in document order.
void XMLNode::GetText(std::string& out) const {
  out.clear();
  switch (fNode.type()) {
    case pugi::node_pcdata:
    case pugi::node_cdata:
    case pugi::node_comment:
    case pugi::node_pi: out.assign(fNode.value()); return;
    case pugi::node_null: return;
    default: break;
  }
  // The usual case, a single text child, is answered without the walk.
  pugi::xml_node n = fNode.first_child();
  if (n && !n.next_sibling() && (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata)) {
    out.assign(n.value());
    return;
  }
  // Walks the subtree without recursion: documents may nest very deeply.
  while (n) {
    AppendCharacterData(n, out);
    if (n.first_child()) {
      n = n.first_child();
      continue;
    }
    while (n && n != fNode && !n.next_sibling()) n = n.parent();
    // The climb stops at the starting node once its last descendant is done; without this test the
    // walk would go on into that node's siblings.
    if (!n || n == fNode) break;
    n = n.next_sibling();
  }
}

// On an element this replaces all children, child elements included; on a text-like node it
// changes the value in place. A null handle is ignored.
void XMLNode::SetText(std::string_view text) const {
  if (!fNode) return;
  // Declared outside the check because value may point into it until the end of the method.
  std::string clean;
  std::string_view value = text;
  if (!IsValidUtf8(text)) value = clean = SanitizeUtf8(text);
  if (fNode.type() != pugi::node_element && fNode.type() != pugi::node_document) {
    fNode.set_value(value.data(), value.size());
    return;
  }
  while (pugi::xml_node child = fNode.first_child()) fNode.remove_child(child);
  pugi::xml_node_type type = pugi::node_pcdata;
  // Text wrapped in CDATA marks becomes a real CDATA node holding the inner part:
  // "<![CDATA[a<b]]>" stores "a<b". The length test, at least 9 + 3 characters, keeps the two
  // marks from overlapping.
  if (value.size() >= kCDataOpen.size() + kCDataClose.size() && value.starts_with(kCDataOpen) &&
      value.ends_with(kCDataClose)) {
    value = value.substr(kCDataOpen.size(), value.size() - kCDataOpen.size() - kCDataClose.size());
    type = pugi::node_cdata;
  }
  // Empty text leaves the element with no children, while an empty CDATA section still gets its
  // node.
  if (value.empty() && type == pugi::node_pcdata) return;
  fNode.append_child(type).set_value(value.data(), value.size());
}

std::string XMLNode::Xml() const {
  std::string out;
  StringWriter writer(out);
  fNode.print(writer, "", kNodeOptions, pugi::encoding_utf8);
  return out;
}

// The name is stored as given, prefix included. No xmlns declaration is added, so the prefix must
// be declared on this element or an ancestor for NamespaceURI to find it.
XMLNode XMLNode::AppendElement(std::string_view name, std::string_view) const {
  if (!fNode) return {};
  pugi::xml_node child = fNode.append_child(pugi::node_element);
  WithCString(name, [&](const char* n) { return child.set_name(n); });
  return XMLNode(child);
}

void XMLNode::SetAttribute(std::string_view name, std::string_view value) const {
  if (!IsElement()) return;
  // An existing attribute is overwritten rather than added twice, since a repeated name would make
  // the XML ill-formed. An element with no attributes skips the search.
  pugi::xml_attribute attribute = !fNode.first_attribute() || FindAttribute(name).IsNull()
                                      ? WithCString(name, [&](const char* n) { return fNode.append_attribute(n); })
                                      : WithCString(name, [&](const char* n) { return fNode.attribute(n); });
  if (IsValidUtf8(value)) {
    attribute.set_value(value.data(), value.size());
  } else {
    std::string clean = SanitizeUtf8(value);
    attribute.set_value(clean.c_str(), clean.size());
  }
}

void XMLNode::SetAttribute(std::string_view name, long long value) const {
  // The temporary string lives until the call returns, which is long enough for the view of it.
  SetAttribute(name, std::string_view(std::to_string(value)));
}

std::size_t XMLNode::AttributeCount() const noexcept {
  std::size_t count = 0;
  for (pugi::xml_attribute a = fNode.first_attribute(); a; a = a.next_attribute()) ++count;
  return count;
}

// Walks the list from its start, so the cost grows with the index. An index past the end gives an
// empty handle.
XMLAttribute XMLNode::Attribute(std::size_t index) const noexcept {
  pugi::xml_attribute a = fNode.first_attribute();
  for (; a && index > 0; --index) a = a.next_attribute();
  return XMLAttribute(a);
}

XMLAttribute XMLNode::FindAttribute(std::string_view name) const noexcept {
  for (pugi::xml_attribute a = fNode.first_attribute(); a; a = a.next_attribute()) {
    const char* candidate = a.name();
    // Compares without needing a NUL behind the view. For "id" against "ident" the first two
    // characters match, but the next is not the NUL, so it is rejected. The whole name counts,
    // prefix included.
    if (std::strncmp(candidate, name.data(), name.size()) == 0 && candidate[name.size()] == '\0')
      return XMLAttribute(a);
  }
  return {};
}

std::string_view XMLNode::AttributeValueOrDefault(std::string_view name, std::string_view aDefault) const noexcept {
  XMLAttribute a = FindAttribute(name);
  // An attribute that is present but empty gives the empty text, not the default. The view points
  // into the document or at the caller's default.
  return a ? a.Value() : aDefault;
}

bool XMLNode::HasAttributeValue(std::string_view name, std::string_view value) const noexcept {
  XMLAttribute a = FindAttribute(name);
  // A missing attribute never matches, not even an empty value.
  return a && a.Value() == value;
}

// Counts nodes of every kind, so whitespace between elements and comments add to the result.
std::size_t XMLNode::ChildCount() const noexcept {
  std::size_t count = 0;
  for (pugi::xml_node n = fNode.first_child(); n; n = n.next_sibling()) ++count;
  return count;
}

XMLNode XMLNode::Child(std::size_t index) const noexcept {
  pugi::xml_node n = fNode.first_child();
  for (; n && index > 0; --index) n = n.next_sibling();
  return XMLNode(n);
}

// Works from any node in the tree by going to its top first. Without a root element it returns an
// empty handle, where XMLDocument::RootElement raises.
XMLNode XMLNode::RootElement() const noexcept {
  for (pugi::xml_node n = fNode.root().first_child(); n; n = n.next_sibling())
    if (n.type() == pugi::node_element) return XMLNode(n);
  return {};
}

// Collects the handles up front, so children appended later are not in the returned list.
XMLNodeList XMLNode::ChildNodes() const {
  std::vector<XMLNode> nodes;
  for (pugi::xml_node n = fNode.first_child(); n; n = n.next_sibling()) nodes.emplace_back(n);
  return XMLNodeList(std::move(nodes));
}

// Looks at direct child elements only, compares the name with its prefix, and returns the first
// match.
XMLNode XMLNode::FindChild(std::string_view name) const noexcept {
  for (pugi::xml_node n = fNode.first_child(); n; n = n.next_sibling())
    if (n.type() == pugi::node_element && name == n.name()) return XMLNode(n);
  return {};
}

// ---- XMLDocument

XMLDocument::XMLDocument() : fDocument(std::make_unique<pugi::xml_document>()) {}

// Destroys the old tree, so earlier handles must not be used afterwards. The declaration is
// appended first because XML allows it only at the start. With an empty root name the document has
// no element and RootElement raises.
void XMLDocument::Reset(std::string_view rootName) {
  fDocument->reset();
  pugi::xml_node declaration = fDocument->append_child(pugi::node_declaration);
  declaration.append_attribute("version").set_value("1.0");
  declaration.append_attribute("encoding").set_value("utf-8");
  if (!rootName.empty()) DocumentNode().AppendElement(rootName);
}

XMLNode XMLDocument::RootElement() const {
  pugi::xml_node root = fDocument->document_element();
  if (!root) throw EXMLDocError("DOMElement is NIL");
  return XMLNode(root);
}

XMLParseResult XMLDocument::TryParse(std::string_view bytes) {
  fDocument->reset();
  // A UTF-8 byte order mark is left out of the parse but added back to each error offset, so
  // positions refer to the bytes as received.
  std::size_t skipped = bytes.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  std::string_view text = bytes.substr(skipped);
  const char* reason = nullptr;
  // The detailed scan, which finds the place and reason, runs only when the plain check does not
  // pass. If it finds nothing wrong, parsing goes ahead.
  if (!IsPlainlyValid(text)) {
    if (std::size_t bad = FindInvalidContent(text, reason); bad != std::string_view::npos)
      return Failure(bytes, skipped + bad, reason);
  }

  // load_buffer copies the text, so the caller's bytes need not outlive this call. Naming the
  // encoding stops pugixml from guessing one.
  pugi::xml_parse_result parsed = fDocument->load_buffer(text.data(), text.size(), kParseOptions, pugi::encoding_utf8);
  if (!parsed) {
    // pugixml keeps the part it managed to parse, so the tree is emptied to avoid leaving half a
    // document.
    fDocument->reset();
    return Failure(bytes, skipped + static_cast<std::size_t>(parsed.offset), parsed.description());
  }
  // The parser is lenient at the top level (it runs in fragment mode so that nothing there
  // is skipped unseen): a document has one root element, no text around it, the declaration
  // only at its start and no document type declaration.
  const char* problem = nullptr;
  // Keeps the node being checked, because n has already moved to the next sibling when the loop
  // sees a problem and ends.
  pugi::xml_node where;
  bool seenRoot = false;
  for (pugi::xml_node n = fDocument->first_child(); n && !problem; n = n.next_sibling()) {
    where = n;
    if (n.type() == pugi::node_doctype) {
      // A SOAP message may not carry one; refusing it also keeps entity definitions out.
      problem = "Document type declarations are not allowed";
    } else if (n.type() == pugi::node_element) {
      if (seenRoot) problem = "Only one top level element is allowed";
      seenRoot = true;
    } else if (n.type() == pugi::node_cdata || (n.type() == pugi::node_pcdata && !Trim(n.value()).empty())) {
      // Whitespace around the root is accepted, but a CDATA section is refused whatever it holds.
      problem = "Invalid at the top level of the document";
    } else if (n.type() == pugi::node_declaration && n != fDocument->first_child()) {
      problem = "The XML declaration is allowed only at the start of the document";
    }
  }
  // Fragment mode accepts input with no element at all, so the missing root has to be caught here.
  // That error points to the end of the text.
  if (problem || !seenRoot) {
    std::size_t offset = problem ? static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, where.offset_debug()))
                                 : text.size();
    // The parser places a declaration after its keyword; point at its start.
    if (where.type() == pugi::node_doctype) offset = std::min(offset, text.rfind("<!DOCTYPE", offset));
    // Must come after the offset is worked out, since that reads the node's type and place from
    // the tree.
    fDocument->reset();
    return Failure(bytes, skipped + offset, problem ? problem : "No document element found");
  }
  return {};
}

void XMLDocument::Load(ByteStream& aStream) {
  // The whole stream is parsed, wherever its position stood before.
  aStream.Rewind();
  XMLParseResult result = TryParse(aStream.Bytes());
  if (!result.ok) throw EXMLDocError(LoadErrorText(result));
}

void XMLDocument::ParseText(std::string_view text) {
  // Drops the reason and position that Load would report; the document is left empty here too.
  if (!TryParse(text).ok) throw EXMLDocError("Invalid input");
}

void XMLDocument::Save(ByteStream& aStream) const {
  // Measured first: a large document written into a growing buffer would hold the old and the
  // new copy of it at once each time the buffer grows.
  SizeWriter measure;
  // Both passes must use the same options, or the measured size would not match what is written.
  fDocument->save(measure, "", kSaveOptions, pugi::encoding_utf8);
  // Writing starts at the stream's current position, so the room needed is counted from there:
  // position 10 and 500 bytes of XML reserve 510.
  aStream.Reserve(aStream.Position() + measure.size);
  StreamWriter writer(aStream);
  fDocument->save(writer, "", kSaveOptions, pugi::encoding_utf8);
}

// Gives the same bytes as Save, declaration included, unlike XMLNode::Xml, which writes one node
// without it.
std::string XMLDocument::SaveToString() const {
  std::string out;
  StringWriter writer(out);
  fDocument->save(writer, "", kSaveOptions, pugi::encoding_utf8);
  return out;
}

}  // namespace relay
