// A view that keeps what the window model told it, for tests to read back: each control's text,
// enabled and visible state, each table's rows and how often it was drawn, and the error boxes.
#pragma once
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/WindowView.h"

namespace relay::test {

class RecordingView : public WindowView {
 public:
  struct Error {
    std::string title;
    std::string text;
  };

  void SetText(WindowControl aControl, const std::string& aText) override { text[aControl] = aText; }
  void SetEnabled(WindowControl aControl, bool anEnabled) override {
    enabled[aControl] = anEnabled;
    switched.emplace_back(aControl, anEnabled);
  }
  void SetVisible(WindowControl aControl, bool aVisible) override { visible[aControl] = aVisible; }
  void SetRows(WindowControl aTable, const std::vector<TableRow>& aRows) override {
    rows[aTable] = aRows;
    ++drawn[aTable];
  }
  void ShowError(const std::string& aTitle, const std::string& aText) override { errors.push_back({aTitle, aText}); }

  // A control never disabled is enabled; one never hidden is visible.
  bool Enabled(WindowControl aControl) const { return !enabled.count(aControl) || enabled.at(aControl); }
  bool Visible(WindowControl aControl) const { return !visible.count(aControl) || visible.at(aControl); }
  int Drawn(WindowControl aTable) const { return drawn.count(aTable) ? drawn.at(aTable) : 0; }

  std::map<WindowControl, std::string> text;
  std::map<WindowControl, bool> enabled;
  std::map<WindowControl, bool> visible;
  std::vector<std::pair<WindowControl, bool>> switched;  // every SetEnabled, in order
  std::map<WindowControl, std::vector<TableRow>> rows;
  std::map<WindowControl, int> drawn;
  std::vector<Error> errors;
};

}  // namespace relay::test
