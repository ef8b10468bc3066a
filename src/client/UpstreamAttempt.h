// One attempt of an upstream call: the server it went to, how far it got and how it ended. The
// stage tells whether the server can have seen the request, which decides whether sending it to
// another server could make it arrive twice.
#pragma once
#include <chrono>
#include <string>

namespace relay {

// In the order an attempt passes through them. From Sending on, bytes of the request may have
// reached the server; Answered means a whole reply with a status line came back.
enum class TUpstreamStage { NameLookup, Connecting, TLSHandshake, Sending, WaitingForReply, Answered };

struct TUpstreamAttempt {
  std::string url;
  TUpstreamStage stage = TUpstreamStage::NameLookup;
  bool timedOut = false;
  int status = 0;         // the reply's HTTP status once answered
  std::string errorClass;  // empty when the attempt succeeded
  std::string error;
  std::chrono::steady_clock::duration duration{};

  bool Failed() const noexcept { return !errorClass.empty(); }
  // The server may hold the request, yet no answer says what it did with it.
  bool OutcomeUnknown() const noexcept {
    return Failed() && (stage == TUpstreamStage::Sending || stage == TUpstreamStage::WaitingForReply);
  }
};

}  // namespace relay
