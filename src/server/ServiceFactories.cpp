/*
 * Makes service objects and their invokers from functions given at construction, and keeps the
 * list in which a factory is looked up by service name. Lookups share the list's lock while adding
 * and removing take it alone, so many calls can search at once.
 */
#include "server/ServiceFactories.h"

#include "platform/Exceptions.h"
#include "platform/StringUtils.h"
#include "server/Invoker.h"

namespace relay {

ServiceObjectFactory::ServiceObjectFactory(std::string anInterfaceName, Creator aCreator, InvokerCreator anInvokerCreator)
    : fInterfaceName(std::move(anInterfaceName)),
      fCreator(std::move(aCreator)),
      fInvokerCreator(std::move(anInvokerCreator)) {}

// Defined here because destroying the unique_ptr needs the full Invoker type, which the header
// only forward-declares.
ServiceObjectFactory::~ServiceObjectFactory() = default;

ServiceRootPtr ServiceObjectFactory::CreateInstance(const Guid&) { return fCreator(); }

void ServiceObjectFactory::ReleaseInstance(const Guid&, ServiceRootPtr& anInstance) { anInstance.reset(); }

Invoker& ServiceObjectFactory::GetInvoker() {
  // Concurrent first calls wait for one creation; if the creator throws, the next call tries
  // again.
  std::call_once(fInvokerMade, [this] { fInvoker = fInvokerCreator(); });
  return *fInvoker;
}

void ServiceFactoryList::Add(ServiceFactoryPtr aClassFactory) {
  std::unique_lock lock(fLock);
  fFactories.push_back(std::move(aClassFactory));
}

void ServiceFactoryList::Remove(const ServiceFactoryPtr& aClassFactory) {
  std::unique_lock lock(fLock);
  std::erase(fFactories, aClassFactory);
}

ServiceFactoryPtr ServiceFactoryList::FindClassFactoryByInterfaceName(const std::string& anInterfaceName) const {
  std::shared_lock lock(fLock);
  // The first match in order of adding wins, and the returned shared_ptr keeps that factory alive
  // even if it is removed meanwhile.
  for (const ServiceFactoryPtr& factory : fFactories)
    if (SameText(factory->GetInterfaceName(), anInterfaceName)) return factory;
  return nullptr;
}

ServiceFactoryPtr ServiceFactoryList::GetClassFactoryByInterfaceName(const std::string& anInterfaceName) const {
  ServiceFactoryPtr factory = FindClassFactoryByInterfaceName(anInterfaceName);
  if (!factory) throw EROException(Format("Class factory for interface %s not found", anInterfaceName));
  return factory;
}

}  // namespace relay
