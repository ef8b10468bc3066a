#include "app/StartupRegistrations.h"

#include <gtest/gtest.h>

#include "client/uROProxy.h"
#include "contract/HalcyraService_Proxy.h"

namespace relay {
namespace {

// The program's registrations hold while it runs and are gone after it.
TEST(StartupRegistrationsTest, RegisterForTheProgramsLifetime) {
  const TGUID serviceID = StringToGUID(kIHalcyraServiceID);
  ASSERT_FALSE(FindProxyClass(serviceID));
  {
    TStartupRegistrations registrations;
    EXPECT_TRUE(FindProxyClass(serviceID));
  }
  EXPECT_FALSE(FindProxyClass(serviceID));
}

}  // namespace
}  // namespace relay
