/*
 * Stores each server line trimmed, so a blank one counts as unusable, and lends out pointers that
 * stay valid until the list is cleared or destroyed.
 */
#include "client/ServerLocator.h"

#include "platform/StringUtils.h"

namespace relay {

void ServerLocator::SetUrl(const std::string& value) { fUrl = Trim(value); }

ServerLocator& ServerLocatorList::Add() { return *fItems.emplace_back(std::make_unique<ServerLocator>()); }

std::vector<ServerLocator*> ServerLocatorList::Usable() const {
  std::vector<ServerLocator*> usable;
  for (const auto& item : fItems)
    if (item->Enabled()) usable.push_back(item.get());
  return usable;
}

}  // namespace relay
