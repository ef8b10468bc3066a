// Process-wide registries, filled at start-up and read by every call afterwards: the remotable
// classes the serializer may create from a type name, and the exception classes a fault may
// name.
#pragma once
#include <string_view>

#include "soap/ClassDescriptor.h"

namespace relay {

// Adds a struct or array class. Registering the same class again does nothing; another class
// under a registered name fails with EROException "Class "%s" is already registered".
void RegisterRemotableClass(const ClassDescriptor& aClass);
void UnregisterRemotableClass(const ClassDescriptor& aClass);
// By name without regard to case; null when none.
const ClassDescriptor* FindRemotableClass(std::string_view aName);

// Appends an exception class to the ordered list faults are resolved against. The framework's
// own classes are there from the start.
void RegisterExceptionClass(const ClassDescriptor& aClass);
void UnregisterExceptionClass(const ClassDescriptor& aClass);
// The first class, in registration order, whose name equals aName without regard to case;
// EROUnregisteredServerException when none does.
const ClassDescriptor& FindExceptionClass(std::string_view aName);

}  // namespace relay
