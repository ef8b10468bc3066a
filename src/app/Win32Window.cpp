/*
 * Runs the relay's main window directly on the Win32 API, as the view of a WindowModel. Messages
 * enter through WindowProc(), which finds the object in the window's user data, and
 * HandleMessage() sorts them: edits and clicks go through Command() to the model, timer ticks
 * refresh it, and size or DPI changes rearrange the controls. The model answers through the
 * WindowView methods, which look up their handle in fControls, indexed by WindowControl. The
 * controls are created before the model and outlive it. Strings are UTF-8 towards the model and
 * UTF-16 towards Windows.
 */
#include "app/Win32Window.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <utility>

namespace relay {
namespace {

constexpr wchar_t kWindowClass[] = L"QovixProxyFormMain";
// SetTimer(), KillTimer() and the WM_TIMER branch must all use this same id.
constexpr UINT_PTR kRefreshTimer = 1;
constexpr int kFirstControlId = 100;  // a control's id: this plus its WindowControl
constexpr COLORREF kWarningColour = RGB(0xb0, 0x00, 0x00);

int ControlId(WindowControl aControl) { return kFirstControlId + static_cast<int>(aControl); }

// The single-line fields whose edits are reported to the model. memServers is not among them: it
// is read-only and takes its text from the model.
bool IsEntry(WindowControl aControl) {
  return aControl == WindowControl::Edit1 || aControl == WindowControl::fileClientPEM || aControl == WindowControl::fileKeyPEM ||
         aControl == WindowControl::edtPemKeyPhrase || aControl == WindowControl::fileRootPEM;
}

bool IsBrowseButton(WindowControl aControl) {
  return aControl == WindowControl::SpeedButton1 || aControl == WindowControl::SpeedButton2 ||
         aControl == WindowControl::SpeedButton3;
}

// The buffer has one character more for the terminator, and the count that GetWindowTextW returns
// then trims it: for "abc" the buffer holds 4, the call returns 3 and the result has 3.
std::wstring WindowText(HWND aControl) {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(aControl)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(aControl, text.data(), static_cast<int>(text.size()))));
  return text;
}

// A multi-line entry breaks lines with "\r\n".
std::wstring WithCarriageReturns(const std::wstring& aText) {
  std::wstring result;
  for (wchar_t c : aText) {
    // Expects bare line feeds: "a\nb" becomes "a\r\nb", while a text that already held "\r\n"
    // would get a second carriage return.
    if (c == L'\n') result += L'\r';
    result += c;
  }
  return result;
}

// The static makes the registration run once, however many windows are created. A failure is
// remembered as well, so later calls throw without trying again.
void RegisterWindowClass() {
  static const bool registered = [] {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = DefWindowProcW;  // replaced per window once it knows its object
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // Windows takes a system colour index plus one in place of a brush handle.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kWindowClass;
    windowClass.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof(controls);
    controls.dwICC = ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES;
    InitCommonControlsEx(&controls);
    return RegisterClassExW(&windowClass) != 0;
  }();
  if (!registered) throw std::runtime_error("cannot register the window class");
}

}  // namespace

// The first call measures, the second fills. With an explicit length no terminator is counted or
// written, so the size is exact: the two bytes of "é" give one wide character. Empty text returns
// early because the API treats a length of zero as an error.
std::wstring Utf16(const std::string& aText) {
  if (aText.empty()) return {};
  const int size = MultiByteToWideChar(CP_UTF8, 0, aText.data(), static_cast<int>(aText.size()), nullptr, 0);
  std::wstring result(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, aText.data(), static_cast<int>(aText.size()), result.data(), size);
  return result;
}

// Measures and fills like Utf16(). For UTF-8 the last two arguments, the default character and its
// flag, have to be null.
std::string Utf8(const std::wstring& aText) {
  if (aText.empty()) return {};
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, aText.data(), static_cast<int>(aText.size()), nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, aText.data(), static_cast<int>(aText.size()), result.data(), size, nullptr, nullptr);
  return result;
}

