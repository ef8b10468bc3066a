// sandbox-insurer: a demonstration and test insurer that speaks the relay's contract over HTTPS.
//   sandbox-insurer --cert sandbox.pem --key sandbox.key --ca demo-ca.pem [--port N] [--address A]
// Prints the address it serves on, then one line per request received (before it is answered, so
// a caller that has its reply knows the line is out), and serves until SIGINT or SIGTERM.
#include <cstring>
#include <iostream>
#include <map>
#include <mutex>

#include "SandboxInsurer.h"
#include "platform/ServiceEvents.h"

namespace {
std::map<std::string, std::string> ParseArguments(int argc, char** argv) {
  std::map<std::string, std::string> args{{"--address", "127.0.0.1"}, {"--port", "0"}};
  for (int i = 1; i + 1 < argc; i += 2) args[argv[i]] = argv[i + 1];
  return args;
}

sandbox::Reply LogAndAnswer(const sandbox::Request& request) {
  static std::mutex lock;
  {
    std::lock_guard guard(lock);
    std::cout << "request " << request.soapAction << " from " << request.clientCommonName << std::endl;
  }
  return sandbox::Answer(request);
}
}  // namespace

int main(int argc, char** argv) {
  auto args = ParseArguments(argc, argv);
  if (!args.count("--cert") || !args.count("--key") || !args.count("--ca")) {
    std::cerr << "usage: sandbox-insurer --cert FILE --key FILE --ca FILE [--port N] [--address A]\n";
    return 2;
  }
  relay::ServiceEvents events;  // before any thread starts
  try {
    sandbox::SandboxServer server({args["--cert"], args["--key"], args["--ca"]}, LogAndAnswer);
    unsigned short port = server.Start(args["--address"], static_cast<unsigned short>(std::stoi(args["--port"])));
    std::cout << "Sandbox insurer listening on https://localhost:" << port << "/soap" << std::endl;
    while (events.Wait(std::chrono::hours(24)) != relay::ServiceEvent::kStop) {
    }
    server.Stop();
  } catch (const std::exception& error) {
    std::cerr << "sandbox-insurer: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
