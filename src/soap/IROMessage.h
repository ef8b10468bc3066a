// The message object's interface: one remote call between a byte stream and named, typed values.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/Guid.h"
#include "platform/MemoryStream.h"
#include "soap/IROTransport.h"
#include "soap/uROTypes.h"

namespace relay {

enum class TMessageType { mtRequest, mtResponse, mtException, mtQueryServiceInfo, mtEvent, mtPoll };

class IROMessage {
 public:
  virtual ~IROMessage() = default;

  virtual void InitializeMessage(IROTransport* aTransport, const std::string& anInterfaceName,
                                 const std::string& aMessageName, TMessageType aType) = 0;
  virtual void InitializeMessage(IROTransport* aTransport, const std::string& aLibraryName,
                                 const std::string& anInterfaceName, const std::string& aMessageName,
                                 TMessageType aType) = 0;
  virtual void InitializeRequest(IROTransport* aTransport, const std::string& aLibraryName,
                                 const std::string& anInterfaceName, const std::string& aMessageName) = 0;
  virtual void InitializeResponse(IROTransport* aTransport, const std::string& aLibraryName,
                                  const std::string& anInterfaceName, const std::string& aMessageName) = 0;
  virtual void InitializeEvent(IROTransport* aTransport, const std::string& aLibraryName,
                               const std::string& anInterfaceName, const std::string& aMessageName) = 0;
  virtual void InitializeException(IROTransport* aTransport, const std::string& aLibraryName,
                                   const std::string& anInterfaceName, const std::string& aMessageName) = 0;
  virtual void FinalizeMessage() = 0;

  virtual TGUID GetClientID() const = 0;
  virtual void SetClientID(const TGUID& aClientID) = 0;

  // Ref points at a value of the type aTypeInfo describes (see soap/uROTypes.h).
  virtual void Write(const std::string& aName, const TTypeInfo& aTypeInfo, const void* Ref,
                     TParamAttributes Attributes) = 0;
  virtual void Read(const std::string& aName, const TTypeInfo& aTypeInfo, void* Ref,
                    TParamAttributes Attributes) = 0;

  virtual std::string GetInterfaceName() const = 0;
  virtual std::string GetMessageName() const = 0;
  virtual void SetInterfaceName(const std::string& aValue) = 0;
  virtual void SetMessageName(const std::string& aValue) = 0;

  virtual void WriteToStream(TROBinaryMemoryStream& aStream) = 0;
  virtual void ReadFromStream(TROBinaryMemoryStream& aStream) = 0;
  virtual void ReadFromStream(TROBinaryMemoryStream& aStream, bool& aFreeStream) = 0;
  virtual void WriteException(TROBinaryMemoryStream& aStream, const Exception& anException) = 0;

  virtual TMessageType GetMessageType() const = 0;
  virtual void ReleaseBuffers() = 0;
  virtual void ApplyAttributes(const std::vector<std::string>& names, const std::vector<std::string>& values) = 0;
  virtual void ClearAttributes(IROTransport* aTransport) = 0;
  virtual void ReadTransportProperties(IROTransport* aTransport) = 0;
};

using IROMessagePtr = std::shared_ptr<IROMessage>;

class IROMessageCloning {
 public:
  virtual ~IROMessageCloning() = default;
  virtual IROMessagePtr Clone() = 0;
};

// Service description written by a message: the WSDL and the contract document.
class IROModuleInfo {
 public:
  virtual ~IROModuleInfo() = default;
  // Writes the description into aStream; the content type preset in aContentType may be changed.
  virtual void WriteModuleInfo(TROBinaryMemoryStream& aStream, IROTransport* aTransport, std::string& aContentType) = 0;
  virtual void WriteContractDocument(TROBinaryMemoryStream& aStream, IROTransport* aTransport,
                                     std::string& aContentType) = 0;
};

class IROModuleInfoNamed : public IROModuleInfo {
 public:
  virtual std::string ModuleInfoName() const = 0;
};

}  // namespace relay
