#include "http/HTTPListener.h"

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <algorithm>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cerrno>
#include <thread>

#include "platform/Exceptions.h"
#include "platform/StringUtils.h"

namespace relay {

namespace asio = boost::asio;
using asio::ip::tcp;
using boost::system::error_code;

namespace {
// How long accepting rests when the process is out of descriptors or memory.
constexpr auto kAcceptBackoff = std::chrono::milliseconds(100);
// How long switching off waits for the faults of cancelled calls to be written.
constexpr auto kCancelledCallsWait = std::chrono::milliseconds(500);
// Descriptors needed besides the connections: listeners, upstream connections, files.
constexpr std::size_t kSpareDescriptors = 256;

std::size_t IOThreadCount() { return std::clamp(std::thread::hardware_concurrency(), 2u, 4u); }

// The usual soft limit of 1024 descriptors is far below the connections a listener keeps open.
// Windows has no such limit on sockets.
void RaiseOpenFileLimit([[maybe_unused]] std::size_t aNeeded) {
#ifndef _WIN32
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= aNeeded) return;
  limit.rlim_cur = std::min<rlim_t>(aNeeded, limit.rlim_max);
  ::setrlimit(RLIMIT_NOFILE, &limit);
#endif
}

// A restarted relay must bind its port while old connections linger in TIME_WAIT. On Windows
// SO_REUSEADDR would also let another program bind the same port and take calls; there the
// exclusive option keeps the port ours, and binding after TIME_WAIT works without it.
void ClaimPort(tcp::acceptor& anAcceptor) {
#ifdef _WIN32
  anAcceptor.set_option(asio::detail::socket_option::boolean<SOL_SOCKET, SO_EXCLUSIVEADDRUSE>(true));
#else
  anAcceptor.set_option(tcp::acceptor::reuse_address(true));
#endif
}

bool IsOutOfResources(const error_code& ec) {
  return ec == asio::error::no_descriptors || ec == asio::error::no_buffer_space || ec == asio::error::no_memory ||
         ec.value() == ENFILE;
}

std::shared_ptr<tcp::acceptor> OpenListener(asio::io_context& anIO, SocketBinding& aBinding) {
  error_code ec;
  asio::ip::address_v4 ip;
  if (!aBinding.IP.empty()) {
    ip = asio::ip::make_address_v4(aBinding.IP, ec);
    if (ec) throw ESocketError(Format("Invalid IPv4 address \"%s\"", aBinding.IP));
  }
  auto acceptor = std::make_shared<tcp::acceptor>(anIO);
  acceptor->open(tcp::v4(), ec);
  if (ec) throw ESocketError(ec.message());
  ClaimPort(*acceptor);
  acceptor->bind(tcp::endpoint(ip, static_cast<std::uint16_t>(aBinding.Port)), ec);
  if (!ec) acceptor->listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    throw ESocketError(Format("Could not bind socket to %s:%d. %s", aBinding.IP.empty() ? "0.0.0.0" : aBinding.IP,
                              aBinding.Port, ec.message()));
  }
  aBinding.BoundPort = acceptor->local_endpoint(ec).port();
  return acceptor;
}
}  // namespace

// The I/O threads, each with its own event loop and its own connections, and the worker pool.
struct HTTPListener::Core {  // TROIdHTTPServer
  struct Lane {
    HTTPConnection::List connections;  // before the loop: connections leave it as the loop goes
    asio::io_context io{1};
    asio::executor_work_guard<asio::io_context::executor_type> keepRunning = asio::make_work_guard(io);
    std::thread thread;
  };
  using Acceptor = std::shared_ptr<tcp::acceptor>;

  ConnectionLimits limits;
  WaitingConnections waiting;
  SharedBodyBudget budget{0};
  UpstreamPlaces places{0};
  std::unique_ptr<WorkerPool> workers;
  std::vector<std::unique_ptr<Lane>> lanes;
  std::vector<Acceptor> acceptors;  // changed only on the thread that switches the listener
  std::size_t nextLane = 0;          // used on the first lane only

  explicit Core(std::size_t aMaxWorkers) : workers(std::make_unique<WorkerPool>(aMaxWorkers)) {
    for (std::size_t i = 0; i < IOThreadCount(); ++i) {
      Lane& lane = *lanes.emplace_back(std::make_unique<Lane>());
      lane.thread = std::thread([&lane] { lane.io.run(); });
    }
  }

  // The workers go first: their requests run and answer on the lanes.
  ~Core() {
    workers.reset();
    for (auto& lane : lanes) {
      lane->keepRunning.reset();
      lane->io.stop();
      lane->thread.join();
    }
  }

  // Runs aTask on every lane's thread and returns when all have run it.
  void OnEveryLane(const std::function<void(Lane&)>& aTask) {
    std::mutex lock;
    std::condition_variable done;
    std::size_t pending = lanes.size();
    for (auto& lane : lanes) {
      asio::post(lane->io, [&, target = lane.get()] {
        aTask(*target);
        std::lock_guard guard(lock);
        if (--pending == 0) done.notify_one();
      });
    }
    std::unique_lock guard(lock);
    done.wait(guard, [&] { return pending == 0; });
  }

