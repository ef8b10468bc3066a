/*
 * Renders one StatusReport either as an HTML page that reloads itself every 5 seconds or as a JSON
 * document. Both take their levels, words and findings from the same glance functions, so they
 * give the same verdict. Text from the report passes through EscapeMarkup on its way into HTML and
 * through Json on its way into JSON; new fields must do the same. The page shows local time, the
 * JSON gives UTC. The helpers write fragments to a shared stream, so their order, and in JSON
 * their commas and brackets, must fit together.
 */
#include "service/StatusPage.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <sstream>

#include "client/CertificateDates.h"
#include "core/StartCheck.h"
#include "platform/DateTime.h"
#include "platform/StringUtils.h"
#include "service/StatusChart.h"
#include "service/StatusGlance.h"

namespace relay {
namespace {

using Time = std::chrono::system_clock::time_point;

std::string Json(const std::string& aText) {
  std::string escaped = "\"";
  // The bytes are read as unsigned because a negative char would pass the test for control
  // characters below.
  for (unsigned char c : aText) {
    if (c == '"' || c == '\\') {
      escaped.append(1, '\\').append(1, static_cast<char>(c));
    } else if (c < 0x20) {
      char code[8];
      std::snprintf(code, sizeof code, "\\u%04x", c);
      escaped += code;
    } else {
      escaped += static_cast<char>(c);
    }
  }
  return escaped + "\"";
}

// The buffer must hold the whole result: strftime leaves its contents undefined when the text does
// not fit. The longest format used here, the ISO one, needs 20 characters and the terminator.
std::string Formatted(Time aTime, const char* aFormat, bool aLocal) {
  const std::time_t time = std::chrono::system_clock::to_time_t(aTime);
  std::tm parts = aLocal ? LocalCalendar(time) : UtcCalendar(time);
  char text[32];
  std::strftime(text, sizeof text, aFormat, &parts);
  return text;
}

// A default time stands for something that has not happened or is not known.
bool Never(Time aTime) { return aTime == Time{}; }
// Gives a complete JSON value, either a quoted UTC time or a bare null, so callers add no quotes.
std::string Iso(Time aTime) { return Never(aTime) ? "null" : Json(Formatted(aTime, "%Y-%m-%dT%H:%M:%SZ", false)); }
std::string Clock(Time aTime) { return Formatted(aTime, "%H:%M:%S", true); }

// Serves the table of calls and also the JSON, where it stands unquoted as a number: 1234567 ns
// gives 1.2.
std::string Milliseconds(std::chrono::nanoseconds aDuration) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", std::chrono::duration<double, std::milli>(aDuration).count());
  return text;
}

// The level's name doubles as the CSS class, so kStyle needs a rule for each name that
// GlanceLevelName returns.
std::string Badge(const Glance& aGlance) {
  return "<span class=\"badge " + std::string(GlanceLevelName(aGlance.level)) + "\">" + EscapeMarkup(aGlance.words) +
         "</span>";
}

std::string LevelWord(GlanceLevel aLevel) {
  switch (aLevel) {
    case GlanceLevel::kOk: return "OK";
    case GlanceLevel::kWarning: return "Warning";
    case GlanceLevel::kCritical: return "Critical";
  }
  return "Critical";
}

// The swatches repeat the fill colours of the chart in StatusChart.cpp, so change them together.
// The chart's text is sized in drawing units and shrinks with the drawing: 720 units on 360 pixels
// halve its usual 11 to 5.5. The rule for narrow screens therefore sets 22, which comes out at 11
// again.
constexpr const char* kStyle =
    "body{font-family:sans-serif;margin:0 auto;max-width:64em;padding:0 .75em;line-height:1.35;color:#1a1a1a}"
    "h1{font-size:1.4em}h2{font-size:1.15em;margin-top:1.4em}"
    ".headline{font-size:1.1em;padding:.5em .8em;border-left:.45em solid}"
    ".badge{display:inline-block;padding:0 .35em;border:1px solid;border-radius:3px;font-weight:bold}"
    ".ok{background:#e3f4df;color:#1b5e20;border-color:#2e7d32}"
    ".warning{background:#fff3cd;color:#5d4300;border-color:#b38600}"
    ".critical{background:#fde0dd;color:#8e0b00;border-color:#c62828}"
    ".scroll{overflow-x:auto}table{border-collapse:collapse}"
    "td,th{border:1px solid #ccc;padding:2px 6px;text-align:left;vertical-align:top}"
    "td.wrap{word-break:break-all}svg{display:block;width:100%;height:auto}"
    ".note{color:#444;font-size:.9em}.legend{margin:.3em 0}.legend>:first-child{margin-left:0}"
    ".swatch,.percentile{margin-left:.7em}.swatch{display:inline-block;width:.9em;height:.9em;border:1px solid #555;"
    "vertical-align:-.1em}"
    ".swatch.answered{background:#3f8f3a}"
    ".swatch.fault{background:repeating-linear-gradient(45deg,#c62828 0 3px,#eeaaaa 3px 5px)}"
    ".swatch.refused{background:radial-gradient(#00000080 30%,#e6a700 40%) 0 0/4px 4px}"
    ".percentile{display:inline-block;width:1.4em;border-top:2px solid #1a1a1a;vertical-align:.3em}"
    "@media (max-width:40em){body{padding:0 .4em}svg text{font-size:22px}}";

void Headline(std::ostream& out, const StatusReport& aReport) {
  const std::vector<Finding> findings = Findings(aReport);
  if (findings.empty()) {
    out << "<p class=\"headline ok\"><strong>OK.</strong> " << EscapeMarkup(AllIsWellText(aReport)) << "</p>\n";
    return;
  }
  // Findings puts the most urgent first, so the first one's level can colour the whole headline.
  out << "<p class=\"headline " << GlanceLevelName(findings.front().level) << "\"><strong>"
      << LevelWord(findings.front().level) << ".</strong> Look at this first: " << EscapeMarkup(findings.front().text)
      << "</p>\n";
  // Stops here so that a single finding is not followed by an empty list.
  if (findings.size() == 1) return;
  out << "<p>Also:</p>\n<ul>\n";
  for (std::size_t i = 1; i < findings.size(); ++i)
    out << "<li><span class=\"badge " << GlanceLevelName(findings[i].level) << "\">" << LevelWord(findings[i].level)
        << "</span> " << EscapeMarkup(findings[i].text) << "</li>\n";
  out << "</ul>\n";
}

// The name is written unescaped, so pass only fixed text without markup characters.
void CertificateRow(std::ostream& out, const char* aName, Time anEnd, Time aNow) {
  out << "<tr><td>" << aName << "</td><td>" << Badge(CertificateGlance(anEnd, aNow)) << "</td><td>" << DateText(anEnd)
      << "</td><td>" << DaysLeft(anEnd, aNow) << "</td></tr>\n";
}

void ServerRows(std::ostream& out, const StatusReport& aReport) {
  out << "<div class=\"scroll\"><table><tr><th>Server</th><th>State</th><th>Last success</th><th>Last failure</th>"
         "</tr>\n";
  for (const StatusServerRow& row : aReport.servers) {
    const Glance glance = ServerGlance(row, aReport.now);
    out << "<tr><td class=\"wrap\">" << EscapeMarkup(row.server) << "</td><td>" << Badge(glance);
    // The state text is added only for a server that is not up; the badge says enough otherwise.
    if (glance.level != GlanceLevel::kOk) out << "<br>" << EscapeMarkup(row.state);
    // An unset time would print as a clock time like any other, so both columns test for it first.
    // A failure's reason follows its time.
    out << "</td><td>" << (Never(row.contact.lastSuccess) ? "never" : Clock(row.contact.lastSuccess)) << "</td><td>"
        << (Never(row.contact.lastFailure) ? "none"
                                            : Clock(row.contact.lastFailure) + " " + EscapeMarkup(row.contact.failure))
        << "</td></tr>\n";
  }
  out << "</table></div>\n";
}

std::string Thousands(std::uint64_t aCount) {
  std::string digits = std::to_string(aCount);
  // Works from the right, so an inserted comma does not shift the places still to come: 1234567
  // becomes 1234,567 and then 1,234,567. The index is signed so that a number of one or two digits
  // starts below zero and skips the loop.
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<std::size_t>(at), ",");
  return digits;
}

