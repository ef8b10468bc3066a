/*
 * Classifies an error code by its category and reason number, and turns it into text. The two
 * tests only read the code, while TLSErrorText also empties the calling thread's OpenSSL error
 * queue.
 */
#include "client/TLSErrors.h"

#include <openssl/err.h>
#include <openssl/x509_vfy.h>

#include <boost/asio/ssl/error.hpp>

#include "platform/StringUtils.h"

namespace relay {

bool IsTLSFailure(const boost::system::error_code& ec) {
  return ec.category() == boost::asio::error::get_ssl_category();
}

bool IsCertificateRefusal(const boost::system::error_code& ec) {
  if (!IsTLSFailure(ec)) return false;
  // OpenSSL reports a received alert as 1000 plus its number: unknown CA, alert 48, arrives as
  // reason 1048 and is 48 after the subtraction.
  switch (ERR_GET_REASON(static_cast<unsigned long>(ec.value())) - SSL_AD_REASON_OFFSET) {
    case SSL_AD_BAD_CERTIFICATE:
    case SSL_AD_UNSUPPORTED_CERTIFICATE:
    case SSL_AD_CERTIFICATE_REVOKED:
    case SSL_AD_CERTIFICATE_EXPIRED:
    case SSL_AD_CERTIFICATE_UNKNOWN:
    case SSL_AD_UNKNOWN_CA:
    case SSL_AD_ACCESS_DENIED:
    case SSL_AD_CERTIFICATE_REQUIRED: return true;
    default: return false;
  }
}

std::string TLSErrorText(const boost::system::error_code& ec, SSL* ssl) {
  std::string text;
  if (IsTLSFailure(ec)) {
    char buffer[256];
    ERR_error_string_n(static_cast<unsigned long>(ec.value()), buffer, sizeof buffer);
    text = buffer;
  } else {
    text = ec.message();
  }
  // A failed chain check shows in the code only as a general verify failure; the connection holds
  // the precise verdict.
  if (ssl != nullptr) {
    long verdict = SSL_get_verify_result(ssl);
    if (verdict != X509_V_OK) text += Format(" (%s)", X509_verify_cert_error_string(verdict));
  }
  ERR_clear_error();
  return text;
}

}  // namespace relay
