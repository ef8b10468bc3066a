/*
 * Builds the main window and ties its controls to the relay it owns. Edits in the fields flow into
 * the relay's configuration at once, while the start button saves the settings, checks them and
 * switches the listener; the listener's callbacks then update the caption and lock the fields. A
 * timer polls the call record, the server states and the certificate in use, and redraws only what
 * changed. Button handlers run inside Guarded, which turns an exception into an error box.
 */
#include "app/ProxyUnit.h"

#include <QApplication>
#include <QDateTime>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>
#include <exception>
#include <initializer_list>

#include "core/ApplicationInfo.h"
#include "core/StartCheck.h"
#include "client/ServerRests.h"
#include "contract/RelaySettings.h"
#include "log/RelayLog.h"
#include "platform/BuildSettings.h"
#include "platform/StringUtils.h"
#include "platform/Version.h"
#include "core/Relay.h"

namespace relay {
namespace {

// The caption is also the state: StartStopClick compares the button's text with it to tell a start
// from a stop. Any other text on the button means stop.
constexpr const char* kStartCaption = "Start Server";
constexpr int kListenerPort = 8098;
// How often the window looks for new calls and changed server states.
constexpr std::chrono::milliseconds kRefreshInterval(250);

QFont TahomaFont(int pointSize) {
  // Where Tahoma is not installed, the style hint steers Qt to another sans-serif font.
  QFont font("Tahoma", pointSize);
  font.setStyleHint(QFont::SansSerif);
  return font;
}

QFrame* Separator(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

QString FromStd(const std::string& text) { return QString::fromStdString(text); }
std::string ToStd(const QString& text) { return text.toStdString(); }

// A long address or path shows from its start, as the operator would type it.
void ShowText(QLineEdit* entry, const QString& text) {
  entry->setText(text);
  entry->setCursorPosition(0);
}

QString TimeOfDay(std::chrono::system_clock::time_point aTime) {
  return QDateTime::fromMSecsSinceEpoch(
             std::chrono::duration_cast<std::chrono::milliseconds>(aTime.time_since_epoch()).count())
      .toString("HH:mm:ss");
}

QString Milliseconds(std::chrono::nanoseconds aDuration) {
  // Rounded to whole milliseconds: 1,700,000 ns shows as "2 ms" and 400,000 ns as "0 ms".
  return QString("%1 ms").arg(std::chrono::duration<double, std::milli>(aDuration).count(), 0, 'f', 0);
}

QTreeWidget* CallTable(QWidget* parent, const char* name, const QStringList& headers) {
  auto* table = new QTreeWidget(parent);
  table->setObjectName(name);
  table->setHeaderLabels(headers);
  table->setRootIsDecorated(false);
  table->setUniformRowHeights(true);
  // Rows are cleared and rebuilt on refresh, so a selection would not survive.
  table->setSelectionMode(QAbstractItemView::NoSelection);
  table->setFocusPolicy(Qt::NoFocus);
  return table;
}

}  // namespace

TProxyFormMain::TProxyFormMain(const std::string& executablePath, IErrorBox& errorBox, QWidget* parent)
    : QWidget(parent),
      fErrorBoxTitle(ApplicationTitle(executablePath)),
      fErrorBox(errorBox),
      fSettingsFile(ExecutableFolder(executablePath)) {
  setObjectName("ProxyFormMain");
  // The order matters: the handlers need both the server and the controls, and loading comes last
  // so that text put into the fields already reaches the relay. Loading is guarded, so a failure
  // there shows an error box and the window still opens. The error box is held by reference and
  // must outlive the window.
  CreateServer();
  CreateControls();
  ConnectHandlers();
  Guarded([this] { FormCreate(); });
}

// Closing the window stops the listener without showing a status change.
TProxyFormMain::~TProxyFormMain() {
  // Both callbacks capture this window and touch its widgets. They are cleared here because the
  // relay, and the listener with it, is destroyed only after this body, when a callback would
  // reach a window half taken down.
  ROIndyHTTPServer->OnAfterServerActivate = nullptr;
  ROIndyHTTPServer->OnAfterServerDeactivate = nullptr;
}

void TProxyFormMain::CreateServer() {
  fRelay = std::make_unique<TRelay>(std::string(), kListenerPort);
  // A plain pointer into the relay, valid only as long as fRelay keeps this object.
  ROIndyHTTPServer = &fRelay->Server();
}

void TProxyFormMain::CreateControls() {
  setFont(TahomaFont(8));
  resize(640, 760);  // room for the calls below the controls

  // Returns the widget with its own type, so creating, naming and assigning fit in one expression.
  auto named = [](auto* widget, const char* name) {
    widget->setObjectName(name);
    return widget;
  };
  Label2 = named(new QLabel("Server not running", this), "Label2");
  Label2->setFont(TahomaFont(10));
  lblUnencrypted = named(new QLabel("Sends unencrypted: a server line is a plain http:// address", this),
                         "lblUnencrypted");
  lblUnencrypted->setStyleSheet("color: #b00000");
  lblUnencrypted->hide();
  Edit1 = named(new QLineEdit(this), "Edit1");
  ShowText(Edit1, build::kDefaultUpstreamUrl);
  z = named(new QPushButton("Add", this), "z");
  memServers = named(new QPlainTextEdit(this), "memServers");
  lblSessionReuse = named(new QLabel(this), "lblSessionReuse");
  ShowSessionReuse(false);
  memServers->setReadOnly(true);
  memServers->setLineWrapMode(QPlainTextEdit::NoWrap);
  memServers->setTabChangesFocus(true);
  memServers->setFocusPolicy(Qt::StrongFocus);
  fileClientPEM = named(new QLineEdit(this), "fileClientPEM");
  fileKeyPEM = named(new QLineEdit(this), "fileKeyPEM");
  edtPemKeyPhrase = named(new QLineEdit(this), "edtPemKeyPhrase");
  edtPemKeyPhrase->setEchoMode(QLineEdit::Password);
  edtPemKeyPhrase->setStyleSheet("lineedit-password-character: 42");  // shown as "*"
  edtPemKeyPhrase->setMaximumWidth(120);
  fileRootPEM = named(new QLineEdit(this), "fileRootPEM");
  int tag = 0;
  // The position in this list becomes the button's Tag, which BrowseClick switches on: 1 fills the
  // client certificate, 2 the key file, 3 the root certificate. Reordering the list would send the
  // chosen file to another field.
  for (QToolButton** button : {&SpeedButton1, &SpeedButton2, &SpeedButton3}) {
    *button = new QToolButton(this);
    (*button)->setObjectName(QString("SpeedButton%1").arg(++tag));
    (*button)->setProperty("Tag", tag);
    (*button)->setFocusPolicy(Qt::NoFocus);
    (*button)->setToolTip("Browse");
    (*button)->setFixedSize(22, 22);
  }
  lblCertSubject = named(new QLabel(this), "lblCertSubject");
  lblCertSubject->setFont(TahomaFont(10));
  lblCertExpiry = named(new QLabel(this), "lblCertExpiry");
  lblCertExpiry->setStyleSheet("color: #b00000");
  lblCertExpiry->hide();
  BitBtn1 = named(new QPushButton(kStartCaption, this), "BitBtn1");

  auto* grid = new QGridLayout(this);
  // The last widget placed in a grid row advances the counter; the ones before it use the plain
  // value. A row added in between needs no renumbering.
  int row = 0;
  grid->addWidget(Label2, row++, 0, 1, 3);
  grid->addWidget(lblUnencrypted, row++, 0, 1, 3);
  grid->addWidget(Separator(this), row++, 0, 1, 3);
  grid->addWidget(new QLabel("Add Server", this), row, 0);
  auto* addRow = new QHBoxLayout;
  addRow->addWidget(Edit1);
  addRow->addWidget(z);
  grid->addLayout(addRow, row++, 1, 1, 2);
  grid->addWidget(new QLabel("Halcyra Servers >>", this), row, 0, Qt::AlignTop);
  grid->addWidget(memServers, row, 1, 1, 2);
  // The stretch is set on the list's own row before the counter moves on. The server list, the
  // recent calls and the server table have stretch factors 1, 3 and 1, so the calls gain most when
  // the window grows.
  grid->setRowStretch(row++, 1);
  grid->addWidget(lblSessionReuse, row++, 1, 1, 2);
  grid->addWidget(Separator(this), row++, 0, 1, 3);
  auto* security = new QLabel("Security", this);
  security->setFont(TahomaFont(10));
  grid->addWidget(security, row++, 0, 1, 3);
  auto fileRow = [&](const char* caption, QLineEdit* entry, QToolButton* browse) {
    grid->addWidget(new QLabel(caption, this), row, 0);
    if (browse) {
      grid->addWidget(entry, row, 1);
      grid->addWidget(browse, row, 2);
    } else {
      // Without a browse button the entry is aligned left, which keeps the key phrase at its
      // limited width at the start of the column.
      grid->addWidget(entry, row, 1, Qt::AlignLeft);
    }
    ++row;
  };
  fileRow("Client Certificate (PEM)", fileClientPEM, SpeedButton1);
  fileRow("Key File (PEM)", fileKeyPEM, SpeedButton2);
  fileRow("Key Phrase", edtPemKeyPhrase, nullptr);
  fileRow("Root Certificate (CER)", fileRootPEM, SpeedButton3);
  grid->addWidget(Separator(this), row++, 0, 1, 3);
  grid->addWidget(new QLabel("Registered to", this), row, 0);
  grid->addWidget(lblCertSubject, row++, 1, 1, 2);
  grid->addWidget(lblCertExpiry, row++, 1, 1, 2);
  grid->addWidget(BitBtn1, row++, 0, 1, 3, Qt::AlignRight);
  // The counter goes by reference, so the call tables continue below the rows already placed.
  CreateCallControls(*grid, row);
  grid->setColumnStretch(1, 1);

  // Each call places its second widget right after its first, so the pairs must form a chain in
  // this order. The result runs from Edit1 to the start button, the key phrase, the three files,
  // the add button and the server list.
  setTabOrder(Edit1, BitBtn1);
  setTabOrder(BitBtn1, edtPemKeyPhrase);
  setTabOrder(edtPemKeyPhrase, fileClientPEM);
  setTabOrder(fileClientPEM, fileKeyPEM);
  setTabOrder(fileKeyPEM, fileRootPEM);
  setTabOrder(fileRootPEM, z);
  setTabOrder(z, memServers);
}

void TProxyFormMain::CreateCallControls(QGridLayout& grid, int& row) {
  grid.addWidget(Separator(this), row++, 0, 1, 3);
  grid.addWidget(new QLabel("Recent calls", this), row++, 0, 1, 3);
  lvRecentCalls = CallTable(this, "lvRecentCalls", {"Time", "Operation", "Code", "Duration", "Server or failure"});
  grid.addWidget(lvRecentCalls, row, 0, 1, 3);
  grid.setRowStretch(row++, 3);
  grid.addWidget(new QLabel("Servers", this), row++, 0, 1, 3);
  lvServers = CallTable(this, "lvServers", {"Server", "Last success", "State", "Last failure"});
  grid.addWidget(lvServers, row, 0, 1, 3);
  grid.setRowStretch(row++, 1);
}

void TProxyFormMain::ConnectHandlers() {
  // Qt does not support exceptions that leave a slot, so the guard sits inside the connected
  // lambda.
  connect(BitBtn1, &QPushButton::clicked, this, [this] { Guarded([this] { StartStopClick(); }); });
  connect(z, &QPushButton::clicked, this, [this] { Guarded([this] { AddServerClick(); }); });
  for (QToolButton* button : {SpeedButton1, SpeedButton2, SpeedButton3}) {
    connect(button, &QToolButton::clicked, this, [this, button] { Guarded([=, this] { BrowseClick(button); }); });
  }
  // Every change of a relay field reaches the configuration relayed calls take.
  auto follow = [this](QLineEdit* entry, std::string TRelaySettings::*field) {
    // textChanged also fires when code sets the text, so a path loaded at startup or picked in the
    // file dialog takes the same way as a typed one. The member pointer is captured by value
    // because the connection outlives this function.
    connect(entry, &QLineEdit::textChanged, this, [this, field](const QString& text) {
      fRelay->Update([&](TRelayConfig& config) { config.settings.*field = ToStd(text); });
    });
  };
  follow(fileClientPEM, &TRelaySettings::clientCertFile);
  follow(fileKeyPEM, &TRelaySettings::keyFile);
  follow(edtPemKeyPhrase, &TRelaySettings::keyPassPhrase);
  follow(fileRootPEM, &TRelaySettings::rootCertFile);

  // Calls end on the listener's threads and go into the bounded record; the window reads it a few
  // times a second, so a flood of calls never floods the window's thread.
  auto* refresh = new QTimer(this);
  connect(refresh, &QTimer::timeout, this, [this] { ShowRecentCalls(); });
  refresh->start(kRefreshInterval);
  ROIndyHTTPServer->OnAfterServerActivate = [this](TROServer*) { ROIndyHTTPServerAfterServerActivate(); };
  ROIndyHTTPServer->OnAfterServerDeactivate = [this](TROServer*) { ROIndyHTTPServerAfterServerDeactivate(); };
}

// Runs a handler and reports a std::exception in the error box. What the handler did before it
// threw stays done; there is no rollback.
template <typename Handler>
void TProxyFormMain::Guarded(Handler&& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    fErrorBox.ShowError(fErrorBoxTitle, ErrorBoxText(e.what()));
  }
}

void TProxyFormMain::FormCreate() {
  setWindowTitle(QString("Qovix Proxy Server - Version ") + kVersion);
  const TStoredSettings stored = fSettingsFile.Load();
  fServerLines.insert(fServerLines.end(), stored.servers.begin(), stored.servers.end());
  ShowServers();
  ShowText(fileClientPEM, FromStd(stored.clientCertFile));
  ShowText(fileKeyPEM, FromStd(stored.keyFile));
  ShowText(fileRootPEM, FromStd(stored.rootCertFile));
  // The server list has no field signal to carry it, so the whole configuration is applied once
  // here. The key phrase comes from its field, not from the loaded settings, and the hospital code
  // stays empty until an identity is established.
  fRelay->Apply({{fServerLines, stored.clientCertFile, stored.keyFile, ToStd(edtPemKeyPhrase->text()),
                  stored.rootCertFile},
                 {}});
}

void TProxyFormMain::StartStopClick() {
  // Decided before anything else, because activating the listener changes the caption.
  const bool starting = BitBtn1->text() == kStartCaption;
  try {
    // Saved for a start and a stop alike, and first, so a failed save leaves the registration and
    // the listener as they were.
    fSettingsFile.Save({ToStd(fileClientPEM->text()), ToStd(fileKeyPEM->text()), ToStd(fileRootPEM->text()),
                        fServerLines, {}});
    LogSettingsSaved(fSettingsFile.FileName());
    lblCertSubject->clear();
    lblCertExpiry->hide();
    // Withdrawn before the checks, so a refused start leaves no hospital code registered.
    SetRegisteredHospitalCode({});
    if (!starting) {
      ReadCertificateIdentity();
      ROIndyHTTPServer->SetActive(false);
      return;
    }
    // Nothing is registered, and nothing listens, unless every check passes.
    const TStoredSettings stored = fSettingsFile.Load();
    // A copy of the current configuration, which already holds the key phrase because that follows
    // its field. Changes to the copy reach the relay only through Apply.
    TRelaySettings settings = fRelay->Config()->settings;
    settings.sessionReuse = CheckSessionReuse(stored.sessionReuse);
    const TRelayIdentity identity = CheckRelayStart(settings);
    ROIndyHTTPServer->IndyServer().SetAllowedSources(CheckAllowedSources(stored.allowedSources));
    ServerRests().Reset();
    LogCertificateExpiry(identity);
    LogEndedRoots(identity);
    lblCertSubject->setText(FromStd(identity.commonName));
    ShowCertificateExpiry(identity);
    ShowSessionReuse(settings.sessionReuse);
    // Settings and identity are in place before the listener opens, so the first call already
    // finds them. The settings are moved away here, so nothing after this line may read them.
    fRelay->Apply(std::move(settings), identity);
    ROIndyHTTPServer->SetActive(true);
  } catch (const std::exception& error) {
    // Only a failed start is logged as refused. The rethrow passes the error on to Guarded, which
    // shows it.
    if (starting) LogStartRefused(error.what());
    throw;
  }
}

void TProxyFormMain::ShowSessionReuse(bool aReuse) {
  lblSessionReuse->setText(aReuse ? "TLS sessions are resumed with each server ([UPSTREAM] SESSIONREUSE=1)"
                                  : "Every call makes a full TLS handshake");
}

// Within the warning days the operator sees, beside whom the certificate names, how long it has.
void TProxyFormMain::ShowCertificateExpiry(const TRelayIdentity& anIdentity) {
  // Remembered even when no warning is due, because ShowCertificateInUse compares against it to
  // notice a renewal.
  fShownCertificateEnd = anIdentity.clientNotAfter;
  const int days = DaysLeft(anIdentity.clientNotAfter);
  // Returns without hiding an older warning, so callers hide the label first. The limit itself is
  // outside the warning: with exactly that many days left nothing shows.
  if (days >= kCertificateWarningDays) return;
  lblCertExpiry->setText(QString("The certificate expires in %1 day%2, on %3: install its successor before then.")
                             .arg(days)
                             .arg(days == 1 ? "" : "s")
                             .arg(FromStd(DateText(anIdentity.clientNotAfter))));
  lblCertExpiry->show();
}

void TProxyFormMain::ReadCertificateIdentity() {
  // Reads the file the field names now, and takes both the name shown and the hospital code
  // registered from its common name.
  const std::string pem = LoadFileToMemory(ToStd(fileClientPEM->text()));
  ElX509Certificate1.LoadFromStreamPEM(pem, ToStd(edtPemKeyPhrase->text()));
  const std::string& commonName = ElX509Certificate1.SubjectName().CommonName;
  lblCertSubject->setText(FromStd(commonName));
  SetRegisteredHospitalCode(HospitalCodeFromCommonName(commonName));
}

void TProxyFormMain::SetRegisteredHospitalCode(const std::string& aCode) {
  fRelay->Update([&](TRelayConfig& config) { config.registeredHospitalCode = aCode; });
}

void TProxyFormMain::AddServerClick() {
  const std::string typed = ToStd(Edit1->text());
  // A blank entry is ignored without a message. CheckServerLine refuses a bad line by throwing, so
  // the list stays unchanged and the text stays in the field to be corrected.
  if (Trim(typed).empty()) return;
  CheckServerLine(typed);
  fServerLines.push_back(typed);
  ShowServers();
  fRelay->Update([this](TRelayConfig& config) { config.settings.servers = fServerLines; });
  Edit1->clear();
  // The add button is not locked while listening, so a line added now can be the first plain one.
  ShowUnencryptedMark();
}

// While listening, an operator must see at a glance that claims may leave the hospital in clear.
void TProxyFormMain::ShowUnencryptedMark() {
  bool plain = std::any_of(fServerLines.begin(), fServerLines.end(),
                           [](const std::string& line) { return StartsText("http://", Trim(line)); });
  lblUnencrypted->setVisible(plain && ROIndyHTTPServer->Active());
}

void TProxyFormMain::ShowServers() {
  QStringList lines;
  for (const auto& line : fServerLines) lines << FromStd(line);
  memServers->setPlainText(lines.join('\n'));
  ShowServerStates();
}

void TProxyFormMain::ShowRecentCalls() {
  // The version is compared first, so an idle relay costs no snapshot and no rebuild. The snapshot
  // also carries the contacts per server that ShowServerStates reads, so it must be taken before
  // that call.
  if (fRecentCalls.Version() != fShown.version) {
    fShown = fRecentCalls.Snapshot();
    lvRecentCalls->clear();
    for (const TRecentCall& call : fShown.calls) {
      const QString outcome = FromStd(call.outcome);
      auto* row = new QTreeWidgetItem({TimeOfDay(call.started), FromStd(call.operation), FromStd(call.hospitalCode),
                                       Milliseconds(call.duration), outcome});
      row->setToolTip(4, outcome);
      lvRecentCalls->addTopLevelItem(row);
    }
    // The last column is left out: it takes the remaining width, and its full text is in the
    // tooltip.
    for (int column = 0; column < 4; ++column) lvRecentCalls->resizeColumnToContents(column);
  }
  // Run even without a new call, since a server's rest can end by time alone.
  ShowServerStates();
  ShowCertificateInUse();
}

// A renewal put in place while listening is what calls present from then on; show it.
void TProxyFormMain::ShowCertificateInUse() {
  const auto& certificate = fRelay->Config()->certificate;
  if (!ROIndyHTTPServer->Active() || !certificate) return;
  const TClientCertificateWatch::TShown shown = certificate->Shown();
  // Both values are compared because a renewed certificate can keep its common name and differ
  // only in its end date.
  if (FromStd(shown.commonName) == lblCertSubject->text() && shown.notAfter == fShownCertificateEnd) return;
  lblCertSubject->setText(FromStd(shown.commonName));
  // Hidden first, as the new certificate may be outside the warning days. The identity built below
  // carries only the end date, the one member ShowCertificateExpiry reads.
  lblCertExpiry->hide();
  TRelayIdentity identity;
  identity.clientNotAfter = fShownCertificateEnd = shown.notAfter;
  ShowCertificateExpiry(identity);
}

// One row per configured server, in list order; a line given twice is one server. Redrawn only
// when a row changed: a rest that ends changes one without any call.
void TProxyFormMain::ShowServerStates() {
  const auto now = std::chrono::system_clock::now();
  std::vector<QStringList> rows;
  for (const TServerState& rest : ServerRests().StatesOf(fServerLines)) {
    const auto contact = fShown.servers.find(rest.server);
    // A server with no recorded contact gets an empty one. Its times equal the default time point,
    // so the row reads "never" for the last success and "none" for the last failure.
    const TServerContact state = contact == fShown.servers.end() ? TServerContact{} : contact->second;
    const std::chrono::system_clock::time_point never{};
    rows.push_back({FromStd(rest.server), state.lastSuccess == never ? "never" : TimeOfDay(state.lastSuccess),
                    FromStd(ServerStateText(rest, now)),
                    state.lastFailure == never ? "none" : TimeOfDay(state.lastFailure) + " " + FromStd(state.failure)});
  }
  // Compared as finished text, so a change too small to alter a cell causes no redraw.
  if (rows == fShownServerRows) return;
  fShownServerRows = rows;
  lvServers->clear();
  for (const QStringList& columns : rows) {
    auto* row = new QTreeWidgetItem(columns);
    row->setToolTip(3, columns[3]);
    lvServers->addTopLevelItem(row);
  }
  for (int column = 0; column < 3; ++column) lvServers->resizeColumnToContents(column);
}

void TProxyFormMain::BrowseClick(QObject* Sender) {
  QFileDialog& dialog = OpenDialog();
  // A cancelled dialog leaves the field, and so the relay's configuration, untouched.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString fileName = dialog.selectedFiles().first();
  switch (Sender->property("Tag").toInt()) {
    case 1: ShowText(fileClientPEM, fileName); break;
    case 2: ShowText(fileKeyPEM, fileName); break;
    case 3: ShowText(fileRootPEM, fileName); break;
    default: break;
  }
}

// Made on first use and kept: the dialog starts a file-watching thread as soon as it exists.
QFileDialog& TProxyFormMain::OpenDialog() {
  if (!OpenDialog1) {
    // The window is the dialog's parent and deletes it with itself.
    OpenDialog1 = new QFileDialog(this);
    OpenDialog1->setObjectName("OpenDialog1");
    OpenDialog1->setFileMode(QFileDialog::ExistingFile);
  }
  return *OpenDialog1;
}

void TProxyFormMain::ROIndyHTTPServerAfterServerActivate() {
  Label2->setText(QString("Server started... Listening on Port %1").arg(ROIndyHTTPServer->Port()));
  BitBtn1->setText("Stop");
  // The mark depends on the listener's Active(), so this must run after the server's state has
  // changed, here and on deactivation.
  ShowUnencryptedMark();
  for (QWidget* control : LockedWhileListening()) EnableControl(control, false);
  LogListenerStarted(ROIndyHTTPServer->Port());
}

void TProxyFormMain::ROIndyHTTPServerAfterServerDeactivate() {
  Label2->setText("Server not running");
  BitBtn1->setText(kStartCaption);
  ShowUnencryptedMark();
  for (QWidget* control : LockedWhileListening()) EnableControl(control, true);
  LogListenerStopped();
}

std::array<QWidget*, 9> TProxyFormMain::LockedWhileListening() const {
  // The start button stays out of this list, or a running listener could not be stopped from the
  // window. The array's size must change along with the list.
  return {Edit1, edtPemKeyPhrase, fileClientPEM, fileKeyPEM, fileRootPEM, memServers,
          SpeedButton1, SpeedButton2, SpeedButton3};
}

// Entry fields and the server list also change colour so the locked state shows at a glance.
void TProxyFormMain::EnableControl(QWidget* control, bool enabled) {
  if (qobject_cast<QLineEdit*>(control) || qobject_cast<QPlainTextEdit*>(control)) {
    control->setEnabled(enabled);
    // Starts from the control's own palette and replaces only the background. The colour comes
    // from the application's palette, so unlocking brings back the normal one and not whatever the
    // control had before. Tool buttons are only disabled, and other widget types are left alone.
    QPalette palette = control->palette();
    palette.setColor(QPalette::Base, QApplication::palette().color(enabled ? QPalette::Base : QPalette::Button));
    control->setPalette(palette);
  } else if (qobject_cast<QToolButton*>(control)) {
    control->setEnabled(enabled);
  }
}

}  // namespace relay