// The chart's figures in words, for a reader who cannot see it.
std::string HistorySummary(const CallHistory::BucketSeries& aHistory) {
  std::uint64_t answered = 0, fault = 0, refused = 0;
  const CallHistory::Bucket* busiest = nullptr;
  const CallHistory::Bucket* slowest = nullptr;
  for (const CallHistory::Bucket& bucket : aHistory.buckets) {
    answered += bucket.answered;
    fault += bucket.fault;
    refused += bucket.refused;
    // Only a greater count replaces the bucket held so far, so the earliest wins a tie. The same
    // holds for the slowest below.
    if (bucket.Calls() && (!busiest || bucket.Calls() > busiest->Calls())) busiest = &bucket;
    if (bucket.p95 && (!slowest || *bucket.p95 > *slowest->p95)) slowest = &bucket;
  }
  // True when the record covers only part of the window. That includes a start yesterday evening,
  // as long as it lies after the first bucket's start.
  const bool startedToday = !aHistory.buckets.empty() && aHistory.since > aHistory.buckets.front().start;
  const std::string span =
      startedToday ? "since the relay started at " + Formatted(aHistory.since, "%H:%M", true) : "in the last 24 hours";
  // Past this line some bucket had calls. The text below then reads slowest without a test,
  // relying on the rule that a bucket with calls has a p95; History's table relies on it too.
  if (!busiest) return "No calls " + span + ".";
  // Both spans begin in lower case to fit after "No calls"; here the span opens the sentence, so
  // its first letter is raised.
  return char(std::toupper(span[0])) + span.substr(1) + ": " + Thousands(answered + fault + refused) + " calls (" +
         Thousands(answered) + " answered, " + Thousands(fault) + " fault, " + Thousands(refused) +
         " refused). The busiest 10 minutes, from " + BucketTimeText(busiest->start) + ", had " +
         Thousands(busiest->Calls()) + "; the slowest, from " + BucketTimeText(slowest->start) +
         ", had 95 % of its calls within " + DurationText(*slowest->p95) + ".";
}

