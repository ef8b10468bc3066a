#include "client/NameLookup.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>
#endif

#include <ares.h>

#include <algorithm>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cstring>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

#ifdef _WIN32
// The library's scatter-gather list on a system without one: the shape its sends are given.
struct iovec {
  void* iov_base;
  size_t iov_len;
};
#endif

namespace relay {
namespace {

namespace asio = boost::asio;
using udp = asio::ip::udp;
using error_code = boost::system::error_code;
using Clock = std::chrono::steady_clock;

// A socket c-ares reads more than once per readiness (its TCP replies) is drained in a loop, since
// the loop reports readiness only when new data arrives; the bound keeps a confused resolver from
// spinning.
constexpr int kMostReadsPerWake = 64;

void InitLibrary() {
  static const int status = ares_library_init(ARES_LIB_INIT_ALL);
  (void)status;  // a failure shows again as the channel's own
}

void CloseNative(ares_socket_t aSocket) {
#ifdef _WIN32
  closesocket(aSocket);
#else
  ::close(aSocket);
#endif
}

asio::ip::address AddressOf(const ares_addrinfo_node& aNode) {
  if (aNode.ai_family == AF_INET) {
    asio::ip::address_v4::bytes_type bytes;
    std::memcpy(bytes.data(), &reinterpret_cast<const sockaddr_in*>(aNode.ai_addr)->sin_addr, bytes.size());
    return asio::ip::address_v4(bytes);
  }
  const auto* in6 = reinterpret_cast<const sockaddr_in6*>(aNode.ai_addr);
  asio::ip::address_v6::bytes_type bytes;
  std::memcpy(bytes.data(), &in6->sin6_addr, bytes.size());
  return asio::ip::address_v6(bytes, in6->sin6_scope_id);
}

bool IsLoopbackName(const std::string& aHost) {
  const std::string_view suffix = ".localhost";
  return aHost == "localhost" ||
         (aHost.size() > suffix.size() && aHost.compare(aHost.size() - suffix.size(), suffix.size(), suffix) == 0);
}

// The resolver's sockets are opened here and handed to the loop at once, so the loop owns them:
// closing one ends its waits, and no descriptor is left for the loop to watch after the resolver
// closed it.
class Lookup : public std::enable_shared_from_this<Lookup> {
 public:
  Lookup(asio::any_io_executor anExecutor, std::string aHost, std::string aServers, Clock::time_point aDeadline,
          NameAnswerHandler aDone)
      : fExecutor(std::move(anExecutor)),
        fHost(std::move(aHost)),
        fServers(std::move(aServers)),
        fDeadline(aDeadline),
        fDone(std::move(aDone)),
        fRetryTimer(fExecutor),
        fDeadlineTimer(fExecutor) {}

  // A loop destroyed with the lookup still waiting takes it down with its handlers.
  ~Lookup() {
    fAnswered = true;  // the channel's last callbacks find nothing more to do
    if (fChannel != nullptr) ares_destroy(fChannel);
    if (fReported || !fDone) return;
    NameAnswer abandoned;
    abandoned.abandoned = true;
    abandoned.error = "the lookup was abandoned";
    fDone(std::move(abandoned));
  }

  void Start() {
    InitLibrary();
    ares_options options{};
    int optionMask = ARES_OPT_SOCK_STATE_CB;
    options.sock_state_cb = &Lookup::SocketStateChanged;
    options.sock_state_cb_data = this;
    // The loopback names are never a name server's to answer: the hosts file, else this machine.
    char hostsFileOnly[] = "f";
    if (IsLoopbackName(fHost)) {
      options.lookups = hostsFileOnly;
      optionMask |= ARES_OPT_LOOKUPS;
    }
    int status = ares_init_options(&fChannel, &options, optionMask);
    if (status != ARES_SUCCESS) {
      fChannel = nullptr;
      return Fail(status);
    }
    if (!fServers.empty() && (status = ares_set_servers_ports_csv(fChannel, fServers.c_str())) != ARES_SUCCESS)
      return Fail(status);
    ares_set_socket_functions(fChannel, &kSocketFunctions, this);
    fDeadlineTimer.expires_at(fDeadline);
    fDeadlineTimer.async_wait([self = shared_from_this()](const error_code& ec) {
      if (!ec) self->TimeUp();
    });
    ares_addrinfo_hints hints{};
    hints.ai_family = AF_UNSPEC;
    ares_getaddrinfo(fChannel, fHost.c_str(), nullptr, &hints, &Lookup::Answered, this);
    ArmRetryTimer();
  }

 private:
  // The loop's handle on a resolver socket, TCP or UDP alike, is a datagram socket's: on Windows
  // the loop waits for a stream socket to become readable with an empty receive, which fails on a
  // connection still being made, while a datagram socket is watched for readiness as such.
  struct Watched {
    explicit Watched(const asio::any_io_executor& anExecutor) : socket(anExecutor) {}
    udp::socket socket;
    bool wantRead = false, wantWrite = false;
    bool reading = false, writing = false;  // a wait is pending
    bool closed = false;
  };
  using WatchedPtr = std::shared_ptr<Watched>;

