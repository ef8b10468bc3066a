// What the service registers before the window exists: its value types, its exception and its
// class factory. Undone in reverse order at the end.
#pragma once
#include <vector>

namespace relay {

class TStartupRegistrations {
 public:
  TStartupRegistrations();
  ~TStartupRegistrations();
  TStartupRegistrations(const TStartupRegistrations&) = delete;
  TStartupRegistrations& operator=(const TStartupRegistrations&) = delete;

 private:
  using TStep = void (*)();
  void Register(TStep aRegister, TStep anUnregister);
  void UnregisterAll() noexcept;

  std::vector<TStep> fUndo;  // in registration order
};

}  // namespace relay