void History(std::ostream& out, const CallHistory::BucketSeries& aHistory) {
  out << "<h2>Last 24 hours</h2>\n<p>" << HistorySummary(aHistory) << "</p>\n"
      << CallChartSvg(aHistory) << CallChartLegendHtml() << "<p class=\"note\">Counted since "
      << Formatted(aHistory.since, "%Y-%m-%d %H:%M", true)
      << ", when the relay started; a restart begins the count anew.</p>\n"
      << "<details><summary>Calls per 10 minutes</summary><div class=\"scroll\"><table><tr><th>From</th>"
         "<th>Answered</th><th>Fault</th><th>Refused</th><th>95 % within</th></tr>\n";
  // Walks backwards to put the newest bucket on top, and leaves out those without calls to keep
  // the table short.
  for (auto bucket = aHistory.buckets.rbegin(); bucket != aHistory.buckets.rend(); ++bucket)
    if (bucket->Calls())
      out << "<tr><td>" << BucketTimeText(bucket->start) << "</td><td>" << bucket->answered << "</td><td>"
          << bucket->fault << "</td><td>" << bucket->refused << "</td><td>" << DurationText(*bucket->p95)
          << "</td></tr>\n";
  out << "</table></div></details>\n";
}

void WriteRecentCalls(std::ostream& out, const std::vector<RecentCall>& someCalls) {
  out << "<h2>Recent calls</h2>\n<div class=\"scroll\"><table><tr><th>Time</th><th>Operation</th><th>Code</th>"
         "<th>Result</th><th>Outcome</th><th>ms</th></tr>\n";
  for (const RecentCall& call : someCalls) {
    const std::string_view result = CallResultName(call.result);
    out << "<tr><td>" << Clock(call.started) << "</td><td>" << EscapeMarkup(call.operation) << "</td><td>"
        << EscapeMarkup(call.hospitalCode) << "</td><td><span class=\"badge "
        << (call.result == CallResult::Answered ? "ok" : "critical") << "\">" << result
        << "</span></td><td class=\"wrap\">"
        << EscapeMarkup(call.outcome) << "</td><td>" << Milliseconds(call.duration) << "</td></tr>\n";
  }
  out << "</table></div>\n";
}

// Starts with a comma, so it can only follow another member inside an open object.
std::string JsonGlance(const Glance& aGlance) {
  return ",\"level\":" + Json(std::string(GlanceLevelName(aGlance.level))) + ",\"words\":" + Json(aGlance.words);
}

std::string JsonCertificate(Time anEnd, Time aNow) {
  return "{\"notAfter\":" + Iso(anEnd) + ",\"daysLeft\":" + std::to_string(DaysLeft(anEnd, aNow)) +
         JsonGlance(CertificateGlance(anEnd, aNow)) + "}";
}

// Adds a member to the object that StatusJson has open: it begins with a comma and closes only
// what it opened itself.
void JsonHistory(std::ostream& out, const CallHistory::BucketSeries& aHistory) {
  out << ",\"history\":{\"since\":" << Iso(aHistory.since)
      << ",\"bucketMinutes\":" << CallHistory::kBucketLength.count() << ",\"buckets\":[";
  for (std::size_t i = 0; i < aHistory.buckets.size(); ++i) {
    const CallHistory::Bucket& bucket = aHistory.buckets[i];
    // The comma goes before each entry but the first, because JSON allows none after the last. A
    // bucket without a percentile gets null. A percentile above the largest finite class is given
    // as that class's edge, the same cap as in the chart.
    out << (i ? "," : "") << "{\"start\":" << Iso(bucket.start) << ",\"answered\":" << bucket.answered
        << ",\"fault\":" << bucket.fault << ",\"refused\":" << bucket.refused << ",\"p95Ms\":"
        << (bucket.p95 ? Milliseconds(std::min(*bucket.p95, CallHistory::DurationClassEdge(
                                                                 CallHistory::kDurationClasses - 2)))
                       : "null")
        << "}";
  }
  out << "]}";
}

}  // namespace

