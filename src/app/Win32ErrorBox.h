// The Windows window's error box: a modal message box over the window.
#pragma once
#include <windows.h>

#include "app/ErrorBox.h"

namespace relay {

class Win32ErrorBox final : public ErrorBox {
 public:
  // The box's owner; none before the window exists.
  void SetOwner(HWND anOwner) { fOwner = anOwner; }
  void ShowError(const std::string& title, const std::string& text) override;

 private:
  HWND fOwner = nullptr;
};

}  // namespace relay
