// A request transport with fixed request fields that records what a producer sets on the reply.
#pragma once
#include <map>
#include <string>

#include "soap/Transport.h"

namespace relay::test {

// A test fills the request fields before the call and reads the recorded ones after it; the
// getters return the same fields, so a producer sees its own changes.
class FakeHttpTransport : public HTTPTransport {
 public:
  std::string host = "10.0.0.5:8098";
  std::string pathInfo = "/SOAP";
  std::map<std::string, std::string> query;
  std::string contentType;
  std::string agentName;

  void* TransportObject() override { return this; }
  std::string ClientAddress() const override { return "127.0.0.1"; }
  // Only the exact spelling Host is answered; other names give an empty string.
  std::string RequestHeader(const std::string& aName) const override { return aName == "Host" ? host : ""; }
  std::string ContentType() const override { return contentType; }
  void SetContentType(const std::string& aValue) override { contentType = aValue; }
  std::string AgentName() const override { return agentName; }
  void SetAgentName(const std::string& aValue) override { agentName = aValue; }
  std::string TargetUrl() const override { return {}; }
  // The value is dropped, so TargetUrl stays empty.
  void SetTargetUrl(const std::string&) override {}
  std::string PathInfo() const override { return pathInfo; }
  void SetPathInfo(const std::string& aValue) override { pathInfo = aValue; }
  // Stays empty even when query is filled; the entries are seen through QueryParameter only.
  std::string QueryString() const override { return {}; }
  std::string Location() const override { return "http://" + host; }
  // An absent parameter and one with an empty value look the same to the caller.
  std::string QueryParameter(const std::string& aName) const override {
    auto it = query.find(aName);
    return it == query.end() ? std::string() : it->second;
  }
};

}  // namespace relay::test
