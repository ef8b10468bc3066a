// What an upstream server sent back to one request, whatever its status: a fault's 500 and a
// refusal's 404 come back the same way as a 200.
#pragma once
#include <string>

namespace relay {

struct ServerReply {
  int status = 0;
  int version = 11;  // HTTP/1.1 as 11
  std::string reason;
  std::string body;

  // "HTTP/1.1 404 Not Found", as the server wrote it.
  std::string StatusLine() const;
};

}  // namespace relay
