#include "client/CertificateDates.h"

#include <ctime>

#include "platform/DateTime.h"

namespace relay {

std::chrono::system_clock::time_point CertificateTime(const ASN1_TIME* aTime) {
  std::tm parts{};
  ASN1_TIME_to_tm(aTime, &parts);
  return std::chrono::system_clock::from_time_t(UtcTimeFromCalendar(parts));
}

}  // namespace relay
