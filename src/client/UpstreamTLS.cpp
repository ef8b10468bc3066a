#include "client/UpstreamTLS.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <cstring>

#include "client/TLSContextCache.h"
#include "platform/Exceptions.h"
#include "platform/Files.h"
#include "platform/StringUtils.h"

namespace relay {
namespace {

// What the pass-phrase callback works on while one context is being built.
struct PasswordRequest {
  const UpstreamTLS* handler;
  bool asked = false;
  std::string digest;
};

// Called by the library when it opens an encrypted key. Nothing may escape into C code: a
// failing OnGetPassword counts as an empty pass phrase, which then fails the key load.
int PasswordCallback(char* buffer, int size, int /*rwflag*/, void* userdata) {
  if (size <= 0) return 0;
  std::memset(buffer, 0, static_cast<std::size_t>(size));
  auto* request = static_cast<PasswordRequest*>(userdata);
  if (request == nullptr) return 0;
  std::string password;
  try {
    password = request->handler->RequestPassword();
  } catch (...) {
    password.clear();
  }
  request->asked = true;
  request->digest = PassPhraseDigest(password);
  std::size_t count = std::min(password.size(), static_cast<std::size_t>(size - 1));
  std::memcpy(buffer, password.data(), count);
  OPENSSL_cleanse(password.data(), password.size());
  return static_cast<int>(count);
}

[[noreturn]] void Fail(const char* text) { throw ETLSError(std::string(text) + "\n" + OpenSSLErrorText()); }

// Left alone, the library rebuilds the client certificate's chain from the trust store on every
// handshake and sends the root along with it. The chain is built here once per context instead,
// as far as the store allows (a certificate it cannot complete is still sent), and without the
// self-signed root, which the server must hold already to trust the certificate at all.
void SendChainBuiltOnce(SSL_CTX* ctx) {
  SSL_CTX_build_cert_chain(ctx, SSL_BUILD_CHAIN_FLAG_NO_ROOT | SSL_BUILD_CHAIN_FLAG_IGNORE_ERROR |
                                    SSL_BUILD_CHAIN_FLAG_CLEAR_ERROR);
  ERR_clear_error();
}

}  // namespace

std::mutex& PassPhraseLock() {
  static std::mutex lock;
  return lock;
}

std::string OpenSSLErrorText() {
  std::string text;
  while (unsigned long code = ERR_get_error()) {
    char buffer[256];
    ERR_error_string_n(code, buffer, sizeof buffer);
    if (!text.empty()) text += "; ";
    text += buffer;
  }
  return text;
}

std::string PassPhraseDigest(const std::string& password) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(password.data(), password.size(), digest, &length, EVP_sha256(), nullptr);
  return std::string(reinterpret_cast<const char*>(digest), length);
}

std::string UpstreamTLS::RequestPassword() const {
  std::lock_guard lock(PassPhraseLock());
  std::string password;
  if (OnGetPassword) OnGetPassword(password);
  return password;
}

SSLContextPtr UpstreamTLS::Context() {
  if (!fContext || !(fContextOptions == SSLOptions)) {
    fContext = ContextCache ? ContextCache->Acquire(*this) : BuildSSLContext(*this).context;
    fContextOptions = SSLOptions;
  }
  return fContext;
}

BuiltSSLContext BuildSSLContext(const UpstreamTLS& handler) {
  const TLSOptions& options = handler.SSLOptions;
  // Opening a FIFO put in a file's place would hold the call, the health check and the stop.
  for (const std::string* file : {&options.RootCertFile, &options.CertFile, &options.KeyFile}) {
    const std::string kind = file->empty() ? std::string() : NonRegularFileKind(*file);
    if (!kind.empty()) throw ETLSError(Format("\"%s\" is %s, not a regular file.", *file, kind));
  }
  ERR_clear_error();
  SSLContextPtr context(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
  if (!context) Fail("Error creating SSL context.");
  SSL_CTX* ctx = context.get();
  SSL_CTX_set_mode(ctx, SSL_MODE_AUTO_RETRY);

  PasswordRequest request{&handler, false, {}};
  SSL_CTX_set_default_passwd_cb(ctx, PasswordCallback);
  SSL_CTX_set_default_passwd_cb_userdata(ctx, &request);
  // The request lives only during this build; the context may be kept and shared afterwards.
  struct ClearUserdata {
    SSL_CTX* ctx;
    ~ClearUserdata() { SSL_CTX_set_default_passwd_cb_userdata(ctx, nullptr); }
  } clearUserdata{ctx};

  SSL_CTX_set_default_verify_paths(ctx);
  ERR_clear_error();  // a missing system trust folder is not our failure
  const char* root = options.RootCertFile.c_str();
  if (!options.RootCertFile.empty() && SSL_CTX_load_verify_locations(ctx, root, nullptr) != 1)
    Fail("Could not load root certificate.");
  if (!options.CertFile.empty() &&
      SSL_CTX_use_certificate_file(ctx, options.CertFile.c_str(), SSL_FILETYPE_PEM) != 1)
    Fail("Could not load certificate.");
  if (!options.KeyFile.empty() &&
      (SSL_CTX_use_PrivateKey_file(ctx, options.KeyFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
       SSL_CTX_check_private_key(ctx) != 1))
    Fail("Could not load key, check password.");
  if (!options.CertFile.empty()) SendChainBuiltOnce(ctx);
  const std::string& ciphers = options.CipherList.empty() ? std::string(kDefaultCipherList) : options.CipherList;
  if (SSL_CTX_set_cipher_list(ctx, ciphers.c_str()) != 1) Fail("SetCipher failed.");
  SSL_CTX_set_verify(ctx, options.VerifyMode, nullptr);
  SSL_CTX_set_verify_depth(ctx, options.VerifyDepth);
  if (!options.RootCertFile.empty()) {
    if (STACK_OF(X509_NAME)* names = SSL_load_client_CA_file(root)) SSL_CTX_set_client_CA_list(ctx, names);
    ERR_clear_error();
  }
  return {std::move(context), request.asked, std::move(request.digest)};
}

}  // namespace relay
