// Upstream server locators: the ordered server list of a transport channel.
#pragma once
#include <memory>
#include <string>
#include <vector>

namespace relay {

class TROServerLocator {
 public:
  // An http or https address (scheme letters in any case); blanks around it are dropped.
  const std::string& Host() const noexcept { return fHost; }
  void SetHost(const std::string& value);
  // Usable when there is a host: a blank server line gives a locator the channel passes over.
  bool Enabled() const noexcept { return !fHost.empty(); }

 private:
  std::string fHost;
};

class TROServerLocatorCollection {
 public:
  TROServerLocator& Add();
  void Clear() noexcept { fItems.clear(); }
  // The usable locators in list order.
  std::vector<TROServerLocator*> Usable() const;

 private:
  std::vector<std::unique_ptr<TROServerLocator>> fItems;  // stable addresses while the list grows
};

}  // namespace relay
