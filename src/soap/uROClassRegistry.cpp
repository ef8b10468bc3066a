/*
 * Keeps two process-wide lists of class descriptors, one for remotable classes and one for
 * exceptions, each behind its own reader-writer lock. Lookups by name share the lock, while
 * registering and unregistering take it alone. The lists hold bare pointers, so a descriptor must
 * stay alive while it is listed. An unknown remotable name gives null, whereas an unknown
 * exception name falls back to EROUnregisteredServerException.
 */
#include "soap/uROClassRegistry.h"

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/StringUtils.h"

namespace relay {
namespace {

// Written at start-up and end only, read by every call: readers share the lock.
struct Registry {
  std::shared_mutex lock;
  std::vector<const TROClassInfo*> classes;
};

Registry& RemotableClasses() {
  static Registry registry;
  return registry;
}

Registry& ExceptionClasses() {
  static Registry registry{{},
                           {&ExceptionClass<EROUnknownType>(), &ExceptionClass<EROMessageTooLarge>(),
                            &ExceptionClass<EROSessionNotFound>(), &ExceptionClass<EROSessionExpired>(),
                            &ExceptionClass<SessionNotFoundException>(),
                            &ExceptionClass<SessionDoesNotHaveRequiredRolesException>(),
                            &ExceptionClass<EROSendNoResponse>(), &ExceptionClass<EROPoolNoFreeObjects>()}};
  return registry;
}

// Takes no lock, so the caller must already hold the registry's. The first match wins.
const TROClassInfo* FindIn(const std::vector<const TROClassInfo*>& classes, std::string_view aName) {
  auto found = std::find_if(classes.begin(), classes.end(), [&](const TROClassInfo* c) { return SameText(c->name, aName); });
  return found == classes.end() ? nullptr : *found;
}

// Matches by address, so another descriptor with the same name stays listed; an absent one is
// ignored.
void Remove(Registry& registry, const TROClassInfo& aClass) {
  std::unique_lock guard(registry.lock);
  auto& classes = registry.classes;
  auto found = std::find(classes.begin(), classes.end(), &aClass);
  if (found != classes.end()) classes.erase(found);
}

}  // namespace

void RegisterROClass(const TROClassInfo& aClass) {
  Registry& registry = RemotableClasses();
  std::unique_lock guard(registry.lock);
  // Uses FindIn rather than FindROClass because the mutex is already held and is not recursive.
  const TROClassInfo* existing = FindIn(registry.classes, aClass.name);
  // Registering the same descriptor twice does nothing; a different one under a taken name throws.
  if (existing == &aClass) return;
  if (existing) throw EROException(Format("Class \"%s\" is already registered", aClass.name));
  registry.classes.push_back(&aClass);
}

void UnregisterROClass(const TROClassInfo& aClass) { Remove(RemotableClasses(), aClass); }

const TROClassInfo* FindROClass(std::string_view aName) {
  Registry& registry = RemotableClasses();
  std::shared_lock guard(registry.lock);
  return FindIn(registry.classes, aName);
}

void RegisterExceptionClass(const TROClassInfo& aClass) {
  Registry& registry = ExceptionClasses();
  std::unique_lock guard(registry.lock);
  // Only the address is compared, so two exception classes may share a name; lookups then find the
  // one listed earlier, with the built-in ones first.
  if (std::find(registry.classes.begin(), registry.classes.end(), &aClass) != registry.classes.end()) return;
  registry.classes.push_back(&aClass);
}

void UnregisterExceptionClass(const TROClassInfo& aClass) { Remove(ExceptionClasses(), aClass); }

const TROClassInfo& FindExceptionClass(std::string_view aName) {
  Registry& registry = ExceptionClasses();
  std::shared_lock guard(registry.lock);
  const TROClassInfo* found = FindIn(registry.classes, aName);
  return found ? *found : ExceptionClass<EROUnregisteredServerException>();
}

}  // namespace relay
