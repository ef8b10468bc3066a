/*
 * Turns the window's events into changes of the settings and the relay, and reports each result
 * through WindowView without touching a control itself. The entries' text and the server lines are
 * held in the model and copied into the relay's configuration on each change, so the two stay in
 * step. Create() must run after the constructor, which does not call the view. After that,
 * StartStopClick() switches between listening and stopped on fListening, while Refresh() pulls
 * recent calls, server states and the certificate in use from the relay's side and redraws only
 * what changed.
 */
#include "app/WindowModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <exception>

#include "client/ServerRests.h"
#include "core/ApplicationInfo.h"
#include "core/Relay.h"
#include "core/RelayStart.h"
#include "core/StartCheck.h"
#include "log/RelayLog.h"
#include "platform/BuildSettings.h"
#include "platform/DateTime.h"
#include "platform/OpenSSLVersion.h"
#include "platform/PortHolder.h"
#include "platform/StringUtils.h"
#include "platform/Version.h"

namespace relay {
namespace {

// Shared by Create() and Stopped(), so the button reads the same before the first start and after
// each stop.
constexpr const char* kStartCaption = "Start Server";
constexpr int kListenerPort = 8098;

// Local time without a date, so calls a day apart can look alike: five past nine and three seconds
// gives "09:05:03".
std::string TimeOfDay(std::chrono::system_clock::time_point aTime) {
  const std::tm local = LocalCalendar(std::chrono::system_clock::to_time_t(aTime));
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

// Rounds to the nearest whole millisecond, halves upward for a positive duration: 1.5 ms gives "2
// ms", 0.4 ms gives "0 ms".
std::string Milliseconds(std::chrono::nanoseconds aDuration) {
  return std::to_string(std::llround(std::chrono::duration<double, std::milli>(aDuration).count())) + " ms";
}

// The newline goes before each line but the first, so the text has none at its end and an empty
// list gives an empty text.
std::string Joined(const std::vector<std::string>& aLines) {
  std::string text;
  for (std::size_t i = 0; i < aLines.size(); ++i) text += (i ? "\n" : "") + aLines[i];
  return text;
}

}  // namespace

// The relay is made here and not at the first start, because entry changes are passed to it even
// while nothing listens.
WindowModel::WindowModel(const std::string& executablePath, const std::string& settingsFolder, WindowView& aView)
    : fView(aView),
      fErrorBoxTitle(ApplicationTitle(executablePath)),
      fSettingsFile(settingsFolder),
      fRelay(std::make_unique<Relay>(std::string(), kListenerPort)) {}

// Closing the window ends the listener with the relay, without showing a status change.
WindowModel::~WindowModel() = default;

// Only exceptions derived from std::exception end here. What the handler did before it threw is
// not undone, so handlers put their steps in an order that can stop halfway.
template <typename Handler>
void WindowModel::Guarded(Handler&& aHandler) {
  try {
    aHandler();
  } catch (const std::exception& e) {
    fView.ShowError(fErrorBoxTitle, ErrorBoxText(e.what()));
  }
}

// The fixed texts are set before the settings are read and outside Guarded(), so a settings file
// that fails to load still leaves a window in its stopped state behind the error box.
void WindowModel::Create() {
  fView.SetText(WindowControl::Label2, "Server not running");
  fView.SetText(WindowControl::lblUnencrypted, "Sends unencrypted: a server line is a plain http:// address");
  fView.SetVisible(WindowControl::lblUnencrypted, false);
  SetEntry(WindowControl::Edit1, build::kDefaultUpstreamUrl);
  // Stands until a start has read the real setting from the file.
  ShowSessionReuse(false);
  fView.SetVisible(WindowControl::lblCertExpiry, false);
  fView.SetText(WindowControl::BitBtn1, kStartCaption);
  Guarded([this] { FormCreate(); });
}

void WindowModel::FormCreate() {
  fView.SetText(WindowControl::ProxyFormMain, std::string("Qovix Proxy Server - Version ") + kVersion);
  const StoredSettings stored = fSettingsFile.Load();
  // Appends to the list instead of replacing it, so a second run would show the stored servers
  // twice.
  fServerLines.insert(fServerLines.end(), stored.servers.begin(), stored.servers.end());
  ShowServers();
  SetEntry(WindowControl::fileClientPEM, stored.clientCertFile);
  SetEntry(WindowControl::fileKeyPEM, stored.keyFile);
  SetEntry(WindowControl::fileRootPEM, stored.rootCertFile);
  // SetEntry() has already passed on the three file names; this also hands over the servers, which
  // no entry carries.
  fRelay->Apply({{fServerLines, fClientPEM, fKeyPEM, fPassPhrase, fRootPEM}, {}});
}

// Edit1 is only remembered for AddServerClick() and matches no row of the table below, so typing a
// server line does not reach the relay. A control that is in neither place is ignored.
void WindowModel::TextChanged(WindowControl anEntry, const std::string& aText) {
  if (anEntry == WindowControl::Edit1) fEdit1 = aText;
  // The entries that hold a relay field, and where the window keeps their text.
  static constexpr struct {
    WindowControl entry;
    std::string WindowModel::*text;
    std::string RelaySettings::*field;
  } kRelayEntries[] = {{WindowControl::fileClientPEM, &WindowModel::fClientPEM, &RelaySettings::clientCertFile},
                       {WindowControl::fileKeyPEM, &WindowModel::fKeyPEM, &RelaySettings::keyFile},
                       {WindowControl::edtPemKeyPhrase, &WindowModel::fPassPhrase, &RelaySettings::keyPassPhrase},
                       {WindowControl::fileRootPEM, &WindowModel::fRootPEM, &RelaySettings::rootCertFile}};
  for (const auto& relayEntry : kRelayEntries) {
    if (relayEntry.entry != anEntry) continue;
    this->*relayEntry.text = aText;
    // Every change of a relay field reaches the configuration relayed calls take.
    fRelay->Update([&](RelayConfig& config) { config.settings.*relayEntry.field = aText; });
  }
}

// Shows the text and takes it as the operator's edit, whether or not the view reports it back.
void WindowModel::SetEntry(WindowControl anEntry, const std::string& aText) {
  // The model is updated first; if the view then reports the change back, the same text is merely
  // stored again.
  TextChanged(anEntry, aText);
  fView.SetText(anEntry, aText);
}

// fListening changes only in Listening() and Stopped(), the last step of each path, so after a
// press that failed earlier the next one tries the same action again.
void WindowModel::StartStopClick() {
  Guarded([this] { fListening ? Stop() : Start(); });
}

// The pass phrase is left out, so saving these fields never hands it to the settings file. The
// settings that no entry feeds keep their defaults here.
StoredSettings WindowModel::Fields() const { return {fClientPEM, fKeyPEM, fRootPEM, fServerLines}; }

// Both Start and Stop save what the window shows and forget whom the certificate was registered to.
void WindowModel::SaveAndUnregister() {
  // Saving comes first: if it throws, the shown name and the registered code stay as they were and
  // the press ends.
  fSettingsFile.Save(Fields());
  LogSettingsSaved(fSettingsFile.FileName());
  ShowCertSubject({});
  fView.SetVisible(WindowControl::lblCertExpiry, false);
  SetRegisteredHospitalCode({});
}

void WindowModel::Start() {
  try {
    SaveAndUnregister();
    // What the window shows, with the hand-written settings of the file it was just saved to.
    StoredSettings stored = Fields();
    // allowedSources and sessionReuse have no entry in the window. Without this copy the relay
    // would start with their defaults, whatever the file says.
    const StoredSettings file = fSettingsFile.Load();
    stored.allowedSources = file.allowedSources;
    stored.sessionReuse = file.sessionReuse;
    const RelayStart checked = CheckRelaySettings(stored, fPassPhrase);
    // Logged before the port is opened, so the warnings are in the log even when listening then
    // fails.
    LogCertificateExpiry(checked.identity);
    LogEndedRoots(checked.identity);
    const RelayStart start = StartListening(checked);
    ShowCertSubject(start.identity.commonName);
    ShowCertificateExpiry(start.identity.clientNotAfter);
    ShowSessionReuse(start.settings.sessionReuse);
    Listening(start.port);
  } catch (const std::exception& error) {
    // Logged here and thrown on, so that Guarded() still shows the same text to the operator.
    LogStartRefused(error.what());
    throw;
  }
}

// A port another program holds is named with that program, so the operator knows what to stop.
RelayStart WindowModel::StartListening(const RelayStart& aChecked) {
  try {
    return StartRelay(*fRelay, aChecked);
  } catch (const ESocketError& error) {
    const int listening = fRelay->Server().Port();
    const std::optional<PortHolder> holder = FindPortHolder(listening, kWindowsServiceName);
    // With no holder found, the original socket error goes on unchanged; otherwise its message
    // stays as the first line and the holder is named on the second.
    if (!holder) throw;
    const std::string port = "Port " + std::to_string(listening);
    const std::string process = holder->program + ", process " + std::to_string(holder->process);
    if (!holder->service.empty())
      throw ESocketError(error.Message() + "\n" + port + " is held by the Windows service " + holder->service + " (" +
                         process + "): stop the service first (sc stop " + holder->service +
                         "), or leave the relay to it.");
    throw ESocketError(error.Message() + "\n" + port + " is held by " + process + ": stop that program first.");
  }
}

// A certificate file that cannot be opened ends the press there: the relay goes on listening.
void WindowModel::Stop() {
  SaveAndUnregister();
  // If this throws, fListening is still true and the button still stops, but the settings are
  // already saved and the shown name and registered code already cleared.
  ReadCertificateIdentity();
  StopRelay(*fRelay);
  Stopped();
}

void WindowModel::Listening(int aPort) {
  // Set before ShowUnencryptedMark(), which reads it; in the other order the mark would stay
  // hidden after a start.
  fListening = true;
  fView.SetText(WindowControl::Label2, "Server started... Listening on Port " + std::to_string(aPort));
  fView.SetText(WindowControl::BitBtn1, "Stop");
  ShowUnencryptedMark();
  for (WindowControl control : kLockedWhileListening) fView.SetEnabled(control, false);
  LogListenerStarted(aPort);
}

void WindowModel::Stopped() {
  // Cleared before ShowUnencryptedMark(), which then hides the mark whatever the server lines are.
  fListening = false;
  fView.SetText(WindowControl::Label2, "Server not running");
  fView.SetText(WindowControl::BitBtn1, kStartCaption);
  ShowUnencryptedMark();
  for (WindowControl control : kLockedWhileListening) fView.SetEnabled(control, true);
  LogListenerStopped();
}

void WindowModel::ShowSessionReuse(bool aReuse) {
  fView.SetText(WindowControl::lblSessionReuse,
                std::string(aReuse ? "TLS sessions are resumed with each server ([UPSTREAM] SESSIONREUSE=1)"
                                   : "Every call makes a full TLS handshake") +
                    " (" + OpenSSLVersion() + ")");
}

void WindowModel::ShowCertSubject(const std::string& aName) {
  // Kept so that ShowCertificateInUse() can tell whether the certificate has changed since it was
  // shown.
  fCertSubject = aName;
  fView.SetText(WindowControl::lblCertSubject, aName);
}

// Within the warning days the operator sees, beside whom the certificate names, how long it has.
void WindowModel::ShowCertificateExpiry(std::chrono::system_clock::time_point aNotAfter) {
  // Stored even when no warning is due; otherwise ShowCertificateInUse() would see a difference at
  // each refresh and redraw.
  fShownCertificateEnd = aNotAfter;
  const int days = DaysLeft(aNotAfter);
  // This only ever shows the label and never hides it, so callers hide an earlier warning first.
  // One day left reads "1 day", none reads "0 days".
  if (days >= kCertificateWarningDays) return;
  fView.SetText(WindowControl::lblCertExpiry, "The certificate expires in " + std::to_string(days) + " day" +
                                             (days == 1 ? "" : "s") + ", on " + DateText(aNotAfter) +
                                             ": install its successor before then.");
  fView.SetVisible(WindowControl::lblCertExpiry, true);
}

// Both the shown name and the registered hospital code come from the certificate's common name.
// The file is read and parsed before either is set, so a failure leaves both as they were.
void WindowModel::ReadCertificateIdentity() {
  const std::string pem = LoadFileToMemory(fClientPEM);
  ElX509Certificate1.LoadFromStreamPEM(pem, fPassPhrase);
  const std::string& commonName = ElX509Certificate1.SubjectName().CommonName;
  ShowCertSubject(commonName);
  SetRegisteredHospitalCode(HospitalCodeFromCommonName(commonName));
}

void WindowModel::SetRegisteredHospitalCode(const std::string& aCode) {
  fRelay->Update([&](RelayConfig& config) { config.registeredHospitalCode = aCode; });
}

void WindowModel::AddServerClick() {
  Guarded([this] {
    // Trim() serves only this test: the line is checked and stored as typed, with any spaces
    // around it.
    if (Trim(fEdit1).empty()) return;
    // If this throws, the list is unchanged and the entry keeps its text, so the operator can
    // correct it.
    CheckServerLine(fEdit1);
    fServerLines.push_back(fEdit1);
    ShowServers();
    fRelay->Update([this](RelayConfig& config) { config.settings.servers = fServerLines; });
    SetEntry(WindowControl::Edit1, {});
    ShowUnencryptedMark();
  });
}

// While listening, an operator must see at a glance that claims may leave the hospital in clear.
void WindowModel::ShowUnencryptedMark() {
  const bool plain = std::any_of(fServerLines.begin(), fServerLines.end(),
                                 [](const std::string& line) { return StartsText("http://", Trim(line)); });
  fView.SetVisible(WindowControl::lblUnencrypted, plain && fListening);
}

// Call after fServerLines has changed: both the text and the state table are built from it.
void WindowModel::ShowServers() {
  fView.SetText(WindowControl::memServers, Joined(fServerLines));
  ShowServerStates();
}

// Goes through SetEntry(), so a chosen file reaches the relay just as a typed name does. Other
// controls are ignored.
void WindowModel::FileChosen(WindowControl aButton, const std::string& aFileName) {
  switch (aButton) {
    case WindowControl::SpeedButton1: SetEntry(WindowControl::fileClientPEM, aFileName); break;
    case WindowControl::SpeedButton2: SetEntry(WindowControl::fileKeyPEM, aFileName); break;
    case WindowControl::SpeedButton3: SetEntry(WindowControl::fileRootPEM, aFileName); break;
    default: break;
  }
}

void WindowModel::Refresh() {
  // Comes first because it renews fShown, from which ShowServerStates() takes each server's last
  // contact.
  ShowRecentCalls();
  ShowServerStates();
  ShowCertificateInUse();
}

// Redrawn from the bounded record only when a call was added since the last look.
void WindowModel::ShowRecentCalls() {
  // The version kept is the snapshot's own, so a call added between this test and the snapshot is
  // shown now and not drawn again.
  if (fRecentCalls.Version() == fShown.version) return;
  fShown = fRecentCalls.Snapshot();
  std::vector<TableRow> rows;
  rows.reserve(fShown.calls.size());
  for (const RecentCall& call : fShown.calls)
    rows.push_back({TimeOfDay(call.started), call.operation, call.hospitalCode, Milliseconds(call.duration),
                    call.outcome});
  fView.SetRows(WindowControl::lvRecentCalls, rows);
}

// A renewal put in place while listening is what calls present from then on; show it.
void WindowModel::ShowCertificateInUse() {
  const RelayConfigPtr config = fRelay->Config();
  if (!fListening || !config->certificate) return;
  const ClientCertificateWatch::ShownCertificate shown = config->certificate->Shown();
  // Both are compared because a renewed certificate may carry the same name and differ only in its
  // end.
  if (shown.commonName == fCertSubject && shown.notAfter == fShownCertificateEnd) return;
  ShowCertSubject(shown.commonName);
  // Hidden first, as ShowCertificateExpiry() returns early for a certificate with enough days left
  // and the old warning would remain.
  fView.SetVisible(WindowControl::lblCertExpiry, false);
  ShowCertificateExpiry(shown.notAfter);
}

// One row per configured server, in list order; a line given twice is one server. Redrawn only
// when a row changed: a rest that ends changes one without any call.
void WindowModel::ShowServerStates() {
  const RelayConfigPtr config = fRelay->Config();
  const ServerRests& rests = *config->rests;
  const auto now = rests.Now();
  // A default time point marks a contact that has not happened, and is worded "never" or "none"
  // instead of being shown as a time.
  const std::chrono::system_clock::time_point never{};
  std::vector<TableRow> rows;
  for (const ServerState& rest : rests.StatesOf(fServerLines)) {
    // Rests come from the relay's configuration and contacts from the last snapshot, matched by
    // server. A server without a contact gets an empty one, so its row still appears.
    const auto contact = fShown.servers.find(rest.server);
    const ServerContact state = contact == fShown.servers.end() ? ServerContact{} : contact->second;
    rows.push_back({rest.server, state.lastSuccess == never ? "never" : TimeOfDay(state.lastSuccess),
                    ServerStateText(rest, now),
                    state.lastFailure == never ? "none" : TimeOfDay(state.lastFailure) + " " + state.failure});
  }
  // Compares the finished texts, so a state whose wording changes with the time also counts as a
  // change.
  if (rows == fShownServerRows) return;
  fShownServerRows = std::move(rows);
  fView.SetRows(WindowControl::lvServers, fShownServerRows);
}

}  // namespace relay
