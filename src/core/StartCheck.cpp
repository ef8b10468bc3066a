/*
 * Tests the stored settings one after another and turns each expected failure into a single
 * exception type with a message for the operator. The main check fills one identity value on the
 * way: names from the client certificate first, then the plain http flag, the client's end date
 * and the dates of the roots. The TLS context comes last, built from files that have already
 * passed. The remaining functions check single settings values or turn the results into log text.
 */
#include "core/StartCheck.h"

#include <openssl/err.h>
#include <openssl/pem.h>

#include <algorithm>
#include <ctime>
#include <memory>

#include "core/CertificateIdentity.h"
#include "client/CertificateDates.h"
#include "client/HTTPUrl.h"
#include "client/UpstreamTLS.h"
#include "log/RelayLog.h"
#include "platform/DateTime.h"
#include "platform/Files.h"
#include "platform/StringUtils.h"

namespace relay {
namespace {

using BioPtr = std::unique_ptr<BIO, decltype(&BIO_free)>;
using X509Ptr = std::unique_ptr<X509, decltype(&X509_free)>;
using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// Being noreturn, it may end a function that returns a value, or a catch block, without a return
// after it.
[[noreturn]] void Refuse(std::string text) { throw ERelaySettingsError(std::move(text)); }

using Time = std::chrono::system_clock::time_point;

// A certificate outside its validity is refused by every insurer: the relay would only seem to work.
void CheckClientDates(X509* aCertificate, RelayIdentity& anIdentity) {
  // One clock reading serves both comparisons. The start instant counts as valid and the end
  // instant as expired.
  const Time now = std::chrono::system_clock::now();
  const Time notBefore = NotBefore(aCertificate);
  anIdentity.clientNotAfter = NotAfter(aCertificate);
  if (now >= anIdentity.clientNotAfter)
    Refuse(Format("The client certificate expired on %s.", DateText(anIdentity.clientNotAfter)));
  if (now < notBefore) Refuse(Format("The client certificate is not valid before %s.", DateText(notBefore)));
}

// Reads the bytes in place: they must outlive the returned reader.
BioPtr Memory(const std::string& bytes) {
  return BioPtr(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())), BIO_free);
}

// Checked before the file is opened: a FIFO would hold the open, and with it the start or the
// reload, until someone writes to it.
void RefuseNonRegularFile(const char* setting, const std::string& fileName) {
  const std::string kind = NonRegularFileKind(fileName);
  if (!kind.empty()) Refuse(Format("%s \"%s\" is %s, not a regular file.", setting, fileName, kind));
}

// The file's bytes; a file that cannot be read is refused under the setting's name.
std::string ReadSetting(const char* setting, const std::string& fileName) {
  if (fileName.empty()) Refuse(Format("%s: no file is named.", setting));
  RefuseNonRegularFile(setting, fileName);
  try {
    return LoadFileToMemory(fileName);
  } catch (const EFOpenError& error) {
    Refuse(Format("%s: %s", setting, error.Message()));
  }
}

// Password callback for OpenSSL's PEM readers. It copies at most size bytes and adds no closing
// zero, because the returned length tells OpenSSL where the pass phrase ends.
int GivePassPhrase(char* buffer, int size, int, void* passPhrase) {
  const auto& text = *static_cast<const std::string*>(passPhrase);
  const int length = std::min(size, static_cast<int>(text.size()));
  std::copy_n(text.data(), length, buffer);
  return length;
}

// Fills only the names; the flag and the dates stay at their defaults until the later checks set
// them.
RelayIdentity ReadIdentity(const RelaySettings& settings) {
  std::string pem;
  RefuseNonRegularFile("Client certificate file", settings.clientCertFile);
  try {
    pem = LoadFileToMemory(settings.clientCertFile);
  } catch (const EFOpenError& error) {
    Refuse(error.Message());  // the text the operator has always seen for this file
  }
  X509Certificate reader;
  try {
    if (reader.LoadFromStreamPEM(pem, settings.keyPassPhrase) != 0)
      Refuse(Format("The client certificate file \"%s\" holds no readable certificate.", settings.clientCertFile));
  } catch (const ECertificateError& error) {
    Refuse(Format("The client certificate file \"%s\": %s.", settings.clientCertFile, error.Message()));
  }
  RelayIdentity identity;
  identity.commonName = reader.SubjectName().CommonName;
  identity.hospitalCode = HospitalCodeFromCommonName(identity.commonName);
  // This refusal is what keeps hospitalCode from ever being empty in a returned identity.
  if (identity.hospitalCode.empty())
    Refuse(Format("The client certificate's common name \"%s\" holds no hospital code: the hospital code is the "
                  "text before its first blank.",
                  identity.commonName));
  return identity;
}

