// A small name server for tests, on 127.0.0.1 with one ephemeral port for UDP and TCP alike, the
// way resolvers expect: it answers A queries for the names it is given (AAAA with no records),
// says any other name does not exist, counts the queries per name, and can stay silent or answer
// over UDP only with truncated replies, so that the resolver asks again over TCP.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace relay::test {

class DnsResponder {
 public:
  DnsResponder();
  ~DnsResponder();
  DnsResponder(const DnsResponder&) = delete;
  DnsResponder& operator=(const DnsResponder&) = delete;

  // "127.0.0.1:<port>", as a resolver's server list names it.
  std::string Servers() const;

  // From now on aName (lower case) resolves to these IPv4 addresses with this time to live.
  void SetAddresses(const std::string& aName, std::vector<std::string> someAddresses, std::chrono::seconds aTtl);
  // Silent: every query is counted and none answered.
  void SetSilent(bool aSilent);
  void SetTruncatedOverUdp(bool aTruncated);

  // A queries for aName so far, over either transport.
  std::size_t Queries(const std::string& aName) const;
  std::size_t TcpQueries() const;
  std::size_t AllQueries() const;
  // Waits until aName has had at least aCount A queries; false after aLimit.
  bool WaitForQueries(const std::string& aName, std::size_t aCount,
                      std::chrono::milliseconds aLimit = std::chrono::seconds(10)) const;

 private:
  struct Impl;
  struct Record {
    std::vector<std::string> addresses;
    std::chrono::seconds ttl;
  };

  // The reply to aQuery; empty for none.
  std::string Answer(const std::string& aQuery, bool anOverTcp);

  std::unique_ptr<Impl> fImpl;
  mutable std::mutex fLock;
  mutable std::condition_variable fQueried;
  std::map<std::string, Record> fRecords;
  std::map<std::string, std::size_t> fQueries;
  std::size_t fTcpQueries = 0;
  std::size_t fAllQueries = 0;
  bool fSilent = false;
  bool fTruncated = false;
  unsigned short fPort = 0;
  std::thread fThread;
};

}  // namespace relay::test
