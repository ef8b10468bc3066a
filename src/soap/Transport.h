// The per-request transport of a received call: the listener's request, which a message reads its
// transport properties from (the SOAPAction header, the query) when the transport offers
// HTTPTransport (checked with dynamic_cast). A message writes no headers onto it: the HTTP
// layer asks the message for its content type. Requests the relay sends have no transport.
#pragma once
#include <string>

namespace relay {

class Transport {  // IROTransport
 public:
  virtual ~Transport() = default;
  virtual void* TransportObject() = 0;
};

class TCPTransport : public Transport {  // IROTCPTransport
 public:
  virtual std::string ClientAddress() const = 0;
};

class HTTPTransport : public TCPTransport {  // IROHTTPTransport
 public:
  virtual std::string RequestHeader(const std::string& name) const = 0;
  virtual std::string ContentType() const = 0;
  virtual void SetContentType(const std::string& value) = 0;
  virtual std::string AgentName() const = 0;
  virtual void SetAgentName(const std::string& value) = 0;
  virtual std::string TargetUrl() const = 0;
  virtual void SetTargetUrl(const std::string& value) = 0;
  virtual std::string PathInfo() const = 0;
  virtual void SetPathInfo(const std::string& value) = 0;
  virtual std::string QueryString() const = 0;
  virtual std::string Location() const = 0;
  virtual std::string QueryParameter(const std::string& name) const = 0;
};

}  // namespace relay
