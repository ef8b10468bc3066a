// The relay listener under idle, slow and huge traffic, in one run. The relay runs in a child
// process (its memory is its own) in front of a TLS upstream in this process; this process opens
// the connections and makes the calls:
//   (1) GET /favicon.ico, one relayed call and the p99 of 200 relayed calls, without load;
//   (2) the relay's resident memory with 10,000 idle connections, above its idle size;
//   (3) the same three times with those 10,000 idle connections and 1,000 connections that send
//       one header byte every 5 s open;
//   (4) the relay's peak resident memory during one relayed call with a 100 MB pXML, above its
//       size before the call, divided by the request body's size.
// Usage: listener_load_bench [idle connections, default 10000] [trickling, default 1000]
//        [pXML megabytes, default 100]
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "contract/HalcyraLibrary_Intf.h"
#include "contract/RelaySettings.h"
#include "support/HttpRelayServer.h"
#include "support/TestPaths.h"
#include "support/UpstreamServer.h"

namespace relay {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string kCode = "H12345678";
// Above the build's default caps of open connections, in all and from one address, which the load
// here passes on purpose.
constexpr std::size_t kRelayConnectionCap = 12000;

double Milliseconds(Clock::duration aTime) { return std::chrono::duration<double, std::milli>(aTime).count(); }

long StatusKiB(pid_t aPid, const std::string& aField) {
  std::ifstream status("/proc/" + std::to_string(aPid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(aField + ":", 0) == 0) return std::stol(line.substr(aField.size() + 1));
  throw std::runtime_error("no " + aField + " for the relay");
}

std::size_t OpenDescriptors(pid_t aPid) {
  auto entries = std::filesystem::directory_iterator("/proc/" + std::to_string(aPid) + "/fd");
  return static_cast<std::size_t>(std::distance(begin(entries), end(entries)));
}

// The relay in the child: reports its port, takes the upstream address, serves until its input ends.
[[noreturn]] void RunRelay(int aReport, int aCommands) {
  test::HttpRelayServer relay{UpstreamFactory{}, {{}, kCode}};
  HTTPEndpoint& server = relay.Server();
  server.SetActive(false);
  server.Listener().MaxConnections = kRelayConnectionCap;
  server.Listener().MaxConnectionsPerSource = kRelayConnectionCap;  // every connection here is from 127.0.0.1
  server.SetActive(true);
  std::string port = std::to_string(server.Port()) + "\n";
  if (::write(aReport, port.data(), port.size()) < 0) std::_Exit(1);
  std::string url;
  for (char c; ::read(aCommands, &c, 1) == 1 && c != '\n';) url += c;
  relay.RelayOf().Apply(
      {{{url}, test::CertPath("client.pem"), test::CertPath("client.key"), "", test::CertPath("ca.pem")}, kCode});
  if (::write(aReport, "ready\n", 6) < 0) std::_Exit(1);
  for (char c; ::read(aCommands, &c, 1) == 1;) {
  }
  std::_Exit(0);
}

std::string ReadLine(int aFd) {
  std::string line;
  for (char c; ::read(aFd, &c, 1) == 1 && c != '\n';) line += c;
  return line;
}

int Connect(int aPort) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(aPort));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    throw std::runtime_error("could not open a connection to the relay");
  return fd;
}

test::Parameters Upload(std::string aXml) {
  return {{"pUserName", "user"}, {"pUserPassword", "pass"}, {"pHospitalCode", kCode}, {"pXML", std::move(aXml)}};
}

Clock::duration TimeOf(const std::function<int()>& aCall, int aExpectedStatus) {
  auto start = Clock::now();
  int status = aCall();
  auto time = Clock::now() - start;
  if (status != aExpectedStatus) throw std::runtime_error("a call got status " + std::to_string(status));
  return time;
}

struct Times {
  double favicon, relayed, p99;
};

Times Measure(int aPort) {
  auto favicon = [&] { return test::Get(aPort, "/favicon.ico").status; };
  auto relayed = [&] { return test::PostSoap(aPort, "QovixUpload", Upload("<claim/>")).status; };
  Times times{Milliseconds(TimeOf(favicon, 200)), Milliseconds(TimeOf(relayed, 200)), 0};
  std::vector<double> calls;
  for (int i = 0; i < 200; ++i) calls.push_back(Milliseconds(TimeOf(relayed, 200)));
  std::sort(calls.begin(), calls.end());
  times.p99 = calls[calls.size() * 99 / 100 - 1];
  return times;
}

// Connections that send a request's header one byte every 5 s, never finishing it in the run.
class Tricklers {
 public:
  Tricklers(int aPort, std::size_t aCount) {
    for (std::size_t i = 0; i < aCount; ++i) fSockets.push_back(Connect(aPort));
    fThread = std::thread([this] { Run(); });
  }
  ~Tricklers() {
    fStop = true;
    fThread.join();
    for (int fd : fSockets) ::close(fd);
  }

