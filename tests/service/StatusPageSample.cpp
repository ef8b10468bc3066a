// Writes the status page of a relay after a made-up working day to standard output, for the
// screenshot of a full 24-hour chart (docs/status-screenshot): a relay that just started has
// only its last minutes to show. The day is drawn from a fixed seed, so the picture is the same
// each time; the page is the real page code's.
#include <cmath>
#include <iostream>
#include <random>

#include "client/ServerRests.h"
#include "platform/DateTime.h"
#include "platform/Version.h"
#include "service/StatusPage.h"

namespace {

using namespace std::chrono_literals;
using Time = std::chrono::system_clock::time_point;

// Calls per 10 minutes at a time of day: a night's trickle, the morning's batch, the afternoon.
double CallsAt(double anHour) {
  const double day = anHour > 7 && anHour < 19 ? 60 + 40 * std::sin((anHour - 7) / 12 * 3.14159) : 0;
  const double morningBatch = anHour > 8 && anHour < 9.5 ? 80 : 0;
  return 4 + day + morningBatch;
}

// Ten past four this afternoon, local time, so the picture shows a whole working day.
Time ThisAfternoon() {
  const Time now = std::chrono::floor<std::chrono::minutes>(std::chrono::system_clock::now());
  const std::tm parts = relay::LocalCalendar(std::chrono::system_clock::to_time_t(now));
  return now - std::chrono::hours(parts.tm_hour) - std::chrono::minutes(parts.tm_min) + 16h + 10min;
}

}  // namespace

int main() {
  const Time now = ThisAfternoon();
  Time clock = now - 24h + 10min;
  relay::CallHistory history([&] { return clock; });
  std::mt19937 random(20261217);
  std::lognormal_distribution<double> usual(std::log(90.0), 0.35);  // milliseconds
  std::uniform_real_distribution<double> share(0, 1);
  const Time outageStart = now - 95min, outageEnd = now - 60min;  // the primary server stops answering
  double due = 0;  // calls of the minutes so far not yet made
  for (; clock <= now; clock += 1min) {
    const std::time_t time = std::chrono::system_clock::to_time_t(clock);
    const std::tm parts = relay::LocalCalendar(time);
    due += CallsAt(parts.tm_hour + parts.tm_min / 60.0) / 10;
    const int calls = static_cast<int>(due);
    due -= calls;
    const bool outage = clock >= outageStart && clock < outageEnd;
    for (int i = 0; i < calls; ++i) {
      relay::CallRecord call;
      const double draw = share(random);
      call.result = outage && draw < 0.3 ? relay::CallResult::Fault
                    : draw < 0.01        ? relay::CallResult::Fault
                    : draw < 0.02        ? relay::CallResult::Refused
                                         : relay::CallResult::Answered;
      // In the outage each call first waits out the resting server's connect time-out.
      const double ms = usual(random) + (outage ? 15000 * share(random) : 0);
      call.duration = std::chrono::microseconds(static_cast<std::int64_t>(ms * 1000));
      history.Add(call);
    }
  }

  relay::StatusReport report;
  report.version = relay::kVersion;
  report.registered = "H12345678 GENERAL HOSPITAL";
  report.now = now;
  report.clientNotAfter = now + 6 * 24h - 3h;
  report.rootNotAfter = now + 3650 * 24h;
  relay::ServerState resting("https://claims.halcyra.example/soap");
  resting.failuresInRow = 6;
  resting.restingUntil = now + 3min + 20s;
  resting.reason = "no answer within 15 s";
  report.servers = {{resting.server, {now - 62min, now - 30s, "timed-out: no answer within 15 s"},
                     relay::ServerStateText(resting, now), resting.restingUntil},
                    {"https://claims-2.halcyra.example/soap",
                     {now - 20s, now - 2h, "refused: connection refused"},
                     "up",
                     {}}};
  report.calls = {{now - 20s, "QovixUpload", "H12345678", relay::CallResult::Answered,
                   "https://claims-2.halcyra.example/soap (after 1 failed)", 15120ms},
                  {now - 50s, "GetUploadedClaimsMap", "H12345678", relay::CallResult::Answered,
                   "https://claims-2.halcyra.example/soap", 84ms},
                  {now - 2min, "QovixFileCheck", "H99999999", relay::CallResult::Refused,
                   "refused: the hospital code is not the certificate's", 1ms}};
  report.history = history.Series();
  std::cout << relay::StatusPageHtml(report);
}
