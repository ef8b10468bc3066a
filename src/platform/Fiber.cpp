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

thread_local Fiber* tCurrent = nullptr;
thread_local void* tThreadLocals[Fiber::kLocalSlots] = {};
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

struct Fiber::Context {
  void* self = nullptr;
  void* resumedFrom = nullptr;

  static void WINAPI Run(void* aFiber) { RunBodies(*static_cast<Fiber*>(aFiber)); }
};

Fiber::Fiber() : fContext(std::make_unique<Context>()) {
  fContext->self = CreateFiberEx(64 * 1024, kStackSize, FIBER_FLAG_FLOAT_SWITCH, &Context::Run, this);
  if (fContext->self == nullptr) throw std::bad_alloc();
}

Fiber::~Fiber() { DeleteFiber(fContext->self); }

void Fiber::Resume() {
  fContext->resumedFrom = ThreadFiber();
  tCurrent = this;
  SwitchToFiber(fContext->self);
  tCurrent = nullptr;
}

void Fiber::Suspend() { SwitchToFiber(fContext->resumedFrom); }
#else
// Boost.Context switches stacks without a system call (ucontext's switch sets the signal mask).
struct Fiber::Context {
  boost::context::fiber self;
  boost::context::fiber resumedFrom;
};

// The stack is reserved with a guard page below it, so an overflow faults instead of writing past.
Fiber::Fiber() : fContext(std::make_unique<Context>()) {
  fContext->self = boost::context::fiber(std::allocator_arg, boost::context::protected_fixedsize_stack(kStackSize),
                                         [this](boost::context::fiber&& aResumer) {
                                           fContext->resumedFrom = std::move(aResumer);
                                           RunBodies(*this);
                                           return std::move(fContext->resumedFrom);
                                         });
}

Fiber::~Fiber() = default;

void Fiber::Resume() {
  tCurrent = this;
  fContext->self = std::move(fContext->self).resume();
  tCurrent = nullptr;
}

void Fiber::Suspend() { fContext->resumedFrom = std::move(fContext->resumedFrom).resume(); }
#endif

void Fiber::Start(Body aBody, boost::asio::any_io_executor anExecutor) {
  fBody = std::move(aBody);
  fExecutor = std::move(anExecutor);
  for (void*& local : fLocals) local = nullptr;
}

// The fiber's whole life: each body in turn, suspending after each until the next is given.
void Fiber::RunBodies(Fiber& aSelf) {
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

Fiber* Fiber::Current() { return tCurrent; }

int Fiber::NewLocalSlot() {
  int slot = gNextSlot++;
  if (slot >= kLocalSlots) std::terminate();
  return slot;
}

void*& Fiber::Local(int aSlot) { return tCurrent ? tCurrent->fLocals[aSlot] : tThreadLocals[aSlot]; }

}  // namespace relay
