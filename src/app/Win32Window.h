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

class TWin32Window final : public IWindowView {
 public:
  // Makes the window hidden, with the model's captions and the settings file of settingsFolder
  // read; Show() shows it.
  TWin32Window(const std::string& executablePath, const std::string& settingsFolder, IErrorBox& errorBox);
  // Closing the window stops its listener with the model, as the Qt window does.
  ~TWin32Window() override;
  TWin32Window(const TWin32Window&) = delete;
  TWin32Window& operator=(const TWin32Window&) = delete;

  void Show(int aShowCommand);
  HWND Handle() const { return fWindow; }
  HWND Control(TControl aControl) const;

  void SetText(TControl aControl, const std::string& aText) override;
  void SetEnabled(TControl aControl, bool anEnabled) override;
  void SetVisible(TControl aControl, bool aVisible) override;
  void SetRows(TControl aTable, const std::vector<TTableRow>& aRows) override;
  void ShowError(const std::string& aTitle, const std::string& aText) override;

 private:
  friend class TWin32WindowPeer;

  static LRESULT CALLBACK WindowProc(HWND aWindow, UINT aMessage, WPARAM wParam, LPARAM lParam);
  LRESULT HandleMessage(UINT aMessage, WPARAM wParam, LPARAM lParam);
  void CreateControls();
  HWND AddControl(TControl anId, const wchar_t* aClass, const wchar_t* aText, DWORD aStyle, DWORD anExStyle = 0);
  HWND AddCaption(const wchar_t* aText);
  void AddTable(TControl anId, const TTableRow& aHeaders);
  void FitColumns(HWND aTable);
  void SetTabOrder();
  void CreateFonts();  // for the window's DPI, and given to the controls that exist
  void ApplyFonts();
  void Layout();
  void Command(int anId, int aNotification);
  void BrowseClick(TControl aButton);
  HBRUSH ControlColour(HWND aControl, HDC aDc);
  int Scaled(int aPixels) const;

  IErrorBox& fErrorBox;
  HWND fWindow = nullptr;
  UINT fDpi = USER_DEFAULT_SCREEN_DPI;
  HFONT fFont = nullptr;       // Tahoma 8, every control
  HFONT fLargeFont = nullptr;  // Tahoma 10: the status, the Security heading, whom the certificate names
  std::array<HWND, static_cast<size_t>(TControl::lvServers) + 1> fControls{};
  // The fixed captions and separators, in the order Layout() places them.
  HWND fAddServerCaption = nullptr, fServersCaption = nullptr, fSecurityCaption = nullptr,
       fClientCaption = nullptr, fKeyCaption = nullptr, fPhraseCaption = nullptr, fRootCaption = nullptr,
       fRegisteredCaption = nullptr, fRecentCallsCaption = nullptr, fServerTableCaption = nullptr;
  std::array<HWND, 4> fSeparators{};
  std::unique_ptr<TWindowModel> fModel;  // last: made once the controls exist
};

}  // namespace relay
