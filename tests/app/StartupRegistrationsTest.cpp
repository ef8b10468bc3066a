/*
 * Probes four process-wide lookups before, during and after the life of one TStartupRegistrations
 * object, comparing each snapshot with the expected one.
 */
#include "app/StartupRegistrations.h"

#include <gtest/gtest.h>

#include "client/uROProxy.h"
#include "contract/HalcyraService_Proxy.h"
#include "server/uROClassFactories.h"
#include "soap/uROClassRegistry.h"

namespace relay {
namespace {

struct TRegistered {
  // True only when all three classes are found.
  bool valueTypes;
  bool exception;
  bool proxy;
  bool factory;
  bool operator==(const TRegistered&) const = default;
};

TRegistered Registered() {
  // The exception is looked up in lower case but must come back in its declared spelling, so the
  // lookup has to ignore case.
  return {FindROClass("THalcyraResponse") && FindROClass("THalcyraDocument") && FindROClass("THalcyraDocuments"),
          std::string_view(FindExceptionClass("halcyraexception").name) == "HalcyraException", static_cast<bool>(FindProxyClass(StringToGUID(kIHalcyraServiceID))),
          GetClassFactoryList().FindClassFactoryByInterfaceName("HalcyraService") != nullptr};
}

// The program's registrations hold while it runs and are all gone after it.
TEST(StartupRegistrationsTest, RegisterForTheProgramsLifetime) {
  // An entry already present would make the later checks meaningless, so the test stops here.
  ASSERT_EQ(Registered(), (TRegistered{false, false, false, false}));
  {
    // The inner block destroys this object before the last check.
    TStartupRegistrations registrations;
    EXPECT_EQ(Registered(), (TRegistered{true, true, true, true}));
  }
  EXPECT_EQ(Registered(), (TRegistered{false, false, false, false}));
}

}  // namespace
}  // namespace relay
