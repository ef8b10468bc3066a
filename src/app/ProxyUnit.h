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

class TProxyFormMain : public QWidget, private IWindowView {
  Q_OBJECT

 public:
  // The settings file lies in the executable's folder, and the error box is titled after it.
  TProxyFormMain(const std::string& executablePath, IErrorBox& errorBox, QWidget* parent = nullptr);
  ~TProxyFormMain() override;

 private:
  friend class TProxyFormMainPeer;

  void CreateControls();
  void CreateCallControls(QGridLayout& grid, int& row);
  void ConnectHandlers();
  void BrowseClick(TControl aButton);  // SpeedButton1Click
  QFileDialog& OpenDialog();
  QWidget* Control(TControl aControl);

  void SetText(TControl aControl, const std::string& aText) override;
  void SetEnabled(TControl aControl, bool anEnabled) override;
  void SetVisible(TControl aControl, bool aVisible) override;
  void SetRows(TControl aTable, const std::vector<TTableRow>& aRows) override;
  void ShowError(const std::string& aTitle, const std::string& aText) override;

  IErrorBox& fErrorBox;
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
  std::unique_ptr<TWindowModel> fModel;
};

}  // namespace relay
