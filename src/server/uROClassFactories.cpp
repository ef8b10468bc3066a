/*
 * Pairs each service name with the functions that make its objects and its invoker, and finds such
 * a factory by name. Instances are made anew by the creator function and released by dropping the
 * caller's reference, while the invoker is made once and stays with the factory. The list may be
 * changed while other threads search it, as its methods take the lock themselves.
 */
#include "server/uROClassFactories.h"

#include "platform/Exceptions.h"
#include "platform/StringUtils.h"
#include "server/uROInvoker.h"

namespace relay {

TROClassFactory::TROClassFactory(std::string anInterfaceName, TCreator aCreator, TInvokerCreator anInvokerCreator)
    : fInterfaceName(std::move(anInterfaceName)),
      fCreator(std::move(aCreator)),
      fInvokerCreator(std::move(anInvokerCreator)) {}

// Placed in this source because the unique_ptr member can only be destroyed where TROInvoker is a
// complete type.
TROClassFactory::~TROClassFactory() = default;

IROObjectPtr TROClassFactory::CreateInstance(const TGUID&) { return fCreator(); }

// Leaves the caller's pointer null; the object lives on if someone else still holds it.
void TROClassFactory::ReleaseInstance(const TGUID&, IROObjectPtr& anInstance) { anInstance.reset(); }

TROInvoker& TROClassFactory::GetInvoker() {
  // A creator that throws leaves the flag unset, so a later call runs it again.
  std::call_once(fInvokerMade, [this] { fInvoker = fInvokerCreator(); });
  return *fInvoker;
}

void TROClassFactoryList::Add(IROClassFactoryPtr aClassFactory) {
  std::unique_lock lock(fLock);
  fFactories.push_back(std::move(aClassFactory));
}

void TROClassFactoryList::Remove(const IROClassFactoryPtr& aClassFactory) {
  std::unique_lock lock(fLock);
  // Removes every entry holding this same pointer; a factory that was never added is ignored.
  std::erase(fFactories, aClassFactory);
}

IROClassFactoryPtr TROClassFactoryList::FindClassFactoryByInterfaceName(const std::string& anInterfaceName) const {
  std::shared_lock lock(fLock);
  for (const IROClassFactoryPtr& factory : fFactories)
    if (SameText(factory->GetInterfaceName(), anInterfaceName)) return factory;
  return nullptr;
}

IROClassFactoryPtr TROClassFactoryList::GetClassFactoryByInterfaceName(const std::string& anInterfaceName) const {
  // The lock is already released here; the shared_ptr alone keeps the factory valid.
  IROClassFactoryPtr factory = FindClassFactoryByInterfaceName(anInterfaceName);
  if (!factory) throw EROException(Format("Class factory for interface %s not found", anInterfaceName));
  return factory;
}

}  // namespace relay
