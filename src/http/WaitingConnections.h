// The connections of a listener that wait for their request, oldest first. A listener that must
// always let a new connection in (the status port: its health check has to get through however
// many silent connections are open) makes room by ending the one that has waited longest.
#pragma once
#include <functional>
#include <list>
#include <mutex>
#include <optional>

namespace relay {

class TWaitingConnections {
 public:
  // Ends its connection, on that connection's own thread; may run on any thread.
  using TEnd = std::function<void()>;

  // One connection's place in the list, kept by the connection and changed under the list's lock.
  class TMember {
    friend class TWaitingConnections;
    TEnd end;
    std::optional<std::list<TMember*>::iterator> at;
  };

  // At the back, unless it is in the list already.
  void Enter(TMember& aMember, TEnd anEnd);
  void Leave(TMember& aMember);
  // Takes the connection that has waited longest out of the list and ends it; false when none waits.
  bool EndOldest();

 private:
  std::mutex fLock;
  std::list<TMember*> fOldestFirst;
};

}  // namespace relay
