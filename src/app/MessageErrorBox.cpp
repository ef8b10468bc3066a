/*
 * Shows the error in a modal box, holding the calling handler until it is dismissed.
 */
#include "app/MessageErrorBox.h"

#include <QMessageBox>
#include <QString>

namespace relay {

void MessageErrorBox::ShowError(const std::string& title, const std::string& text) {
  QMessageBox::critical(fParent, QString::fromStdString(title), QString::fromStdString(text));
}

}  // namespace relay
