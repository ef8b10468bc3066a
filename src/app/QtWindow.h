// The relay's main window on Qt: draws the controls of the window model, hands their events to it
// and carries out what it asks. What the window does lives in the model.
#pragma once
#include <QWidget>
#include <memory>
#include <string>

#include "app/ErrorBox.h"
#include "app/WindowModel.h"
#include "app/WindowView.h"

class QFileDialog;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QTreeWidget;

namespace relay {

class QtWindow : public QWidget, private WindowView {  // TProxyFormMain
  Q_OBJECT

 public:
  // The settings file lies in the executable's folder, and the error box is titled after it.
  QtWindow(const std::string& executablePath, ErrorBox& errorBox, QWidget* parent = nullptr);
  ~QtWindow() override;

 private:
  friend class QtWindowPeer;

  void CreateControls();
  void CreateCallControls(QGridLayout& grid, int& row);
  void ConnectHandlers();
  void BrowseClick(WindowControl aButton);  // SpeedButton1Click
  QFileDialog& OpenDialog();
  QWidget* Control(WindowControl aControl);

  void SetText(WindowControl aControl, const std::string& aText) override;
  void SetEnabled(WindowControl aControl, bool anEnabled) override;
  void SetVisible(WindowControl aControl, bool aVisible) override;
  void SetRows(WindowControl aTable, const std::vector<TableRow>& aRows) override;
  void ShowError(const std::string& aTitle, const std::string& aText) override;

  ErrorBox& fErrorBox;
  QLabel* Label2 = nullptr;
  QLabel* lblUnencrypted = nullptr;
  QLineEdit* Edit1 = nullptr;
  QPushButton* z = nullptr;
  QPlainTextEdit* memServers = nullptr;
  QLabel* lblSessionReuse = nullptr;
  QLineEdit* fileClientPEM = nullptr;
  QToolButton* SpeedButton1 = nullptr;
  QLineEdit* fileKeyPEM = nullptr;
  QToolButton* SpeedButton2 = nullptr;
  QLineEdit* edtPemKeyPhrase = nullptr;
  QLineEdit* fileRootPEM = nullptr;
  QToolButton* SpeedButton3 = nullptr;
  QLabel* lblCertSubject = nullptr;
  QLabel* lblCertExpiry = nullptr;
  QPushButton* BitBtn1 = nullptr;
  QFileDialog* OpenDialog1 = nullptr;
  QTreeWidget* lvRecentCalls = nullptr;
  QTreeWidget* lvServers = nullptr;
  std::unique_ptr<WindowModel> fModel;
};

}  // namespace relay
