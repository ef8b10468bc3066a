#include "soap/ElementLookup.h"

#include <algorithm>

#include "platform/StringUtils.h"

namespace relay {
namespace {

// Nodes with fewer children than this are searched directly rather than indexed.
constexpr int kIndexedChildren = 16;

std::uint64_t LowerByte(char c) noexcept {
  unsigned char b = static_cast<unsigned char>(c);
  return b >= 'A' && b <= 'Z' ? (b | 0x20u) : b;
}

// A cheap fingerprint of a name that ignores the case of ASCII letters (its length and four of
// its letters), so that names equal by SameText share it and most others differ.
std::uint64_t CaselessKey(std::string_view name) noexcept {
  if (name.empty()) return 0;
  std::size_t n = name.size();
  return (std::uint64_t(n) << 32) | (LowerByte(name[0]) << 24) | (LowerByte(name[n / 2]) << 16) |
         (LowerByte(name[n - 1]) << 8) | LowerByte(name[n > 1 ? 1 : 0]);
}

// The local part of a qualified element name.
std::string_view LocalNameOf(const char* qualified) noexcept {
  const char* local = qualified;
  const char* p = qualified;
  for (; *p; ++p)
    if (*p == ':' && local == qualified) local = p + 1;
  return std::string_view(local, static_cast<std::size_t>(p - local));
}

}  // namespace

XMLNode ElementLookup::ChildNamed(XMLNode aParent, std::string_view aName) {
  if (!(fIndexedNode == aParent)) {
    fChildIndex.clear();
    for (XMLNode child = aParent.FirstChild(); child; child = child.NextSibling())
      if (child.IsElement()) {
        std::string_view local = LocalNameOf(child.Native().name());
        fChildIndex.push_back({CaselessKey(local), local, child});
      }
    fIndexedNode = aParent;
  }
  const std::uint64_t key = CaselessKey(aName);
  for (const ChildEntry& entry : fChildIndex)
    if (entry.key == key && SameText(entry.localName, aName)) return entry.node;
  return {};
}

XMLNode ElementLookup::ChildWithId(XMLNode aScope, std::string_view anId) {
  int count = 0;
  for (XMLNode child = aScope.FirstChild(); child && count < kIndexedChildren; child = child.NextSibling()) ++count;
  if (count < kIndexedChildren) {
    for (XMLNode child = aScope.FirstChild(); child; child = child.NextSibling())
      if (child.HasAttributeValue("id", anId)) return child;
    return {};
  }
  auto index = std::find_if(fIdIndexes.begin(), fIdIndexes.end(), [&](const IdIndex& i) { return i.scope == aScope; });
  if (index == fIdIndexes.end()) {
    IdIndex built{aScope, {}};
    for (XMLNode child = aScope.FirstChild(); child; child = child.NextSibling())
      if (XMLAttribute attribute = child.FindAttribute("id")) built.ids.emplace(attribute.Value(), child);
    fIdIndexes.push_back(std::move(built));
    index = fIdIndexes.end() - 1;
  }
  auto found = index->ids.find(anId);
  return found == index->ids.end() ? XMLNode() : found->second;
}

void ElementLookup::Forget() noexcept {
  fIndexedNode = XMLNode();
  fIdIndexes.clear();
}

}  // namespace relay
