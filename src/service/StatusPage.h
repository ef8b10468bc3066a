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

struct StatusServerRow {
  std::string server;
  ServerContact contact;
  std::string state;  // "up", or resting until when and why
  std::chrono::system_clock::time_point restingUntil{};  // not after the report's time: up
};

struct StatusReport {
  std::string version;
  std::string registered;  // the client certificate's common name
  std::chrono::system_clock::time_point clientNotAfter{};
  std::chrono::system_clock::time_point rootNotAfter{};  // the epoch: no root file
  std::vector<StatusServerRow> servers;
  std::vector<RecentCall> calls;  // the newest first
  CallHistory::BucketSeries history;
  bool reloadFailed = false;  // the last reading of the settings was refused; the previous ones are in use
  std::chrono::system_clock::time_point now = std::chrono::system_clock::now();  // rests and days count from it
};

std::string StatusPageHtml(const StatusReport& aReport);
std::string StatusJson(const StatusReport& aReport);

}  // namespace relay
