// The memory every request body being read or handled shares: a request whose body would pass it
// is refused instead of pushing the process towards its memory limit.
#pragma once
#include <cstddef>
#include <mutex>

namespace relay {

class SharedBodyBudget {
 public:
  explicit SharedBodyBudget(std::size_t aLimit) : fLimit(aLimit) {}

  // Bodies read from now on count against aLimit; what is taken stays taken.
  void SetLimit(std::size_t aLimit) {
    std::lock_guard lock(fLock);
    fLimit = aLimit;
  }
  // Takes aBytes from the budget; false, taking nothing, when they do not fit.
  bool TryTake(std::size_t aBytes) {
    std::lock_guard lock(fLock);
    if (fTaken > fLimit || aBytes > fLimit - fTaken) return false;
    fTaken += aBytes;
    return true;
  }
  void Give(std::size_t aBytes) {
    std::lock_guard lock(fLock);
    fTaken -= aBytes;
  }
  std::size_t Taken() {
    std::lock_guard lock(fLock);
    return fTaken;
  }

 private:
  std::mutex fLock;
  std::size_t fLimit;
  std::size_t fTaken = 0;
};

// The part of the budget one request holds; given back when the request is done with.
class BodyReservation {
 public:
  BodyReservation() = default;
  explicit BodyReservation(SharedBodyBudget& aBudget) : fBudget(&aBudget) {}
  ~BodyReservation() { Release(); }
  BodyReservation(const BodyReservation&) = delete;
  BodyReservation& operator=(const BodyReservation&) = delete;

  std::size_t Bytes() const { return fBytes; }
  // Grows the reservation to at least aBytes; false when the budget has no room for that.
  bool GrowTo(std::size_t aBytes) {
    if (aBytes <= fBytes) return true;
    if (!fBudget->TryTake(aBytes - fBytes)) return false;
    fBytes = aBytes;
    return true;
  }
  void Release() {
    if (fBytes > 0) fBudget->Give(fBytes);
    fBytes = 0;
  }

 private:
  SharedBodyBudget* fBudget = nullptr;
  std::size_t fBytes = 0;
};

}  // namespace relay
