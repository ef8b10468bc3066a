/*
 * Takes a snapshot of the process-wide class, exception and factory registries before, during and
 * after the life of one registrations object. Each snapshot is compared whole with the expected
 * flags.
 */
#include "core/StartupRegistrations.h"

#include <gtest/gtest.h>

#include "server/uROClassFactories.h"
#include "soap/uROClassRegistry.h"

namespace relay {
namespace {

struct TRegistered {
  bool valueTypes;
  bool exception;
  bool factory;
  bool operator==(const TRegistered&) const = default;
};

// The value types count as registered only when all three are found, so one missing class fails
// the middle check.
TRegistered Registered() {
  return {FindROClass("THalcyraResponse") && FindROClass("THalcyraDocument") && FindROClass("THalcyraDocuments"),
          std::string_view(FindExceptionClass("halcyraexception").name) == "HalcyraException",
          GetClassFactoryList().FindClassFactoryByInterfaceName("HalcyraService") != nullptr};
}

// The program's registrations hold while it runs and are all gone after it.
TEST(StartupRegistrationsTest, RegisterForTheProgramsLifetime) {
  // Without this check, registrations left by earlier code could pass for the object's own.
  ASSERT_EQ(Registered(), (TRegistered{false, false, false}));
  {
    TStartupRegistrations registrations;
    EXPECT_EQ(Registered(), (TRegistered{true, true, true}));
  }
  EXPECT_EQ(Registered(), (TRegistered{false, false, false}));
}

}  // namespace
}  // namespace relay
