// Reading one request from bytes, as every reader of the listener does: what a whole request
// gives, and the status each kind of unreadable request is refused with.
#include <gtest/gtest.h>

#include "http/HTTPRequestInfo.h"

namespace relay {
namespace {

// A whole request, with or without a body, becomes the request the endpoint sees.
TEST(HTTPRequestReading, ReadsWholeRequests) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* document;
    const char* query;
    const char* body;  // null: no post stream
  } cases[] = {
      {"GET with a query", "GET /SOAP?wsdl HTTP/1.1\r\nHost: relay\r\n\r\n", "/SOAP", "wsdl", nullptr},
      {"POST with a length", "POST /SOAP HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello", "/SOAP", "", "hello"},
      {"chunked POST", "POST /SOAP HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n",
       "/SOAP", "", "abcde"},
      {"escaped path", "GET /a%20b HTTP/1.0\r\n\r\n", "/a b", "", nullptr},
      // Bytes after the request (a pipelined next one) are not part of it.
      {"pipelined", "GET / HTTP/1.1\r\n\r\nGET /x HTTP/1.1\r\n\r\n", "/", "", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HTTPRequestReading reading = ReadHTTPRequest(c.bytes, 100, "10.0.0.1");
    ASSERT_TRUE(reading.request);
    EXPECT_EQ(reading.errorStatus, 0);
    EXPECT_EQ(reading.request->Document(), c.document);
    EXPECT_EQ(reading.request->QueryParams(), c.query);
    EXPECT_EQ(reading.request->RemoteIP(), "10.0.0.1");
    ByteStream* body = reading.request->PostStream();
    ASSERT_EQ(body != nullptr, c.body != nullptr);
    if (body) {
      EXPECT_EQ(body->Bytes(), c.body);
    }
  }
}

// A malformed request is refused with 400, an oversized one with 413 or 431, and one cut short
// is owed no answer at all.
TEST(HTTPRequestReading, RefusesWhatCannotBeRead) {
  struct Case {
    const char* name;
    std::string bytes;
    int status;
  } cases[] = {
      {"garbage", "\x01\x02 nonsense\r\n\r\n", 400},
      {"bad header line", "GET / HTTP/1.1\r\nNo colon here\r\n\r\n", 400},
      {"bad chunk size", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", 400},
      {"body over the limit", "POST / HTTP/1.1\r\nContent-Length: 101\r\n\r\n", 413},
      {"header over 64 KiB", "GET / HTTP/1.1\r\nX: " + std::string(70000, 'a') + "\r\n\r\n", 431},
      {"nothing", "", 0},
      {"header cut short", "GET / HTTP/1.1\r\nHost: re", 0},
      {"body cut short", "POST / HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HTTPRequestReading reading = ReadHTTPRequest(c.bytes, 100, "");
    EXPECT_FALSE(reading.request);
    EXPECT_EQ(reading.errorStatus, c.status);
  }
}

}  // namespace
}  // namespace relay
