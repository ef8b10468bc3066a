/*
 * Maps the record's enums to fixed words, returned as views of string literals that stay valid for
 * the whole run.
 */
#include "log/CallRecord.h"

namespace relay {

std::string_view OutcomeName(AttemptOutcome anOutcome) noexcept {
  switch (anOutcome) {
    case AttemptOutcome::Answered: return "answered";
    case AttemptOutcome::Refused: return "refused";
    case AttemptOutcome::NameNotFound: return "name-not-found";
    case AttemptOutcome::TLSFailure: return "tls-failure";
    case AttemptOutcome::TimedOut: return "timed-out";
    case AttemptOutcome::ConnectionLost: return "connection-lost";
    case AttemptOutcome::HTTPStatus: return "http-status";
    case AttemptOutcome::BrokenReply: return "broken-reply";
    case AttemptOutcome::Failed: return "failed";
  }
  // Reached only by a value outside the enum. With no default in the switch, compilers can warn
  // when a new enumerator has no case.
  return "failed";
}

std::string_view LookupOutcomeName(LookupOutcome anOutcome) noexcept {
  switch (anOutcome) {
    case LookupOutcome::None: return "none";
    case LookupOutcome::Answered: return "answered";
    case LookupOutcome::Cached: return "cached";
    case LookupOutcome::Failed: return "failed";
  }
  return "failed";
}

std::string_view CallResultName(CallResult aResult) noexcept {
  switch (aResult) {
    case CallResult::Answered: return "answered";
    case CallResult::Fault: return "fault";
    case CallResult::Refused: return "refused";
  }
  // A value outside the enum reads as a fault, matching how ResultIndex in CallHistory.cpp counts
  // it.
  return "fault";
}

}  // namespace relay
