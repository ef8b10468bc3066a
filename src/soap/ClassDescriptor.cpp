/*
 * Builds the shared descriptors for the two root exception classes and for binary values. Each is
 * a function-local static, constructed once on first call, so its address never changes and can
 * serve as the identity that InheritsFrom compares.
 */
#include "soap/ClassDescriptor.h"

namespace relay {

const ClassDescriptor& ExceptionRootClass() {
  static const ClassDescriptor info("Exception", nullptr, nullptr,
                                 [](const std::string& m) -> std::unique_ptr<Exception> {
                                   return std::make_unique<Exception>(m);
                                 });
  return info;
}

const ClassDescriptor& EROExceptionClass() {
  // Calling ExceptionRootClass here constructs the parent first, whichever function is used first.
  static const ClassDescriptor info("EROException", &ExceptionRootClass(), nullptr,
                                 [](const std::string& m) -> std::unique_ptr<Exception> {
                                   return std::make_unique<EROException>(m);
                                 });
  return info;
}

const ClassDescriptor& BinaryClass() {
  static const ClassDescriptor info("Binary", nullptr);
  return info;
}

}  // namespace relay
