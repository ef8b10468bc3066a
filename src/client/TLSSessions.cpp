/*
 * Stores and looks up sessions by server line under one lock, comparing context pointers.
 */
#include "client/TLSSessions.h"

namespace relay {

SSLSessionPtr TLSSessions::Find(const std::string& aLine, const SSLContextPtr& aContext) const {
  std::lock_guard lock(fLock);
  auto found = fEntries.find(aLine);
  if (found == fEntries.end() || found->second.context != aContext) return nullptr;
  return found->second.session;
}

void TLSSessions::Keep(const std::string& aLine, const SSLContextPtr& aContext, SSL* aConnection) {
  SSLSessionPtr session(SSL_get1_session(aConnection), SSL_SESSION_free);
  // Under TLS 1.3 this fails until the server's ticket has been read; an earlier entry then stays.
  if (!session || SSL_SESSION_is_resumable(session.get()) != 1) return;
  std::lock_guard lock(fLock);
  fEntries[aLine] = {aContext, std::move(session)};
}

}  // namespace relay
