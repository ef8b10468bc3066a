// What the relay learnt about one call: filled while the call runs, handed to the call's
// observers (the log, the window, metrics) once it has ended. It holds no parameter content but
// the operation and the hospital code, so it can never become a copy of patient data.
#pragma once
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace relay {

// How one attempt on one upstream server ended.
enum class AttemptOutcome {
  Answered,        // the server replied (a fault in a 500 reply counts: the server answered)
  Refused,         // the connection was refused
  NameNotFound,    // the server's name did not resolve
  TLSFailure,      // the handshake failed (the reason says why)
  TimedOut,        // connecting, sending or waiting for the reply took too long
  ConnectionLost,  // the connection broke while sending or receiving
  HTTPStatus,      // a status other than 2xx and 500 (the reason holds the status line)
  BrokenReply,     // a reply that is not a readable answer
  Failed,          // any other failure (the reason says what)
};

// The word the log and the window use for an outcome.
std::string_view OutcomeName(AttemptOutcome anOutcome) noexcept;

// Where an attempt found its server's addresses: None for a server named by its address.
enum class LookupOutcome { None, Answered, Cached, Failed };

// The word metrics use for a lookup outcome.
std::string_view LookupOutcomeName(LookupOutcome anOutcome) noexcept;

// How an attempt's TLS connection began, when it got that far.
enum class TLSHandshake { None, Full, Resumed };

struct AttemptRecord {
  std::string server;  // the server line as it was tried
  AttemptOutcome outcome = AttemptOutcome::Answered;
  std::string reason;  // why the attempt failed; empty when the server answered
  std::chrono::system_clock::time_point ended;
  std::chrono::nanoseconds duration{};
  TLSHandshake handshake = TLSHandshake::None;
  LookupOutcome lookup = LookupOutcome::None;
};

enum class CallResult {
  Answered,  // the caller got an answer
  Fault,     // the call was relayed (or tried to be) and the caller got a fault
  Refused,   // the call was not relayed at all; the refusal says why
};

std::string_view CallResultName(CallResult aResult) noexcept;

struct CallRecord {
  std::chrono::system_clock::time_point started;
  std::string client;        // the caller's address
  std::string operation;     // as the caller named it; empty when the request could not be read
  std::string hospitalCode;  // empty for an operation that carries none
  std::vector<AttemptRecord> attempts;
  CallResult result = CallResult::Answered;
  std::string refusal;     // why the call was refused
  std::string faultClass;  // the fault the caller got, for a fault or a refusal
  std::string faultText;
  std::chrono::nanoseconds duration{};
  TLSHandshake handshake = TLSHandshake::None;
};

}  // namespace relay
