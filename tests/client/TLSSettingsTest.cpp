#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <atomic>
#include <mutex>
#include <thread>

#include "client/RelayChannel.h"
#include "client/TLSContextCache.h"
#include "platform/Exceptions.h"
#include "platform/Guid.h"
#include "support/UpstreamServer.h"

using namespace relay;
using namespace relay::test;
namespace fs = std::filesystem;

namespace {

// A handler over the tests' certificate files that answers with a fixed pass phrase and
// counts how often it was asked.
struct CountingHandler {
  UpstreamTLS handler;
  std::string passPhrase;
  int asked = 0;

  CountingHandler(const std::string& cert, const std::string& key, const std::string& root, std::string phrase)
      : passPhrase(std::move(phrase)) {
    handler.SSLOptions.CertFile = cert.empty() ? "" : CertPath(cert);
    handler.SSLOptions.KeyFile = key.empty() ? "" : CertPath(key);
    handler.SSLOptions.RootCertFile = root.empty() ? "" : CertPath(root);
    handler.OnGetPassword = [this](std::string& password) {
      ++asked;
      password = passPhrase;
    };
  }
};

std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const Exception& e) {
    return std::string(e.ClassName()) + ": " + e.Message();
  }
  return {};
}

class TLSSettings : public ::testing::Test {
 protected:
  // Each test starts without kept contexts, so it sees its own builds; a handler keeps what it
  // builds here only when the test says so.
  SSLContextCache contexts;
};

// A folder of copies of the certificate files that a test may rewrite.
struct CertCopies {
  fs::path folder = fs::temp_directory_path() / ("relay-tls-" + GUIDToString(NewGuid()));
  CertCopies() {
    fs::create_directories(folder);
    for (const char* file : {"client.pem", "client.key", "client-enc.key", "ca.pem", "other-client.key"})
      fs::copy_file(CertPath(file), folder / file);
  }
  ~CertCopies() { fs::remove_all(folder); }
  std::string operator()(const std::string& file) const { return (folder / file).string(); }
};

}  // namespace

// Each input of the context build either works or fails with its own text and the library's.
TEST_F(TLSSettings, BuildsTheContextOrNamesTheFailingStep) {
  struct Case {
    const char* cert;
    const char* key;
    const char* root;
    const char* passPhrase;
    const char* error;  // the text before the line break, or "" for success
    int asked;
  };
  const Case cases[] = {
      {"client.pem", "client-enc.key", "ca.pem", "secret", "", 1},
      {"client.pem", "client-enc.key", "ca.pem", "wrong", "Could not load key, check password.", 1},
      {"client.pem", "client-enc.key", "ca.pem", "", "Could not load key, check password.", 1},
      {"client.pem", "client.key", "ca.pem", "anything", "", 0},
      {"client.pem", "other-client.key", "ca.pem", "", "Could not load key, check password.", 0},
      {"client.pem", "missing.key", "ca.pem", "", "Could not load key, check password.", 0},
      {"missing.pem", "client.key", "ca.pem", "", "Could not load certificate.", 0},
      {"client.key", "client.key", "ca.pem", "", "Could not load certificate.", 0},
      {"client.pem", "client.key", "ca.der", "", "Could not load root certificate.", 0},
      {"client.pem", "client.key", "missing.pem", "", "Could not load root certificate.", 0},
      {"", "", "", "", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cert) + " " + c.key + " " + c.root + " '" + c.passPhrase + "'");
    CountingHandler tls(c.cert, c.key, c.root, c.passPhrase);
    std::string error = ErrorOf([&] { tls.handler.Context(); });
    if (*c.error == '\0') {
      EXPECT_EQ(error, "");
    } else {
      std::string expected = std::string("ETLSError: ") + c.error + "\n";
      EXPECT_EQ(error.substr(0, expected.size()), expected);
      EXPECT_GT(error.size(), expected.size()) << "the library's own text follows";
    }
    EXPECT_EQ(tls.asked, c.asked);
  }
}

