// Upstream server locators: the ordered server list of a transport channel, and the search for
// the next usable server that load balancing and fail-over both rely on.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace relay {

enum TROProbingOption { poOnlyOfflineServers = 1, poProbeWhenLocated = 2, poEnableProbes = 4, poDisableProbes = 8 };
using TROProbingOptions = unsigned;

class TROServerLocator {
 public:
  std::string Name;
  int Port() const noexcept { return fPort; }
  void SetPort(int value);  // a negative port is ignored

  // A full URL when it begins with "http://" or "https://" in any letter case; trimmed.
  const std::string& Host() const noexcept { return fHost; }
  void SetHost(const std::string& value);
  const std::string& HTTPDispatcher() const noexcept { return fHTTPDispatcher; }
  void SetHTTPDispatcher(const std::string& value);

  // Usable: the stored flag is set and there is a host.
  bool Enabled() const noexcept { return fEnabled && !fHost.empty(); }
  bool StoredEnabled() const noexcept { return fEnabled; }
  void SetEnabled(bool value);

  bool DisableOnFailure = true;
  bool LoadBalancingServer = true;
  // Probing is off in this system, so the set has no effect.
  TROProbingOptions ProbingOptions = poOnlyOfflineServers | poProbeWhenLocated | poEnableProbes | poDisableProbes;
  // Fired after the stored flag actually changes.
  std::function<void(TROServerLocator& Sender)> OnEnabledChanged;

  // Copies every setting but the event.
  void Assign(const TROServerLocator& source);

 private:
  bool fEnabled = true;
  std::string fHost;
  int fPort = 0;
  std::string fHTTPDispatcher;
};

class TROServerLocatorCollection {
 public:
  TROServerLocatorCollection() = default;
  TROServerLocatorCollection(const TROServerLocatorCollection& other) { Assign(other); }
  TROServerLocatorCollection& operator=(const TROServerLocatorCollection& other);

  TROServerLocator& Add();
  TROServerLocator& Insert(int index);
  void Clear() noexcept { fItems.clear(); }
  int Count() const noexcept { return static_cast<int>(fItems.size()); }
  TROServerLocator& operator[](int index) const { return *fItems.at(static_cast<std::size_t>(index)); }
  int IndexOf(const TROServerLocator* locator) const noexcept;
  // Replaces the items by copies of the other collection's.
  void Assign(const TROServerLocatorCollection& source);
  void EnableAll();
  void DisableAll();

  // Looks for the next usable locator after CurrentIndex, wrapping at the end, and gives up on
  // coming back to InitialIndex (an InitialIndex of -1 becomes 0 after the first step, so such a
  // search stops at index 0). ForLoadBalancing also requires LoadBalancingServer. CurrentIndex
  // and InitialIndex may be the same variable; the load-balancing step relies on that.
  bool GetNextLocator(TROServerLocator*& aLocator, int& CurrentIndex, int& InitialIndex, bool ForLoadBalancing) const;

 private:
  std::vector<std::unique_ptr<TROServerLocator>> fItems;  // stable addresses for CurrentLocator
};

}  // namespace relay
