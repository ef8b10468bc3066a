/*
 * Shows an error in a modal message box, converting its UTF-8 texts to UTF-16.
 */
#include "app/Win32ErrorBox.h"

#include "app/Win32Window.h"

namespace relay {

void Win32ErrorBox::ShowError(const std::string& title, const std::string& text) {
  MessageBoxW(fOwner, Utf16(text).c_str(), Utf16(title).c_str(), MB_OK | MB_ICONERROR);
}

}  // namespace relay
