/*
 * Converts certificate times to time points and those to date text, through UTC calendar fields
 * both ways, so the machine's time zone shifts no date.
 */
#include "client/CertificateDates.h"

#include <ctime>

#include "platform/DateTime.h"

namespace relay {

std::chrono::system_clock::time_point CertificateTime(const ASN1_TIME* aTime) {
  std::tm parts{};
  ASN1_TIME_to_tm(aTime, &parts);
  return std::chrono::system_clock::from_time_t(UtcTimeFromCalendar(parts));
}

std::string DateText(std::chrono::system_clock::time_point aTime) {
  const std::time_t time = std::chrono::system_clock::to_time_t(aTime);
  const std::tm parts = UtcCalendar(time);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &parts);
  return text;
}

}  // namespace relay
