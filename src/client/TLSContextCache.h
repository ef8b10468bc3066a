// Keeps built TLS contexts for reuse. Building one costs tens of milliseconds (mostly the default
// trust store) against about a millisecond for a handshake, and every relayed call would otherwise
// build its own from the same files. A kept context is handed out only while every input it was
// built from is unchanged: the options, each file's name, size, modification time and inode, and
// (for an encrypted key) the pass phrase. One cache serves the calls of one relay configuration.
#pragma once
#include <cstddef>
#include <list>
#include <mutex>
#include <string>

#include "client/UpstreamTLS.h"

namespace relay {

class SSLContextCache {
 public:
  SSLContextCache() = default;
  SSLContextCache(const SSLContextCache&) = delete;
  SSLContextCache& operator=(const SSLContextCache&) = delete;

  // A context for the handler's current options: a kept one if still valid, else a new build.
  SSLContextPtr Acquire(const UpstreamTLS& handler);

  // How many distinct input sets are kept (least recently used goes first); 0 keeps none.
  void SetCapacity(std::size_t capacity);
  void Clear();

 private:
  struct Entry {
    std::string inputs;  // options and file identities, see InputsKey
    bool passwordAsked = false;
    std::string passwordDigest;
    SSLContextPtr context;
  };

  // Empty when a file cannot be examined: such a build is never kept.
  static std::string InputsKey(const TLSOptions& options);

  std::mutex fLock;
  std::list<Entry> fEntries;  // most recently used first
  std::size_t fCapacity = 4;
};

}  // namespace relay
