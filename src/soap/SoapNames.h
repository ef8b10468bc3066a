// Namespaces and fixed texts of the SOAP documents the relay writes and reads.
#pragma once

namespace relay::soap {

inline constexpr const char* kSoap11Namespace = "http://schemas.xmlsoap.org/soap/envelope/";
inline constexpr const char* kSoap12Namespace = "http://www.w3.org/2003/05/soap-envelope";
inline constexpr const char* kEncodingNamespace = "http://schemas.xmlsoap.org/soap/encoding/";
inline constexpr const char* kXsdNamespace = "http://www.w3.org/2001/XMLSchema";
inline constexpr const char* kXsiNamespace = "http://www.w3.org/2001/XMLSchema-instance";
// The namespace a service gets when nobody chose one.
inline constexpr const char* kTempUri = "http://tempuri.org/";
inline constexpr const char* kXmlContentType = "text/xml; charset=\"utf-8\"";
inline constexpr const char* kAgentName = "Relay SDK";
inline constexpr const char* kServerExceptionPrefix = "An exception was raised on the server: ";

}  // namespace relay::soap