 private:
  void Run() {
    const std::string header = "GET /favicon.ico HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
    for (std::size_t next = 0; !fStop; ++next) {
      char byte = next < header.size() ? header[next] : 'x';
      for (int fd : fSockets) (void)::send(fd, &byte, 1, MSG_NOSIGNAL);
      for (auto until = Clock::now() + 5s; !fStop && Clock::now() < until;) std::this_thread::sleep_for(50ms);
    }
  }

  std::vector<int> fSockets;
  std::atomic<bool> fStop = false;
  std::thread fThread;
};

int Main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::size_t idleCount = argc > 1 ? std::stoul(argv[1]) : 10000;
  std::size_t trickleCount = argc > 2 ? std::stoul(argv[2]) : 1000;
  std::size_t xmlMegabytes = argc > 3 ? std::stoul(argv[3]) : 100;
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &limit);

  // The child is made before this process starts any thread.
  int report[2], commands[2];
  if (::pipe(report) != 0 || ::pipe(commands) != 0) throw std::runtime_error("no pipe");
  pid_t relay = ::fork();
  if (relay == 0) {
    ::close(report[0]);
    ::close(commands[1]);
    RunRelay(report[1], commands[0]);
  }
  ::close(report[1]);
  ::close(commands[0]);
  int port = std::stoi(ReadLine(report[0]));
  test::UpstreamServer upstream;
  upstream.SetReply(test::UpstreamReply::Soap(test::SoapStringResult("QovixUpload", "RECEIPT")));
  std::string url = upstream.Url() + "\n";
  if (::write(commands[1], url.data(), url.size()) < 0 || ReadLine(report[0]) != "ready")
    throw std::runtime_error("the relay did not start");
  std::printf("relay pid %d on port %d, open connection cap set to %zu for this run\n", relay, port,
              kRelayConnectionCap);

  Measure(port);  // warms the relay: worker threads, TLS context
  Times quiet = Measure(port);
  std::printf("without load: favicon %.2f ms, relayed call %.2f ms, p99 of 200 relayed calls %.2f ms\n", quiet.favicon,
              quiet.relayed, quiet.p99);

  long idleRss = StatusKiB(relay, "VmRSS");
  std::size_t baseDescriptors = OpenDescriptors(relay);
  std::vector<int> idle;
  for (std::size_t i = 0; i < idleCount; ++i) idle.push_back(Connect(port));
  while (OpenDescriptors(relay) < baseDescriptors + idleCount) std::this_thread::sleep_for(50ms);
  test::Get(port, "/favicon.ico");
  long loadedRss = StatusKiB(relay, "VmRSS");
  double rssAbove = (loadedRss - idleRss) / 1024.0;
  std::printf("memory: idle %.1f MiB, with %zu idle connections %.1f MiB, above idle %.1f MiB (target < 64)\n",
              idleRss / 1024.0, idleCount, loadedRss / 1024.0, rssAbove);

  Times loaded{};
  {
    Tricklers tricklers(port, trickleCount);
    loaded = Measure(port);
  }
  std::printf("with %zu idle and %zu trickling connections: favicon %.2f ms, relayed call %.2f ms (target: each "
              "< 1000), p99 of 200 relayed calls %.2f ms\n",
              idleCount, trickleCount, loaded.favicon, loaded.relayed, loaded.p99);
  std::printf("p99 under load / p99 without: %.2f (target <= 2.0)\n", loaded.p99 / quiet.p99);
  for (int fd : idle) ::close(fd);

  // A pXML of mostly escaped markup, as a claims file is.
  std::string claim = "<claim id=\"1\"><item code=\"A\">data &amp; more data</item></claim>\n";
  std::string xml;
  xml.reserve(xmlMegabytes << 20);
  while (xml.size() + claim.size() <= (xmlMegabytes << 20)) xml += claim;
  std::size_t bodySize = test::SoapRequest("QovixUpload", Upload(xml)).size();
  std::ofstream("/proc/" + std::to_string(relay) + "/clear_refs") << "5";  // the peak starts again from here
  long before = StatusKiB(relay, "VmRSS");
  auto start = Clock::now();
  int status = test::PostSoap(port, "QovixUpload", Upload(std::move(xml))).status;
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  long peak = StatusKiB(relay, "VmHWM");
  double ratio = (peak - before) * 1024.0 / static_cast<double>(bodySize);
  std::printf("relayed call with a %zu MB pXML (body %.1f MB): status %d in %.1f s; relay memory before %.1f MiB, "
              "peak %.1f MiB; (peak - before) / body %.2f (target <= 3.0)\n",
              xmlMegabytes, bodySize / 1e6, status, seconds, before / 1024.0, peak / 1024.0, ratio);

  ::close(commands[1]);
  ::waitpid(relay, nullptr, 0);
  return 0;
}

}  // namespace
}  // namespace relay

int main(int argc, char** argv) {
  try {
    return relay::Main(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
}
