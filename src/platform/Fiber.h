// A call's own stack on a shared thread: a fiber runs until it suspends itself (to wait for a
// socket) and goes on when its thread resumes it, so one thread serves many waiting calls and a
// wait costs a switch of stacks, not a switch of threads.
#pragma once
#include <boost/asio/any_io_executor.hpp>
#include <cstddef>
#include <functional>
#include <memory>

namespace relay {

class Fiber {
 public:
  using Body = std::function<void()>;

  // Pointers kept per fiber: the running fiber's own, the thread's outside fibers.
  static constexpr int kLocalSlots = 4;

  Fiber();
  ~Fiber();
  Fiber(const Fiber&) = delete;
  Fiber& operator=(const Fiber&) = delete;

  // Gives an idle fiber its next body and the executor whose thread runs it; Resume starts it.
  void Start(Body aBody, boost::asio::any_io_executor anExecutor);
  // Runs the fiber until it suspends or its body returns. Never from inside a fiber.
  void Resume();
  // From inside the fiber: back to where it was resumed from.
  void Suspend();
  const boost::asio::any_io_executor& Executor() const { return fExecutor; }

  // The fiber running on this thread, or none.
  static Fiber* Current();
  // A new slot for Local; a process has kLocalSlots of them.
  static int NewLocalSlot();
  static void*& Local(int aSlot);

 private:
  struct Context;
  friend struct Context;
  static void RunBodies(Fiber& aSelf);

  std::unique_ptr<Context> fContext;
  Body fBody;
  boost::asio::any_io_executor fExecutor;
  void* fLocals[kLocalSlots] = {};
};

}  // namespace relay
