/*
 * Keeps built TLS contexts for reuse, the most recently used first. Acquire looks for an entry
 * whose key of options and file identities matches, and otherwise builds a context and stores it
 * in front. The lock guards the list and its capacity but is not held during a build, so two
 * threads may build the same context, and the later one to store replaces the earlier entry.
 */
#include "client/TLSContextCache.h"

#include "platform/Files.h"
#include "platform/StringUtils.h"

namespace relay {
namespace {

// A file's identity: replacing or rewriting it changes at least one of these.
bool AppendFileIdentity(std::string& key, const std::string& file) {
  key += file;
  key += '\0';
  if (file.empty()) return true;
  const std::optional<std::string> identity = FileIdentity(file);
  if (!identity) return false;
  key += *identity;
  key += '\0';
  return true;
}

}  // namespace

std::string SSLContextCache::InputsKey(const TLSOptions& options) {
  std::string key = Format("%d:%d:%d:%d:", static_cast<int>(options.Method), static_cast<int>(options.Mode),
                           options.VerifyMode, options.VerifyDepth);
  key += options.CipherList;
  key += '\0';
  // A named file without an identity empties the key, and Acquire then builds without reading or
  // storing an entry.
  for (const std::string* file : {&options.CertFile, &options.KeyFile, &options.RootCertFile})
    if (!AppendFileIdentity(key, *file)) return {};
  return key;
}

SSLContextPtr SSLContextCache::Acquire(const UpstreamTLS& handler) {
  std::string inputs = InputsKey(handler.SSLOptions);
  if (!inputs.empty()) {
    std::unique_lock lock(fLock);
    for (auto it = fEntries.begin(); it != fEntries.end(); ++it) {
      if (it->inputs != inputs) continue;
      fEntries.splice(fEntries.begin(), fEntries, it);
      // Copied because another thread may drop the entry once the lock is released.
      Entry entry = fEntries.front();
      lock.unlock();  // never hold this lock while asking for the pass phrase
      if (entry.passwordAsked && PassPhraseDigest(handler.RequestPassword()) != entry.passwordDigest) break;
      return entry.context;
    }
  }

  BuiltSSLContext built = BuildSSLContext(handler);
  if (!inputs.empty()) {
    std::lock_guard lock(fLock);
    std::erase_if(fEntries, [&](const Entry& e) { return e.inputs == inputs; });
    if (fCapacity > 0) {
      fEntries.push_front({std::move(inputs), built.passwordAsked, std::move(built.passwordDigest), built.context});
      // One removal is enough, since SetCapacity trims the list whenever the bound shrinks.
      if (fEntries.size() > fCapacity) fEntries.pop_back();
    }
  }
  return built.context;
}

void SSLContextCache::SetCapacity(std::size_t capacity) {
  std::lock_guard lock(fLock);
  fCapacity = capacity;
  while (fEntries.size() > fCapacity) fEntries.pop_back();
}

void SSLContextCache::Clear() {
  std::lock_guard lock(fLock);
  fEntries.clear();
}

}  // namespace relay
