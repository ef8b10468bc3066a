/*
 * Supplies class descriptors as function-local statics, built on first use and then kept at one
 * address; the exception ones carry a factory that makes an exception from its message.
 */
#include "soap/uROClassInfo.h"

namespace relay {

const TROClassInfo& ExceptionRootClass() {
  static const TROClassInfo info("Exception", nullptr, nullptr,
                                 [](const std::string& m) -> std::unique_ptr<Exception> {
                                   return std::make_unique<Exception>(m);
                                 });
  return info;
}

const TROClassInfo& EROExceptionClass() {
  // Calling ExceptionRootClass here builds the parent descriptor before its address is stored.
  static const TROClassInfo info("EROException", &ExceptionRootClass(), nullptr,
                                 [](const std::string& m) -> std::unique_ptr<Exception> {
                                   return std::make_unique<EROException>(m);
                                 });
  return info;
}

const TROClassInfo& BinaryClass() {
  static const TROClassInfo info("Binary", nullptr);
  return info;
}

}  // namespace relay
