// The program's error box: a modal message box over the given window.
#pragma once
#include "app/ErrorBox.h"

class QWidget;

namespace relay {

class MessageErrorBox : public ErrorBox {
 public:
  explicit MessageErrorBox(QWidget* parent = nullptr) : fParent(parent) {}
  void ShowError(const std::string& title, const std::string& text) override;

 private:
  QWidget* fParent;
};

}  // namespace relay
