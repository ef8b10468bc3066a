// What the code handling a call knows of the caller it answers: whether the caller hung up, and the
// call's place among those that go upstream at once. The listener makes one link per call and
// names it for the call's fiber; the upstream client asks for it, as it asks for the stop signal.
#pragma once
#include <cstddef>
#include <list>
#include <mutex>

#include "platform/StopSignal.h"

namespace relay {

class TFiber;

// The places for calls that go upstream at once, shared by the calls of one listener. Calls
// beyond them wait on their fibers for a place, in order.
class TUpstreamPlaces {
 public:
  explicit TUpstreamPlaces(std::size_t aCount) : fCount(aCount) {}
  // Holds for places taken from now on; places already taken stay taken.
  void SetCount(std::size_t aCount);

 private:
  friend class TCallerLink;
  struct TWaiter {
    TFiber* fiber;
    std::list<TWaiter*>::iterator at{};  // in the queue while queued
    bool queued = true;
    bool granted = false;
  };

  // On aFiber: a place now, or in turn; false, holding none, when aStop or aHangUp stops first.
  bool Take(TFiber& aFiber, TStopSignal* aStop, TStopSignal& aHangUp);
  void Give();
  // Takes a waiter out of the queue, unless a place was already given to it.
  void Withdraw(TWaiter& aWaiter);

  std::mutex fLock;  // guards everything below
  std::size_t fCount;
  std::size_t fTaken = 0;
  std::list<TWaiter*> fQueue;
};

// One call's link to its caller. Everything but the hang-up signal's subscribers is used on the
// call's I/O thread only: by the call's fiber, and by the listener's steps for its connection.
class TCallerLink {
 public:
  explicit TCallerLink(TUpstreamPlaces& aPlaces) : fPlaces(aPlaces) {}
  ~TCallerLink() { GivePlace(); }
  TCallerLink(const TCallerLink&) = delete;
  TCallerLink& operator=(const TCallerLink&) = delete;

  // Stops when the caller closes its connection.
  TStopSignal& HungUp() { return fHungUp; }
  // The caller closed its connection: ends the wait for a place and gives the place back at once,
  // whether the call goes on without it or not.
  void HangUp();

  // On the call's fiber, before its first upstream exchange: waits its turn for a place. False,
  // holding none, when aStop stopped or the caller hung up first.
  bool TakePlace(TStopSignal* aStop);
  // After the call's last upstream exchange; a place given back once stays given back.
  void GivePlace();

  // The link of the call the current fiber handles, or none.
  static TCallerLink* Current();

  // Names the link of the current fiber's call for the scope's life.
  class TScope {
   public:
    explicit TScope(TCallerLink& aLink);
    ~TScope();
    TScope(const TScope&) = delete;
    TScope& operator=(const TScope&) = delete;

   private:
    TCallerLink* fPrevious;
  };

 private:
  TUpstreamPlaces& fPlaces;
  TStopSignal fHungUp;
  bool fHoldsPlace = false;
};

}  // namespace relay
