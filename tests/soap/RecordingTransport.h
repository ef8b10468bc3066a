// An HTTP transport that answers request headers and query parameters from maps and records
// what the message sets on it.
#pragma once
#include <map>
#include <string>

#include "soap/Transport.h"

namespace relay::test {

// Stands in for an HTTP connection in message tests, with no network behind it. A test fills the
// public members to play the incoming request, hands the object to a message and afterwards reads
// the same members to see what was set. Setter and getter share one field, so a value the message
// sets replaces the one the test put there.
class RecordingTransport : public HTTPTransport {
 public:
  std::map<std::string, std::string> requestHeaders, queryParameters;
  std::string contentType, agentName, targetUrl, pathInfo;

  void* TransportObject() override { return this; }
  std::string ClientAddress() const override { return "127.0.0.1"; }
  std::string RequestHeader(const std::string& name) const override { return Lookup(requestHeaders, name); }
  std::string ContentType() const override { return contentType; }
  void SetContentType(const std::string& value) override { contentType = value; }
  std::string AgentName() const override { return agentName; }
  void SetAgentName(const std::string& value) override { agentName = value; }
  std::string TargetUrl() const override { return targetUrl; }
  void SetTargetUrl(const std::string& value) override { targetUrl = value; }
  std::string PathInfo() const override { return pathInfo; }
  void SetPathInfo(const std::string& value) override { pathInfo = value; }
  // Stays empty even when queryParameters is filled; parameters are reached by name only.
  std::string QueryString() const override { return {}; }
  std::string Location() const override { return {}; }
  std::string QueryParameter(const std::string& name) const override { return Lookup(queryParameters, name); }

 private:
  static std::string Lookup(const std::map<std::string, std::string>& values, const std::string& name) {
    // The match is exact, including case, and an absent name reads the same as an empty value.
    auto found = values.find(name);
    return found == values.end() ? std::string() : found->second;
  }
};

}  // namespace relay::test
