// One attempt of an upstream call: the server it went to, how far it got and how it ended. The
// stage tells whether the server can have seen the request, which decides whether sending it to
// another server could make it arrive twice.
#pragma once
#include <chrono>
#include <string>

#include "log/CallRecord.h"

namespace relay {

// In the order an attempt passes through them. From Sending on, bytes of the request may have
// reached the server; Answered means a whole reply with a status line came back.
enum class UpstreamStage { NameLookup, Connecting, TLSHandshake, Sending, WaitingForReply, Answered };

struct UpstreamAttempt {
  std::string url;
  UpstreamStage stage = UpstreamStage::NameLookup;
  bool timedOut = false;
  int status = 0;         // the reply's HTTP status once answered
  std::string errorClass;  // empty when the attempt succeeded
  std::string error;
  std::chrono::steady_clock::duration duration{};
  // The end of the certificate the server showed, once a handshake succeeded; the epoch before.
  std::chrono::system_clock::time_point serverCertificateEnd{};
  TLSHandshake handshake = TLSHandshake::None;
  LookupOutcome lookup = LookupOutcome::None;  // the last lookup of the server's name

  bool Failed() const noexcept { return !errorClass.empty(); }
  // The server may hold the request, yet no answer says what it did with it. Once bytes of the
  // request went out, only a status that proves the server turned the request away says it
  // never took it; a gateway's 502 or 504, a reply that breaks the TLS layer or a 500 that is
  // no fault says nothing of the kind.
  bool OutcomeUnknown() const noexcept {
    if (!Failed() || stage < UpstreamStage::Sending) return false;
    return stage != UpstreamStage::Answered || !StatusProvesNotTaken(status);
  }
  static bool StatusProvesNotTaken(int aStatus) noexcept {
    switch (aStatus) {
      case 301: case 302: case 303: case 307: case 308: case 503: return true;
      default: return aStatus >= 400 && aStatus < 500;
    }
  }
};

}  // namespace relay
