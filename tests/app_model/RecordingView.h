// A view that keeps what the window model told it, for tests to read back: each control's text,
// enabled and visible state, each table's rows and how often it was drawn, and the error boxes.
#pragma once
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/WindowView.h"

namespace relay::test {

class RecordingView : public IWindowView {
 public:
  struct TError {
    std::string title;
    std::string text;
  };

  void SetText(TControl aControl, const std::string& aText) override { text[aControl] = aText; }
  void SetEnabled(TControl aControl, bool anEnabled) override {
    enabled[aControl] = anEnabled;
    switched.emplace_back(aControl, anEnabled);
  }
  void SetVisible(TControl aControl, bool aVisible) override { visible[aControl] = aVisible; }
  void SetRows(TControl aTable, const std::vector<TTableRow>& aRows) override {
    rows[aTable] = aRows;
    ++drawn[aTable];
  }
  void ShowError(const std::string& aTitle, const std::string& aText) override { errors.push_back({aTitle, aText}); }

  // A control never disabled is enabled; one never hidden is visible.
  bool Enabled(TControl aControl) const { return !enabled.count(aControl) || enabled.at(aControl); }
  bool Visible(TControl aControl) const { return !visible.count(aControl) || visible.at(aControl); }
  int Drawn(TControl aTable) const { return drawn.count(aTable) ? drawn.at(aTable) : 0; }

  std::map<TControl, std::string> text;
  std::map<TControl, bool> enabled;
  std::map<TControl, bool> visible;
  std::vector<std::pair<TControl, bool>> switched;  // every SetEnabled, in order
  std::map<TControl, std::vector<TTableRow>> rows;
  std::map<TControl, int> drawn;
  std::vector<TError> errors;
};

}  // namespace relay::test
