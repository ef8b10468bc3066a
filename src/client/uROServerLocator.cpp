/*
 * Keeps the server list of a channel, with each locator in its own heap object.
 */
#include "client/uROServerLocator.h"

#include "platform/StringUtils.h"

namespace relay {

void TROServerLocator::SetUrl(const std::string& value) { fUrl = Trim(value); }

TROServerLocator& TROServerLocatorCollection::Add() { return *fItems.emplace_back(std::make_unique<TROServerLocator>()); }

std::vector<TROServerLocator*> TROServerLocatorCollection::Usable() const {
  std::vector<TROServerLocator*> usable;
  // The pointers are borrowed: Clear on the collection leaves them dangling.
  for (const auto& item : fItems)
    if (item->Enabled()) usable.push_back(item.get());
  return usable;
}

}  // namespace relay
