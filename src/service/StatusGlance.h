// What the status page says at a glance: a level and words for each certificate and server, and
// the findings an operator should act on, the most urgent first. The words carry the meaning; the
// page's colours only repeat it.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "service/StatusPage.h"

namespace relay {

enum class GlanceLevel { kOk, kWarning, kCritical };

// "ok", "warning", "critical": the page's class names and the JSON's values.
std::string_view GlanceLevelName(GlanceLevel aLevel);

struct Glance {
  GlanceLevel level = GlanceLevel::kOk;
  std::string words;  // "valid", "ends within 30 days", "up", "resting, 4 min 10 s left", ...
};

// A certificate valid for more than 30 days, ending within 30 or within 7, or ended.
Glance CertificateGlance(std::chrono::system_clock::time_point aNotAfter, std::chrono::system_clock::time_point aNow);

// Up, or resting with the time left.
Glance ServerGlance(const StatusServerRow& aServer, std::chrono::system_clock::time_point aNow);

// The minutes of calls the page's verdict on failing calls looks at: the bucket of now and the one before.
inline constexpr int kRecentFailureMinutes = 20;
// More calls than this share ending in a fault or refusal is worth a look, as the alert rules hold.
inline constexpr double kFailingShare = 0.05;

struct Finding {
  GlanceLevel level;
  std::string text;  // what is wrong and what to do
};

// What needs a look, the most urgent first; empty when all is well.
std::vector<Finding> Findings(const StatusReport& aReport);

// The page's first line when all is well.
std::string AllIsWellText(const StatusReport& aReport);

// "4 min 10 s", "2 h 5 min", "12 s".
std::string TimeLeftText(std::chrono::system_clock::duration aLeft);

}  // namespace relay
