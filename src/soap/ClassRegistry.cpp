/*
 * Keeps two process-wide lists of descriptor pointers, one for remotable classes and one for
 * exception classes, each under its own shared mutex. Adding and removing take the lock
 * exclusively, while lookups share it and scan from the front, comparing names without regard to
 * case. The lists own nothing, so a descriptor must outlive its entry.
 */
#include "soap/ClassRegistry.h"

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
  std::vector<const ClassDescriptor*> classes;
};

Registry& RemotableClasses() {
  static Registry registry;
  return registry;
}

Registry& ExceptionClasses() {
  // These entries precede anything registered later, so on a name clash the framework's class is
  // the one found.
  static Registry registry{{},
                           {&ExceptionClass<EROUnknownType>(), &ExceptionClass<EROMessageTooLarge>(),
                            &ExceptionClass<EROSessionNotFound>(), &ExceptionClass<EROSessionExpired>(),
                            &ExceptionClass<SessionNotFoundException>(),
                            &ExceptionClass<SessionDoesNotHaveRequiredRolesException>(),
                            &ExceptionClass<EROSendNoResponse>(), &ExceptionClass<EROPoolNoFreeObjects>()}};
  return registry;
}

// Takes no lock itself; the caller must already hold the registry's.
const ClassDescriptor* FindIn(const std::vector<const ClassDescriptor*>& classes, std::string_view aName) {
  auto found = std::find_if(classes.begin(), classes.end(), [&](const ClassDescriptor* c) { return SameText(c->name, aName); });
  return found == classes.end() ? nullptr : *found;
}

void Remove(Registry& registry, const ClassDescriptor& aClass) {
  std::unique_lock guard(registry.lock);
  auto& classes = registry.classes;
  // Matches by address, so another class of the same name stays; an unregistered class is ignored.
  auto found = std::find(classes.begin(), classes.end(), &aClass);
  if (found != classes.end()) classes.erase(found);
}

}  // namespace

void RegisterRemotableClass(const ClassDescriptor& aClass) {
  Registry& registry = RemotableClasses();
  std::unique_lock guard(registry.lock);
  // The lookup and the append share one exclusive lock, so two threads cannot both add the same
  // name.
  const ClassDescriptor* existing = FindIn(registry.classes, aClass.name);
  if (existing == &aClass) return;
  if (existing) throw EROException(Format("Class \"%s\" is already registered", aClass.name));
  registry.classes.push_back(&aClass);
}

void UnregisterRemotableClass(const ClassDescriptor& aClass) { Remove(RemotableClasses(), aClass); }

const ClassDescriptor* FindRemotableClass(std::string_view aName) {
  Registry& registry = RemotableClasses();
  std::shared_lock guard(registry.lock);
  return FindIn(registry.classes, aName);
}

void RegisterExceptionClass(const ClassDescriptor& aClass) {
  Registry& registry = ExceptionClasses();
  std::unique_lock guard(registry.lock);
  // Only the same descriptor counts as a duplicate. A different class with a taken name is
  // appended, but lookups keep returning the earlier one.
  if (std::find(registry.classes.begin(), registry.classes.end(), &aClass) != registry.classes.end()) return;
  registry.classes.push_back(&aClass);
}

void UnregisterExceptionClass(const ClassDescriptor& aClass) { Remove(ExceptionClasses(), aClass); }

const ClassDescriptor& FindExceptionClass(std::string_view aName) {
  Registry& registry = ExceptionClasses();
  std::shared_lock guard(registry.lock);
  const ClassDescriptor* found = FindIn(registry.classes, aName);
  // The fallback is not in the list itself, so a failed search still yields a usable descriptor.
  return found ? *found : ExceptionClass<EROUnregisteredServerException>();
}

}  // namespace relay
