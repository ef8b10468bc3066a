// The transport channel base: sends a request over one server of its ordered locator list, picks
// the first server by load balancing and, when an attempt fails, moves on to the next usable one
// until every server has been tried once.
#pragma once
#include <functional>
#include <string>

#include "client/IROTransportChannel.h"
#include "client/uROServerLocator.h"
#include "platform/Exceptions.h"

namespace relay {

enum TRODispatchOption { doFaultTolerant = 1, doLoadBalanced = 2 };
using TRODispatchOptions = unsigned;

class TROTransportChannel : public IROTransportChannel {
 public:
  using TServerLocatorAssignmentEvent =
      std::function<void(TROTransportChannel& Sender, TROServerLocator& aLocator, const Exception* anException)>;
  using TExceptionEvent = std::function<void(TROTransportChannel& Sender, const Exception& anException, bool& aRetry)>;
  using TStreamEvent = std::function<void(TROBinaryMemoryStream& aStream)>;

  explicit TROTransportChannel(std::string aName);
  ~TROTransportChannel() override = default;
  TROTransportChannel(const TROTransportChannel&) = delete;
  TROTransportChannel& operator=(const TROTransportChannel&) = delete;

  // The component name; error texts begin with it.
  const std::string& Name() const noexcept { return fName; }

  void Dispatch(IROMessage& aMessage) override;
  void DispatchStreams(TROBinaryMemoryStream& aRequest, TROBinaryMemoryStream& aResponse) override;

  TROServerLocatorCollection& ServerLocators() noexcept { return fServerLocators; }
  void SetServerLocators(const TROServerLocatorCollection& value) { fServerLocators.Assign(value); }
  TRODispatchOptions DispatchOptions = 0;
  TROServerLocator* CurrentLocator() const noexcept { return fCurrentLocator; }
  // Only a locator of the own collection (or none) is accepted.
  void SetCurrentLocator(TROServerLocator* aLocator);
  // Skips the busy guard; the caller then answers for serialising dispatches.
  bool ThreadSafe = false;

  TServerLocatorAssignmentEvent OnServerLocatorAssignment;
  TExceptionEvent OnException;  // message-level error hook, may ask for another pass
  TExceptionEvent& OnFailure() noexcept { return OnException; }
  TExceptionEvent OnLoginNeeded;  // for the framework's session-not-found error
  TStreamEvent OnSendStream;      // once per dispatch, before the first attempt
  TStreamEvent OnReceiveStream;   // after each successful attempt

 protected:
  virtual int SelectLoadBalancedLocator();
  virtual void HandleFailover(int& initialIndex, bool& retry, const Exception* anException);
  virtual void SendRequest(TROBinaryMemoryStream& aRequest, TROBinaryMemoryStream& aResponse) = 0;
  virtual void ApplyLocator(TROServerLocator& aLocator) = 0;
  virtual void BeforeDispatch(IROMessage& aMessage);
  virtual void CheckProperties();

  void AssignLocator(TROServerLocator& aLocator, const Exception* anException);

 private:
  // Hands an error of a dispatch pass to its hook; true when the hook asked for another pass.
  bool HandleDispatchError(const Exception& anException);

  std::string fName;
  TROServerLocatorCollection fServerLocators;
  TROServerLocator* fCurrentLocator = nullptr;
  int fLoadBalancerLocatorIdx = -1;
  int fFaultToleranceLocatorIdx = -1;
  bool fBusy = false;  // re-entrance guard only: a channel serves one thread at a time
};

}  // namespace relay