  void Fail(int aStatus) {
    fAnswered = true;
    fAnswer.error = ares_strerror(aStatus);
    asio::post(fExecutor, [self = shared_from_this()] { self->Finish(); });
  }

  static void Answered(void* aSelf, int aStatus, int, ares_addrinfo* aResult) {
    auto* self = static_cast<Lookup*>(aSelf);
    if (self->fAnswered) {
      ares_freeaddrinfo(aResult);
      return;
    }
    self->fAnswered = true;
    self->Collect(aStatus, aResult);
    ares_freeaddrinfo(aResult);
    // The channel is being destroyed, from the destructor: nothing is left to finish.
    if (aStatus == ARES_EDESTRUCTION) return;
    // The channel cannot be destroyed from inside its own callback.
    asio::post(self->fExecutor, [self = self->shared_from_this()] { self->Finish(); });
  }

  void Collect(int aStatus, const ares_addrinfo* aResult) {
    bool first = true;
    if (aStatus == ARES_SUCCESS && aResult != nullptr) {
      for (const ares_addrinfo_node* node = aResult->nodes; node != nullptr; node = node->ai_next) {
        if (node->ai_family != AF_INET && node->ai_family != AF_INET6) continue;
        fAnswer.addresses.push_back(AddressOf(*node));
        const std::chrono::seconds ttl(std::max(node->ai_ttl, 0));
        fAnswer.ttl = first ? ttl : std::min(fAnswer.ttl, ttl);
        first = false;
      }
    }
    if (!fAnswer.addresses.empty()) return;
    // The loopback names mean this machine even where the hosts file leaves them out (as Windows' does).
    if (IsLoopbackName(fHost) && aStatus != ARES_EDESTRUCTION) {
      fAnswer.addresses = {asio::ip::address_v4::loopback(), asio::ip::address_v6::loopback()};
      fAnswer.ttl = std::chrono::seconds(0);
      return;
    }
    fAnswer.timedOut = fTimedOut;
    fAnswer.error = fTimedOut ? "no answer in time" : ares_strerror(aStatus == ARES_SUCCESS ? ARES_ENODATA : aStatus);
  }

  void TimeUp() {
    if (fAnswered || fChannel == nullptr) return;
    fTimedOut = true;
    ares_cancel(fChannel);  // calls back at once
  }

  void Finish() {
    if (fReported) return;
    fReported = true;
    fDeadlineTimer.cancel();
    fRetryTimer.cancel();
    ares_channel channel = fChannel;
    fChannel = nullptr;
    if (channel != nullptr) ares_destroy(channel);
    auto done = std::move(fDone);
    done(std::move(fAnswer));
  }

  // The resolver's next retry or time-out of its own.
  void ArmRetryTimer() {
    if (fChannel == nullptr || fAnswered) return;
    timeval left{};
    const timeval* next = ares_timeout(fChannel, nullptr, &left);
    if (next == nullptr) return;
    fRetryTimer.expires_after(std::chrono::seconds(next->tv_sec) + std::chrono::microseconds(next->tv_usec));
    fRetryTimer.async_wait([self = shared_from_this()](const error_code& ec) {
      if (ec || self->fChannel == nullptr || self->fAnswered) return;
      ares_process_fd(self->fChannel, ARES_SOCKET_BAD, ARES_SOCKET_BAD);
      self->ArmRetryTimer();
    });
  }

  void Watch(const WatchedPtr& aWatched, ares_socket_t aSocket) {
    if (aWatched->wantRead && !aWatched->reading) {
      aWatched->reading = true;
      aWatched->socket.async_wait(udp::socket::wait_read,
                                  [self = shared_from_this(), aWatched, aSocket](const error_code& ec) {
                                    aWatched->reading = false;
                                    if (!ec) self->Ready(aWatched, aSocket, true);
                                  });
    }
    if (aWatched->wantWrite && !aWatched->writing) {
      aWatched->writing = true;
      aWatched->socket.async_wait(udp::socket::wait_write,
                                  [self = shared_from_this(), aWatched, aSocket](const error_code& ec) {
                                    aWatched->writing = false;
                                    if (!ec) self->Ready(aWatched, aSocket, false);
                                  });
    }
  }

  void Ready(const WatchedPtr& aWatched, ares_socket_t aSocket, bool aReadable) {
    if (aWatched->closed || fChannel == nullptr || fAnswered) return;
    if (aReadable) {
      error_code ec;
      int reads = 0;
      do {
        ares_process_fd(fChannel, aSocket, ARES_SOCKET_BAD);
      } while (++reads < kMostReadsPerWake && !aWatched->closed && !fAnswered && aWatched->socket.available(ec) > 0 &&
               !ec);
    } else {
      ares_process_fd(fChannel, ARES_SOCKET_BAD, aSocket);
    }
    if (fChannel == nullptr || fAnswered) return;
    ArmRetryTimer();
    if (!aWatched->closed) Watch(aWatched, aSocket);
  }

