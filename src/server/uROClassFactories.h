// Class factories: one per served service, each making a fresh service object per call, and the
// list of a server's services the dispatcher finds them in.
#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "server/uROServerIntf.h"

namespace relay {

class TROClassFactory : public IROClassFactory {
 public:
  using TCreator = std::function<IROObjectPtr()>;
  using TInvokerCreator = std::function<std::unique_ptr<TROInvoker>()>;

  TROClassFactory(std::string anInterfaceName, TCreator aCreator, TInvokerCreator anInvokerCreator);
  ~TROClassFactory() override;

  IROObjectPtr CreateInstance(const TGUID& aClientID) override;
  void ReleaseInstance(const TGUID& aClientID, IROObjectPtr& anInstance) override;
  std::string GetInterfaceName() const override { return fInterfaceName; }
  // Made on first use and kept for every later call; it holds no per-call state.
  TROInvoker& GetInvoker() override;

 private:
  std::string fInterfaceName;
  TCreator fCreator;
  TInvokerCreator fInvokerCreator;
  std::once_flag fInvokerMade;
  std::unique_ptr<TROInvoker> fInvoker;
};

class TROClassFactoryList {
 public:
  void Add(IROClassFactoryPtr aClassFactory);
  void Remove(const IROClassFactoryPtr& aClassFactory);
  // By service name without regard to ASCII case; empty when none.
  IROClassFactoryPtr FindClassFactoryByInterfaceName(const std::string& anInterfaceName) const;
  // As Find, but raises EROException when there is none.
  IROClassFactoryPtr GetClassFactoryByInterfaceName(const std::string& anInterfaceName) const;

 private:
  mutable std::shared_mutex fLock;
  std::vector<IROClassFactoryPtr> fFactories;
};

}  // namespace relay
