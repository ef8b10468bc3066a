// An upstream channel set up the way the relay service sets up its own: one locator per server
// line, and the tests' client certificate.
#pragma once
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <string>
#include <vector>

#include "client/UpstreamTLS.h"
#include "client/HTTPUpstreamChannel.h"
#include "support/TestPaths.h"

namespace relay::test {

struct RelayChannel {
  UpstreamTLS tls;
  HTTPUpstreamChannel channel;

  explicit RelayChannel(const std::vector<std::string>& lines, const std::string& keyFile = "client.key") {
    tls.SSLOptions.CertFile = CertPath("client.pem");
    tls.SSLOptions.KeyFile = CertPath(keyFile);
    tls.SSLOptions.RootCertFile = CertPath("ca.pem");
    channel.Client().TLSSettings = &tls;
    for (const std::string& line : lines) channel.ServerLocators().Add().SetUrl(line);
  }

  // Sends the bytes as a SOAP request and returns the answer's bytes.
  std::string Send(const std::string& body) {
    return channel.DispatchStreams(body, "text/xml; charset=\"utf-8\"", "\"urn:HalcyraLibrary-HalcyraService#QovixUpload\"")
        .body;
  }
};

// An address where nothing listens: a port taken from the system and given back at once.
inline std::string RefusingUrl(const std::string& scheme = "https") {
  boost::asio::io_context ioc;
  boost::asio::ip::tcp::acceptor acceptor(ioc, {boost::asio::ip::make_address("127.0.0.1"), 0});
  return scheme + "://127.0.0.1:" + std::to_string(acceptor.local_endpoint().port()) + "/soap";
}

}  // namespace relay::test
