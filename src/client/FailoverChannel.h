// The transport channel base: sends a request to the usable servers of its ordered locator list,
// one after the other, until one answers; each server is tried once.
#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/UpstreamChannel.h"
#include "client/ServerRests.h"
#include "client/UpstreamAttempt.h"
#include "client/ServerLocator.h"
#include "platform/Exceptions.h"

namespace relay {

class FailoverChannel : public UpstreamChannel {  // TROTransportChannel
 public:
  explicit FailoverChannel(std::string aName);
  ~FailoverChannel() override = default;
  FailoverChannel(const FailoverChannel&) = delete;
  FailoverChannel& operator=(const FailoverChannel&) = delete;

  // The component name; error texts begin with it.
  const std::string& Name() const noexcept { return fName; }

  void Dispatch(CallMessage& aMessage) override;
  ServerReply DispatchStreams(std::string_view aRequest, const std::string& aContentType,
                              const std::string& anAction) override;

  ServerLocatorList& ServerLocators() noexcept { return fServerLocators; }
  // Off for a request that must not arrive twice: an attempt that fails after the server may
  // have received the request then ends the dispatch instead of moving on to the next server.
  bool FailOverAfterSending = true;
  // The record of resting servers this channel orders its attempts by and reports them to; none:
  // every dispatch tries the servers in list order.
  ServerRests* Rests = nullptr;
  // The attempts of the last dispatch, in the order they were made.
  const std::vector<UpstreamAttempt>& Attempts() const noexcept { return fAttempts; }

 protected:
  // One attempt on the current target: the server's reply, whatever its status. The attempt's
  // stage follows it as it goes.
  virtual ServerReply SendRequest(std::string_view aRequest, const std::string& aContentType,
                                  const std::string& anAction, UpstreamAttempt& anAttempt) = 0;
  virtual void ApplyLocator(ServerLocator& aLocator) = 0;
  virtual std::string CurrentTarget() const = 0;

 private:
  // Closes an attempt that left no answer; true when it ends the dispatch, whose error it is.
  bool EndFailedAttempt(UpstreamAttempt& anAttempt, std::chrono::steady_clock::time_point aStart,
                        const Exception& anError, std::optional<ServerRests::Order>& anOrder, std::size_t aPosition,
                        bool aLastServer);

  std::string fName;
  ServerLocatorList fServerLocators;
  std::vector<UpstreamAttempt> fAttempts;
};

}  // namespace relay
