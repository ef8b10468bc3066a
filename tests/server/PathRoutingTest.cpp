// Splitting the request path and finding the dispatcher for it.
#include <gtest/gtest.h>

#include "platform/Exceptions.h"
#include "server/HTTPEndpoint.h"
#include "soap/SoapMessage.h"

namespace relay {
namespace {

TEST(PathRouting, SplitPathInfo) {
  struct Case {
    const char* pathInfo;
    const char* path;
    const char* extra;
  } cases[] = {
      {"/SOAP", "/SOAP", ""},    {"/doc/xslt", "/doc", "xslt"}, {"/", "/", ""},     {"", "/", ""},
      {"//x", "/", "x"},         {"SOAP/wsdl", "/SOAP", "wsdl"}, {"/a/b/c", "/a", "b/c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pathInfo);
    auto [path, extra] = SplitPathInfo(c.pathInfo);
    EXPECT_EQ(path, c.path);
    EXPECT_EQ(extra, c.extra);
  }
}

// The last matching dispatcher wins; a path without "/" matches with one added; case is ignored.
TEST(PathRouting, GetDispatcherByPath) {
  HTTPDispatchers dispatchers;
  HTTPDispatcher& soap = dispatchers.Add();
  soap.PathInfo = "SOAP";
  HTTPDispatcher& slashed = dispatchers.Add();
  slashed.PathInfo = "/api";
  HTTPDispatcher& later = dispatchers.Add();
  later.PathInfo = "/soap";
  HTTPDispatcher& empty = dispatchers.Add();

  EXPECT_EQ(dispatchers.GetDispatcherByPath("/SOAP"), &later);
  EXPECT_EQ(dispatchers.GetDispatcherByPath("/Api"), &slashed);
  EXPECT_EQ(dispatchers.GetDispatcherByPath("api"), nullptr);
  EXPECT_EQ(dispatchers.GetDispatcherByPath(""), &empty);
  EXPECT_EQ(dispatchers.GetDispatcherByPath("/"), nullptr);
  later.PathInfo = "other";
  EXPECT_EQ(dispatchers.GetDispatcherByPath("/soap"), &soap);
}

// A dispatcher is named after its message and, without a path, served at the message's class name
// less "TRO" and "Message"; one message serves through one dispatcher of a server only.
TEST(PathRouting, DispatcherMessage) {
  HTTPDispatchers dispatchers;
  HTTPDispatcher& first = dispatchers.Add();
  EXPECT_EQ(first.Name(), "[Unassigned]");
  auto message = std::make_shared<SoapMessage>();
  message->SetName("ROSOAPMessage");
  first.SetMessage(message);
  EXPECT_EQ(first.Name(), "ROSOAPMessage");
  EXPECT_EQ(first.PathInfo, "SOAP");

  HTTPDispatcher& second = dispatchers.Add();
  second.PathInfo = "other";
  try {
    second.SetMessage(message);
    ADD_FAILURE() << "a second dispatcher took the message";
  } catch (const EROException& error) {
    EXPECT_STREQ(error.what(), "Dispatcher for ROSOAPMessage already assigned");
  }
  second.Assign(first);
  EXPECT_EQ(second.PathInfo, "SOAP");
}

}  // namespace
}  // namespace relay
