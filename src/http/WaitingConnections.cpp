#include "http/WaitingConnections.h"

namespace relay {

void TWaitingConnections::Enter(TMember& aMember, TEnd anEnd) {
  std::lock_guard lock(fLock);
  if (aMember.at) return;
  aMember.end = std::move(anEnd);
  aMember.at = fOldestFirst.insert(fOldestFirst.end(), &aMember);
}

void TWaitingConnections::Leave(TMember& aMember) {
  std::lock_guard lock(fLock);
  if (!aMember.at) return;
  fOldestFirst.erase(*aMember.at);
  aMember.at.reset();
}

// The end runs outside the lock: the member may be gone by then, its end (a copy) not.
bool TWaitingConnections::EndOldest() {
  TEnd end;
  {
    std::lock_guard lock(fLock);
    if (fOldestFirst.empty()) return false;
    TMember& oldest = *fOldestFirst.front();
    fOldestFirst.pop_front();
    oldest.at.reset();
    end = oldest.end;
  }
  end();
  return true;
}

}  // namespace relay
