// The status page read at a glance: the first line, the states in colour and words, and the
// 24-hour chart with the same series in JSON.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <regex>
#include <string>
#include <vector>

#include "service/StatusGlance.h"
#include "service/StatusPage.h"

namespace relay {
namespace {

using namespace std::chrono_literals;
using Time = std::chrono::system_clock::time_point;

// These tests render a StatusReport and compare the result with text written out in full. Each one
// starts from QuietReport, or from a call history fed through a clock the test controls, changes a
// detail and then reads the HTML of StatusPageHtml and the JSON of StatusJson, so that the two
// cannot drift apart. The rules for certificates and servers are also asked directly through the
// glance functions. Times are counted from this fixed moment, 14:25 UTC, which is why dates such
// as 2026-12-22 can stand in the expected strings.
const Time kNow = Time(std::chrono::sys_days(std::chrono::year(2026) / 12 / 17).time_since_epoch() + 14h + 25min);

CallRecord Call(CallResult aResult, std::chrono::nanoseconds aDuration) {
  CallRecord call;
  call.result = aResult;
  call.duration = aDuration;
  return call;
}

// Two servers up, certificates far from their ends, no calls.
StatusReport QuietReport() {
  // The baseline has to stay free of findings: the headline cases change it and count what
  // appears, so a fault added here would show up in each of them.
  StatusReport report;
  report.version = "1.0.0";
  report.registered = "H12345678 GENERAL HOSPITAL";
  report.now = kNow;
  report.clientNotAfter = kNow + 400 * 24h;
  report.rootNotAfter = kNow + 800 * 24h;
  report.servers = {{"https://a.example/soap", {}, "up", {}}, {"https://b.example/soap", {}, "up", {}}};
  // A history without calls still yields a series, so the page has a chart to draw and no failed
  // calls to report.
  report.history = CallHistory([] { return kNow; }).Series();
  return report;
}

std::string Between(const std::string& aText, const std::string& aFrom, const std::string& aTo) {
  // The result includes both markers. The search for the end begins at the start marker itself, so
  // the end text must not occur inside the start text.
  const std::size_t from = aText.find(aFrom);
  const std::size_t to = aText.find(aTo, from);
  // A missing marker gives an empty string, which callers use as "not on the page". When the start
  // is missing, the second search starts at npos and finds nothing either.
  if (from == std::string::npos || to == std::string::npos) return {};
  return aText.substr(from, to + aTo.size() - from);
}

// After a known sequence of calls the chart has a bar per bucket with calls, stacked by result,
// the SVG is well-formed XML, and /status gives the same 144 buckets with the counts and the
// 95th percentile the sequence makes.
TEST(StatusPageTest, ChartAndJsonFollowAKnownSequenceOfCalls) {
  Time clock = kNow - 30min;  // 13:55, in the 13:50 bucket
  // The clock is captured by reference, so assigning to it below moves the history's time forward
  // without waiting.
  CallHistory history([&] { return clock; });
  for (auto duration : {10ms, 20ms, 30ms}) history.Add(Call(CallResult::Answered, duration));
  history.Add(Call(CallResult::Fault, 200ms));
  clock = kNow;  // 14:25, in the 14:20 bucket
  history.Add(Call(CallResult::Refused, 1ms));
  history.Add(Call(CallResult::Refused, 2ms));
  StatusReport report = QuietReport();
  report.history = history.Series();

  const std::string page = StatusPageHtml(report);
  EXPECT_NE(page.find("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"), std::string::npos);
  // Only the SVG is cut out for the XML parser, because HTML around it need not be well-formed
  // XML: the viewport meta tag, for one, is never closed.
  const std::string svg = Between(page, "<svg", "</svg>");
  pugi::xml_document chart;
  const pugi::xml_parse_result parsed = chart.load_string(svg.c_str());
  ASSERT_TRUE(parsed) << parsed.description() << " at " << parsed.offset << " in\n" << svg;
  std::vector<std::string> titles;
  std::vector<std::size_t> stacked;
  for (pugi::xml_node bar : chart.child("svg").children("g")) {
    // Groups without a title are other parts of the drawing, not bars.
    if (!bar.child("title")) continue;
    titles.push_back(bar.child_value("title"));
    // One rectangle is drawn per result that occurred: answered and fault make 2 in the first bar,
    // refused alone makes 1 in the second.
    stacked.push_back(std::distance(bar.children("rect").begin(), bar.children("rect").end()));
  }
  ASSERT_EQ(titles.size(), 2u);
  // The text stops after the first digit because the percentile is an estimate: anything from 200
  // to just under 238 ms passes.
  EXPECT_NE(titles[0].find(": 3 answered, 1 fault, 0 refused; 95 % within 2"), std::string::npos) << titles[0];
  EXPECT_NE(titles[1].find(": 0 answered, 0 fault, 2 refused; 95 % within 2.0 ms"), std::string::npos) << titles[1];
  EXPECT_EQ(stacked, (std::vector<std::size_t>{2, 1}));
  EXPECT_NE(page.find(": 6 calls (3 answered, 1 fault, 2 refused)."), std::string::npos);

  const std::string json = StatusJson(report);
  std::size_t buckets = 0;
  // Each bucket object opens with its start key, so counting that key counts the buckets, empty
  // ones included. Searching from one past the last match keeps the loop moving.
  for (std::size_t at = json.find("{\"start\":"); at != std::string::npos; at = json.find("{\"start\":", at + 1))
    ++buckets;
  EXPECT_EQ(buckets, CallHistory::kBuckets);
  // Groups 1 to 5 are the time, the answered, fault and refused counts, and the percentile. The
  // two times in the pattern pick the filled buckets out of the series.
  const std::regex bucket(
      R"(\{"start":"2026-12-17T(13:50|14:20):00Z","answered":(\d+),"fault":(\d+),"refused":(\d+),"p95Ms":([0-9.]+)\})");
  std::vector<std::string> found;
  for (auto match = std::sregex_iterator(json.begin(), json.end(), bucket); match != std::sregex_iterator(); ++match) {
    found.push_back((*match)[1].str() + " " + (*match)[2].str() + "/" + (*match)[3].str() + "/" + (*match)[4].str());
    const double p95 = std::stod((*match)[5].str());
    // With 4 calls the rank is ceil(3.8) = 4, the 200 ms fault; with 2 calls it is ceil(1.9) = 2,
    // the 2 ms refusal.
    const double slowest = (*match)[1] == "13:50" ? 200 : 2;  // rank ceil(0.95 n) is the slowest of so few
    // The estimate may lie above the true value but not below it, and by less than 19 %: 200 up to
    // 238, 2 up to 2.38.
    EXPECT_GE(p95, slowest);
    EXPECT_LT(p95, slowest * 1.19);
  }
  EXPECT_EQ(found, (std::vector<std::string>{"13:50 3/1/0", "14:20 0/0/2"}));
  // The history's start is 13:55, as the clock stood then, and not the 13:50 start of its bucket.
  EXPECT_NE(json.find("\"history\":{\"since\":\"2026-12-17T13:55:00Z\",\"bucketMinutes\":10,"), std::string::npos);
}

// Each certificate and server state has its level (the colour's class) and its words, at the
// edges of 30 and 7 days left.
TEST(StatusPageTest, GivesColoursAndWordsForEachState) {
  struct Case {
    Time notAfter;
    GlanceLevel level;
    const char* words;
  };
  // The limits belong to the more urgent side: exactly 30 days left is already a warning, exactly
  // 7 days is critical, and an end equal to now counts as ended. One second more gives the milder
  // state.
  for (const Case& c : std::vector<Case>{{kNow + 400 * 24h, GlanceLevel::kOk, "valid"},
                                         {kNow + 30 * 24h + 1s, GlanceLevel::kOk, "valid"},
                                         {kNow + 30 * 24h, GlanceLevel::kWarning, "ends within 30 days"},
                                         {kNow + 7 * 24h + 1s, GlanceLevel::kWarning, "ends within 30 days"},
                                         {kNow + 7 * 24h, GlanceLevel::kCritical, "ends within 7 days"},
                                         {kNow + 1s, GlanceLevel::kCritical, "ends within 7 days"},
                                         {kNow, GlanceLevel::kCritical, "ended"},
                                         {kNow - 90 * 24h, GlanceLevel::kCritical, "ended"}}) {
    const Glance glance = CertificateGlance(c.notAfter, kNow);
    EXPECT_EQ(glance.level, c.level) << c.words;
    EXPECT_EQ(glance.words, c.words);
    StatusReport report = QuietReport();
    report.clientNotAfter = c.notAfter;
    // The root certificate keeps its 800 days, and the match starts at the client's own cell, so
    // only that row can satisfy it.
    EXPECT_NE(StatusPageHtml(report).find("<td>client</td><td><span class=\"badge " +
                                          std::string(GlanceLevelName(c.level)) + "\">" + c.words + "</span>"),
              std::string::npos)
        << c.words;
  }

  struct ServerCase {
    Time restingUntil;
    GlanceLevel level;
    const char* words;
  };
  // An unset time and a time equal to now both mean up. Part seconds round up, so 500 ms reads as
  // 1 s and a resting server does not show 0 s left; 250 s reads as 4 min 10 s.
  const std::vector<ServerCase> serverCases = {{{}, GlanceLevel::kOk, "up"},
                                               {kNow, GlanceLevel::kOk, "up"},
                                               {kNow + 250s, GlanceLevel::kWarning, "resting, 4 min 10 s left"},
                                               {kNow + 500ms, GlanceLevel::kWarning, "resting, 1 s left"},
                                               {kNow + 2h + 5min, GlanceLevel::kWarning, "resting, 2 h 5 min left"}};
  for (const ServerCase& c : serverCases) {
    // The state text says "resting" in all the cases, also where "up" is expected, which shows
    // that the glance follows restingUntil and not the text.
    const StatusServerRow row{"https://a.example/soap", {}, "resting until 14:29:10 (timed-out), 2 failures in a row",
                               c.restingUntil};
    const Glance glance = ServerGlance(row, kNow);
    EXPECT_EQ(glance.level, c.level) << c.words;
    EXPECT_EQ(glance.words, c.words);
  }
  StatusReport report = QuietReport();
  // 250 s after 14:25:00 is 14:29:10, the time that the state text and the JSON both give.
  report.servers[1].restingUntil = kNow + 250s;
  report.servers[1].state = "resting until 14:29:10 (timed-out: no answer), 2 failures in a row";
  const std::string page = StatusPageHtml(report);
  EXPECT_NE(page.find("<td class=\"wrap\">https://b.example/soap</td><td><span class=\"badge warning\">resting, 4 min "
                      "10 s left</span><br>resting until 14:29:10 (timed-out: no answer), 2 failures in a row</td>"),
            std::string::npos)
      << page;
  EXPECT_NE(StatusJson(report).find("\"server\":\"https://b.example/soap\",\"state\":\"resting until 14:29:10 "
                                    "(timed-out: no answer), 2 failures in a row\",\"level\":\"warning\",\"words\":"
                                    "\"resting, 4 min 10 s left\",\"restingUntil\":\"2026-12-17T14:29:10Z\""),
            std::string::npos);
}

// The page's first line says all is well, or names the most urgent thing to look at with what to
// do; the rest follow it, and /status gives the same level and findings.
TEST(StatusPageTest, FirstLineNamesWhatToLookAtFirst) {
  struct Case {
    const char* name;
    std::function<void(StatusReport&)> change;
    const char* headline;
    std::vector<const char*> also;
  };
  // Returns a change that puts aCalls calls at kNow, the first aFailed of them faults. The counts
  // are captured by value because the change runs after this lambda has returned.
  const auto failedCalls = [](int aFailed, int aCalls) {
    return [=](StatusReport& report) {
      CallHistory history([] { return kNow; });
      for (int i = 0; i < aCalls; ++i) history.Add(Call(i < aFailed ? CallResult::Fault : CallResult::Answered, 1ms));
      report.history = history.Series();
    };
  };
  const std::vector<Case> cases = {
      {"all well", [](StatusReport&) {},
       "<p class=\"headline ok\"><strong>OK.</strong> All is well: all 2 servers are up, the certificates are valid "
       "for more than 30 days, and no call failed in the last 20 minutes.</p>",
       {}},
      {"one server resting", [](StatusReport& r) { r.servers[0].restingUntil = kNow + 40s; },
       "<p class=\"headline warning\"><strong>Warning.</strong> Look at this first: https://a.example/soap is resting, "
       "40 s left: calls go to the other servers.",
       {}},
      {"every server resting",
       [](StatusReport& r) {
         // With no server left to take the calls the level rises to critical, while one resting
         // server of two is a warning.
         for (StatusServerRow& server : r.servers) server.restingUntil = kNow + 40s;
       },
       "<p class=\"headline critical\"><strong>Critical.</strong> Look at this first: Every server is resting",
       {}},
      {"client certificate in its last days behind a resting server",
       [](StatusReport& r) {
         // The certificate is the critical finding, so it must take the headline and push the
         // server's warning into the list below.
         r.servers[0].restingUntil = kNow + 40s;
         r.clientNotAfter = kNow + 5 * 24h;
       },
       "<strong>Critical.</strong> Look at this first: The client certificate ends in 5 days (2026-12-22): the insurer "
       "refuses calls without a valid one. Install the renewed certificate and reload the settings.",
       {"https://a.example/soap is resting"}},
      {"root ending, settings refused",
       [](StatusReport& r) {
         // Two warnings of equal level: the root certificate is expected ahead of the refused
         // reload.
         r.rootNotAfter = kNow + 20 * 24h;
         r.reloadFailed = true;
       },
       "<strong>Warning.</strong> Look at this first: The earliest root certificate ends in 20 days (2027-01-06)",
       {"The last reload of the settings was refused"}},
      {"more than 5 % of calls failed", failedCalls(2, 20),
       "<strong>Warning.</strong> Look at this first: 2 of 20 calls in the last 20 minutes ended in a fault or refusal",
       {}},
      {"5 % of calls failed", failedCalls(1, 20), "<strong>OK.</strong> All is well", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StatusReport report = QuietReport();
    c.change(report);
    const std::string page = StatusPageHtml(report);
    // Cutting at the first closing tag keeps a finding from the list below from passing as the
    // headline.
    const std::string first = Between(page, "<p class=\"headline", "</p>");
    EXPECT_NE(first.find(c.headline), std::string::npos) << first;
    const std::string also = Between(page, "<p>Also:</p>", "</ul>");
    EXPECT_EQ(also.empty(), c.also.empty()) << also;
    for (const char* item : c.also) EXPECT_NE(also.find(item), std::string::npos) << also;
    const std::vector<Finding> findings = Findings(report);
    // The headline takes one finding and the list holds the rest, so a finding the case does not
    // name fails here.
    EXPECT_EQ(findings.size(), c.also.size() + (findings.empty() ? 0 : 1));
    // Takes the class word after "headline ", for example "ok". The prefix is 19 characters long,
    // so the search for the closing quote starts behind the opening one. If the headline is
    // missing, substr throws and the test fails.
    const std::string level = first.substr(std::string("<p class=\"headline ").size(),
                                           first.find('"', 19) - std::string("<p class=\"headline ").size());
    EXPECT_NE(StatusJson(report).find(",\"level\":\"" + level + "\",\"findings\":["), std::string::npos) << level;
  }
}

}  // namespace
}  // namespace relay