bool CheckServerLines(const std::vector<std::string>& lines) {
  bool plain = false, usable = false;
  for (const std::string& line : lines) {
    if (Trim(line).empty()) continue;
    // The call stands left of the || so that it runs for every line. The other way round, the
    // first http line would short-circuit it and later lines would go unchecked.
    plain = CheckServerLine(line) || plain;
    usable = true;
  }
  if (!usable) Refuse("Add at least one https:// server.");
  return plain;
}

void CheckKey(const RelaySettings& settings, RelayIdentity& identity) {
  std::string keyPem = ReadSetting("Key file", settings.keyFile);
  // A copy, because the callback argument is a plain void pointer and the settings are const.
  std::string passPhrase = settings.keyPassPhrase;
  BioPtr keyBio = Memory(keyPem);
  KeyPtr key(PEM_read_bio_PrivateKey(keyBio.get(), nullptr, GivePassPhrase, &passPhrase), EVP_PKEY_free);
  // OpenSSL keeps its errors in a queue per thread; one left here could be taken for the failure
  // of a later TLS call on this thread.
  ERR_clear_error();
  if (!key) {
    // Both common encrypted PEM forms carry this word in their header lines, so its presence puts
    // the failure down to the pass phrase rather than to the file.
    if (keyPem.find("ENCRYPTED") != std::string::npos) Refuse("The key file does not open with this pass phrase.");
    Refuse(Format("The key file \"%s\" holds no readable private key.", settings.keyFile));
  }
  // The certificate a connection presents: the first one of the client certificate file.
  const std::string certPem = LoadFileToMemory(settings.clientCertFile);
  BioPtr certBio = Memory(certPem);
  X509Ptr certificate(PEM_read_bio_X509(certBio.get(), nullptr, GivePassPhrase, &passPhrase), X509_free);
  // A certificate that cannot be read leaves a null pointer and makes this false, so the date
  // check below never gets a null.
  bool matches = certificate && X509_check_private_key(certificate.get(), key.get()) == 1;
  ERR_clear_error();
  if (!matches) Refuse("The key does not belong to the client certificate.");
  CheckClientDates(certificate.get(), identity);
}

// The subject in RFC 2253 form, its UTF-8 kept as it is.
std::string SubjectText(X509* aCertificate) {
  BioPtr text(BIO_new(BIO_s_mem()), BIO_free);
  X509_NAME_print_ex(text.get(), X509_get_subject_name(aCertificate), 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
  char* bytes = nullptr;
  const long length = BIO_get_mem_data(text.get(), &bytes);
  // The bytes belong to the BIO and have no closing zero, so they are copied by length before it
  // is freed.
  return std::string(bytes, static_cast<std::size_t>(length));
}

// An empty root file name leaves only the system's trusted roots, which is a valid choice. A root
// that has not begun or has ended trusts nothing today, so only the others give the roots' end.
void CheckRoot(const RelaySettings& settings, RelayIdentity& identity) {
  if (settings.rootCertFile.empty()) return;
  const std::string rootPem = ReadSetting("Root certificate file", settings.rootCertFile);
  BioPtr bio = Memory(rootPem);
  const Time now = std::chrono::system_clock::now();
  bool any = false, validToday = false;
  // The reader moves on one certificate per call and returns null at the end of the text or at a
  // block it cannot read. Either way the loop stops with an error queued, which is cleared below.
  while (X509Ptr root{PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr), X509_free}) {
    any = true;
    const Time notBefore = NotBefore(root.get()), notAfter = NotAfter(root.get());
    if (now >= notAfter) identity.endedRoots.push_back({SubjectText(root.get()), notAfter});
    if (now < notBefore || now >= notAfter) continue;
    // validToday also tells whether rootNotAfter holds a real date yet; its default, the clock's
    // epoch, would win every min. Roots with 900, 400 and -5 days left give 900, then 400, and the
    // last is only listed as ended.
    identity.rootNotAfter = validToday ? std::min(identity.rootNotAfter, notAfter) : notAfter;
    validToday = true;
  }
  ERR_clear_error();
  if (!any)
    Refuse(Format("The root certificate file \"%s\" holds no certificate in PEM form.", settings.rootCertFile));
  if (!validToday)
    Refuse(Format("None of the root certificates in \"%s\" is valid today.", settings.rootCertFile));
}

