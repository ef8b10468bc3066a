// The relay's main window on Windows: plain Win32 controls over the window model. The controls
// keep their design names, so the model's control ids name them here too.
#pragma once
#include <windows.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "app/ErrorBox.h"
#include "app/WindowModel.h"
#include "app/WindowView.h"

namespace relay {

// UTF-8, the model's text, to and from UTF-16, the text of Win32.
std::wstring Utf16(const std::string& aText);
std::string Utf8(const std::wstring& aText);

class Win32Window final : public WindowView {
 public:
  // Makes the window hidden, with the model's captions and the settings file of settingsFolder
  // read; Show() shows it.
  Win32Window(const std::string& executablePath, const std::string& settingsFolder, ErrorBox& errorBox);
  // Closing the window stops its listener with the model, as the Qt window does.
  ~Win32Window() override;
  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;

  void Show(int aShowCommand);
  HWND Handle() const { return fWindow; }
  HWND Control(WindowControl aControl) const;

  void SetText(WindowControl aControl, const std::string& aText) override;
  void SetEnabled(WindowControl aControl, bool anEnabled) override;
  void SetVisible(WindowControl aControl, bool aVisible) override;
  void SetRows(WindowControl aTable, const std::vector<TableRow>& aRows) override;
  void ShowError(const std::string& aTitle, const std::string& aText) override;

 private:
  friend class Win32WindowPeer;

  static LRESULT CALLBACK WindowProc(HWND aWindow, UINT aMessage, WPARAM wParam, LPARAM lParam);
  LRESULT HandleMessage(UINT aMessage, WPARAM wParam, LPARAM lParam);
  void CreateControls();
  HWND AddControl(WindowControl anId, const wchar_t* aClass, const wchar_t* aText, DWORD aStyle, DWORD anExStyle = 0);
  HWND AddCaption(const wchar_t* aText);
  void AddTable(WindowControl anId, const TableRow& aHeaders);
  void FitColumns(HWND aTable);
  void SetTabOrder();
  void CreateFonts();  // for the window's DPI, and given to the controls that exist
  void ApplyFonts();
  void Layout();
  void Command(int anId, int aNotification);
  void BrowseClick(WindowControl aButton);
  HBRUSH ControlColour(HWND aControl, HDC aDc);
  int Scaled(int aPixels) const;

  ErrorBox& fErrorBox;
  HWND fWindow = nullptr;
  UINT fDpi = USER_DEFAULT_SCREEN_DPI;
  HFONT fFont = nullptr;       // Tahoma 8, every control
  HFONT fLargeFont = nullptr;  // Tahoma 10: the status, the Security heading, whom the certificate names
  std::array<HWND, static_cast<size_t>(WindowControl::lvServers) + 1> fControls{};
  // The fixed captions and separators, in the order Layout() places them.
  HWND fAddServerCaption = nullptr, fServersCaption = nullptr, fSecurityCaption = nullptr,
       fClientCaption = nullptr, fKeyCaption = nullptr, fPhraseCaption = nullptr, fRootCaption = nullptr,
       fRegisteredCaption = nullptr, fRecentCallsCaption = nullptr, fServerTableCaption = nullptr;
  std::array<HWND, 4> fSeparators{};
  std::unique_ptr<WindowModel> fModel;  // last: made once the controls exist
};

}  // namespace relay
