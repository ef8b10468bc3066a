/*
 * Turns the figures of a StatusReport into verdicts: a level with a few words for each certificate
 * and server, and a sorted list of findings. The findings reuse CertificateGlance and
 * ServerGlance, so a badge and the finding about the same thing cannot disagree. Times are
 * compared with the report's own now, not with the clock, which keeps one report consistent
 * throughout. AllIsWellText belongs to an empty list of findings and does not check that itself.
 */
#include "service/StatusGlance.h"

#include <algorithm>

#include "client/CertificateDates.h"
#include "core/StartCheck.h"

namespace relay {
namespace {

using Time = std::chrono::system_clock::time_point;

// CertificateGlance spells out "7 days" in its words, so change both together.
constexpr int kCertificateCriticalDays = 7;

std::string Days(int aDays) { return std::to_string(aDays) + (aDays == 1 ? " day" : " days"); }

struct RecentFailureCounts {
  std::uint64_t calls = 0;
  std::uint64_t failed = 0;
};

// Adds up the newest buckets, which stand at the end of the list. Of 144 buckets with a window of
// two, first is 142. The newest bucket is still filling, so at 09:14 the sums reach back to 09:00,
// not a full 20 minutes.
RecentFailureCounts RecentFailures(const CallHistory::BucketSeries& aHistory) {
  RecentFailureCounts recent;
  const std::size_t buckets = kRecentFailureMinutes / CallHistory::kBucketLength.count();
  // The size is compared before subtracting because an unsigned difference would wrap round for a
  // short history.
  const std::size_t first = aHistory.buckets.size() > buckets ? aHistory.buckets.size() - buckets : 0;
  for (std::size_t i = first; i < aHistory.buckets.size(); ++i) {
    recent.calls += aHistory.buckets[i].Calls();
    recent.failed += aHistory.buckets[i].fault + aHistory.buckets[i].refused;
  }
  return recent;
}

// The finding for a certificate that ends within the warning days, if it does.
void AddCertificateFinding(std::vector<Finding>& someFindings, const char* aName, Time aNotAfter, Time aNow,
                           const char* aRemedy) {
  const Glance glance = CertificateGlance(aNotAfter, aNow);
  if (glance.level == GlanceLevel::kOk) return;
  const int days = DaysLeft(aNotAfter, aNow);
  std::string text = std::string("The ") + aName;
  // The same limit as "ended" in CertificateGlance. The remedy follows the colon, so callers begin
  // it in lower case.
  if (days <= 0)
    text += " ended on " + DateText(aNotAfter) + ": ";
  else
    text += " ends in " + Days(days) + " (" + DateText(aNotAfter) + "): ";
  someFindings.push_back({glance.level, text + aRemedy});
}

void AddServerFindings(std::vector<Finding>& someFindings, const StatusReport& aReport) {
  std::vector<const StatusServerRow*> resting;
  for (const StatusServerRow& server : aReport.servers)
    if (ServerGlance(server, aReport.now).level != GlanceLevel::kOk) resting.push_back(&server);
  // This must come before the comparison of sizes: a report without servers would otherwise count
  // as every server resting.
  if (resting.empty()) return;
  // One critical finding replaces a warning per server. A lone server that rests is all of them,
  // so it is critical too.
  if (resting.size() == aReport.servers.size()) {
    someFindings.push_back({GlanceLevel::kCritical,
                            "Every server is resting: calls fail until one answers again. Check the network to the "
                            "insurer and the servers' last failures below."});
    return;
  }
  for (const StatusServerRow* server : resting)
    someFindings.push_back({GlanceLevel::kWarning, server->server + " is resting, " +
                                                         TimeLeftText(server->restingUntil - aReport.now) +
                                                         " left: calls go to the other servers. Its last failure "
                                                         "is below."});
}

void AddFailingCallsFinding(std::vector<Finding>& someFindings, const StatusReport& aReport) {
  const RecentFailureCounts recent = RecentFailures(aReport.history);
  // The share itself is still accepted: of 40 calls, 2 failures pass and 3 are reported. There is
  // no minimum of calls, so 1 failure of 10 is reported as well.
  if (recent.calls == 0 || recent.failed <= kFailingShare * recent.calls) return;
  someFindings.push_back({GlanceLevel::kWarning, std::to_string(recent.failed) + " of " +
                                                      std::to_string(recent.calls) + " calls in the last " +
                                                      std::to_string(kRecentFailureMinutes) +
                                                      " minutes ended in a fault or refusal: the recent calls below "
                                                      "say why."});
}

}  // namespace

std::string_view GlanceLevelName(GlanceLevel aLevel) {
  switch (aLevel) {
    case GlanceLevel::kOk: return "ok";
    case GlanceLevel::kWarning: return "warning";
    case GlanceLevel::kCritical: return "critical";
  }
  // Reached only by a value outside the enum, which is then shown at the most urgent level.
  return "critical";
}

std::string TimeLeftText(std::chrono::system_clock::duration aLeft) {
  using namespace std::chrono;
  // Rounding up shows "1 s" for the last fraction of a second, never "0 s" while time remains; a
  // time already past gives 0. From there 250 s becomes "4 min 10 s", and 7500 s becomes "2 h 5
  // min" with the seconds dropped.
  const auto seconds = std::max<std::int64_t>(0, ceil<std::chrono::seconds>(aLeft).count());
  if (seconds < 60) return std::to_string(seconds) + " s";
  if (seconds < 3600) return std::to_string(seconds / 60) + " min " + std::to_string(seconds % 60) + " s";
  return std::to_string(seconds / 3600) + " h " + std::to_string(seconds % 3600 / 60) + " min";
}

Glance CertificateGlance(Time aNotAfter, Time aNow) {
  const int days = DaysLeft(aNotAfter, aNow);
  // The checks run from the tightest limit outwards, so each relies on the ones before it: 7 days
  // left is critical, 8 is a warning.
  if (days <= 0) return {GlanceLevel::kCritical, "ended"};
  if (days <= kCertificateCriticalDays) return {GlanceLevel::kCritical, "ends within 7 days"};
  if (days <= kCertificateWarningDays) return {GlanceLevel::kWarning, "ends within 30 days"};
  return {GlanceLevel::kOk, "valid"};
}

Glance ServerGlance(const StatusServerRow& aServer, Time aNow) {
  // "up" means only that no rest is running. A rest that ends exactly now is over.
  if (aServer.restingUntil <= aNow) return {GlanceLevel::kOk, "up"};
  return {GlanceLevel::kWarning, "resting, " + TimeLeftText(aServer.restingUntil - aNow) + " left"};
}

std::vector<Finding> Findings(const StatusReport& aReport) {
  std::vector<Finding> findings;
  AddCertificateFinding(findings, "client certificate", aReport.clientNotAfter, aReport.now,
                        "the insurer refuses calls without a valid one. Install the renewed certificate and reload "
                        "the settings.");
  AddServerFindings(findings, aReport);
  // An unset time means that no root date is known. Without this test it would be judged as a date
  // long past.
  if (aReport.rootNotAfter != Time{})
    AddCertificateFinding(findings, "earliest root certificate", aReport.rootNotAfter, aReport.now,
                          "servers whose certificates it vouches for will fail their handshakes. Add its "
                          "successor to the root file and reload the settings.");
  if (aReport.reloadFailed)
    findings.push_back({GlanceLevel::kWarning,
                        "The last reload of the settings was refused: the relay still runs on the settings it read "
                        "before. The log's reload-refused line says why."});
  AddFailingCallsFinding(findings, aReport);
  // The sort relies on GlanceLevel's values rising with urgency. Being stable, it keeps the order
  // of the calls above among equals, so a client certificate's warning precedes a failed reload's.
  std::stable_sort(findings.begin(), findings.end(),
                   [](const Finding& a, const Finding& b) { return a.level > b.level; });
  return findings;
}

std::string AllIsWellText(const StatusReport& aReport) {
  const RecentFailureCounts recent = RecentFailures(aReport.history);
  std::string text = "All is well: ";
  text += aReport.servers.size() == 1 ? "the server is up" : "all " + std::to_string(aReport.servers.size()) +
                                                                  " servers are up";
  text += ", the certificates are valid for more than " + Days(kCertificateWarningDays) + ", and ";
  // Failures up to kFailingShare raise no finding, so this line can appear although some calls
  // failed.
  text += recent.failed == 0 ? "no call failed" : "few calls failed";
  return text + " in the last " + std::to_string(kRecentFailureMinutes) + " minutes.";
}

}  // namespace relay
