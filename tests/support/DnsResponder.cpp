/*
 * Answers DNS queries on a loopback port, over both UDP and TCP, from a table the test fills. A
 * background thread runs the socket handlers, which pass each query to Answer and send back what
 * it returns; an empty reply means nothing is sent. The test's thread changes the records and
 * switches and reads the counters while this goes on, so that state is guarded by fLock. Queries
 * are counted before the reply is decided, and WaitForQueries is woken by that count.
 */
#include "support/DnsResponder.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <cctype>
#include <stdexcept>

namespace relay::test {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using udp = asio::ip::udp;
using error_code = boost::system::error_code;

constexpr int kTypeA = 1;
constexpr int kNameNotFound = 3;

// The casts keep bytes above 0x7f from turning negative. The caller makes sure that anAt + 1 is
// inside the data.
int Word(const std::string& aData, std::size_t anAt) {
  return (static_cast<unsigned char>(aData[anAt]) << 8) | static_cast<unsigned char>(aData[anAt + 1]);
}

void PutWord(std::string& aData, int aValue) {
  aData += static_cast<char>((aValue >> 8) & 0xff);
  aData += static_cast<char>(aValue & 0xff);
}

struct Question {
  std::string name;  // lower case, labels joined by dots
  int type = 0;
  std::size_t end = 0;  // where the question ends in the query
};

// Reads the first question, which follows the 12-byte header. For a.b the labels fill bytes 12 to
// 15 and the closing zero is byte 16, so the type is at 17 and end is 21.
bool ReadQuestion(const std::string& aQuery, Question& aQuestion) {
  std::size_t at = 12;
  while (at < aQuery.size() && aQuery[at] != 0) {
    const std::size_t length = static_cast<unsigned char>(aQuery[at]);
    // A label has at most 63 bytes, which also turns away compression pointers, whose first byte
    // is 192 or more. At least one byte must follow the label.
    if (length > 63 || at + 1 + length >= aQuery.size()) return false;
    if (!aQuestion.name.empty()) aQuestion.name += '.';
    for (std::size_t i = 0; i < length; ++i)
      aQuestion.name += static_cast<char>(std::tolower(static_cast<unsigned char>(aQuery[at + 1 + i])));
    at += 1 + length;
  }
  // Needs the closing zero plus two bytes each of type and class; it also catches a name that ran
  // to the end of the query without its zero.
  if (at + 5 > aQuery.size()) return false;
  aQuestion.type = Word(aQuery, at + 1);
  aQuestion.end = at + 5;
  return true;
}

}  // namespace

// The io_context is declared first because the sockets are built on it and must be destroyed
// before it. One datagram buffer and one peer are enough, since a new receive starts only after
// the last reply is sent.
struct DnsResponder::Impl {
  asio::io_context io;
  udp::socket udpSocket{io};
  tcp::acceptor acceptor{io};
  udp::endpoint peer;
  char datagram[1500];

  // UDP and TCP on one port: the port UDP was given, unless TCP cannot have it, then another.
  unsigned short Bind() {
    for (int tries = 0; tries < 20; ++tries) {
      error_code ec;
      // Left open by a failed earlier try; a socket must be closed before it can be opened again.
      if (udpSocket.is_open()) udpSocket.close();
      udpSocket.open(udp::v4());
      udpSocket.bind({asio::ip::make_address("127.0.0.1"), 0});
      const unsigned short port = udpSocket.local_endpoint().port();
      if (acceptor.is_open()) acceptor.close();
      acceptor.open(tcp::v4());
      // Reports through ec instead of throwing, so a port already taken for TCP leads to another
      // try.
      acceptor.bind({asio::ip::make_address("127.0.0.1"), port}, ec);
      if (ec) continue;
      acceptor.listen();
      return port;
    }
    throw std::runtime_error("no port for both UDP and TCP");
  }
};

DnsResponder::DnsResponder() : fImpl(std::make_unique<Impl>()) {
  fPort = fImpl->Bind();
  // Held by shared_ptr because the handlers call it again long after the constructor has returned.
  auto receive = std::make_shared<std::function<void()>>();
  *receive = [this, receive] {
    fImpl->udpSocket.async_receive_from(asio::buffer(fImpl->datagram), fImpl->peer,
                                        [this, receive](error_code ec, std::size_t size) {
                                          if (ec == asio::error::operation_aborted) return;
                                          std::string reply = Answer(std::string(fImpl->datagram, size), false);
                                          if (!ec && !reply.empty())
                                            fImpl->udpSocket.send_to(asio::buffer(reply), fImpl->peer, 0, ec);
                                          (*receive)();
                                        });
  };
  (*receive)();
  auto accept = std::make_shared<std::function<void()>>();
  *accept = [this, accept] {
    fImpl->acceptor.async_accept([this, accept](error_code ec, tcp::socket socket) {
      if (ec == asio::error::operation_aborted) return;
      if (!ec) {
        // One connection at a time is all a resolver's retry needs: read each length-prefixed query and answer it.
        error_code io;
        // Serves queries until the client closes or a transfer fails. These calls block the thread
        // that runs io, so datagrams and further connections wait meanwhile.
        for (;;) {
          unsigned char length[2];
          if (asio::read(socket, asio::buffer(length), io) != 2) break;
          std::string query((length[0] << 8) | length[1], '\0');
          if (asio::read(socket, asio::buffer(query), io) != query.size()) break;
          std::string reply = Answer(query, true);
          // No answer is due, but the connection stays open for the next query.
          if (reply.empty()) continue;
          std::string framed;
          PutWord(framed, static_cast<int>(reply.size()));
          framed += reply;
          asio::write(socket, asio::buffer(framed), io);
          if (io) break;
        }
      }
      (*accept)();
    });
  };
  (*accept)();
  // Started last: the port is known, and the pending receive and accept give run() work, without
  // which it would return at once.
  fThread = std::thread([this] { fImpl->io.run(); });
}

