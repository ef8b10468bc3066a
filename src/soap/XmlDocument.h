// The XML document model the message works on: light value handles over pugixml. An empty
// handle is safe to ask (name "", no children, no attributes), so navigation needs no null
// checks. Namespaces are resolved from the xmlns declarations in scope; the adapter never adds
// a declaration of its own, so a written document holds exactly what the writer put there.
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "platform/ByteStream.h"

namespace relay {

class XMLAttribute {  // IXMLAttribute: a concrete handle
 public:
  XMLAttribute() = default;
  explicit XMLAttribute(pugi::xml_attribute attribute) : fAttribute(attribute) {}

  bool IsNull() const noexcept { return !fAttribute; }
  explicit operator bool() const noexcept { return bool(fAttribute); }
  std::string_view Name() const noexcept { return fAttribute.name(); }
  std::string_view LocalName() const noexcept;
  std::string_view Value() const noexcept { return fAttribute.value(); }

 private:
  pugi::xml_attribute fAttribute;
};

class XMLNodeList;

class XMLNode {  // IXMLNode: a concrete handle, not an interface
 public:
  XMLNode() = default;
  explicit XMLNode(pugi::xml_node node) : fNode(node) {}

  bool IsNull() const noexcept { return !fNode; }
  explicit operator bool() const noexcept { return bool(fNode); }
  bool IsElement() const noexcept { return fNode.type() == pugi::node_element; }
  friend bool operator==(const XMLNode& a, const XMLNode& b) noexcept { return a.fNode == b.fNode; }

  // Qualified name; text nodes are "#text", CDATA sections "#cdata-section", comments "#comment".
  std::string_view Name() const noexcept;
  std::string_view Prefix() const noexcept;
  std::string_view LocalName() const noexcept;
  // The URI of the nearest declaration of the node's prefix (or of the default namespace).
  std::string_view NamespaceURI() const noexcept;

  // The concatenated character data of the node and all its descendants.
  std::string Text() const;
  // The same into out, reusing its storage.
  void GetText(std::string& out) const;
  // Replaces the content by one text; "<![CDATA[...]]>" becomes a CDATA section of the inner text.
  void SetText(std::string_view text) const;
  // The node and its descendants as XML.
  std::string Xml() const;

  // Appends a child element. Its namespace comes only from declarations the writer sets, so the
  // namespace argument names the writer's intent and adds nothing to the document.
  XMLNode AppendElement(std::string_view name, std::string_view aNamespace = {}) const;

  void SetAttribute(std::string_view name, std::string_view value) const;
  void SetAttribute(std::string_view name, long long value) const;
  std::size_t AttributeCount() const noexcept;
  XMLAttribute Attribute(std::size_t index) const noexcept;
  XMLAttribute FindAttribute(std::string_view name) const noexcept;
  std::string_view AttributeValueOrDefault(std::string_view name, std::string_view aDefault = {}) const noexcept;
  bool HasAttributeValue(std::string_view name, std::string_view value) const noexcept;

  std::size_t ChildCount() const noexcept;
  XMLNode Child(std::size_t index) const noexcept;
  XMLNodeList ChildNodes() const;
  // The first child element whose qualified name equals name.
  XMLNode FindChild(std::string_view name) const noexcept;

  XMLNode Parent() const noexcept { return XMLNode(fNode.parent()); }
  XMLNode FirstChild() const noexcept { return XMLNode(fNode.first_child()); }
  XMLNode NextSibling() const noexcept { return XMLNode(fNode.next_sibling()); }
  XMLNode OwnerDocument() const noexcept { return XMLNode(fNode.root()); }
  // The root element of the document that holds this node.
  XMLNode RootElement() const noexcept;

  pugi::xml_node Native() const noexcept { return fNode; }

 private:
  // A handle, like a pointer: a const handle still edits the document it points into.
  mutable pugi::xml_node fNode;
};

class XMLNodeList {  // IXMLNodeList
 public:
  XMLNodeList() = default;
  explicit XMLNodeList(std::vector<XMLNode> nodes) : fNodes(std::move(nodes)) {}
  std::size_t Count() const noexcept { return fNodes.size(); }
  // Past the end gives an empty node.
  XMLNode Item(std::size_t index) const noexcept { return index < fNodes.size() ? fNodes[index] : XMLNode(); }
  auto begin() const noexcept { return fNodes.begin(); }
  auto end() const noexcept { return fNodes.end(); }

 private:
  std::vector<XMLNode> fNodes;
};

// Where and why a document could not be read; line and position count from 1.
struct XMLParseResult {
  bool ok = true;
  std::string reason;
  int line = 0;
  int position = 0;
};

class XMLDocument {  // IXMLDocument
 public:
  XMLDocument();
  XMLDocument(const XMLDocument&) = delete;
  XMLDocument& operator=(const XMLDocument&) = delete;

  // Discards everything; adds the declaration and, for a non-empty name, a root element.
  void Reset(std::string_view rootName = {});
  // Raises EXMLDocError "DOMElement is NIL" when there is no root element.
  XMLNode RootElement() const;
  XMLNode DocumentNode() const noexcept { return XMLNode(*fDocument); }

  // Parses the whole stream from position 0; a failure raises EXMLDocError with the
  // "Cannot load XML document." text and leaves the document empty.
  void Load(ByteStream& aStream);
  // Parses bytes; on failure the document is empty and the result says why.
  XMLParseResult TryParse(std::string_view bytes);
  // Parses a text; a failure raises EXMLDocError "Invalid input".
  void ParseText(std::string_view text);
  // Writes the document, UTF-8 with its declaration, at the stream's position.
  void Save(ByteStream& aStream) const;
  std::string SaveToString() const;

 private:
  std::unique_ptr<pugi::xml_document> fDocument;
};

// The text of a failed load: "Cannot load XML document.\rReason: ...\rLine: ...\rPosition: ...".
std::string LoadErrorText(const XMLParseResult& result);

// Valid UTF-8 passes unchanged; each invalid byte becomes U+FFFD.
std::string SanitizeUtf8(std::string_view text);

}  // namespace relay
