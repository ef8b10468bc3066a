// TLS settings of the upstream connection: the client certificate, its key and pass phrase, the
// trusted roots, and the OpenSSL context built from them for the HTTP client's https connections.
#pragma once
#include <openssl/ssl.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace relay {

using SSLContextPtr = std::shared_ptr<SSL_CTX>;

enum class TLSVersion { sslvSSLv23 };  // version-flexible: the best version both sides speak
enum class TLSMode { sslmClient };

struct TLSOptions {
  TLSVersion Method = TLSVersion::sslvSSLv23;
  TLSMode Mode = TLSMode::sslmClient;
  // On a client only SSL_VERIFY_PEER has an effect: the server's chain must verify.
  int VerifyMode = SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT | SSL_VERIFY_CLIENT_ONCE;
  int VerifyDepth = 2;
  std::string CertFile;
  std::string KeyFile;
  std::string RootCertFile;
  std::string CipherList;  // empty: kDefaultCipherList

  friend bool operator==(const TLSOptions&, const TLSOptions&) = default;
};

// Every suite of the library, AES first, strongest first, never anonymous, unencrypted or RC4.
inline constexpr const char* kDefaultCipherList = "AES:ALL:!aNULL:!eNULL:!RC4:@STRENGTH";

// Serialises every pass-phrase request of the process: concurrent calls may load keys at once.
// The settings lock may be taken while this one is held, never the other way round.
std::mutex& PassPhraseLock();

class SSLContextCache;

class UpstreamTLS {  // TIdSSLIOHandlerSocketOpenSSL
 public:
  TLSOptions SSLOptions;
  // Where built contexts are kept for reuse, owned by whoever set it and outliving the handler;
  // none: the handler builds its own.
  SSLContextCache* ContextCache = nullptr;
  // Asked for the key's pass phrase, under PassPhraseLock(), only when the key is encrypted.
  std::function<void(std::string& Password)> OnGetPassword;

  // The context for this handler's next https connection: built on first use from the options
  // then held (or taken from the ContextCache when its inputs are all unchanged), and kept
  // for later connections while the options stay the same. A failed build raises ETLSError
  // with the failing step's text and the library's own text, and keeps nothing.
  SSLContextPtr Context();

  // Asks OnGetPassword under the process-wide lock; used by the context build and its reuse check.
  std::string RequestPassword() const;

 private:
  SSLContextPtr fContext;
  TLSOptions fContextOptions;
};

// Builds a fresh context from the options, step by step in the library's order.
// passwordAsked is set when the key needed a pass phrase; passwordDigest then identifies it.
struct BuiltSSLContext {
  SSLContextPtr context;
  bool passwordAsked = false;
  std::string passwordDigest;
};
BuiltSSLContext BuildSSLContext(const UpstreamTLS& handler);

// A one-way digest of a pass phrase, so a kept context never keeps the phrase itself.
std::string PassPhraseDigest(const std::string& password);

// The library's pending error texts, oldest first, joined by "; " (the queue is emptied).
std::string OpenSSLErrorText();

}  // namespace relay
