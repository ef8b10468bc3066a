// The transport channel base: sends a request to the usable servers of its ordered locator list,
// one after the other, until one answers; each server is tried once.
#pragma once
#include <string>
#include <vector>

#include "client/IROTransportChannel.h"
#include "client/ServerRests.h"
#include "client/UpstreamAttempt.h"
#include "client/uROServerLocator.h"
#include "platform/Exceptions.h"

namespace relay {

class TROTransportChannel : public IROTransportChannel {
 public:
  explicit TROTransportChannel(std::string aName);
  ~TROTransportChannel() override = default;
  TROTransportChannel(const TROTransportChannel&) = delete;
  TROTransportChannel& operator=(const TROTransportChannel&) = delete;

  // The component name; error texts begin with it.
  const std::string& Name() const noexcept { return fName; }

  void Dispatch(IROMessage& aMessage) override;
  void DispatchStreams(TROBinaryMemoryStream& aRequest, TROBinaryMemoryStream& aResponse,
                       const std::string& anAction) override;

  TROServerLocatorCollection& ServerLocators() noexcept { return fServerLocators; }
  // Off for a request that must not arrive twice: an attempt that fails after the server may
  // have received the request then ends the dispatch instead of moving on to the next server.
  bool FailOverAfterSending = true;
  // The record of resting servers this channel orders its attempts by and reports them to; none:
  // every dispatch tries the servers in list order.
  TServerRests* Rests = nullptr;
  // The attempts of the last dispatch, in the order they were made.
  const std::vector<TUpstreamAttempt>& Attempts() const noexcept { return fAttempts; }

 protected:
  // One attempt on the current target. The attempt's stage follows it as it goes.
  virtual void SendRequest(TROBinaryMemoryStream& aRequest, TROBinaryMemoryStream& aResponse,
                           const std::string& anAction, TUpstreamAttempt& anAttempt) = 0;
  virtual void ApplyLocator(TROServerLocator& aLocator) = 0;
  virtual std::string CurrentTarget() const = 0;

 private:
  std::string fName;
  TROServerLocatorCollection fServerLocators;
  std::vector<TUpstreamAttempt> fAttempts;
};

}  // namespace relay