std::string StatusPageHtml(const StatusReport& aReport) {
  std::ostringstream out;
  out << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
         "<meta http-equiv=\"refresh\" content=\"5\"><title>Qovix Proxy Server</title><style>"
      << kStyle << "</style></head><body>\n";
  // The verdict stands above the page's own heading so that it is seen first.
  Headline(out, aReport);
  out << "<h1>Qovix Proxy Server " << EscapeMarkup(aReport.version) << "</h1>\n"
      << "<p>Registered to " << EscapeMarkup(aReport.registered) << "</p>\n"
      << "<h2>Certificates</h2>\n<div class=\"scroll\"><table><tr><th>Certificate</th><th>State</th><th>Ends</th>"
         "<th>Days left</th></tr>\n";
  CertificateRow(out, "client", aReport.clientNotAfter, aReport.now);
  // Without a known root date the row is left out, as Findings leaves out its finding.
  if (!Never(aReport.rootNotAfter)) CertificateRow(out, "root (earliest)", aReport.rootNotAfter, aReport.now);
  out << "</table></div>\n<h2>Servers</h2>\n";
  ServerRows(out, aReport);
  History(out, aReport.history);
  WriteRecentCalls(out, aReport.calls);
  out << "</body></html>\n";
  return out.str();
}

// Writes the whole object by hand in one pass. Each piece supplies the comma before it, so a
// member that is moved or added must keep that pattern.
std::string StatusJson(const StatusReport& aReport) {
  const std::vector<Finding> findings = Findings(aReport);
  std::ostringstream out;
  out << "{\"version\":" << Json(aReport.version) << ",\"registered\":" << Json(aReport.registered)
      << ",\"time\":" << Iso(aReport.now) << ",\"level\":"
      << Json(std::string(GlanceLevelName(findings.empty() ? GlanceLevel::kOk : findings.front().level)))
      << ",\"findings\":[";
  for (std::size_t i = 0; i < findings.size(); ++i)
    out << (i ? "," : "") << "{\"level\":" << Json(std::string(GlanceLevelName(findings[i].level)))
        << ",\"text\":" << Json(findings[i].text) << "}";
  out << "],\"certificates\":{\"client\":" << JsonCertificate(aReport.clientNotAfter, aReport.now);
  // The root member is missing, not null, when no date is known, so readers must allow for its
  // absence.
  if (!Never(aReport.rootNotAfter)) out << ",\"root\":" << JsonCertificate(aReport.rootNotAfter, aReport.now);
  out << "},\"reloadFailed\":" << (aReport.reloadFailed ? "true" : "false") << ",\"servers\":[";
  for (std::size_t i = 0; i < aReport.servers.size(); ++i) {
    const StatusServerRow& row = aReport.servers[i];
    const Glance glance = ServerGlance(row, aReport.now);
    out << (i ? "," : "") << "{\"server\":" << Json(row.server) << ",\"state\":" << Json(row.state)
        << JsonGlance(glance)
        << ",\"restingUntil\":" << Iso(glance.level == GlanceLevel::kOk ? Time{} : row.restingUntil)
        << ",\"lastSuccess\":" << Iso(row.contact.lastSuccess) << ",\"lastFailure\":" << Iso(row.contact.lastFailure)
        << ",\"failure\":" << Json(row.contact.failure) << "}";
  }
  // Closes the servers before JsonHistory adds its own leading comma and member.
  out << "]";
  JsonHistory(out, aReport.history);
  out << ",\"calls\":[";
  for (std::size_t i = 0; i < aReport.calls.size(); ++i) {
    const RecentCall& call = aReport.calls[i];
    out << (i ? "," : "") << "{\"time\":" << Iso(call.started) << ",\"operation\":" << Json(call.operation)
        << ",\"hospitalCode\":" << Json(call.hospitalCode)
        << ",\"result\":" << Json(std::string(CallResultName(call.result)))
        << ",\"outcome\":" << Json(call.outcome) << ",\"ms\":" << Milliseconds(call.duration) << "}";
  }
  // Closes the list of calls and then the object opened at the top.
  out << "]}\n";
  return out.str();
}

}  // namespace relay
