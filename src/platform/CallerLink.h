// What the code handling a call knows of the caller it answers: whether the caller hung up, and the
// call's place among those that go upstream at once. The listener makes one link per call and
// names it for the call's fiber; the upstream client asks for it, as it asks for the stop signal.
#pragma once
#include <cstddef>
#include <list>
#include <mutex>

#include "platform/StopSignal.h"

namespace relay {

class Fiber;

// The places for calls that go upstream at once, shared by the calls of one listener. Calls
// beyond them wait on their fibers for a place, in order.
class UpstreamPlaces {
 public:
  explicit UpstreamPlaces(std::size_t aCount) : fCount(aCount) {}
  // Holds for places taken from now on; places already taken stay taken.
  void SetCount(std::size_t aCount);

 private:
  friend class CallerLink;
  struct Waiter {
    Fiber* fiber;
    std::list<Waiter*>::iterator at{};  // in the queue while queued
    bool queued = true;
    bool granted = false;
  };

  // On aFiber: a place now, or in turn; false, holding none, when aStop or aHangUp stops first.
  bool Take(Fiber& aFiber, StopSignal* aStop, StopSignal& aHangUp);
  void Give();
  // Takes a waiter out of the queue, unless a place was already given to it.
  void Withdraw(Waiter& aWaiter);

  std::mutex fLock;  // guards everything below
  std::size_t fCount;
  std::size_t fTaken = 0;
  std::list<Waiter*> fQueue;
};

// One call's link to its caller. Everything but the hang-up signal's subscribers is used on the
// call's I/O thread only: by the call's fiber, and by the listener's steps for its connection.
class CallerLink {
 public:
  explicit CallerLink(UpstreamPlaces& aPlaces) : fPlaces(aPlaces) {}
  ~CallerLink() { GivePlace(); }
  CallerLink(const CallerLink&) = delete;
  CallerLink& operator=(const CallerLink&) = delete;

  // Stops when the caller closes its connection.
  StopSignal& HungUp() { return fHungUp; }
  // The caller closed its connection: ends the wait for a place and gives the place back at once,
  // whether the call goes on without it or not.
  void HangUp();

  // On the call's fiber, before its first upstream exchange: waits its turn for a place. False,
  // holding none, when aStop stopped or the caller hung up first.
  bool TakePlace(StopSignal* aStop);
  // After the call's last upstream exchange; a place given back once stays given back.
  void GivePlace();

  // The link of the call the current fiber handles, or none.
  static CallerLink* Current();

  // Names the link of the current fiber's call for the scope's life.
  class Scope {
   public:
    explicit Scope(CallerLink& aLink);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    CallerLink* fPrevious;
  };

 private:
  UpstreamPlaces& fPlaces;
  StopSignal fHungUp;
  bool fHoldsPlace = false;
};

}  // namespace relay
