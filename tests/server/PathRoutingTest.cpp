// Splitting the request path and finding the dispatcher for it.
#include <gtest/gtest.h>

#include "server/uROIndyHTTPServer.h"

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
  TROHTTPMessageDispatchers dispatchers;
  TROHTTPDispatcher& soap = dispatchers.Add();
  soap.PathInfo = "SOAP";
  TROHTTPDispatcher& slashed = dispatchers.Add();
  slashed.PathInfo = "/api";
  TROHTTPDispatcher& later = dispatchers.Add();
  later.PathInfo = "/soap";
  TROHTTPDispatcher& empty = dispatchers.Add();
  empty.Enabled = false;

  EXPECT_EQ(dispatchers.GetDispatcherByPath("/SOAP"), &later);
  EXPECT_EQ(dispatchers.GetDispatcherByPath("/Api"), &slashed);
  EXPECT_EQ(dispatchers.GetDispatcherByPath("api"), nullptr);
  EXPECT_EQ(dispatchers.GetDispatcherByPath(""), &empty);
  EXPECT_EQ(dispatchers.GetDispatcherByPath("/"), nullptr);
  later.PathInfo = "other";
  EXPECT_EQ(dispatchers.GetDispatcherByPath("/soap"), &soap);
}

}  // namespace
}  // namespace relay
