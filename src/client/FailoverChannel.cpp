#include "client/FailoverChannel.h"

#include <chrono>
#include <memory>
#include <numeric>
#include <optional>

#include "log/CallScope.h"
#include "platform/CallerLink.h"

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

bool FailoverChannel::EndFailedAttempt(UpstreamAttempt& anAttempt, std::chrono::steady_clock::time_point aStart,
                                           const Exception& anError, std::optional<ServerRests::Order>& anOrder,
                                           std::size_t aPosition, bool aLastServer) {
  EndAttempt(anAttempt, aStart, &anError);
  // A call cancelled by the relay (switching off, or its caller gone) tries no other server,
  // and the server is not to blame.
  if (dynamic_cast<const ECallCancelled*>(&anError)) return true;
  if (anOrder) anOrder->Ended(aPosition, anAttempt);
  return aLastServer || (anAttempt.OutcomeUnknown() && !FailOverAfterSending);
}

// Each usable server once, in list order but for resting servers, which come last. The request
// stays the same bytes for every attempt.
ServerReply FailoverChannel::DispatchStreams(std::string_view aRequest, const std::string& aContentType,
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
  for (std::size_t i = 0;; ++i) {  // the last server's attempt ends the dispatch, one way or the other
    const std::size_t position = positions[i];
    const bool lastServer = i + 1 == positions.size();
    ApplyLocator(*servers[position]);
    UpstreamAttempt& attempt = fAttempts.emplace_back();
    attempt.url = CurrentTarget();
    const auto start = std::chrono::steady_clock::now();
    ServerReply reply;
    try {
      reply = SendRequest(aRequest, aContentType, anAction, attempt);
    } catch (const Exception& error) {
      if (EndFailedAttempt(attempt, start, error, order, position, lastServer)) throw;
      continue;
    }
    // A 500 carries a SOAP fault: it is the answer, not a failed attempt.
    if (reply.status / 100 == 2 || reply.status == 500) {
      EndAttempt(attempt, start);
      if (order) order->Ended(position, attempt);
      return reply;
    }
    const EHTTPProtocolError refusal(reply.StatusLine());
    if (EndFailedAttempt(attempt, start, refusal, order, position, lastServer)) throw refusal;
  }
}

void FailoverChannel::Dispatch(CallMessage& aMessage) {
  ByteStream request;
  aMessage.WriteToStream(request);
  ServerReply answer = DispatchStreams(request.Bytes(), aMessage.ContentType(), aMessage.RequestAction());
  ByteStream reply(std::move(answer.body));
  try {
    aMessage.ReadFromStream(reply);
  } catch (const Exception& error) {
    // A fault is read as the server's answer; a reply that reads as neither answer nor fault is broken.
    RecordBrokenReply(error.Message());
    // A 500 that is no fault is a failure of the attempt, not the server's answer.
    UpstreamAttempt& last = fAttempts.back();
    if (last.status == 500) {
      last.errorClass = error.ClassName();
      last.error = error.Message();
    }
    throw;
  }
}

}  // namespace relay
