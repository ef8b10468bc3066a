// The relay's main window: the upstream server list, the certificate files and the listener's
// start/stop button, and below them what the calls show: the most recent calls and each server's
// last success and failure. It runs its own relay and gives it the configuration each Start makes.
#pragma once
#include <QStringList>
#include <QWidget>
#include <array>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/CertificateIdentity.h"
#include "app/ErrorBox.h"
#include "core/SettingsFile.h"
#include "core/StartCheck.h"
#include "log/RecentCalls.h"

class QFileDialog;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QTreeWidget;

namespace relay {

class TROIndyHTTPServer;
class TRelay;

class TProxyFormMain : public QWidget {
  Q_OBJECT

 public:
  // The settings file lies in the executable's folder, and the error box is titled after it.
  TProxyFormMain(const std::string& executablePath, IErrorBox& errorBox, QWidget* parent = nullptr);
  ~TProxyFormMain() override;

 private:
  friend class TProxyFormMainPeer;

  void CreateServer();
  void CreateControls();
  void ConnectHandlers();
  // Runs a handler; an error it raises ends it and is shown in the error box.
  template <typename Handler>
  void Guarded(Handler&& handler);

  void FormCreate();
  void StartStopClick();  // BitBtn1Click
  void AddServerClick();  // zClick
  void BrowseClick(QObject* Sender);  // SpeedButton1Click
  void ROIndyHTTPServerAfterServerActivate();
  void ROIndyHTTPServerAfterServerDeactivate();
  void EnableControl(QWidget* control, bool enabled);
  // The entry fields, server list and browse buttons, in the order they are switched.
  std::array<QWidget*, 9> LockedWhileListening() const;

  void ReadCertificateIdentity();
  void SetRegisteredHospitalCode(const std::string& aCode);
  void ShowCertificateExpiry(const TRelayIdentity& anIdentity);
  void ShowServers();
  void ShowUnencryptedMark();
  void ShowSessionReuse(bool aReuse);
  QFileDialog& OpenDialog();

  void CreateCallControls(QGridLayout& grid, int& row);
  // Redraw from the bounded record of calls, when it changed since the last look.
  void ShowRecentCalls();
  void ShowCertificateInUse();
  void ShowServerStates();

  std::string fErrorBoxTitle;
  IErrorBox& fErrorBox;
  TSettingsFile fSettingsFile;
  std::vector<std::string> fServerLines;  // the lines memServers shows

  QLabel* Label2 = nullptr;
  QLabel* lblUnencrypted = nullptr;  // shown while listening with a plain http server line
  QLineEdit* Edit1 = nullptr;
  QPushButton* z = nullptr;
  QPlainTextEdit* memServers = nullptr;
  QLabel* lblSessionReuse = nullptr;  // whether TLS sessions are resumed, as the last Start read it
  QLineEdit* fileClientPEM = nullptr;
  QToolButton* SpeedButton1 = nullptr;
  QLineEdit* fileKeyPEM = nullptr;
  QToolButton* SpeedButton2 = nullptr;
  QLineEdit* edtPemKeyPhrase = nullptr;
  QLineEdit* fileRootPEM = nullptr;
  QToolButton* SpeedButton3 = nullptr;
  QLabel* lblCertSubject = nullptr;
  QLabel* lblCertExpiry = nullptr;  // the days left, shown when they are few
  QPushButton* BitBtn1 = nullptr;
  QFileDialog* OpenDialog1 = nullptr;
  QTreeWidget* lvRecentCalls = nullptr;
  QTreeWidget* lvServers = nullptr;
  TRecentCalls fRecentCalls;
  TRecentCalls::TSnapshot fShown;            // what the calls table shows
  std::chrono::system_clock::time_point fShownCertificateEnd{};  // the end the expiry line was shown for
  std::vector<QStringList> fShownServerRows;  // what the servers table shows

  TElX509Certificate ElX509Certificate1;
  std::unique_ptr<TRelay> fRelay;
  TROIndyHTTPServer* ROIndyHTTPServer = nullptr;  // the relay's listener
};

}  // namespace relay
