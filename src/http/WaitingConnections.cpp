#include "http/WaitingConnections.h"

namespace relay {

void WaitingConnections::Enter(Member& aMember, End anEnd) {
  std::lock_guard lock(fLock);
  if (aMember.at) return;
  aMember.end = std::move(anEnd);
  aMember.at = fOldestFirst.insert(fOldestFirst.end(), &aMember);
}

void WaitingConnections::Leave(Member& aMember) {
  std::lock_guard lock(fLock);
  if (!aMember.at) return;
  fOldestFirst.erase(*aMember.at);
  aMember.at.reset();
}

// The end runs outside the lock: the member may be gone by then, its end (a copy) not.
bool WaitingConnections::EndOldest() {
  End end;
  {
    std::lock_guard lock(fLock);
    if (fOldestFirst.empty()) return false;
    Member& oldest = *fOldestFirst.front();
    fOldestFirst.pop_front();
    oldest.at.reset();
    end = oldest.end;
  }
  end();
  return true;
}

}  // namespace relay
