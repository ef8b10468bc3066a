/*
 * Builds the relay's main window from Qt widgets and ties it to a WindowModel in both directions.
 * Clicks, edits and chosen files go from the connected lambdas to the model, and a timer calls its
 * Refresh(). The model answers through the WindowView methods, which name a control by its
 * WindowControl value; Control() turns that value into the widget. The constructor depends on its
 * order: widgets, model, connections, then the model's Create(). The destructor drops the model
 * while the widgets still exist, since Qt deletes child widgets after the destructor's body has
 * run.
 */
#include "app/QtWindow.h"

#include <QApplication>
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
#include <initializer_list>

#include "core/ApplicationInfo.h"

namespace relay {
namespace {

// The style hint lets Qt pick another sans-serif face where Tahoma is not installed.
QFont TahomaFont(int pointSize) {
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

// Keeps the order, so a text's index is its column, for header labels and table rows alike.
QStringList FromStd(const std::vector<std::string>& texts) {
  QStringList list;
  for (const std::string& text : texts) list << FromStd(text);
  return list;
}

// A table for looking at: its rows cannot be selected and it takes no focus, which also keeps it
// out of the Tab order. The number of header labels sets the column count that SetRows() reads
// later. Uniform row heights spare Qt from measuring the rows one by one.
QTreeWidget* CallTable(QWidget* parent, const char* name, const TableRow& headers) {
  auto* table = new QTreeWidget(parent);
  table->setObjectName(name);
  table->setHeaderLabels(FromStd(headers));
  table->setRootIsDecorated(false);
  table->setUniformRowHeights(true);
  table->setSelectionMode(QAbstractItemView::NoSelection);
  table->setFocusPolicy(Qt::NoFocus);
  return table;
}

}  // namespace

// The model receives this window as its view, so the widgets must exist before it does. The
// handlers are connected before Create(), so a text that Create() puts into an entry also comes
// back through TextChanged().
QtWindow::QtWindow(const std::string& executablePath, ErrorBox& errorBox, QWidget* parent)
    : QWidget(parent), fErrorBox(errorBox) {
  setObjectName("ProxyFormMain");
  CreateControls();
  fModel = std::make_unique<WindowModel>(executablePath, ExecutableFolder(executablePath),
                                         static_cast<WindowView&>(*this));
  ConnectHandlers();
  fModel->Create();
}

// The model goes first: closing the window stops its listener, and nothing is shown any more.
QtWindow::~QtWindow() { fModel.reset(); }

// The window owns the widgets as their parent, so the pointer members are plain references that
// need no delete.
void QtWindow::CreateControls() {
  setFont(TahomaFont(8));
  resize(640, 760);  // room for the calls below the controls

  // Returns the pointer type it was given, so a widget is made, named and stored in one statement.
  auto named = [](auto* widget, const char* name) {
    widget->setObjectName(name);
    return widget;
  };
  Label2 = named(new QLabel(this), "Label2");
  Label2->setFont(TahomaFont(10));
  lblUnencrypted = named(new QLabel(this), "lblUnencrypted");
  lblUnencrypted->setStyleSheet("color: #b00000");
  Edit1 = named(new QLineEdit(this), "Edit1");
  z = named(new QPushButton("Add", this), "z");
  memServers = named(new QPlainTextEdit(this), "memServers");
  lblSessionReuse = named(new QLabel(this), "lblSessionReuse");
  memServers->setReadOnly(true);
  memServers->setLineWrapMode(QPlainTextEdit::NoWrap);
  // Tab moves on to the next control instead of being typed into the text field.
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
  // Pointers to the members let the loop assign them. The tag grows while the name is built, so
  // both agree: the first pass makes SpeedButton1 with Tag 1, the last SpeedButton3 with Tag 3.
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
  BitBtn1 = named(new QPushButton(this), "BitBtn1");

  // Three columns: caption, field, browse button. The last statement for a grid row advances the
  // counter and the ones before it pass it unchanged; an increment too early would split a row in
  // two.
  auto* grid = new QGridLayout(this);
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
  // Stretch shares out the spare height: 1 here, 3 for the recent calls and 1 for the servers.
  grid->setRowStretch(row++, 1);
  grid->addWidget(lblSessionReuse, row++, 1, 1, 2);
  grid->addWidget(Separator(this), row++, 0, 1, 3);
  auto* security = new QLabel("Security", this);
  security->setFont(TahomaFont(10));
  grid->addWidget(security, row++, 0, 1, 3);
  // Without a browse button the entry is aligned left, so the phrase field, limited to 120 pixels,
  // starts in line with the others instead of being centred in its cell.
  auto fileRow = [&](const char* caption, QLineEdit* entry, QToolButton* browse) {
    grid->addWidget(new QLabel(caption, this), row, 0);
    if (browse) {
      grid->addWidget(entry, row, 1);
      grid->addWidget(browse, row, 2);
    } else {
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
  CreateCallControls(*grid, row);
  grid->setColumnStretch(1, 1);

  // Each call places its second widget right after its first, so the calls form a chain and must
  // stay in this order. The browse buttons and the tables are absent because they take no focus.
  setTabOrder(Edit1, BitBtn1);
  setTabOrder(BitBtn1, edtPemKeyPhrase);
  setTabOrder(edtPemKeyPhrase, fileClientPEM);
  setTabOrder(fileClientPEM, fileKeyPEM);
  setTabOrder(fileKeyPEM, fileRootPEM);
  setTabOrder(fileRootPEM, z);
  setTabOrder(z, memServers);
}

// Takes the row counter by reference and leaves it at the first free row, so the caller can go on
// from there.
void QtWindow::CreateCallControls(QGridLayout& grid, int& row) {
  grid.addWidget(Separator(this), row++, 0, 1, 3);
  grid.addWidget(new QLabel("Recent calls", this), row++, 0, 1, 3);
  lvRecentCalls = CallTable(this, "lvRecentCalls", kRecentCallColumns);
  grid.addWidget(lvRecentCalls, row, 0, 1, 3);
  grid.setRowStretch(row++, 3);
  grid.addWidget(new QLabel("Servers", this), row++, 0, 1, 3);
  lvServers = CallTable(this, "lvServers", kServerColumns);
  grid.addWidget(lvServers, row, 0, 1, 3);
  grid.setRowStretch(row++, 1);
}

// The lambdas look up fModel when an event fires, not when they are connected. Passing this as the
// context ends the connections with the window.
void QtWindow::ConnectHandlers() {
  connect(BitBtn1, &QPushButton::clicked, this, [this] { fModel->StartStopClick(); });
  connect(z, &QPushButton::clicked, this, [this] { fModel->AddServerClick(); });
  const std::pair<QToolButton*, WindowControl> browsers[] = {
      {SpeedButton1, WindowControl::SpeedButton1}, {SpeedButton2, WindowControl::SpeedButton2}, {SpeedButton3, WindowControl::SpeedButton3}};
  for (auto [button, id] : browsers)
    connect(button, &QToolButton::clicked, this, [this, id] { BrowseClick(id); });
  const std::pair<QLineEdit*, WindowControl> entries[] = {{Edit1, WindowControl::Edit1},
                                                     {fileClientPEM, WindowControl::fileClientPEM},
                                                     {fileKeyPEM, WindowControl::fileKeyPEM},
                                                     {edtPemKeyPhrase, WindowControl::edtPemKeyPhrase},
                                                     {fileRootPEM, WindowControl::fileRootPEM}};
  // textChanged also fires when the program sets a different text, so what the model writes
  // through SetText() is reported back to it just like typing.
  for (auto [entry, id] : entries)
    connect(entry, &QLineEdit::textChanged, this,
            [this, id](const QString& text) { fModel->TextChanged(id, text.toStdString()); });

  // The timer runs in the window's event loop, so Refresh() takes turns with the click handlers on
  // one thread. The first call comes one interval after the start.
  auto* refresh = new QTimer(this);
  connect(refresh, &QTimer::timeout, this, [this] { fModel->Refresh(); });
  refresh->start(kRefreshInterval);
}

// exec() blocks until the dialog closes. Cancelling leaves the model untouched; otherwise the
// button's id tells it which file was picked.
void QtWindow::BrowseClick(WindowControl aButton) {
  QFileDialog& dialog = OpenDialog();
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  fModel->FileChosen(aButton, dialog.selectedFiles().first().toStdString());
}

// Made on first use and kept: the dialog starts a file-watching thread as soon as it exists.
QFileDialog& QtWindow::OpenDialog() {
  if (!OpenDialog1) {
    OpenDialog1 = new QFileDialog(this);
    OpenDialog1->setObjectName("OpenDialog1");
    // This mode yields a single existing file, so the first selected name is the whole choice.
    OpenDialog1->setFileMode(QFileDialog::ExistingFile);
  }
  return *OpenDialog1;
}

// A new WindowControl value needs a case here: SetEnabled() and SetVisible() dereference the
// result, and a value without a case ends at the null pointer below.
QWidget* QtWindow::Control(WindowControl aControl) {
  switch (aControl) {
    case WindowControl::ProxyFormMain: return this;
    case WindowControl::Label2: return Label2;
    case WindowControl::lblUnencrypted: return lblUnencrypted;
    case WindowControl::Edit1: return Edit1;
    case WindowControl::z: return z;
    case WindowControl::memServers: return memServers;
    case WindowControl::lblSessionReuse: return lblSessionReuse;
    case WindowControl::fileClientPEM: return fileClientPEM;
    case WindowControl::SpeedButton1: return SpeedButton1;
    case WindowControl::fileKeyPEM: return fileKeyPEM;
    case WindowControl::SpeedButton2: return SpeedButton2;
    case WindowControl::edtPemKeyPhrase: return edtPemKeyPhrase;
    case WindowControl::fileRootPEM: return fileRootPEM;
    case WindowControl::SpeedButton3: return SpeedButton3;
    case WindowControl::lblCertSubject: return lblCertSubject;
    case WindowControl::lblCertExpiry: return lblCertExpiry;
    case WindowControl::BitBtn1: return BitBtn1;
    case WindowControl::lvRecentCalls: return lvRecentCalls;
    case WindowControl::lvServers: return lvServers;
  }
  return nullptr;
}

// The widget's type decides how the text is set. The window is tested first, as its text is the
// title. QAbstractButton covers both push and tool buttons, and a control of another type, such as
// a table, is left as it is.
void QtWindow::SetText(WindowControl aControl, const std::string& aText) {
  QWidget* control = Control(aControl);
  const QString text = FromStd(aText);
  if (control == this) {
    setWindowTitle(text);
  } else if (auto* entry = qobject_cast<QLineEdit*>(control)) {
    // A long address or path shows from its start, as the operator would type it.
    entry->setText(text);
    entry->setCursorPosition(0);
  } else if (auto* list = qobject_cast<QPlainTextEdit*>(control)) {
    list->setPlainText(text);
  } else if (auto* label = qobject_cast<QLabel*>(control)) {
    label->setText(text);
  } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
    button->setText(text);
  }
}

// Entry fields and the server list also change colour so the locked state shows at a glance.
void QtWindow::SetEnabled(WindowControl aControl, bool anEnabled) {
  QWidget* control = Control(aControl);
  control->setEnabled(anEnabled);
  if (qobject_cast<QLineEdit*>(control) || qobject_cast<QPlainTextEdit*>(control)) {
    // The colour comes from the application's palette, not the control's own, which an earlier
    // lock may have changed; so unlocking brings back the normal background.
    QPalette palette = control->palette();
    palette.setColor(QPalette::Base, QApplication::palette().color(anEnabled ? QPalette::Base : QPalette::Button));
    control->setPalette(palette);
  }
}

void QtWindow::SetVisible(WindowControl aControl, bool aVisible) { Control(aControl)->setVisible(aVisible); }

void QtWindow::SetRows(WindowControl aTable, const std::vector<TableRow>& aRows) {
  // The cast is unchecked, so aTable must name lvRecentCalls or lvServers.
  auto* table = static_cast<QTreeWidget*>(Control(aTable));
  table->clear();
  // The last column is left out of the fitting below and fills the rest of the width: with five
  // columns last is 4, and columns 0 to 3 are fitted.
  const int last = table->columnCount() - 1;
  for (const TableRow& columns : aRows) {
    auto* row = new QTreeWidgetItem(FromStd(columns));
    // The last column can be cut off by the window's edge, so its full text is also the tooltip.
    row->setToolTip(last, row->text(last));
    table->addTopLevelItem(row);
  }
  for (int column = 0; column < last; ++column) table->resizeColumnToContents(column);
}

void QtWindow::ShowError(const std::string& aTitle, const std::string& aText) {
  fErrorBox.ShowError(aTitle, aText);
}

}  // namespace relay
