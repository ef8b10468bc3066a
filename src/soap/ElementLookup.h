// Finding a child element by name (in any letter case) or by multi-reference id, fast enough for
// a call's parameters and a big array's references: the children of the node last searched by
// name, and the ids of every larger node searched, are indexed once and reused.
#pragma once
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "soap/XmlDocument.h"

namespace relay {

class ElementLookup {
 public:
  // The first child element of aParent whose local name equals aName, ignoring ASCII case.
  XMLNode ChildNamed(XMLNode aParent, std::string_view aName);
  // The first child of aScope carrying the id attribute anId.
  XMLNode ChildWithId(XMLNode aScope, std::string_view anId);
  // The document changed: every index is dropped.
  void Forget() noexcept;

 private:
  struct ChildEntry {
    std::uint64_t key;  // fingerprint of the local name, the same in any letter case
    std::string_view localName;
    XMLNode node;
  };
  XMLNode fIndexedNode;
  std::vector<ChildEntry> fChildIndex;

  struct IdIndex {
    XMLNode scope;
    std::unordered_map<std::string_view, XMLNode> ids;
  };
  std::vector<IdIndex> fIdIndexes;
};

}  // namespace relay
