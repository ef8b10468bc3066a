#include "service/StatusPage.h"

#include <cstdio>
#include <ctime>
#include <sstream>

#include "core/StartCheck.h"
#include "platform/DateTime.h"
#include "platform/StringUtils.h"

namespace relay {
namespace {

using TTime = std::chrono::system_clock::time_point;

std::string Json(const std::string& aText) {
  std::string escaped = "\"";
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

std::string Formatted(TTime aTime, const char* aFormat, bool aLocal) {
  const std::time_t time = std::chrono::system_clock::to_time_t(aTime);
  std::tm parts = aLocal ? LocalCalendar(time) : UtcCalendar(time);
  char text[32];
  std::strftime(text, sizeof text, aFormat, &parts);
  return text;
}

bool Never(TTime aTime) { return aTime == TTime{}; }
std::string Iso(TTime aTime) { return Never(aTime) ? "null" : Json(Formatted(aTime, "%Y-%m-%dT%H:%M:%SZ", false)); }
std::string Clock(TTime aTime) { return Formatted(aTime, "%H:%M:%S", true); }

std::string Milliseconds(std::chrono::nanoseconds aDuration) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", std::chrono::duration<double, std::milli>(aDuration).count());
  return text;
}

void CertificateRow(std::ostream& out, const char* aName, TTime anEnd) {
  out << "<tr><td>" << aName << "</td><td>" << DateText(anEnd) << "</td><td>" << DaysLeft(anEnd) << "</td></tr>\n";
}

}  // namespace

std::string StatusPageHtml(const TStatusReport& aReport) {
  std::ostringstream out;
  out << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><meta http-equiv=\"refresh\" content=\"5\">"
         "<title>Qovix Proxy Server</title><style>body{font-family:sans-serif}table{border-collapse:collapse}"
         "td,th{border:1px solid #ccc;padding:2px 6px;text-align:left}</style></head><body>\n"
      << "<h1>Qovix Proxy Server " << EscapeMarkup(aReport.version) << "</h1>\n"
      << "<p>Registered to " << EscapeMarkup(aReport.registered) << "</p>\n"
      << "<h2>Certificates</h2>\n<table><tr><th>Certificate</th><th>Ends</th><th>Days left</th></tr>\n";
  CertificateRow(out, "client", aReport.clientNotAfter);
  if (!Never(aReport.rootNotAfter)) CertificateRow(out, "root (earliest)", aReport.rootNotAfter);
  out << "</table>\n<h2>Servers</h2>\n<table><tr><th>Server</th><th>Last success</th><th>Last failure</th>"
         "<th>State</th></tr>\n";
  for (const TStatusServerRow& row : aReport.servers) {
    out << "<tr><td>" << EscapeMarkup(row.server) << "</td><td>"
        << (Never(row.contact.lastSuccess) ? "never" : Clock(row.contact.lastSuccess)) << "</td><td>"
        << (Never(row.contact.lastFailure) ? "none"
                                            : Clock(row.contact.lastFailure) + " " + EscapeMarkup(row.contact.failure))
        << "</td><td>" << EscapeMarkup(row.state) << "</td></tr>\n";
  }
  out << "</table>\n<h2>Recent calls</h2>\n<table><tr><th>Time</th><th>Operation</th><th>Code</th><th>Outcome</th>"
         "<th>ms</th></tr>\n";
  for (const TRecentCall& call : aReport.calls) {
    out << "<tr><td>" << Clock(call.started) << "</td><td>" << EscapeMarkup(call.operation) << "</td><td>"
        << EscapeMarkup(call.hospitalCode) << "</td><td>" << EscapeMarkup(call.outcome) << "</td><td>"
        << Milliseconds(call.duration) << "</td></tr>\n";
  }
  out << "</table>\n</body></html>\n";
  return out.str();
}

std::string StatusJson(const TStatusReport& aReport) {
  std::ostringstream out;
  out << "{\"version\":" << Json(aReport.version) << ",\"registered\":" << Json(aReport.registered)
      << ",\"certificates\":{\"client\":{\"notAfter\":" << Iso(aReport.clientNotAfter)
      << ",\"daysLeft\":" << DaysLeft(aReport.clientNotAfter) << "}";
  if (!Never(aReport.rootNotAfter))
    out << ",\"root\":{\"notAfter\":" << Iso(aReport.rootNotAfter) << ",\"daysLeft\":" << DaysLeft(aReport.rootNotAfter)
        << "}";
  out << "},\"servers\":[";
  for (std::size_t i = 0; i < aReport.servers.size(); ++i) {
    const TStatusServerRow& row = aReport.servers[i];
    out << (i ? "," : "") << "{\"server\":" << Json(row.server) << ",\"state\":" << Json(row.state)
        << ",\"lastSuccess\":" << Iso(row.contact.lastSuccess) << ",\"lastFailure\":" << Iso(row.contact.lastFailure)
        << ",\"failure\":" << Json(row.contact.failure) << "}";
  }
  out << "],\"calls\":[";
  for (std::size_t i = 0; i < aReport.calls.size(); ++i) {
    const TRecentCall& call = aReport.calls[i];
    out << (i ? "," : "") << "{\"time\":" << Iso(call.started) << ",\"operation\":" << Json(call.operation)
        << ",\"hospitalCode\":" << Json(call.hospitalCode)
        << ",\"result\":" << Json(std::string(CallResultName(call.result)))
        << ",\"outcome\":" << Json(call.outcome) << ",\"ms\":" << Milliseconds(call.duration) << "}";
  }
  out << "]}\n";
  return out.str();
}

}  // namespace relay
