// The relay's listener with its SOAP dispatcher on 127.0.0.1, for the WSDL client tests, the
// documentation screenshot and the description benchmark. Prints the port it got, then serves
// until its standard input closes.
#include <iostream>
#include <string>

#include "server/RelayListener.h"

int main(int argc, char** argv) {
  const int port = argc > 1 ? std::stoi(argv[1]) : 0;
  relay::RelayListener listener = relay::CreateRelayListener("127.0.0.1", port);
  relay::HTTPEndpoint& server = *listener.server;
  server.SetActive(true);
  std::cout << server.Port() << std::endl;
  for (std::string line; std::getline(std::cin, line);) {
  }
  server.SetActive(false);
}