// The thread uses this object and its sockets, so it has to be joined before they are destroyed.
DnsResponder::~DnsResponder() {
  fImpl->io.stop();
  fThread.join();
}

std::string DnsResponder::Servers() const { return "127.0.0.1:" + std::to_string(fPort); }

// Replaces an earlier record. Query names are lowered before the lookup, so aName must be in lower
// case, and the addresses must be IPv4 texts. An empty list makes the name exist without
// addresses, which differs from an unknown name.
void DnsResponder::SetAddresses(const std::string& aName, std::vector<std::string> someAddresses,
                                std::chrono::seconds aTtl) {
  std::lock_guard lock(fLock);
  fRecords[aName] = {std::move(someAddresses), aTtl};
}

void DnsResponder::SetSilent(bool aSilent) {
  std::lock_guard lock(fLock);
  fSilent = aSilent;
}

void DnsResponder::SetTruncatedOverUdp(bool aTruncated) {
  std::lock_guard lock(fLock);
  fTruncated = aTruncated;
}

// Counts address queries only; AllQueries includes the other types too.
std::size_t DnsResponder::Queries(const std::string& aName) const {
  std::lock_guard lock(fLock);
  auto found = fQueries.find(aName);
  return found == fQueries.end() ? 0 : found->second;
}

std::size_t DnsResponder::TcpQueries() const {
  std::lock_guard lock(fLock);
  return fTcpQueries;
}

std::size_t DnsResponder::AllQueries() const {
  std::lock_guard lock(fLock);
  return fAllQueries;
}

// Returns at once if the count is already reached, and false when aLimit passes first. The wait
// releases the lock, which lets Answer go on counting.
bool DnsResponder::WaitForQueries(const std::string& aName, std::size_t aCount,
                                  std::chrono::milliseconds aLimit) const {
  std::unique_lock lock(fLock);
  return fQueried.wait_for(lock, aLimit, [&] {
    auto found = fQueries.find(aName);
    return found != fQueries.end() && found->second >= aCount;
  });
}

std::string DnsResponder::Answer(const std::string& aQuery, bool anOverTcp) {
  Question question;
  if (aQuery.size() < 12 || !ReadQuestion(aQuery, question)) return {};
  // Held until the reply is complete, because record points into fRecords.
  std::lock_guard lock(fLock);
  ++fAllQueries;
  if (anOverTcp) ++fTcpQueries;
  if (question.type == kTypeA) ++fQueries[question.name];
  fQueried.notify_all();
  if (fSilent) return {};
  const auto record = fRecords.find(question.name);
  // Only UDP replies are cut short, so a client that retries over TCP gets the addresses.
  const bool truncated = fTruncated && !anOverTcp;
  const int answers = record != fRecords.end() && question.type == kTypeA && !truncated
                          ? static_cast<int>(record->second.addresses.size())
                          : 0;
  std::string reply = aQuery.substr(0, 2);  // the query's id
  // A reply, authoritative, truncated or not, recursion desired as asked and available.
  reply += static_cast<char>(0x84 | (truncated ? 0x02 : 0) | (aQuery[2] & 0x01));
  // An unknown name gives 0x83. A known name asked for another type gives 0x80 with no answers,
  // meaning the name exists but has no such record.
  reply += static_cast<char>(0x80 | (record == fRecords.end() && !truncated ? kNameNotFound : 0));
  PutWord(reply, 1);
  PutWord(reply, answers);
  PutWord(reply, 0);
  PutWord(reply, 0);
  // Copied byte for byte, so the question keeps the letter case the client sent.
  reply += aQuery.substr(12, question.end - 12);
  for (int i = 0; i < answers; ++i) {
    // The two top bits mark a pointer and the rest is the offset: 0xc000 + 12, where the
    // question's name starts.
    PutWord(reply, 0xc00c);  // the name, pointing at the question's
    PutWord(reply, kTypeA);
    PutWord(reply, 1);  // class IN
    // The lifetime is 32 bits wide and goes out as two words: 70000 seconds become 1 and 4464.
    const auto ttl = static_cast<std::uint32_t>(record->second.ttl.count());
    PutWord(reply, static_cast<int>(ttl >> 16));
    PutWord(reply, static_cast<int>(ttl & 0xffff));
    PutWord(reply, 4);
    const auto bytes = asio::ip::make_address_v4(record->second.addresses[static_cast<std::size_t>(i)]).to_bytes();
    reply.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  return reply;
}

}  // namespace relay::test
