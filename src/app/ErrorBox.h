// Where the window reports an error that ended one of its handlers. The program shows a modal
// message box; tests capture the reports instead.
#pragma once
#include <string>

namespace relay {

class ErrorBox {
 public:
  virtual ~ErrorBox() = default;
  virtual void ShowError(const std::string& title, const std::string& text) = 0;
};

}  // namespace relay
