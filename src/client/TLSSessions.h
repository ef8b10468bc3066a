// TLS sessions kept for resumption, one per server line: a new connection to a line offers the
// last session that line's server gave, and only when the connection is made with the same
// context (the same certificates) as the session was. A store lives as long as the configuration
// that made it, so new settings start without sessions.
#pragma once
#include <openssl/ssl.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "client/UpstreamTLS.h"

namespace relay {

using SSLSessionPtr = std::shared_ptr<SSL_SESSION>;

class TLSSessions {
 public:
  // The session to offer on a connection to aLine made with aContext; empty when there is none.
  SSLSessionPtr Find(const std::string& aLine, const SSLContextPtr& aContext) const;
  // Keeps the session of aConnection, once its server gave one that can be resumed.
  void Keep(const std::string& aLine, const SSLContextPtr& aContext, SSL* aConnection);

 private:
  struct Entry {
    SSLContextPtr context;  // held, so another context can never take its address
    SSLSessionPtr session;
  };
  mutable std::mutex fLock;
  std::map<std::string, Entry> fEntries;
};

}  // namespace relay
