/*
 * Runs each registration and stacks its matching undo step, so that the destructor can take them
 * back last first.
 */
#include "core/StartupRegistrations.h"

#include "contract/HalcyraLibrary_Intf.h"
#include "contract/HalcyraLibrary_Invk.h"

namespace relay {

TStartupRegistrations::TStartupRegistrations() {
  try {
    Register(RegisterHalcyraLibraryTypes, UnregisterHalcyraLibraryTypes);
    Register(RegisterHalcyraServiceClassFactory, UnregisterHalcyraServiceClassFactory);
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so the steps already
    // done are undone here.
    UnregisterAll();
    throw;
  }
}

TStartupRegistrations::~TStartupRegistrations() { UnregisterAll(); }

void TStartupRegistrations::Register(TStep aRegister, TStep anUnregister) {
  aRegister();
  fUndo.push_back(anUnregister);
}

void TStartupRegistrations::UnregisterAll() noexcept {
  while (!fUndo.empty()) {
    fUndo.back()();
    fUndo.pop_back();
  }
}

}  // namespace relay
