#include "client/FailoverChannel.h"

#include <chrono>
#include <memory>
#include <numeric>
#include <optional>

#include "log/CallScope.h"
#include "platform/CallerLink.h"
#include "soap/SoapMessage.h"

namespace relay {
namespace {

AttemptOutcome Outcome(const UpstreamAttempt& anAttempt) {
  if (!anAttempt.Failed()) return AttemptOutcome::Answered;
  if (anAttempt.timedOut) return AttemptOutcome::TimedOut;
  switch (anAttempt.stage) {
    case UpstreamStage::NameLookup: return AttemptOutcome::NameNotFound;
    case UpstreamStage::Connecting: return AttemptOutcome::Refused;
    case UpstreamStage::TLSHandshake: return AttemptOutcome::TLSFailure;
    case UpstreamStage::Sending:
    case UpstreamStage::WaitingForReply: return AttemptOutcome::ConnectionLost;
    case UpstreamStage::Answered: return AttemptOutcome::HTTPStatus;
  }
  return AttemptOutcome::Failed;
}

// Every attempt goes into the record of the call being served, if any (see log/CallScope.h).
void RecordAttempt(const UpstreamAttempt& anAttempt) {
  CallRecord* call = CurrentCall();
  if (!call) return;
  call->attempts.push_back({anAttempt.url, Outcome(anAttempt), anAttempt.error, std::chrono::system_clock::now(),
                            anAttempt.duration, anAttempt.handshake, anAttempt.lookup});
}

// A reply the server sent but that cannot be read as an answer or a fault.
void RecordBrokenReply(const std::string& aReason) {
  CallRecord* call = CurrentCall();
  if (!call || call->attempts.empty()) return;
  call->attempts.back().outcome = AttemptOutcome::BrokenReply;
  call->attempts.back().reason = aReason;
}

// Closes an attempt: its time, its error if any, and its place in the call's record.
void EndAttempt(UpstreamAttempt& anAttempt, std::chrono::steady_clock::time_point aStart,
                const Exception* anError = nullptr) {
  if (anError) {
    anAttempt.errorClass = anError->ClassName();
    anAttempt.error = anError->Message();
  }
  anAttempt.duration = std::chrono::steady_clock::now() - aStart;
  RecordAttempt(anAttempt);
}

// The call's place among those that go upstream at once, held from before its first attempt to
// after its last. A call whose caller hangs up while it waits for one, or whose listener stops,
// goes nowhere.
class UpstreamPlace {
 public:
  UpstreamPlace() : fCaller(CallerLink::Current()) {
    if (fCaller == nullptr || fCaller->TakePlace(StopSignal::Current())) return;
    if (fCaller->HungUp().Stopped()) throw ECallerHungUp("The caller hung up before the call went upstream.");
    throw ERelayStopping("The relay is stopping: the call was cancelled before it went upstream.");
  }
  ~UpstreamPlace() {
    if (fCaller != nullptr) fCaller->GivePlace();
  }
  UpstreamPlace(const UpstreamPlace&) = delete;
  UpstreamPlace& operator=(const UpstreamPlace&) = delete;

 private:
  CallerLink* fCaller;
};

}  // namespace

FailoverChannel::FailoverChannel(std::string aName) : fName(std::move(aName)) {}

// Each usable server once, in list order but for resting servers, which come last. The request
// stays the same bytes for every attempt.
void FailoverChannel::DispatchStreams(ByteStream& aRequest, ByteStream& aResponse,
                                          const std::string& anAction) {
  fAttempts.clear();
  std::vector<ServerLocator*> servers = fServerLocators.Usable();
  if (servers.empty()) throw EROException(Name() + ".TargetURL must be set.");
  std::vector<std::string> lines;
  for (ServerLocator* server : servers) lines.push_back(server->Url());
  std::optional<ServerRests::Order> order;
  if (Rests) order.emplace(*Rests, lines);
  std::vector<std::size_t> positions(servers.size());
  std::iota(positions.begin(), positions.end(), 0);
  if (order) positions = order->Positions();

  UpstreamPlace place;
  for (std::size_t position : positions) {
    ApplyLocator(*servers[position]);
    UpstreamAttempt& attempt = fAttempts.emplace_back();
    attempt.url = CurrentTarget();
    const auto start = std::chrono::steady_clock::now();
    try {
      aRequest.Rewind();
      SendRequest(aRequest, aResponse, anAction, attempt);
      aResponse.Rewind();
      EndAttempt(attempt, start);
      if (order) order->Ended(position, attempt);
      return;
    } catch (const Exception& error) {
      EndAttempt(attempt, start, &error);
      // A call cancelled by the relay (switching off, or its caller gone) tries no other server,
      // and the server is not to blame.
      if (dynamic_cast<const ECallCancelled*>(&error)) throw;
      if (order) order->Ended(position, attempt);
      if (position == positions.back() || (attempt.OutcomeUnknown() && !FailOverAfterSending)) throw;
    }
  }
}

void FailoverChannel::Dispatch(CallMessage& aMessage) {
  ByteStream request;
  aMessage.WriteToStream(request);
  ByteStream response;
  DispatchStreams(request, response, aMessage.RequestAction());
  try {
    aMessage.ReadFromStream(response);
  } catch (const Exception& error) {
    // A fault is the server's answer; a reply that reads as neither answer nor fault is broken.
    const auto* soap = dynamic_cast<const SoapMessage*>(&aMessage);
    if (soap && !soap->FaultNode()) {
      RecordBrokenReply(error.Message());
      // A 500 that is no fault is a failure of the attempt, not the server's answer.
      UpstreamAttempt& last = fAttempts.back();
      if (last.status == 500) {
        last.errorClass = error.ClassName();
        last.error = error.Message();
      }
    }
    throw;
  }
}

}  // namespace relay
