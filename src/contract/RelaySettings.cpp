#include "contract/RelaySettings.h"

namespace relay {

TRelaySettings TRelayState::RelaySettings() const {
  std::lock_guard lock(fLock);
  return fSettings;
}

void TRelayState::SetRelaySettings(TRelaySettings settings) {
  std::lock_guard lock(fLock);
  fSettings = std::move(settings);
}

std::string TRelayState::KeyPassPhrase() const {
  std::lock_guard lock(fLock);
  return fSettings.keyPassPhrase;
}

std::string TRelayState::RegisteredHospitalCode() const {
  std::lock_guard lock(fLock);
  return fRegisteredHospitalCode;
}

void TRelayState::SetRegisteredHospitalCode(std::string code) {
  std::lock_guard lock(fLock);
  fRegisteredHospitalCode = std::move(code);
}

TRelayState& RelayState() {
  static TRelayState state;
  return state;
}

}  // namespace relay
