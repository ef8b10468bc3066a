// One host name looked up through c-ares on an Asio loop: the resolver's sockets and its retry
// timer are watched by the loop of the thread that asked, so a lookup holds no thread of its own
// and costs no hand-off between threads. Each lookup makes its own resolver channel from the
// system's settings (the hosts file first, then the name servers of resolv.conf or, on Windows,
// of the network adapters), so a change to them counts from the next lookup on, as it does for
// the system's own resolver.
#pragma once
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/ip/address.hpp>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace relay {

struct NameAnswer {
  std::vector<boost::asio::ip::address> addresses;  // in the order to try them; empty: no answer
  std::chrono::seconds ttl{0};                      // the shortest time to live among the records
  std::string error;                                // why there are no addresses
  bool timedOut = false;                            // nothing came back by the deadline
  bool abandoned = false;                           // the loop ended before the lookup did
};

using NameAnswerHandler = std::function<void(NameAnswer)>;

// Looks aHost up on anExecutor's loop, asking aServers ("address:port,..." as c-ares reads them)
// instead of the system's name servers when given. aDone runs once, on that loop: with the answer,
// the failure, or a time-out at aDeadline; if the loop is destroyed first, with an abandoned answer.
void LookUpName(const boost::asio::any_io_executor& anExecutor, const std::string& aHost, const std::string& aServers,
                std::chrono::steady_clock::time_point aDeadline, NameAnswerHandler aDone);

}  // namespace relay
