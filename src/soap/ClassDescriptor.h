// Class descriptors: what the serializer and the registries know of a struct, array or
// exception class (its name, its parent for "descends from" checks, and how to make one).
#pragma once
#include <memory>
#include <string>
#include <type_traits>

#include "platform/Exceptions.h"
#include "soap/TypeInfo.h"

namespace relay {

class ComplexType;

struct ClassDescriptor {
  using ComplexFactory = std::unique_ptr<ComplexType> (*)();
  using ExceptionFactory = std::unique_ptr<Exception> (*)(const std::string& message);

  ClassDescriptor(const char* aName, const ClassDescriptor* aParent, ComplexFactory aCreate = nullptr,
               ExceptionFactory aCreateException = nullptr) noexcept
      : name(aName), parent(aParent), create(aCreate), createException(aCreateException),
        typeInfo{TypeKind::tkClass, aName, OrdType::otSLong, FloatType::ftDouble, this} {}
  ClassDescriptor(const ClassDescriptor&) = delete;
  ClassDescriptor& operator=(const ClassDescriptor&) = delete;

  bool InheritsFrom(const ClassDescriptor& ancestor) const noexcept {
    for (const ClassDescriptor* c = this; c; c = c->parent)
      if (c == &ancestor) return true;
    return false;
  }

  const char* name;
  const ClassDescriptor* parent;
  ComplexFactory create;             // null for abstract and exception classes
  ExceptionFactory createException;  // exception classes only
  TypeInfo typeInfo;                // the descriptor to hand to Write and Read
};

// Roots of the exception family; every framework error descends from EROException.
const ClassDescriptor& ExceptionRootClass();
const ClassDescriptor& EROExceptionClass();

// The descriptor of an exception class: its name and how to make one with a message. Classes
// derived from EROException are recorded as its direct children, which is all the
// "descends from EROException" question needs.
template <class E>
const ClassDescriptor& ExceptionClass() {
  static_assert(std::is_base_of_v<Exception, E>);
  if constexpr (std::is_same_v<E, Exception>) {
    return ExceptionRootClass();
  } else if constexpr (std::is_same_v<E, EROException>) {
    return EROExceptionClass();
  } else {
    static const E sample{};
    static const ClassDescriptor info(
        sample.ClassName(),
        std::is_base_of_v<EROException, E> ? &EROExceptionClass() : &ExceptionRootClass(), nullptr,
        [](const std::string& message) -> std::unique_ptr<Exception> { return std::make_unique<E>(message); });
    return info;
  }
}

// Binary values (ByteStream) travel under this class descriptor.
const ClassDescriptor& BinaryClass();

}  // namespace relay