// The pass phrase is asked under the process-wide lock, so the settings lock nests inside it.
TEST_F(TLSSettings, AsksThePassPhraseUnderTheProcessWideLock) {
  CountingHandler tls("client.pem", "client-enc.key", "ca.pem", "secret");
  bool lockHeld = false;
  tls.handler.OnGetPassword = [&](std::string& password) {
    lockHeld = !PassPhraseLock().try_lock();
    if (!lockHeld) PassPhraseLock().unlock();
    password = "secret";
  };
  tls.handler.Context();
  EXPECT_TRUE(lockHeld);
}

// Handshake failures fail the attempt with the library's reason, and the next server is tried.
TEST_F(TLSSettings, RefusesServersThatDoNotProveTheirName) {
  struct Case {
    const char* name;
    UpstreamOptions server;
    const char* host;
    const char* reason;  // part of the library's text
  };
  const Case cases[] = {
      {"issued under an unknown root", {.certFile = "untrusted.pem", .keyFile = "untrusted.key"}, "127.0.0.1",
       "unable to get local issuer certificate"},
      {"issued for another name", {.certFile = "wronghost.pem", .keyFile = "wronghost.key"}, "localhost",
       "hostname mismatch"},
      {"issued for another address", {.certFile = "wronghost.pem", .keyFile = "wronghost.key"}, "127.0.0.1",
       "IP address mismatch"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UpstreamServer bad(c.server);
    UpstreamServer good;
    good.SetReply(UpstreamReply::Soap("<good/>"));
    RelayChannel alone({bad.Url(c.host)});
    std::string error = ErrorOf([&] { alone.Send("<request/>"); });
    EXPECT_EQ(error.rfind("ETLSError: Error connecting with SSL.\n", 0), 0u) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_EQ(bad.RequestCount(), 0u);

    RelayChannel withFallback({bad.Url(c.host), good.Url()});
    EXPECT_EQ(withFallback.Send("<request/>"), "<good/>");
  }
}

// A client certificate the upstream does not trust fails the attempt as a TLS error.
TEST_F(TLSSettings, FailsWhenTheUpstreamRefusesTheClientCertificate) {
  UpstreamServer upstream;
  RelayChannel relay({upstream.Url()});
  relay.tls.SSLOptions.CertFile = CertPath("other-client.pem");
  relay.tls.SSLOptions.KeyFile = CertPath("other-client.key");
  std::string error = ErrorOf([&] { relay.Send("<request/>"); });
  EXPECT_EQ(error.rfind("ETLSError: Error connecting with SSL.\n", 0), 0u) << error;
  EXPECT_EQ(upstream.RequestCount(), 0u);
}

// An encrypted key with the right pass phrase carries a call through to the upstream.
TEST_F(TLSSettings, CallsThroughWithAnEncryptedKey) {
  UpstreamServer upstream;
  RelayChannel relay({upstream.Url()}, "client-enc.key");
  int asked = 0;
  relay.tls.OnGetPassword = [&](std::string& password) {
    ++asked;
    password = "secret";
  };
  relay.Send("<request/>");
  EXPECT_EQ(asked, 1);
  ASSERT_EQ(upstream.RequestCount(), 1u);
  EXPECT_EQ(upstream.Requests()[0].PeerCommonName(), "H12345678 GENERAL HOSPITAL");
}

// A built context is reused only while every input is unchanged: the files and the pass phrase.
TEST_F(TLSSettings, ReusesAContextOnlyWhileItsInputsAreUnchanged) {
  CertCopies files;
  auto handlerFor = [&](const std::string& key, std::string phrase) {
    auto tls = std::make_unique<UpstreamTLS>();
    tls->ContextCache = &contexts;
    tls->SSLOptions.CertFile = files("client.pem");
    tls->SSLOptions.KeyFile = files(key);
    tls->SSLOptions.RootCertFile = files("ca.pem");
    tls->OnGetPassword = [phrase](std::string& password) { password = phrase; };
    return tls;
  };

  SSL_CTX* plain = handlerFor("client.key", "")->Context().get();
  EXPECT_EQ(handlerFor("client.key", "other")->Context().get(), plain) << "an unencrypted key ignores the phrase";

  SSL_CTX* encrypted = handlerFor("client-enc.key", "secret")->Context().get();
  EXPECT_NE(encrypted, plain);
  EXPECT_EQ(handlerFor("client-enc.key", "secret")->Context().get(), encrypted);
  EXPECT_THROW(handlerFor("client-enc.key", "wrong")->Context(), ETLSError) << "a kept context never skips the check";

  // Rewriting a file with other content, or replacing it, means a new build.
  {  // in place, as an editor saves; mingw's copy_file cannot overwrite
    std::ifstream other(files("other-client.key"), std::ios::binary);
    std::ofstream(files("client.key"), std::ios::binary | std::ios::trunc) << other.rdbuf();
  }
  EXPECT_THROW(handlerFor("client.key", "")->Context(), ETLSError);
  fs::copy_file(CertPath("client.key"), files("client.key.new"));
  fs::rename(files("client.key.new"), files("client.key"));
  EXPECT_NE(handlerFor("client.key", "")->Context(), nullptr);

  fs::remove(files("ca.pem"));
  EXPECT_THROW(handlerFor("client.key", "")->Context(), ETLSError);
}

// With reuse switched off every handler builds its own context.
TEST_F(TLSSettings, BuildsEveryTimeWhenNothingIsKept) {
  contexts.SetCapacity(0);
  CountingHandler first("client.pem", "client-enc.key", "ca.pem", "secret");
  CountingHandler second("client.pem", "client-enc.key", "ca.pem", "secret");
  first.handler.ContextCache = second.handler.ContextCache = &contexts;
  EXPECT_NE(first.handler.Context(), second.handler.Context());
  EXPECT_EQ(first.asked + second.asked, 2);
}

// Concurrent calls, each with its own handler, share kept contexts and the pass-phrase lock safely.
TEST_F(TLSSettings, ServesConcurrentCallsWithAnEncryptedKey) {
  UpstreamServer upstream;
  std::atomic<int> failures{0};
  std::vector<std::thread> callers;
  for (int t = 0; t < 4; ++t) {
    callers.emplace_back([&] {
      for (int i = 0; i < 3; ++i) {
        RelayChannel relay({upstream.Url()}, "client-enc.key");
        relay.tls.ContextCache = &contexts;
        relay.tls.OnGetPassword = [](std::string& password) { password = "secret"; };
        try {
          relay.Send("<request/>");
        } catch (const Exception&) {
          ++failures;
        }
      }
    });
  }
  for (std::thread& caller : callers) caller.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(upstream.RequestCount(), 12u);
}

// A failed build leaves nothing half-built behind: every attempt of the call fails the same way,
// and none goes out without the client certificate.
TEST_F(TLSSettings, RebuildsAfterAFailedBuildInsteadOfUsingAPartialContext) {
  UpstreamServer first;
  UpstreamServer second;
  RelayChannel relay({first.Url(), second.Url()}, "client-enc.key");
  int asked = 0;
  relay.tls.OnGetPassword = [&](std::string& password) {
    ++asked;
    password = "wrong";
  };
  std::string error = ErrorOf([&] { relay.Send("<request/>"); });
  EXPECT_EQ(error.rfind("ETLSError: Could not load key, check password.\n", 0), 0u) << error;
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(first.ConnectionCount() + second.ConnectionCount(), 0u);
}

// The client sends its certificate with the chain up to, but not including, the self-signed
// root: an intermediate found in the root file goes along, so a certificate issued under one
// is accepted by a server that trusts only the root.
TEST_F(TLSSettings, SendsTheChainWithoutTheRoot) {
  struct Case {
    const char* cert;
    const char* key;
    const char* root;
    std::vector<std::string> sent;
  };
  const Case cases[] = {
      {"client.pem", "client.key", "ca.pem", {"H12345678 GENERAL HOSPITAL"}},
      {"branch-client.pem", "branch-client.key", "ca-and-branch.pem", {"H12345678 BRANCH CLINIC", "Relay Test Branch"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cert);
    UpstreamServer upstream;
    RelayChannel relay({upstream.Url()});
    relay.tls.SSLOptions.CertFile = CertPath(c.cert);
    relay.tls.SSLOptions.KeyFile = CertPath(c.key);
    relay.tls.SSLOptions.RootCertFile = CertPath(c.root);
    for (int call = 0; call < 2; ++call) relay.Send("<request/>");
    ASSERT_EQ(upstream.RequestCount(), 2u);
    for (const UpstreamRequest& request : upstream.Requests()) EXPECT_EQ(request.peerChain, c.sent);
  }
}
