// The status page for an operator without a window: GET / on the status port as one plain HTML
// page that refreshes itself, GET /status as the same in JSON. It shows the relay's version, the
// registered hospital, the certificates' ends, each server's state and the last calls (time,
// operation, hospital code, outcome, duration): never a parameter's content.
#pragma once
#include <chrono>
#include <string>
#include <vector>

#include "log/RecentCalls.h"

namespace relay {

struct TStatusServerRow {
  std::string server;
  TServerContact contact;
  std::string state;  // "up", or resting until when and why
};

struct TStatusReport {
  std::string version;
  std::string registered;  // the client certificate's common name
  std::chrono::system_clock::time_point clientNotAfter{};
  std::chrono::system_clock::time_point rootNotAfter{};  // the epoch: no root file
  std::vector<TStatusServerRow> servers;
  std::vector<TRecentCall> calls;  // the newest first
};

std::string StatusPageHtml(const TStatusReport& aReport);
std::string StatusJson(const TStatusReport& aReport);

}  // namespace relay
