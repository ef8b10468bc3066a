// The transport of one request on the HTTP endpoint: what the message and the producers learn
// about the request and set on the reply.
#pragma once
#include <string>

#include "http/HTTPRequestInfo.h"
#include "soap/Transport.h"

namespace relay {

class HTTPRequestTransport : public HTTPTransport {  // TIndyHTTPTransport
 public:
  // Both outlive the transport: they belong to the request being served.
  HTTPRequestTransport(HTTPRequestInfo& aRequestInfo, HTTPResponseInfo& aResponseInfo)
      : fRequestInfo(aRequestInfo), fResponseInfo(aResponseInfo) {}

  void* TransportObject() override { return this; }
  std::string ClientAddress() const override { return fRequestInfo.RemoteIP(); }
  // Reply header lines come from the reply's own fields, so others are accepted and dropped.
  std::string RequestHeader(const std::string& aName) const override;
  std::string ContentType() const override { return fResponseInfo.ContentType; }
  void SetContentType(const std::string& aValue) override { fResponseInfo.ContentType = aValue; }
  std::string AgentName() const override { return fResponseInfo.ServerSoftware; }
  void SetAgentName(const std::string& aValue) override { fResponseInfo.ServerSoftware = aValue; }
  std::string TargetUrl() const override { return {}; }
  void SetTargetUrl(const std::string&) override {}
  std::string PathInfo() const override;
  void SetPathInfo(const std::string& aValue) override { fOverriddenPathInfo = aValue; }
  std::string QueryString() const override { return fRequestInfo.QueryParams(); }
  std::string Location() const override;
  std::string QueryParameter(const std::string& aName) const override;

 private:
  HTTPRequestInfo& fRequestInfo;
  HTTPResponseInfo& fResponseInfo;
  std::string fOverriddenPathInfo;
};

}  // namespace relay
