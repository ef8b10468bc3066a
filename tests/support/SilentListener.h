// A listener whose accept queue is full: connection attempts to it are left unanswered, so a
// client stays connecting until its own limit.
#pragma once
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <string>

namespace relay::test {

class SilentListener {
 public:
  SilentListener() {
    boost::asio::ip::tcp::endpoint endpoint(boost::asio::ip::make_address("127.0.0.1"), 0);
    fAcceptor.open(endpoint.protocol());
    fAcceptor.bind(endpoint);
    fAcceptor.listen(0);
    fFiller.connect(fAcceptor.local_endpoint());
  }
  std::string Url() const { return "https://127.0.0.1:" + std::to_string(fAcceptor.local_endpoint().port()) + "/soap"; }

 private:
  boost::asio::io_context fIoc;
  boost::asio::ip::tcp::acceptor fAcceptor{fIoc};
  boost::asio::ip::tcp::socket fFiller{fIoc};
};

}  // namespace relay::test
