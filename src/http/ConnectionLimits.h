// Who may hold the listener's connections: a cap on all of them, a smaller cap per source address
// so that one host cannot take every connection from the others, and optionally the networks
// allowed to connect at all. Shared by the accepting thread and the threads that end connections.
#pragma once
#include <boost/asio/ip/address.hpp>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <map>
#include <vector>

namespace relay {

// An address and how many of its leading bits a source must share with it.
struct SourceNetwork {
  boost::asio::ip::address address;
  unsigned prefixLength = 0;

  bool Contains(const boost::asio::ip::address& aSource) const;
  // As written in the settings: the address, and "/bits" for a network.
  std::string Text() const;
};

// A list of addresses and networks ("192.168.10.0/24, 10.1.2.3", blanks or commas between them);
// raises EConvertError naming the entry that is neither. IPv4-mapped IPv6 entries become the IPv4
// addresses they map.
std::vector<SourceNetwork> ParseSourceNetworks(std::string_view aList);

class ConnectionLimits {
 public:
  struct RefusalCounts {
    std::uint64_t notAllowed = 0;
    std::uint64_t sourceFull = 0;
    std::uint64_t listenerFull = 0;
  };

  // The caps hold for connections admitted from now on.
  void SetCaps(std::size_t aMaxConnections, std::size_t aMaxPerSource);
  // Empty: every source may connect.
  void SetAllowed(std::vector<SourceNetwork> aNetworks);

  // Counts the connection in when it may be admitted; each admitted one is released once. When
  // every connection is taken, aMakeRoom (if given) may end another one: the new connection is
  // then admitted in its place, a moment before that one is released.
  bool Admit(const boost::asio::ip::address& aSource, const std::function<bool()>& aMakeRoom = {});
  void Release(const boost::asio::ip::address& aSource);

  std::size_t Open() const;
  RefusalCounts Refusals() const;

 private:
  mutable std::mutex fLock;
  std::size_t fMaxConnections = 0;
  std::size_t fMaxPerSource = 0;
  std::vector<SourceNetwork> fAllowed;
  std::size_t fOpen = 0;
  std::map<boost::asio::ip::address, std::size_t> fPerSource;
  RefusalCounts fRefusals;
};

}  // namespace relay
