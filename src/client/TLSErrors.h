// How the upstream client tells TLS failures apart: the library's text for one, and whether the
// server refused our certificate, which proves it never took the request.
#pragma once
#include <openssl/ssl.h>

#include <string>

#include <boost/system/error_code.hpp>

namespace relay {

bool IsTLSFailure(const boost::system::error_code& ec);

// An alert in which the server turns down our certificate: it refused the connection, so no
// request got past its TLS layer. Any other TLS error after sending proves nothing of the kind.
bool IsCertificateRefusal(const boost::system::error_code& ec);

// The library's text for a TLS failure, with the certificate verdict when that was the cause.
// Empties the library's error queue.
std::string TLSErrorText(const boost::system::error_code& ec, SSL* ssl);

}  // namespace relay
