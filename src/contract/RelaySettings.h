// The operator's relay fields and the registered hospital code, shared between the window (the
// only writer) and every relayed call. One lock guards both and is held only while values are
// copied, so a reader always sees whole values.
#pragma once
#include <mutex>
#include <string>
#include <vector>

namespace relay {

struct TRelaySettings {
  std::vector<std::string> servers;  // the server list's lines, as shown
  std::string clientCertFile;
  std::string keyFile;
  std::string keyPassPhrase;
  std::string rootCertFile;
};

class TRelayState {
 public:
  TRelaySettings RelaySettings() const;
  void SetRelaySettings(TRelaySettings settings);
  // Runs edit on the settings under the lock, for a change of one field.
  template <typename Edit>
  void UpdateRelaySettings(Edit&& edit) {
    std::lock_guard lock(fLock);
    edit(fSettings);
  }
  std::string KeyPassPhrase() const;

  std::string RegisteredHospitalCode() const;
  void SetRegisteredHospitalCode(std::string code);

 private:
  mutable std::mutex fLock;
  TRelaySettings fSettings;
  std::string fRegisteredHospitalCode;
};

// The process-wide instance.
TRelayState& RelayState();

}  // namespace relay