// The same path a relayed call takes, so the context built here is the one the first call finds.
void BuildUpstreamContext(const RelaySettings& settings, SSLContextCache* contexts) {
  UpstreamTLS handler = MakeUpstreamTLS(settings, contexts);
  try {
    // Called for its effect; a failure surfaces here as a refused start instead of in the first
    // relayed call.
    handler.Context();
  } catch (const Exception& error) {
    Refuse("The upstream TLS settings are refused: " + error.Message());
  }
}

}  // namespace

bool CheckServerLine(const std::string& line) {
  const std::string address = Trim(line);
  if (!StartsText("https://", address) && !StartsText("http://", address))
    Refuse(Format("The server line \"%s\" is neither an https:// nor an http:// address.", address));
  try {
    // The result is dropped: only whether parsing throws matters.
    ParseHTTPUrl(address);
  } catch (const EConvertError&) {
    Refuse(Format("The server line \"%s\" is not a valid address.", address));
  }
  // One of the two schemes has matched by now, so not https means plain http.
  return !StartsText("https://", address);
}

int DaysLeft(std::chrono::system_clock::time_point aNotAfter, std::chrono::system_clock::time_point aNow) {
  const auto left = std::chrono::duration_cast<std::chrono::seconds>(aNotAfter - aNow);
  // Adding a day less one second rounds up: 1 second left gives 86400 / 86400 = 1, 86400 seconds
  // still give 1, and 86401 give 2. One second past the end gives 86398 / 86400 = 0.
  return static_cast<int>((left.count() + 86399) / 86400);
}

void LogCertificateExpiry(const RelayIdentity& anIdentity) {
  const int days = DaysLeft(anIdentity.clientNotAfter);
  // Because days are rounded up, 29 days and one second count as 30 and stay silent, while exactly
  // 29 days warn. A certificate already past its end also warns, with 0 or a negative number.
  if (days >= kCertificateWarningDays) return;
  LogWarning(LogLine("certificate-expiring")
                 .Add("certificate", "client")
                 .Add("days", std::to_string(days))
                 .Add("not-after", DateText(anIdentity.clientNotAfter)));
}

void LogEndedRoots(const RelayIdentity& anIdentity) {
  for (const EndedCertificate& root : anIdentity.endedRoots)
    LogWarning(LogLine("certificate-expired")
                   .Add("certificate", "root")
                   .Add("subject", root.subject)
                   .Add("not-after", DateText(root.notAfter)));
}

std::vector<SourceNetwork> CheckAllowedSources(const std::optional<std::string>& aList) {
  // An empty result means every source may connect, so it is returned only for an absent list; a
  // list that parses to nothing is refused below.
  if (!aList) return {};
  std::vector<SourceNetwork> sources;
  try {
    sources = ParseSourceNetworks(*aList);
  } catch (const EConvertError& error) {
    Refuse(Format("The sources allowed to connect ([LISTENER] ALLOW) hold %s.", error.Message()));
  }
  if (sources.empty()) Refuse("The [LISTENER] ALLOW line allows no source; remove the line to allow every source.");
  return sources;
}

std::string AllowedSourcesText(const std::vector<SourceNetwork>& aSources) {
  if (aSources.empty()) return "every source";
  // Five sources give "5: " and the first three, then ", ..."; exactly three are named without the
  // dots.
  constexpr std::size_t kNamed = 3;
  std::string text = std::to_string(aSources.size()) + ": ";
  for (std::size_t i = 0; i < std::min(aSources.size(), kNamed); ++i) text += (i ? ", " : "") + aSources[i].Text();
  if (aSources.size() > kNamed) text += ", ...";
  return text;
}

bool CheckSessionReuse(const std::string& aValue) {
  const std::string value = Trim(aValue);
  // Blanks around the value are ignored, but the rest must match exactly: "01" or "yes" is
  // refused.
  if (value.empty() || value == "0") return false;
  if (value == "1") return true;
  Refuse(Format("The session reuse setting ([UPSTREAM] SESSIONREUSE) is \"%s\"; it may be 0 or 1.", value));
}

RelayIdentity CheckRelayStart(const RelaySettings& settings, SSLContextCache* contexts) {
  // Must come first, as the later checks write into this identity. The key and root checks precede
  // the context so that a bad file is refused by its own message, not by a general TLS one.
  RelayIdentity identity = ReadIdentity(settings);
  identity.sendsUnencrypted = CheckServerLines(settings.servers);
  CheckKey(settings, identity);
  CheckRoot(settings, identity);
  BuildUpstreamContext(settings, contexts);
  return identity;
}

}  // namespace relay
