// What the window model asks of a window: a small set of calls any toolkit can carry out on its
// controls. Each control is named by its id, which keeps the control's name in the window.
#pragma once
#include <string>
#include <vector>

namespace relay {

enum class WindowControl {
  ProxyFormMain,    // the window itself; its text is the title
  Label2,           // the listener's status
  lblUnencrypted,   // shown while listening with a plain http server line
  Edit1,            // the server line to add
  z,                // Add
  memServers,       // the server list, one line each
  lblSessionReuse,  // whether TLS sessions are resumed, as the last Start read it
  fileClientPEM,
  SpeedButton1,     // browses for fileClientPEM
  fileKeyPEM,
  SpeedButton2,     // browses for fileKeyPEM
  edtPemKeyPhrase,
  fileRootPEM,
  SpeedButton3,     // browses for fileRootPEM
  lblCertSubject,   // whom the certificate is registered to
  lblCertExpiry,    // the days left, shown when they are few
  BitBtn1,          // Start Server / Stop
  lvRecentCalls,
  lvServers,
};

// A table row, one text per column.
using TableRow = std::vector<std::string>;

class WindowView {
 public:
  virtual ~WindowView() = default;
  // A label's or button's caption, an entry's text (shown from its start), the server list's lines
  // joined by "\n", the window's title.
  virtual void SetText(WindowControl aControl, const std::string& aText) = 0;
  // A locked entry also takes the button-face colour, so the locked state shows at a glance.
  virtual void SetEnabled(WindowControl aControl, bool anEnabled) = 0;
  virtual void SetVisible(WindowControl aControl, bool aVisible) = 0;
  // Replaces a table's rows; the last column may be too long to read and is also its row's tip.
  virtual void SetRows(WindowControl aTable, const std::vector<TableRow>& aRows) = 0;
  // A modal error box; returns when the operator closed it.
  virtual void ShowError(const std::string& aTitle, const std::string& aText) = 0;
};

}  // namespace relay
