/*
 * Supplies the one relay that fuzz inputs run against, wired to an in-process upstream instead of
 * a network client. RelayOf builds it on the first call, registers the hospital code and returns
 * the same object afterwards, so relay state carries over from one input to the next. The
 * upstream's claim operations go through one helper that either throws or hands back the last
 * parameter, which makes the reply depend on the input.
 */
#include "FuzzRelay.h"

#include "contract/HalcyraLibrary_Intf.h"

namespace relay::fuzz {

namespace {

// Answers every operation at once; the user name "fault" gets the contract's exception, so the
// fault path is reached as well as the reply path.
class StandInUpstream : public IHalcyraService {
 public:
  std::string GetServerDateTime() override { return "2026-01-01T00:00:00"; }
  std::string isClaimEligible(const std::string& pUserName, const std::string&, const std::string&,
                              const std::string&, const std::string&, const std::string&, const std::string&,
                              const std::string&, const std::string&, const std::string&, const std::string&,
                              const std::string&, const std::string&, const std::string&, const std::string&,
                              const std::string&, const std::string&, const std::string&, const std::string&,
                              const std::string&, const std::string&, const std::string&, const std::string&,
                              const std::string&, const std::string&, const std::string&,
                              const std::string& pIsFinal) override {
    return Answer(pUserName, pIsFinal);
  }
  std::string QovixUpload(const std::string& pUserName, const std::string&, const std::string&,
                          const std::string& pXML) override {
    return Answer(pUserName, pXML);
  }
  std::string GetUploadedClaimsMap(const std::string& pUserName, const std::string&, const std::string&,
                                   const std::string& pReceiptTicketNumber) override {
    return Answer(pUserName, pReceiptTicketNumber);
  }
  bool QovixFileCheck(const std::string& pUserName, const std::string&, const std::string&,
                      const std::string& pXML) override {
    // Answer runs first, so the user "fault" throws here too; otherwise an empty pXML gives false
    // and any other text true.
    return !Answer(pUserName, pXML).empty();
  }

 private:
  static std::string Answer(const std::string& aUserName, const std::string& aValue) {
    // The match is exact: "fault:1" is an ordinary user and gets its value back.
    if (aUserName == "fault") throw HalcyraException("upstream refused", 7, aValue);
    return aValue;
  }
};

}  // namespace

Relay& RelayOf() {
  static const std::unique_ptr<Relay> relay = [] {
    // The factory ignores the service it is given, so the upstream does not depend on the relay's
    // settings.
    auto made = std::make_unique<Relay>("", 0, [](HalcyraService&) { return std::make_shared<StandInUpstream>(); });
    made->Apply({{}, kHospitalCode});
    return made;
  }();
  return *relay;
}

}  // namespace relay::fuzz
