#include "platform/Fiber.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <boost/context/fiber.hpp>
#include <boost/context/protected_fixedsize_stack.hpp>
#endif

#include <atomic>
#include <boost/asio/post.hpp>
#include <exception>
#include <new>

namespace relay {

namespace {
// Reserved per fiber; only the pages a call touches take memory.
constexpr std::size_t kStackSize = 1024 * 1024;

thread_local TFiber* tCurrent = nullptr;
thread_local void* tThreadLocals[TFiber::kLocalSlots] = {};
std::atomic<int> gNextSlot = 0;
}  // namespace

#ifdef _WIN32
namespace {
// The thread's own fiber, made on its first resume: only the thread's own stack resumes fibers.
void* ThreadFiber() {
  thread_local void* self = nullptr;
  if (self == nullptr) self = ConvertThreadToFiber(nullptr);
  return self;
}
}  // namespace

struct TFiber::TContext {
  void* self = nullptr;
  void* resumedFrom = nullptr;

  static void WINAPI Run(void* aFiber) { RunBodies(*static_cast<TFiber*>(aFiber)); }
};

TFiber::TFiber() : fContext(std::make_unique<TContext>()) {
  fContext->self = CreateFiberEx(64 * 1024, kStackSize, FIBER_FLAG_FLOAT_SWITCH, &TContext::Run, this);
  if (fContext->self == nullptr) throw std::bad_alloc();
}

TFiber::~TFiber() { DeleteFiber(fContext->self); }

void TFiber::Resume() {
  fContext->resumedFrom = ThreadFiber();
  tCurrent = this;
  SwitchToFiber(fContext->self);
  tCurrent = nullptr;
}

void TFiber::Suspend() { SwitchToFiber(fContext->resumedFrom); }
#else
// Boost.Context switches stacks without a system call (ucontext's switch sets the signal mask).
struct TFiber::TContext {
  boost::context::fiber self;
  boost::context::fiber resumedFrom;
};

// The stack is reserved with a guard page below it, so an overflow faults instead of writing past.
TFiber::TFiber() : fContext(std::make_unique<TContext>()) {
  fContext->self = boost::context::fiber(std::allocator_arg, boost::context::protected_fixedsize_stack(kStackSize),
                                         [this](boost::context::fiber&& aResumer) {
                                           fContext->resumedFrom = std::move(aResumer);
                                           RunBodies(*this);
                                           return std::move(fContext->resumedFrom);
                                         });
}

TFiber::~TFiber() = default;

void TFiber::Resume() {
  tCurrent = this;
  fContext->self = std::move(fContext->self).resume();
  tCurrent = nullptr;
}

void TFiber::Suspend() { fContext->resumedFrom = std::move(fContext->resumedFrom).resume(); }
#endif

void TFiber::Start(TBody aBody, boost::asio::any_io_executor anExecutor) {
  fBody = std::move(aBody);
  fExecutor = std::move(anExecutor);
  for (void*& local : fLocals) local = nullptr;
}

// The fiber's whole life: each body in turn, suspending after each until the next is given.
void TFiber::RunBodies(TFiber& aSelf) {
  for (;;) {
    if (aSelf.fBody) {
      try {
        aSelf.fBody();
      } catch (...) {
        std::terminate();  // as an exception leaving a thread's function would
      }
      aSelf.fBody = nullptr;
      aSelf.fExecutor = {};
    }
    aSelf.Suspend();
  }
}

TFiber* TFiber::Current() { return tCurrent; }

int TFiber::NewLocalSlot() {
  int slot = gNextSlot++;
  if (slot >= kLocalSlots) std::terminate();
  return slot;
}

void*& TFiber::Local(int aSlot) { return tCurrent ? tCurrent->fLocals[aSlot] : tThreadLocals[aSlot]; }

}  // namespace relay
