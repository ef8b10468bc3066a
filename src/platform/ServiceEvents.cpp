/*
 * Turns stop and reload requests into values that one waiting loop can take. On Windows, posted
 * events and console controls go through a locked queue, so each posted event is delivered in
 * order. Elsewhere the process signals itself and Wait collects the blocked signals; equal signals
 * still pending merge into one.
 */
#include "platform/ServiceEvents.h"

#ifdef _WIN32
#include <windows.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#else
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace relay {

#ifdef _WIN32

namespace {
struct EventQueue {
  std::mutex lock;
  std::condition_variable posted;
  std::deque<ServiceEvent> events;
};
EventQueue& Queue() {
  static auto* queue = new EventQueue;  // the control handler may post while the process ends
  return *queue;
}

// Runs on a thread the system starts, hence the locked queue. TRUE marks the control as handled;
// FALSE passes it to the next handler.
BOOL WINAPI OnConsoleControl(DWORD control) {
  if (control != CTRL_C_EVENT && control != CTRL_BREAK_EVENT && control != CTRL_CLOSE_EVENT) return FALSE;
  PostServiceEvent(ServiceEvent::kStop);
  return TRUE;
}
}  // namespace

ServiceEvents::ServiceEvents() { ::SetConsoleCtrlHandler(OnConsoleControl, TRUE); }

ServiceEvent ServiceEvents::Wait(std::chrono::seconds timeout) {
  std::unique_lock lock(Queue().lock);
  // The predicate is tested before sleeping and after each wake-up, so an event posted earlier is
  // found at once and a spurious wake-up does not end the wait.
  if (!Queue().posted.wait_for(lock, timeout, [] { return !Queue().events.empty(); })) return ServiceEvent::kTimeout;
  const ServiceEvent event = Queue().events.front();
  Queue().events.pop_front();
  return event;
}

void PostServiceEvent(ServiceEvent event) {
  {
    std::lock_guard lock(Queue().lock);
    Queue().events.push_back(event);
  }
  Queue().posted.notify_one();
}

#else

namespace {
sigset_t ServiceSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&signals, signal);
  return signals;
}
}  // namespace

ServiceEvents::ServiceEvents() {
  const sigset_t signals = ServiceSignals();
  // Unblocked, these signals would by default end the process. Threads inherit the mask of the
  // thread that creates them.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

ServiceEvent ServiceEvents::Wait(std::chrono::seconds timeout) {
  const sigset_t signals = ServiceSignals();
  const timespec limit{static_cast<time_t>(timeout.count()), 0};
  for (;;) {
    const int signal = sigtimedwait(&signals, nullptr, &limit);
    if (signal == SIGHUP) return ServiceEvent::kReload;
    if (signal >= 0) return ServiceEvent::kStop;
    // Any other failure, such as EINTR, waits again with the full timeout.
    if (errno == EAGAIN) return ServiceEvent::kTimeout;
  }
}

// Signals arrive through Wait's sigtimedwait alone here.
void PostServiceEvent(ServiceEvent event) { ::kill(::getpid(), event == ServiceEvent::kReload ? SIGHUP : SIGTERM); }

#endif

}  // namespace relay