  // The peer's address comes with the accept itself.
  void Accept(const Acceptor& anAcceptor, const std::shared_ptr<ListenerRun>& aRun) {
    Lane& lane = *lanes[nextLane++ % lanes.size()];
    auto peer = std::make_shared<tcp::endpoint>();
    anAcceptor->async_accept(lane.io, *peer, [=, this, &lane](error_code ec, tcp::socket socket) {
      if (!anAcceptor->is_open()) return;
      if (IsOutOfResources(ec)) return AcceptLater(anAcceptor, aRun);
      if (!ec) Admit(lane, std::move(socket), peer->address(), aRun);
      Accept(anAcceptor, aRun);
    });
  }

  void AcceptLater(const Acceptor& anAcceptor, const std::shared_ptr<ListenerRun>& aRun) {
    auto timer = std::make_shared<asio::steady_timer>(anAcceptor->get_executor(), kAcceptBackoff);
    timer->async_wait([=, this](error_code) {
      if (anAcceptor->is_open()) Accept(anAcceptor, aRun);
    });
  }

  // A connection beyond the limits is closed at once rather than left waiting unread.
  void Admit(Lane& aLane, tcp::socket aSocket, const asio::ip::address& aSource,
             const std::shared_ptr<ListenerRun>& aRun) {
    std::function<bool()> makeRoom;
    if (aRun->waiting) makeRoom = [this] { return waiting.EndOldest(); };
    if (!limits.Admit(aSource, makeRoom)) return;
    // Switching off closes the connections each lane holds when its turn comes; one accepted
    // just before but reaching its lane after that turn is closed here instead.
    asio::post(aLane.io, [this, &aLane, aRun, source = aSource, socket = std::move(aSocket)]() mutable {
      if (aRun->stopping) return limits.Release(source);
      std::make_shared<HTTPConnection>(std::move(socket), source, aRun, aLane.connections)->Start();
    });
  }
};

HTTPListener::HTTPListener() = default;

HTTPListener::~HTTPListener() { JoinThreads(); }

void HTTPListener::JoinThreads() {
  SetListening(false);
  fCore.reset();
}

std::size_t HTTPListener::OpenConnections() const { return fCore ? fCore->limits.Open() : 0; }

std::size_t HTTPListener::RequestBodyBytes() const { return fCore ? fCore->budget.Taken() : 0; }

ConnectionLimits::RefusalCounts HTTPListener::RefusedConnections() const {
  return fCore ? fCore->limits.Refusals() : ConnectionLimits::RefusalCounts{};
}

void HTTPListener::SetAllowedSources(std::vector<SourceNetwork> aNetworks) {
  fAllowedSources = std::move(aNetworks);
  if (fCore) fCore->limits.SetAllowed(fAllowedSources);
}

void HTTPListener::SetListening(bool aValue) {
  if (aValue == fActive) return;
  if (aValue)
    Listen();
  else
    StopListening();
  fActive = aValue;
}

void HTTPListener::Listen() {
  // A connection has one request handled at a time: the connection cap bounds the fibers.
  if (!fCore) fCore = std::make_unique<Core>(MaxConnections);
  // Sockets belong to the loop that will accept on them (on Windows, for good: its completion port).
  Core::Lane& first = *fCore->lanes.front();
  std::vector<std::shared_ptr<tcp::acceptor>> listeners;
  for (SocketBinding& binding : fBindings) listeners.push_back(OpenListener(first.io, binding));
  fCore->workers->SetMaxJobs(MaxConnections);
  fCore->places.SetCount(MaxRequestsHandled);
  fCore->limits.SetCaps(MaxConnections, MaxConnectionsPerSource);
  fCore->limits.SetAllowed(fAllowedSources);
  // Each connection may hold an upstream connection too: a call whose caller hung up keeps it
  // without a place when it runs to its end.
  RaiseOpenFileLimit(2 * MaxConnections + kSpareDescriptors);

  fCore->budget.SetLimit(RequestBodyBudget);
  fRun = std::make_shared<ListenerRun>(fCore->budget, *fCore->workers, fCore->places);
  fRun->requestTimeout = RequestTimeout;
  fRun->maxRequestBody = MaxRequestBody;
  fRun->keepAlive = KeepAlive;
  fRun->serverSoftware = ServerSoftware;
  fRun->onCommand = OnCommand;
  fRun->limits = &fCore->limits;
  if (EndOldestWaitingWhenFull) fRun->waiting = &fCore->waiting;

  for (auto& acceptor : listeners) fCore->acceptors.push_back(std::move(acceptor));
  asio::post(first.io, [core = fCore.get(), acceptors = fCore->acceptors, run = fRun] {
    for (const auto& acceptor : acceptors) core->Accept(acceptor, run);
  });
}

void HTTPListener::StopListening() {
  std::shared_ptr<ListenerRun> run = std::move(fRun);
  run->stopping = true;
  Core& core = *fCore;
  core.OnEveryLane([&](Core::Lane& lane) {
    if (&lane == core.lanes.front().get())
      for (const auto& acceptor : core.acceptors) acceptor->close();
    for (HTTPConnection* connection : lane.connections) connection->CloseIfWaiting();
  });
  core.acceptors.clear();

  std::unique_lock lock(run->lock);
  auto settled = [&] { return run->callsInFlight == 0; };
  if (run->settled.wait_for(lock, StopGrace, settled)) return;
  lock.unlock();
  run->stopSignal.Stop();
  lock.lock();
  run->settled.wait_for(lock, kCancelledCallsWait, settled);
}

}  // namespace relay
