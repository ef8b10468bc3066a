/*
 * Answers a name from its entry while that is current, and otherwise parks the caller until a
 * lookup, its deadline or a cancellation ends the wait. Resolve chooses under the lock, Wait adds
 * a waiter and starts a lookup if none is running, Answered stores the outcome and hands it to the
 * waiters, and End wakes each of them once. Entries and waiter results are guarded by the cache's
 * lock, which is released before a caller suspends.
 */
#include "client/NameCache.h"

#include <algorithm>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <optional>

#include "platform/Fiber.h"
#include "platform/StringUtils.h"

namespace relay {

namespace asio = boost::asio;

// Shared by the entry's list, the deadline's handler and the cancel hook, so whichever comes late
// still finds it alive.
struct NameCache::Waiter {
  asio::any_io_executor executor;  // where the waiting caller is woken
  std::function<void()> wake;
  std::optional<asio::steady_timer> deadline;
  bool ended = false;  // under the cache's lock: woken already
  Resolved result;
};

void NameWaitCancel::Cancel() {
  std::lock_guard lock(fLock);
  fCancelled = true;
  // Runs with this lock held and takes the cache's lock inside End. That fixes the order, so Wait
  // has to release the cache's lock before it takes this one, or the two could deadlock.
  if (fEnd) fEnd();
}

bool NameWaitCancel::Cancelled() const {
  std::lock_guard lock(fLock);
  return fCancelled;
}

std::shared_ptr<NameCache> NameCache::Create(Options anOptions) {
  return std::shared_ptr<NameCache>(new NameCache(std::move(anOptions)));
}

NameCache::NameCache(Options anOptions) : fOptions(std::move(anOptions)) {}

NameCache::Clock::time_point NameCache::Now() const { return fOptions.now ? fOptions.now() : Clock::now(); }

NameCache::Resolved NameCache::Resolve(const std::string& aHost, Clock::time_point aDeadline,
                                          NameWaitCancel& aCancel, bool aFresh) {
  const std::string key = LowerCase(aHost);
  std::unique_lock lock(fLock);
  Entry& entry = fEntries[key];
  const Clock::time_point now = Now();
  // An entry just created has the clock's zero as its expiry and so counts as expired. Past this
  // line, an empty address list means a failure that is still remembered.
  if (aFresh || now >= entry.expires) return Wait(key, entry, lock, aDeadline, aCancel);
  if (entry.addresses.empty()) return {{}, LookupOutcome::Failed, entry.error, entry.timedOut};
  // Only a fiber's loop can carry a lookup nobody waits for.
  Fiber* fiber = Fiber::Current();
  if (now >= entry.refreshAt && !entry.lookingUp && fiber != nullptr)
    StartLookup(key, entry, fiber->Executor(), aDeadline);
  return {entry.addresses, LookupOutcome::Cached};
}

void NameCache::StartLookup(const std::string& aKey, Entry& anEntry, const asio::any_io_executor& anExecutor,
                             Clock::time_point aDeadline) {
  anEntry.lookingUp = true;
  // The callback takes the cache's lock, which is held here, so it must not run inside this call.
  // The weak pointer keeps a pending lookup from prolonging the cache's life.
  LookUpName(anExecutor, aKey, fOptions.servers, aDeadline, [weak = weak_from_this(), aKey](NameAnswer anAnswer) {
    if (auto self = weak.lock()) self->Answered(aKey, std::move(anAnswer));
  });
}

// Exactly one of the answer, the deadline and a cancellation wakes the caller (End decides which);
// on a fiber the wake-up is posted to the fiber's own loop, which runs it once the fiber has
// suspended.
NameCache::Resolved NameCache::Wait(const std::string& aKey, Entry& anEntry, std::unique_lock<std::mutex>& aLock,
                                       Clock::time_point aDeadline, NameWaitCancel& aCancel) {
  std::optional<asio::io_context> ownLoop;  // before the waiter, whose timer it must outlive
  auto waiter = std::make_shared<Waiter>();
  bool woken = false;
  Fiber* fiber = Fiber::Current();
  if (fiber != nullptr) {
    waiter->executor = fiber->Executor();
    waiter->wake = [fiber] { fiber->Resume(); };
  } else {
    waiter->executor = ownLoop.emplace().get_executor();
    waiter->wake = [&woken] { woken = true; };
  }
  waiter->deadline.emplace(waiter->executor, aDeadline);
  anEntry.waiters.push_back(waiter);
  if (!anEntry.lookingUp) StartLookup(aKey, anEntry, waiter->executor, aDeadline);
  aLock.unlock();

  waiter->deadline->async_wait([self = shared_from_this(), aKey, waiter](const boost::system::error_code& ec) {
    if (!ec) self->End(aKey, waiter, {{}, LookupOutcome::Failed, "no answer in time", true});
  });
  {
    std::lock_guard lock(aCancel.fLock);
    if (aCancel.fCancelled)
      End(aKey, waiter, {{}, LookupOutcome::Failed, "cancelled", false, true});
    else
      aCancel.fEnd = [this, aKey, waiter] { End(aKey, waiter, {{}, LookupOutcome::Failed, "cancelled", false, true}); };
  }
  if (fiber != nullptr) {
    fiber->Suspend();
  } else {
    while (!woken) ownLoop->run_one();
  }
  {
    // Taking the lock waits out a Cancel that is still inside fEnd, and clearing the hook keeps a
    // later Cancel from reaching this finished wait.
    std::lock_guard lock(aCancel.fLock);
    aCancel.fEnd = nullptr;
  }
  waiter->deadline->cancel();
  if (ownLoop) ownLoop->poll();
  return std::move(waiter->result);
}

void NameCache::Answered(const std::string& aKey, NameAnswer anAnswer) {
  Resolved result{{}, LookupOutcome::Failed, anAnswer.error, anAnswer.timedOut};
  std::vector<WaiterPtr> waiters;
  {
    std::lock_guard lock(fLock);
    Entry& entry = fEntries[aKey];
    entry.lookingUp = false;
    const Clock::time_point now = Now();
    if (!anAnswer.addresses.empty()) {
      const std::chrono::milliseconds life =
          std::clamp<std::chrono::seconds>(anAnswer.ttl, kShortestLife, kLongestLife);
      // With a time to live of 60 s, refreshing starts after 45 s and the entry expires after 60
      // s; a time to live of 0 is raised to 1 s. The waiters are carried over because the
      // assignment replaces the whole entry.
      entry = {anAnswer.addresses, {}, false, now + life - life / 4, now + life, false, std::move(entry.waiters)};
      result = {std::move(anAnswer.addresses), LookupOutcome::Answered};
    } else if (anAnswer.abandoned) {
      // Nothing was learnt about the name: the next call asks again.
    } else if (now < entry.expires && !entry.addresses.empty()) {
      // A refresh that failed: the known addresses serve to their end, and the next refresh waits a little.
      entry.refreshAt = std::min(now + kFailureLife, entry.expires);
    } else {
      entry.addresses.clear();
      entry.error = anAnswer.error;
      entry.timedOut = anAnswer.timedOut;
      entry.expires = entry.refreshAt = now + kFailureLife;
    }
    // Copied so that End can be called after the lock is released: it takes the same lock and
    // removes each waiter from the entry's own list.
    waiters = entry.waiters;
  }
  for (const WaiterPtr& waiter : waiters) End(aKey, waiter, result);
}

void NameCache::End(const std::string& aKey, const WaiterPtr& aWaiter, Resolved aResult) {
  {
    std::lock_guard lock(fLock);
    if (aWaiter->ended) return;
    aWaiter->ended = true;
    aWaiter->result = std::move(aResult);
    std::erase(fEntries[aKey].waiters, aWaiter);
  }
  // Posted because End may be running on another caller's loop or on the cancelling thread.
  asio::post(aWaiter->executor, aWaiter->wake);
}

}  // namespace relay
