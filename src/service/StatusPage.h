// The status page for an operator without a window: GET / on the status port as one plain HTML
// page that refreshes itself, GET /status as the same in JSON. It opens with whether all is well
// and what to look at first, gives each certificate's and server's state in colour and words, the
// last 24 hours of calls as a chart drawn in the page, and the last calls (time, operation,
// hospital code, outcome, duration): never a parameter's content.
#pragma once
#include <chrono>
#include <string>
#include <vector>

#include "log/CallHistory.h"
#include "log/RecentCalls.h"

namespace relay {

struct TStatusServerRow {
  std::string server;
  TServerContact contact;
  std::string state;  // "up", or resting until when and why
  std::chrono::system_clock::time_point restingUntil{};  // not after the report's time: up
};

struct TStatusReport {
  std::string version;
  std::string registered;  // the client certificate's common name
  std::chrono::system_clock::time_point clientNotAfter{};
  std::chrono::system_clock::time_point rootNotAfter{};  // the epoch: no root file
  std::vector<TStatusServerRow> servers;
  std::vector<TRecentCall> calls;  // the newest first
  TCallHistory::TSeries history;
  bool reloadFailed = false;  // the last reading of the settings was refused; the previous ones are in use
  std::chrono::system_clock::time_point now = std::chrono::system_clock::now();  // rests and days count from it
};

std::string StatusPageHtml(const TStatusReport& aReport);
std::string StatusJson(const TStatusReport& aReport);

}  // namespace relay
