// The connections of a listener that wait for their request, oldest first. A listener that must
// always let a new connection in (the status port: its health check has to get through however
// many silent connections are open) makes room by ending the one that has waited longest.
#pragma once
#include <functional>
#include <list>
#include <mutex>
#include <optional>

namespace relay {

class WaitingConnections {
 public:
  // Ends its connection, on that connection's own thread; may run on any thread.
  using End = std::function<void()>;

  // One connection's place in the list, kept by the connection and changed under the list's lock.
  class Member {
    friend class WaitingConnections;
    End end;
    std::optional<std::list<Member*>::iterator> at;
  };

  // At the back, unless it is in the list already.
  void Enter(Member& aMember, End anEnd);
  void Leave(Member& aMember);
  // Takes the connection that has waited longest out of the list and ends it; false when none waits.
  bool EndOldest();

 private:
  std::mutex fLock;
  std::list<Member*> fOldestFirst;
};

}  // namespace relay