  static void SocketStateChanged(void* aSelf, ares_socket_t aSocket, int aReadable, int aWritable) {
    auto* self = static_cast<Lookup*>(aSelf);
    auto found = self->fSockets.find(aSocket);
    if (found == self->fSockets.end()) return;
    found->second->wantRead = aReadable != 0;
    found->second->wantWrite = aWritable != 0;
    if (self->fChannel != nullptr && !self->fAnswered) self->Watch(found->second, aSocket);
  }

  static ares_socket_t OpenSocket(int aDomain, int aType, int aProtocol, void* aSelf) {
    auto* self = static_cast<Lookup*>(aSelf);
#ifdef _WIN32
    ares_socket_t opened = ::socket(aDomain, aType, aProtocol);
#else
    ares_socket_t opened = ::socket(aDomain, aType | SOCK_CLOEXEC, aProtocol);
#endif
    if (opened == ARES_SOCKET_BAD) return ARES_SOCKET_BAD;
    auto watched = std::make_shared<Watched>(self->fExecutor);
    error_code ec;
    watched->socket.assign(aDomain == AF_INET6 ? udp::v6() : udp::v4(), opened, ec);
    if (ec) {
      CloseNative(opened);
      return ARES_SOCKET_BAD;
    }
    self->fSockets[opened] = std::move(watched);
    return opened;
  }

  static int CloseSocket(ares_socket_t aSocket, void* aSelf) {
    auto* self = static_cast<Lookup*>(aSelf);
    auto found = self->fSockets.find(aSocket);
    if (found == self->fSockets.end()) {
      CloseNative(aSocket);
      return 0;
    }
    found->second->closed = true;
    error_code ignored;
    found->second->socket.close(ignored);
    self->fSockets.erase(found);
    return 0;
  }

  static int ConnectSocket(ares_socket_t aSocket, const sockaddr* anAddress, ares_socklen_t aLength, void*) {
    return ::connect(aSocket, anAddress, aLength);
  }

  static ares_ssize_t Receive(ares_socket_t aSocket, void* aData, size_t aSize, int aFlags, sockaddr* aFrom,
                              ares_socklen_t* aFromLength, void*) {
#ifdef _WIN32
    return ::recvfrom(aSocket, static_cast<char*>(aData), static_cast<int>(aSize), aFlags, aFrom, aFromLength);
#else
    return ::recvfrom(aSocket, aData, aSize, aFlags, aFrom, aFromLength);
#endif
  }

  static ares_ssize_t Send(ares_socket_t aSocket, const iovec* aParts, int aCount, void*) {
#ifdef _WIN32
    std::vector<WSABUF> buffers(static_cast<std::size_t>(aCount));
    for (int i = 0; i < aCount; ++i)
      buffers[i] = {static_cast<ULONG>(aParts[i].iov_len), static_cast<CHAR*>(aParts[i].iov_base)};
    DWORD sent = 0;
    if (WSASend(aSocket, buffers.data(), static_cast<DWORD>(aCount), &sent, 0, nullptr, nullptr) != 0) return -1;
    return static_cast<ares_ssize_t>(sent);
#else
    msghdr message{};
    message.msg_iov = const_cast<iovec*>(aParts);
    message.msg_iovlen = static_cast<std::size_t>(aCount);
    return ::sendmsg(aSocket, &message, MSG_NOSIGNAL);  // a name server gone away is an error, not a signal
#endif
  }

  static constexpr ares_socket_functions kSocketFunctions = {&Lookup::OpenSocket, &Lookup::CloseSocket,
                                                             &Lookup::ConnectSocket, &Lookup::Receive,
                                                             &Lookup::Send};

  asio::any_io_executor fExecutor;
  std::string fHost;
  std::string fServers;
  Clock::time_point fDeadline;
  NameAnswerHandler fDone;
  asio::steady_timer fRetryTimer;
  asio::steady_timer fDeadlineTimer;
  ares_channel fChannel = nullptr;
  std::map<ares_socket_t, WatchedPtr> fSockets;
  NameAnswer fAnswer;
  bool fAnswered = false;  // c-ares has called back, or the channel could not be made
  bool fTimedOut = false;
  bool fReported = false;  // fDone has run
};

}  // namespace

void LookUpName(const asio::any_io_executor& anExecutor, const std::string& aHost, const std::string& aServers,
                Clock::time_point aDeadline, NameAnswerHandler aDone) {
  auto lookup = std::make_shared<Lookup>(anExecutor, aHost, aServers, aDeadline, std::move(aDone));
  asio::post(anExecutor, [lookup] { lookup->Start(); });
}

}  // namespace relay
