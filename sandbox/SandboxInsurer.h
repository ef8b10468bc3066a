// The sandbox insurer's answers: the five operations with deterministic results, and on request
// (by the user name sent) the failures a relay must cope with.
//
//   pUserName "fault:<n>"    a HalcyraException fault with CODE n
//   pUserName "soapfault"    a plain SOAP fault (faultcode SOAP-ENV:Server, no detail)
//   pUserName "status:<n>"   HTTP status n with a short text body
//   pUserName "garbage"      status 200 with a body that is not XML
//   pUserName "stall"        no answer at all; the connection stays open
//   pUserName "slow:<ms>"    the normal answer, after that many milliseconds
#pragma once
#include "SandboxServer.h"

namespace sandbox {
Reply Answer(const Request& request);
}  // namespace sandbox
