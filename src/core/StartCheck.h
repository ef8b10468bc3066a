// The checks a relay must pass before it listens: usable server lines, a readable client
// certificate that names a hospital code, a key that opens with the pass phrase and belongs to
// the certificate, readable root certificates, and the upstream TLS context built from them.
// The window and the service mode both run them, so they know nothing of either.
#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "client/CertificateDates.h"
#include "contract/RelaySettings.h"
#include "platform/Exceptions.h"
#include "http/ConnectionLimits.h"

namespace relay {

// A relay setting that cannot work; the message names the setting and why, in plain words.
RELAY_EXCEPTION_CLASS(ERelaySettingsError, Exception)

// A certificate past its end, as the log names it.
struct EndedCertificate {
  std::string subject;  // one line, e.g. CN=Old Root,O=Example
  std::chrono::system_clock::time_point notAfter{};
};

struct RelayIdentity {
  std::string commonName;    // of the client certificate's subject
  std::string hospitalCode;  // never empty
  bool sendsUnencrypted = false;  // a server line is a plain http address
  std::chrono::system_clock::time_point clientNotAfter{};  // the client certificate's end
  std::chrono::system_clock::time_point rootNotAfter{};  // the earliest end of the roots valid today; none: 0
  std::vector<EndedCertificate> endedRoots;  // of the root file, in its order
};

// Days a certificate has left before the operator is warned of its end.
inline constexpr int kCertificateWarningDays = 30;

// Begun days from aNow to aNotAfter; 0 or less once it has passed.
int DaysLeft(std::chrono::system_clock::time_point aNotAfter,
             std::chrono::system_clock::time_point aNow = std::chrono::system_clock::now());

// Logs certificate-expiring for the client certificate when it ends within the warning days.
void LogCertificateExpiry(const RelayIdentity& anIdentity);

// Logs certificate-expired for each ended root of the root file. Meant for Start and reload only:
// a harmless old root left in the bundle is named then, not in every daily reminder.
void LogEndedRoots(const RelayIdentity& anIdentity);

// Refuses a server line that is not an https or http address (scheme letters in any case,
// blanks around it ignored). Returns true when it is plain http; a blank line is not checked.
bool CheckServerLine(const std::string& line);

// The sources allowed to connect, from the settings file's list (absent: every source); raises
// ERelaySettingsError naming the entry that is neither an address nor a network, and for a list
// present but empty, which would otherwise read as "everyone".
std::vector<SourceNetwork> CheckAllowedSources(const std::optional<std::string>& aList);

// For the log: "every source", or how many are allowed and the first few.
std::string AllowedSourcesText(const std::vector<SourceNetwork>& aSources);

// Whether upstream TLS sessions are resumed, from the settings file's value: "1" yes, empty or "0"
// no; anything else raises ERelaySettingsError.
bool CheckSessionReuse(const std::string& aValue);

// Runs every check in turn and raises ERelaySettingsError at the first that fails. The upstream
// TLS context is built exactly as a relayed call builds it, and kept in contexts for the calls.
RelayIdentity CheckRelayStart(const RelaySettings& settings, SSLContextCache* contexts = nullptr);

}  // namespace relay
