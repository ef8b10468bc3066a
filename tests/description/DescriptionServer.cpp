// The relay's listener with its SOAP dispatcher on 127.0.0.1, for the WSDL client tests, the
// documentation screenshot and the description benchmark. Prints the port it got, then serves
// until its standard input closes.
#include <iostream>
#include <memory>
#include <string>

#include "platform/BuildSettings.h"
#include "server/uROIndyHTTPServer.h"
#include "soap/uROSOAPMessage.h"

int main(int argc, char** argv) {
  const int port = argc > 1 ? std::stoi(argv[1]) : 0;
  relay::TROIndyHTTPServer server;
  auto message = std::make_shared<relay::TROSOAPMessage>();
  message->SetServerTargetNamespace(relay::build::kServerTargetNamespace);
  server.Dispatchers().Add().SetMessage(message);
  server.SetPort(port);
  server.IndyServer().Bindings().push_back({"127.0.0.1", port});
  server.SetActive(true);
  std::cout << server.Port() << std::endl;
  for (std::string line; std::getline(std::cin, line);) {
  }
  server.SetActive(false);
}
