// Upstream server locators: the ordered server list of a transport channel.
#pragma once
#include <memory>
#include <string>
#include <vector>

namespace relay {

class ServerLocator {  // TROServerLocator
 public:
  // The server line: an http or https address (scheme letters in any case), blanks around it
  // dropped.
  const std::string& Url() const noexcept { return fUrl; }  // Host
  void SetUrl(const std::string& value);                    // SetHost
  // Usable when there is an address: a blank server line gives a locator the channel passes over.
  bool Enabled() const noexcept { return !fUrl.empty(); }

 private:
  std::string fUrl;
};

class ServerLocatorList {  // TROServerLocatorCollection
 public:
  ServerLocator& Add();
  void Clear() noexcept { fItems.clear(); }
  // The usable locators in list order.
  std::vector<ServerLocator*> Usable() const;

 private:
  std::vector<std::unique_ptr<ServerLocator>> fItems;  // stable addresses while the list grows
};

}  // namespace relay
