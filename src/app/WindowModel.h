// What the relay's main window does, apart from any toolkit: program start, Start Server / Stop,
// Add, a chosen file, the controls locked while listening, the captions, whom the certificate is
// registered to, and what the calls show (the most recent calls and each server's last success
// and failure). A view draws the controls, hands their events here and carries out what the model
// asks through WindowView. It runs its own relay, through the one start every host uses.
#pragma once
#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/WindowView.h"
#include "core/CertificateIdentity.h"
#include "core/RelayStart.h"
#include "core/SettingsFile.h"
#include "log/RecentCalls.h"

namespace relay {

class Relay;

// How often a view asks for a refresh: calls end on the listener's threads and go into the bounded
// record, and the window reads it at most this often, so a flood of calls never floods the window.
inline constexpr std::chrono::milliseconds kRefreshInterval(250);

// The columns of the two tables.
inline const TableRow kRecentCallColumns = {"Time", "Operation", "Code", "Duration", "Server or failure"};
inline const TableRow kServerColumns = {"Server", "Last success", "State", "Last failure"};

// The entry fields, server list and browse buttons locked while listening, in the order they are switched.
inline constexpr std::array<WindowControl, 9> kLockedWhileListening = {
    WindowControl::Edit1,      WindowControl::edtPemKeyPhrase, WindowControl::fileClientPEM,
    WindowControl::fileKeyPEM, WindowControl::fileRootPEM,     WindowControl::memServers,
    WindowControl::SpeedButton1, WindowControl::SpeedButton2,  WindowControl::SpeedButton3};

class WindowModel {
 public:
  // The settings file lies in settingsFolder (ending with a separator), and the error box is titled
  // after the executable.
  WindowModel(const std::string& executablePath, const std::string& settingsFolder, WindowView& aView);
  ~WindowModel();
  WindowModel(const WindowModel&) = delete;
  WindowModel& operator=(const WindowModel&) = delete;

  // Program start and FormCreate: the captions, the settings file's paths and servers. Call once,
  // after the view's controls exist.
  void Create();

  // Events of the view. An error a handler raises ends it and is shown in the error box.
  // Every edit of an entry: the relay's fields follow it at once.
  void TextChanged(WindowControl anEntry, const std::string& aText);
  void StartStopClick();  // BitBtn1Click
  void AddServerClick();  // zClick
  // A file the operator chose in the browse dialog of aButton (SpeedButton1..3); cancel: no call.
  void FileChosen(WindowControl aButton, const std::string& aFileName);  // SpeedButton1Click
  // Every kRefreshInterval: redraws what changed since the last refresh, nothing else.
  void Refresh();

 private:
  friend class WindowModelPeer;

  template <typename Handler>
  void Guarded(Handler&& aHandler);
  void FormCreate();
  void Start();
  RelayStart StartListening(const RelayStart& aChecked);
  void Stop();
  void SaveAndUnregister();
  void Listening(int aPort);  // ROIndyHTTPServerAfterServerActivate
  void Stopped();             // ROIndyHTTPServerAfterServerDeactivate
  void SetEntry(WindowControl anEntry, const std::string& aText);
  StoredSettings Fields() const;

  void ReadCertificateIdentity();
  void SetRegisteredHospitalCode(const std::string& aCode);
  void ShowCertSubject(const std::string& aName);
  void ShowCertificateExpiry(std::chrono::system_clock::time_point aNotAfter);
  void ShowCertificateInUse();
  void ShowServers();
  void ShowUnencryptedMark();
  void ShowSessionReuse(bool aReuse);
  void ShowRecentCalls();
  void ShowServerStates();

  WindowView& fView;
  std::string fErrorBoxTitle;
  SettingsFile fSettingsFile;
  bool fListening = false;
  // What the entries hold, as the view last reported it.
  std::string fEdit1, fClientPEM, fKeyPEM, fPassPhrase, fRootPEM;
  std::vector<std::string> fServerLines;  // the lines memServers shows
  std::string fCertSubject;               // what lblCertSubject shows
  std::chrono::system_clock::time_point fShownCertificateEnd{};  // the end the expiry line was shown for
  RecentCalls fRecentCalls;
  RecentCalls::SnapshotList fShown;            // what the calls table shows
  std::vector<TableRow> fShownServerRows;  // what the servers table shows
  X509Certificate ElX509Certificate1;
  std::unique_ptr<Relay> fRelay;  // last: its listener's calls end into fRecentCalls
};

}  // namespace relay
