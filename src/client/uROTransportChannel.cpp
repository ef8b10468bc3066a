/*
 * Carries a message through serialisation, server selection and reply parsing. Dispatch turns the
 * message into bytes, DispatchStreams walks the usable locators, and Attempt records each try in
 * fAttempts around the derived class's SendRequest.
 */
#include "client/uROTransportChannel.h"

#include <chrono>
#include <memory>

namespace relay {
namespace {

// Marks the channel busy for one scope; the destructor frees it on return and on exception alike.
// A refused second caller never clears the first one's flag, because a constructor that throws
// runs no destructor.
class TBusyGuard {
 public:
  explicit TBusyGuard(bool& busy) : fBusy(busy) {
    if (fBusy) throw EROChannelBusy("Channel is busy. Try again later.");
    fBusy = true;
  }
  ~TBusyGuard() { fBusy = false; }
  TBusyGuard(const TBusyGuard&) = delete;
  TBusyGuard& operator=(const TBusyGuard&) = delete;

 private:
  bool& fBusy;
};

}  // namespace

TROTransportChannel::TROTransportChannel(std::string aName) : fName(std::move(aName)) {}

void TROTransportChannel::Attempt(TROBinaryMemoryStream& aRequest, TROBinaryMemoryStream& aResponse) {
  TUpstreamAttempt& attempt = fAttempts.emplace_back();
  attempt.url = CurrentTarget();
  auto start = std::chrono::steady_clock::now();
  try {
    // An earlier attempt may have consumed the stream.
    aRequest.Rewind();
    SendRequest(aRequest, aResponse, attempt);
    aResponse.Rewind();
  } catch (const Exception& error) {
    attempt.errorClass = error.ClassName();
    attempt.error = error.Message();
    attempt.duration = std::chrono::steady_clock::now() - start;
    throw;
  }
  attempt.duration = std::chrono::steady_clock::now() - start;
}

// Each usable server in list order, once. The request stays the same bytes for every attempt.
void TROTransportChannel::DispatchStreams(TROBinaryMemoryStream& aRequest, TROBinaryMemoryStream& aResponse) {
  TBusyGuard busy(fBusy);
  fAttempts.clear();
  std::vector<TROServerLocator*> servers = fServerLocators.Usable();
  if (servers.empty()) throw EROException(Name() + ".TargetURL must be set.");
  std::unique_ptr<Exception> previous;
  for (TROServerLocator* server : servers) {
    if (OnServerLocatorAssignment) OnServerLocatorAssignment(*this, *server, previous.get());
    ApplyLocator(*server);
    try {
      Attempt(aRequest, aResponse);
      return;
    } catch (const ERelayStopping&) {
      throw;  // a relay that is switching off tries no other server
    } catch (const Exception& error) {
      // With two servers, a failure on the first moves on unless its outcome is unknown and
      // FailOverAfterSending is off; a failure on the second always reaches the caller.
      bool mayHaveArrived = fAttempts.back().OutcomeUnknown();
      if (server == servers.back() || (mayHaveArrived && !FailOverAfterSending)) throw;
      // The copy outlives this handler, so the next assignment callback can see why the previous
      // server failed.
      previous = error.Clone();
    }
  }
}

void TROTransportChannel::Dispatch(IROMessage& aMessage) {
  TROBinaryMemoryStream request;
  aMessage.WriteToStream(request);
  TROBinaryMemoryStream response;
  DispatchStreams(request, response);
  // The cast gives null for a channel that is not an IROTransport.
  aMessage.ReadTransportProperties(dynamic_cast<IROTransport*>(this));
  aMessage.ReadFromStream(response);
}

}  // namespace relay