// Window, fonts, controls and layout come before the model, which may call the view as soon as it
// exists. Until then fModel is null and Command() drops notifications, so creating the controls
// reports nothing.
Win32Window::Win32Window(const std::string& executablePath, const std::string& settingsFolder, ErrorBox& errorBox)
    : fErrorBox(errorBox) {
  RegisterWindowClass();
  fWindow = CreateWindowExW(0, kWindowClass, L"", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT,
                            CW_USEDEFAULT, 640, 760, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!fWindow) throw std::runtime_error("cannot create the window");
  // The object pointer is stored before the window procedure is replaced, so WindowProc() finds it
  // from its first message on. Messages sent during CreateWindowExW went to DefWindowProcW.
  SetWindowLongPtrW(fWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetWindowLongPtrW(fWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WindowProc));
  fControls[static_cast<size_t>(WindowControl::ProxyFormMain)] = fWindow;
  // The DPI is known only once the window exists, so the window is created at the unscaled size
  // and resized below. Fonts and layout depend on this value too.
  fDpi = GetDpiForWindow(fWindow);
  // 640 x 760 at 96 DPI, room for the calls below the controls, as large at any DPI.
  SetWindowPos(fWindow, nullptr, 0, 0, Scaled(640), Scaled(760), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  CreateFonts();
  CreateControls();
  Layout();
  fModel = std::make_unique<WindowModel>(executablePath, settingsFolder, static_cast<WindowView&>(*this));
  fModel->Create();
  // Started last, so the first tick finds a model that has been through Create().
  SetTimer(fWindow, kRefreshTimer, static_cast<UINT>(kRefreshInterval.count()), nullptr);
}

// The model goes first: it ends its listener, and nothing is shown any more.
Win32Window::~Win32Window() {
  fModel.reset();
  // The handle is null if WM_CLOSE has already destroyed the window. The fonts are deleted
  // afterwards, when no control uses them.
  if (fWindow) DestroyWindow(fWindow);
  DeleteObject(fFont);
  DeleteObject(fLargeFont);
}

// The focus is set after showing, because activation by default gives it to the window itself and
// not to the entry.
void Win32Window::Show(int aShowCommand) {
  ShowWindow(fWindow, aShowCommand);
  SetFocus(Control(WindowControl::Edit1));
}

HWND Win32Window::Control(WindowControl aControl) const { return fControls[static_cast<size_t>(aControl)]; }

// Converts 96-DPI pixels to the window's DPI, rounding to the nearest: 22 becomes 33 at 144 DPI.
int Win32Window::Scaled(int aPixels) const { return MulDiv(aPixels, static_cast<int>(fDpi), USER_DEFAULT_SCREEN_DPI); }

void Win32Window::CreateFonts() {
  auto tahoma = [this](int points) {
    // A negative height asks for the character height without the internal leading. A point is
    // 1/72 inch, so 8 points at 96 DPI give 11 pixels after rounding, and 10 points give 13.
    return CreateFontW(-MulDiv(points, static_cast<int>(fDpi), 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                       DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                       DEFAULT_PITCH | FF_SWISS, L"Tahoma");
  };
  // The old fonts go once no control uses them any more.
  HFONT oldFont = std::exchange(fFont, tahoma(8));
  HFONT oldLargeFont = std::exchange(fLargeFont, tahoma(10));
  ApplyFonts();
  DeleteObject(oldFont);
  DeleteObject(oldLargeFont);
}

// All children get the small font first, then three get the large one; the other way round the
// large font would be overwritten. The constructor also comes here through CreateFonts() before
// any control exists, when the loop finds no child.
void Win32Window::ApplyFonts() {
  for (HWND child = GetWindow(fWindow, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(fFont), FALSE);
  for (HWND large : {Control(WindowControl::Label2), Control(WindowControl::lblCertSubject), fSecurityCaption})
    if (large) SendMessageW(large, WM_SETFONT, reinterpret_cast<WPARAM>(fLargeFont), FALSE);
}

// Creates the control without a size, as Layout() places it later. For a child window the menu
// argument carries the id, which comes back in WM_COMMAND and leads to the WindowControl again.
HWND Win32Window::AddControl(WindowControl anId, const wchar_t* aClass, const wchar_t* aText, DWORD aStyle,
                              DWORD anExStyle) {
  HWND control = CreateWindowExW(anExStyle, aClass, aText, WS_CHILD | WS_VISIBLE | aStyle, 0, 0, 0, 0, fWindow,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(ControlId(anId))),
                                 GetModuleHandleW(nullptr), nullptr);
  fControls[static_cast<size_t>(anId)] = control;
  return control;
}

// Captions get no id, so Command() ignores them and ControlColour() treats them as plain text.
// SS_NOPREFIX shows an ampersand as it is instead of underlining the next letter.
HWND Win32Window::AddCaption(const wchar_t* aText) {
  return CreateWindowExW(0, WC_STATICW, aText, WS_CHILD | WS_VISIBLE | SS_NOPREFIX, 0, 0, 0, 0, fWindow, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
}

void Win32Window::AddTable(WindowControl anId, const TableRow& aHeaders) {
  HWND table = AddControl(anId, WC_LISTVIEWW, L"", LVS_REPORT | LVS_NOSORTHEADER | LVS_SINGLESEL | WS_BORDER);
  ListView_SetExtendedListViewStyle(table, LVS_EX_FULLROWSELECT | LVS_EX_LABELTIP | LVS_EX_DOUBLEBUFFER);
  SendMessageW(table, WM_SETFONT, reinterpret_cast<WPARAM>(fFont), FALSE);  // the headers are measured in it
  for (size_t column = 0; column < aHeaders.size(); ++column) {
    // A local copy, because the column description wants a writable character pointer.
    std::wstring header = Utf16(aHeaders[column]);
    LVCOLUMNW description{};
    description.mask = LVCF_TEXT | LVCF_WIDTH;
    description.pszText = header.data();
    description.cx = ListView_GetStringWidth(table, header.c_str()) + Scaled(16);
    ListView_InsertColumn(table, static_cast<int>(column), &description);
  }
}

// Each column as wide as its widest text or its header, whichever is wider; the last one takes
// the rest of the row.
void Win32Window::FitColumns(HWND aTable) {
  const int columns = Header_GetItemCount(ListView_GetHeader(aTable));
  for (int column = 0; column < columns - 1; ++column) {
    wchar_t header[64] = {};
    LVCOLUMNW description{};
    description.mask = LVCF_TEXT;
    description.pszText = header;
    description.cchTextMax = static_cast<int>(std::size(header));
    ListView_GetColumn(aTable, column, &description);
    // This width considers the rows alone, so the header is compared next: rows of 40 pixels under
    // a header of 60 give 60 + 16 = 76 at 96 DPI. In an empty table the header decides.
    ListView_SetColumnWidth(aTable, column, LVSCW_AUTOSIZE);
    const int headerWidth = ListView_GetStringWidth(aTable, header) + Scaled(16);
    if (ListView_GetColumnWidth(aTable, column) < headerWidth) ListView_SetColumnWidth(aTable, column, headerWidth);
  }
  // Done after the others, because for the last column this value means whatever width they leave.
  ListView_SetColumnWidth(aTable, columns - 1, LVSCW_AUTOSIZE_USEHEADER);
}

// Created in the window's reading order; SetTabOrder() then gives Tab the design's order.
void Win32Window::CreateControls() {
  using C = WindowControl;
  const DWORD entry = WS_TABSTOP | ES_AUTOHSCROLL;
  AddControl(C::Label2, WC_STATICW, L"", SS_NOPREFIX);                  // Label2
  AddControl(C::lblUnencrypted, WC_STATICW, L"", SS_NOPREFIX);          // lblUnencrypted
  fSeparators[0] = AddCaption(L"");
  fAddServerCaption = AddCaption(L"Add Server");
  AddControl(C::Edit1, WC_EDITW, L"", entry, WS_EX_CLIENTEDGE);          // Edit1
  AddControl(C::z, WC_BUTTONW, L"Add", WS_TABSTOP | BS_PUSHBUTTON);      // z
  fServersCaption = AddCaption(L"Halcyra Servers >>");
  AddControl(C::memServers, WC_EDITW, L"",                               // memServers
             WS_TABSTOP | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | ES_AUTOHSCROLL | WS_VSCROLL | WS_HSCROLL,
             WS_EX_CLIENTEDGE);
  AddControl(C::lblSessionReuse, WC_STATICW, L"", SS_NOPREFIX);         // lblSessionReuse
  fSeparators[1] = AddCaption(L"");
  fSecurityCaption = AddCaption(L"Security");
  fClientCaption = AddCaption(L"Client Certificate (PEM)");
  AddControl(C::fileClientPEM, WC_EDITW, L"", entry, WS_EX_CLIENTEDGE);  // fileClientPEM
  AddControl(C::SpeedButton1, WC_BUTTONW, L"...", BS_PUSHBUTTON);        // SpeedButton1
  fKeyCaption = AddCaption(L"Key File (PEM)");
  AddControl(C::fileKeyPEM, WC_EDITW, L"", entry, WS_EX_CLIENTEDGE);     // fileKeyPEM
  AddControl(C::SpeedButton2, WC_BUTTONW, L"...", BS_PUSHBUTTON);        // SpeedButton2
  fPhraseCaption = AddCaption(L"Key Phrase");
  HWND phrase = AddControl(C::edtPemKeyPhrase, WC_EDITW, L"", entry | ES_PASSWORD, WS_EX_CLIENTEDGE);  // edtPemKeyPhrase
  SendMessageW(phrase, EM_SETPASSWORDCHAR, L'*', 0);  // the design's "*", not the theme's dot
  fRootCaption = AddCaption(L"Root Certificate (CER)");
  AddControl(C::fileRootPEM, WC_EDITW, L"", entry, WS_EX_CLIENTEDGE);    // fileRootPEM
  AddControl(C::SpeedButton3, WC_BUTTONW, L"...", BS_PUSHBUTTON);        // SpeedButton3
  fSeparators[2] = AddCaption(L"");
  fRegisteredCaption = AddCaption(L"Registered to");
  AddControl(C::lblCertSubject, WC_STATICW, L"", SS_NOPREFIX);          // lblCertSubject
  AddControl(C::lblCertExpiry, WC_STATICW, L"", SS_NOPREFIX);           // lblCertExpiry
  AddControl(C::BitBtn1, WC_BUTTONW, L"", WS_TABSTOP | BS_PUSHBUTTON);  // BitBtn1
  fSeparators[3] = AddCaption(L"");
  fRecentCallsCaption = AddCaption(L"Recent calls");
  AddTable(C::lvRecentCalls, kRecentCallColumns);                        // lvRecentCalls
  fServerTableCaption = AddCaption(L"Servers");
  AddTable(C::lvServers, kServerColumns);                                // lvServers
  // The separators were made as captions. Setting the style replaces all of it, so the child and
  // visible bits have to be repeated beside the etched line.
  for (HWND separator : fSeparators) SetWindowLongPtrW(separator, GWL_STYLE, WS_CHILD | WS_VISIBLE | SS_ETCHEDHORZ);

  // Controls start with the system font, and CreateFonts() ran before there were any, so the fonts
  // are handed out here.
  ApplyFonts();
  SetTabOrder();
}

// Tab follows the z-order: Add Server's entry, Start Server, the key phrase, the three files,
// Add, the server list, as in the design. The browse buttons take no focus.
void Win32Window::SetTabOrder() {
  using C = WindowControl;
  // The first control goes to the top and each next one directly behind its predecessor, which
  // puts these eight ahead of their siblings. Position and size stay as they are.
  HWND previous = HWND_TOP;
  for (C control : {C::Edit1, C::BitBtn1, C::edtPemKeyPhrase, C::fileClientPEM, C::fileKeyPEM, C::fileRootPEM, C::z,
                    C::memServers}) {
    SetWindowPos(Control(control), previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    previous = Control(control);
  }
}

// Places the controls for the client area's size, in pixels of 96 DPI scaled to the window's DPI.
void Win32Window::Layout() {
  using C = WindowControl;
  // The server table is created last, so its handle shows that the other controls exist as well.
  if (!Control(C::lvServers)) return;  // sized before its controls exist
  RECT client{};
  GetClientRect(fWindow, &client);
  const int margin = Scaled(8), right = static_cast<int>(client.right) - margin;  // where everything ends
  const int field = Scaled(160);  // where the entries start
  const int rowHeight = Scaled(22), gap = Scaled(6), browse = Scaled(22);
  int y = margin;
  // Negative sizes in a very small window become 0. Nothing is repainted here; the RedrawWindow()
  // at the end does it once for all.
  auto place = [](HWND control, int x, int top, int w, int h) { MoveWindow(control, x, top, std::max(w, 0), std::max(h, 0), FALSE); };
  // Places a control from x to the right margin at the current height and moves y below it. At 96
  // DPI Label2 starts at 8 and is 20 high, so the next line starts at 8 + 20 + 3 = 31.
  auto line = [&](HWND control, int x, int height) {
    place(control, x, y, right - x, height);
    y += height + gap / 2;
  };
  line(Control(C::Label2), margin, Scaled(20));
  line(Control(C::lblUnencrypted), margin, Scaled(16));
  line(fSeparators[0], margin, Scaled(2));
  const int addWidth = Scaled(75);
  // The offset of 3 centres a caption 16 high beside an entry 22 high.
  place(fAddServerCaption, margin, y + Scaled(3), field - margin, Scaled(16));
  // The entry takes what the Add button and the gap leave: with right at 616 at 96 DPI it is 616 -
  // 160 - 75 - 6 = 375 wide and ends at 535, and the button starts at 541.
  place(Control(C::Edit1), field, y, right - field - addWidth - gap, rowHeight);
  place(Control(C::z), right - addWidth, y, addWidth, rowHeight);
  y += rowHeight + gap;
  place(fServersCaption, margin, y, field - margin, Scaled(16));
  line(Control(C::memServers), field, Scaled(90));
  line(Control(C::lblSessionReuse), field, Scaled(16));
  line(fSeparators[1], margin, Scaled(2));
  line(fSecurityCaption, margin, Scaled(18));
  const std::pair<HWND, C> files[] = {{fClientCaption, C::fileClientPEM},
                                      {fKeyCaption, C::fileKeyPEM},
                                      {fPhraseCaption, C::edtPemKeyPhrase},
                                      {fRootCaption, C::fileRootPEM}};
  const C browsers[] = {C::SpeedButton1, C::SpeedButton2, C::SpeedButton3};
  // Counts separately from the rows, because the key phrase has no browse button: the fourth row,
  // the root certificate, gets the third button.
  int nextBrowser = 0;
  for (auto [caption, entry] : files) {
    place(caption, margin, y + Scaled(3), field - margin, Scaled(16));
    if (entry == C::edtPemKeyPhrase) {
      place(Control(entry), field, y, Scaled(120), rowHeight);
    } else {
      place(Control(entry), field, y, right - field - browse - gap, rowHeight);
      place(Control(browsers[nextBrowser++]), right - browse, y, browse, rowHeight);
    }
    y += rowHeight + gap;
  }
  line(fSeparators[2], margin, Scaled(2));
  place(fRegisteredCaption, margin, y + Scaled(2), field - margin, Scaled(16));
  line(Control(C::lblCertSubject), field, Scaled(18));
  line(Control(C::lblCertExpiry), field, Scaled(16));
  const int buttonWidth = Scaled(100);
  place(Control(C::BitBtn1), right - buttonWidth, y, buttonWidth, Scaled(26));
  y += Scaled(26) + gap;
  line(fSeparators[3], margin, Scaled(2));
  // The tables share what is left, three parts recent calls to one part servers.
  const int caption = Scaled(16) + gap / 2;
  // Takes off both captions and the gaps between the parts. The minimum keeps the tables visible
  // in a low window, where they run past the lower edge instead of vanishing.
  const int tables = std::max(static_cast<int>(client.bottom) - margin - y - 2 * caption - gap, Scaled(80));
  line(fRecentCallsCaption, margin, Scaled(16));
  line(Control(C::lvRecentCalls), margin, tables * 3 / 4);
  y += gap / 2;
  line(fServerTableCaption, margin, Scaled(16));
  // The remainder, not a separate quarter, so the division loses no pixel: 301 splits into 225 and
  // 76.
  line(Control(C::lvServers), margin, tables - tables * 3 / 4);
  // The last column fills the table's width, so the columns are fitted again after a resize.
  FitColumns(Control(C::lvRecentCalls));
  FitColumns(Control(C::lvServers));
  RedrawWindow(fWindow, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

// Windows calls a plain function without an object, so this static one fetches the object from the
// user data and passes the message on.
LRESULT CALLBACK Win32Window::WindowProc(HWND aWindow, UINT aMessage, WPARAM wParam, LPARAM lParam) {
  auto* window = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(aWindow, GWLP_USERDATA));
  if (!window) return DefWindowProcW(aWindow, aMessage, wParam, lParam);
  return window->HandleMessage(aMessage, wParam, lParam);
}

LRESULT Win32Window::HandleMessage(UINT aMessage, WPARAM wParam, LPARAM lParam) {
  switch (aMessage) {
    case WM_COMMAND:
      // The low word is the control's id, the high word its notification code.
      Command(LOWORD(wParam), HIWORD(wParam));
      return 0;
    case WM_TIMER:
      // Ticks are also delivered while a file dialog or message box is open, since those run their
      // own message loops.
      if (wParam == kRefreshTimer && fModel) fModel->Refresh();
      return 0;
    case WM_SIZE:
      Layout();
      return 0;
    case WM_DPICHANGED: {
      // Set before the fonts are made and the window is resized, because both CreateFonts() and
      // Layout() scale by it. Layout() follows from the WM_SIZE that the new size brings.
      fDpi = HIWORD(wParam);
      CreateFonts();
      const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
      SetWindowPos(fWindow, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    // A disabled or read-only edit control asks for its colours with the static message, so both
    // messages share one answer.
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
      return reinterpret_cast<LRESULT>(ControlColour(reinterpret_cast<HWND>(lParam), reinterpret_cast<HDC>(wParam)));
    case WM_CLOSE:
      // Closing the program ends its listener with the model, as the Qt window's close does.
      KillTimer(fWindow, kRefreshTimer);
      fModel.reset();
      // Destroying the window sends further messages through this method, and they still need
      // fWindow for the default handling. It is cleared afterwards, which tells the destructor
      // that the window is gone.
      DestroyWindow(fWindow);
      fWindow = nullptr;
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(fWindow, aMessage, wParam, lParam);
  }
}

// Ids outside the range of WindowControl are dropped before the cast. lvServers marks the upper
// end here and in ControlColour(), so it has to remain the highest value.
void Win32Window::Command(int anId, int aNotification) {
  if (!fModel || anId < kFirstControlId || anId > ControlId(WindowControl::lvServers)) return;
  const auto control = static_cast<WindowControl>(anId - kFirstControlId);
  // A single-line entry also sends EN_CHANGE when the program sets its text, so texts from
  // SetText() are reported to the model like typed ones. The notification carries no text, so it
  // is read from the control.
  if (aNotification == EN_CHANGE && IsEntry(control)) {
    fModel->TextChanged(control, Utf8(WindowText(Control(control))));
  } else if (aNotification == BN_CLICKED) {
    if (control == WindowControl::BitBtn1) fModel->StartStopClick();
    if (control == WindowControl::z) fModel->AddServerClick();
    if (IsBrowseButton(control)) BrowseClick(control);
  }
}

void Win32Window::BrowseClick(WindowControl aButton) {
  // The zero at the start means that no file name is suggested. The large buffer leaves room for
  // long paths.
  std::wstring fileName(32768, L'\0');
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof(dialog);
  dialog.hwndOwner = fWindow;
  // Pairs of a shown name and its patterns, each ended by a null. The list ends with a second
  // null, which the literal's own terminator supplies.
  dialog.lpstrFilter = L"Certificates and keys (*.pem;*.cer;*.crt;*.key)\0*.pem;*.cer;*.crt;*.key\0All files (*.*)\0*.*\0";
  dialog.lpstrFile = fileName.data();
  dialog.nMaxFile = static_cast<DWORD>(fileName.size());
  // OFN_NOCHANGEDIR keeps browsing from moving the process's current directory.
  dialog.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
  // Cancelling and a failed dialog both return zero and leave the model untouched.
  if (!GetOpenFileNameW(&dialog)) return;
  // Cuts the buffer to the chosen path; otherwise Utf8() would convert all 32768 characters, nulls
  // included.
  fileName.resize(wcslen(fileName.c_str()));
  fModel->FileChosen(aButton, Utf8(fileName));
}

// Locked entries and the server list take the button face, an open server list the entries'
// white; the warnings are red.
HBRUSH Win32Window::ControlColour(HWND aControl, HDC aDc) {
  const int id = GetDlgCtrlID(aControl) - kFirstControlId;
  const auto control = static_cast<WindowControl>(id);
  // Tested before the cast value is used. A caption has id 0, which gives -100 here, so it gets
  // the normal text colour on the button face.
  const bool known = id >= 0 && id <= static_cast<int>(WindowControl::lvServers);
  const bool warning = known && (control == WindowControl::lblUnencrypted || control == WindowControl::lblCertExpiry);
  const bool white = known && IsWindowEnabled(aControl) && (control == WindowControl::memServers || IsEntry(control));
  const int background = white ? COLOR_WINDOW : COLOR_BTNFACE;
  SetTextColor(aDc, warning ? kWarningColour : GetSysColor(COLOR_WINDOWTEXT));
  SetBkColor(aDc, GetSysColor(background));
  // The text background set above matches this brush, so no differing box shows behind the
  // letters. The brush belongs to the system and must not be deleted.
  return GetSysColorBrush(background);
}

void Win32Window::SetText(WindowControl aControl, const std::string& aText) {
  HWND control = Control(aControl);
  std::wstring text = Utf16(aText);
  if (aControl == WindowControl::memServers) text = WithCarriageReturns(text);
  // For ProxyFormMain the control is the window itself, so this sets its title.
  SetWindowTextW(control, text.c_str());
  // A long address or path shows from its start, as the operator would type it.
  if (IsEntry(aControl)) SendMessageW(control, EM_SETSEL, 0, 0);
}

void Win32Window::SetEnabled(WindowControl aControl, bool anEnabled) {
  EnableWindow(Control(aControl), anEnabled);
  // The background depends on the enabled state, so a full repaint makes the control ask
  // ControlColour() again.
  InvalidateRect(Control(aControl), nullptr, TRUE);
}

void Win32Window::SetVisible(WindowControl aControl, bool aVisible) {
  // Shows the control without activating it, so the focus stays where the user is typing.
  ShowWindow(Control(aControl), aVisible ? SW_SHOWNA : SW_HIDE);
}

void Win32Window::SetRows(WindowControl aTable, const std::vector<TableRow>& aRows) {
  HWND table = Control(aTable);
  // Drawing is off while the rows are replaced, so the table does not flicker with each insertion.
  // It has to be switched on again below, followed by a repaint of everything missed.
  SendMessageW(table, WM_SETREDRAW, FALSE, 0);
  ListView_DeleteAllItems(table);
  int index = 0;
  for (const TableRow& columns : aRows) {
    for (size_t column = 0; column < columns.size(); ++column) {
      std::wstring text = Utf16(columns[column]);
      LVITEMW item{};
      item.mask = LVIF_TEXT;
      item.iItem = index;
      item.iSubItem = static_cast<int>(column);
      item.pszText = text.data();
      // Inserting column 0 creates the row; the other columns can only be set on a row that
      // exists, so column 0 must come first.
      if (column == 0) {
        ListView_InsertItem(table, &item);
      } else {
        ListView_SetItem(table, &item);
      }
    }
    ++index;
  }
  FitColumns(table);
  SendMessageW(table, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(table, nullptr, TRUE);
}

void Win32Window::ShowError(const std::string& aTitle, const std::string& aText) { fErrorBox.ShowError(aTitle, aText); }

}  // namespace relay
