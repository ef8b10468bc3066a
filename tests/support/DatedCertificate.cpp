/*
 * Builds an X.509 certificate in memory, signs it with the test root's key and writes it as PEM.
 * The root certificate, its key and the client key are read from the test certificate directory on
 * each call, and a file that cannot be opened or parsed raises runtime_error.
 */
#include "support/DatedCertificate.h"

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <stdexcept>

#include "support/TestPaths.h"

namespace relay::test {
namespace {

// The free function is part of the type, so a pointer is wrapped without passing a deleter.
template <typename T, void (*Free)(T*)>
using Owned = std::unique_ptr<T, std::integral_constant<decltype(Free), Free>>;

// Works with PEM readers of this signature; the caller owns the returned object.
template <typename T>
T* Read(const std::string& aFile, T* (*aReader)(FILE*, T**, pem_password_cb*, void*)) {
  FILE* file = std::fopen(aFile.c_str(), "r");
  if (file == nullptr) throw std::runtime_error("cannot open " + aFile);
  T* value = aReader(file, nullptr, nullptr, nullptr);
  std::fclose(file);
  if (value == nullptr) throw std::runtime_error("cannot read " + aFile);
  return value;
}

}  // namespace

long long WriteDatedCertificate(const std::string& aFile, const std::string& aCommonName, std::chrono::seconds aFrom,
                                std::chrono::seconds aTo) {
  Owned<X509, X509_free> ca(Read<X509>(CertPath("ca.pem"), PEM_read_X509));
  Owned<EVP_PKEY, EVP_PKEY_free> caKey(Read<EVP_PKEY>(CertPath("ca.key"), PEM_read_PrivateKey));
  Owned<EVP_PKEY, EVP_PKEY_free> key(Read<EVP_PKEY>(CertPath("client.key"), PEM_read_PrivateKey));
  Owned<X509, X509_free> certificate(X509_new());
  // Version numbers are zero-based, so 2 means X.509 v3.
  X509_set_version(certificate.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), static_cast<long>(std::time(nullptr)));
  // Both bounds and the returned end derive from this one reading of the clock. With aFrom -7200
  // and aTo -3600 the certificate expired an hour ago.
  std::time_t now = std::time(nullptr);
  X509_time_adj_ex(X509_getm_notBefore(certificate.get()), 0, static_cast<long>(aFrom.count()), &now);
  X509_time_adj_ex(X509_getm_notAfter(certificate.get()), 0, static_cast<long>(aTo.count()), &now);
  X509_NAME* subject = X509_get_subject_name(certificate.get());
  X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(aCommonName.c_str()), -1, -1, 0);
  // Must equal the root's subject, or a verifier cannot link the certificate to its issuer.
  X509_set_issuer_name(certificate.get(), X509_get_subject_name(ca.get()));
  X509_set_pubkey(certificate.get(), key.get());
  // Signing comes last because the signature covers the fields set above.
  if (X509_sign(certificate.get(), caKey.get(), EVP_sha256()) == 0) throw std::runtime_error("cannot sign");
  FILE* out = std::fopen(aFile.c_str(), "w");
  if (out == nullptr) throw std::runtime_error("cannot write " + aFile);
  PEM_write_X509(out, certificate.get());
  std::fclose(out);
  return static_cast<long long>(now + aTo.count());
}

}  // namespace relay::test
