#include "server/MessageServer.h"

#include <optional>

#include "description/ServiceDescription.h"
#include "log/CallScope.h"
#include "platform/Exceptions.h"
#include "platform/StringUtils.h"
#include "server/MessageComponent.h"
#include "server/MessageDescription.h"
#include "server/ServiceFactories.h"
#include "server/Invoker.h"
#include "soap/SoapNames.h"

namespace relay {

namespace {
// Writes the WSDL (for an empty body) or the contract document; the content type goes on an HTTP
// reply together with our agent name, as every producer that sets a reply's content type does.
void WriteDescription(const CallMessage& aMessage, Transport* aTransport, ByteStream& aResponseStream,
                      std::size_t aRequestSize) {
  const SoapMessage* described = DescribingMessage(&aMessage);
  if (!described) throw EROException(Format("Invalid request stream (%d bytes)", aRequestSize));
  std::string contentType = aRequestSize == 0 ? WriteMessageWsdl(*described, aResponseStream, aTransport)
                                              : WriteContractDocument(aResponseStream, aTransport);
  if (auto* http = dynamic_cast<HTTPTransport*>(aTransport)) {
    http->SetContentType(contentType);
    http->SetAgentName("Relay SDK");
  }
}

void ReadCall(CallMessage& aMessage, Transport* aTransport, ByteStream& aRequestStream) {
  aMessage.ReadTransportProperties(aTransport);
  aMessage.ReadFromStream(aRequestStream);
  aMessage.RaiseFault();  // a fault is no call
  aRequestStream.TakeBytes();  // read into the message: the bytes are not needed twice
  if (aMessage.GetInterfaceName().empty()) throw EROException("The message does not have an interface name");
  if (aMessage.GetMessageName().empty()) throw EROException("The message does not have a name");
}

// Runs a step whose failure means that the call is refused, for the given reason.
template <typename Step>
auto Refusing(const char* aReason, Step aStep) {
  try {
    return aStep();
  } catch (...) {
    RefuseCall(aReason);
    throw;
  }
}

std::string ClientAddress(Transport* aTransport) {
  auto* tcp = dynamic_cast<TCPTransport*>(aTransport);
  return tcp ? tcp->ClientAddress() : std::string();
}

// Writes the service description or the probe reply for the bodies that ask for one; false for
// a call.
bool WriteFixedReply(const CallMessage& aMessage, Transport* aTransport, ByteStream& aRequestStream,
                     ByteStream& aResponseStream) {
  switch (std::size_t size = aRequestStream.Size()) {
    case 0:
    case 4:
      WriteDescription(aMessage, aTransport, aResponseStream, size);
      return true;
    case 5:
      aResponseStream.Write("PROBEDOK");
      return true;
    default:
      return false;
  }
}

ServiceFactoryPtr ServingFactory(const CallMessage& aMessage, const ServiceFactoryList& aFactories) {
  return Refusing("unknown service",
                  [&] { return aFactories.GetClassFactoryByInterfaceName(aMessage.GetInterfaceName()); });
}

void WriteFault(CallMessage& aMessage, Transport* aTransport, ByteStream& aResponseStream,
                const Exception& anException) {
  aMessage.InitializeException(aTransport, "", aMessage.GetInterfaceName(), aMessage.GetMessageName());
  aResponseStream.Clear();  // a fault replaces whatever a failed writer left behind
  aMessage.WriteException(aResponseStream, anException);
}

// The HTTP reply carries the content type of what the message wrote, with our agent name.
void NameReply(const CallMessage& aMessage, Transport* aTransport) {
  auto* http = dynamic_cast<HTTPTransport*>(aTransport);
  if (!http) return;
  const std::string contentType = aMessage.ContentType();
  if (contentType.empty()) return;
  http->SetContentType(contentType);
  http->SetAgentName(soap::kAgentName);
}
}  // namespace

bool ProcessIncomingMessage(CallMessage* aMessage, Transport* aTransport, ByteStream& aRequestStream,
                            ByteStream& aResponseStream, const ServiceFactoryList& aFactories) {
  if (!aMessage) throw EROException("Message is NIL");
  // Every call is recorded, whether it was answered, failed or refused (see log/CallEvents.h).
  std::optional<CallScope> call;
  try {
    if (WriteFixedReply(*aMessage, aTransport, aRequestStream, aResponseStream)) return true;
    call.emplace(ClientAddress(aTransport));
    Refusing("unreadable request", [&] { ReadCall(*aMessage, aTransport, aRequestStream); });
    CurrentCall()->operation = aMessage->GetMessageName();
    if (aMessage->GetClientID().IsEmpty()) aMessage->SetClientID(NewGuid());
    ServiceFactoryPtr factory = ServingFactory(*aMessage, aFactories);
    factory->GetInvoker().HandleMessage(*factory, *aMessage, aTransport);
    aMessage->WriteToStream(aResponseStream);
    NameReply(*aMessage, aTransport);
    return true;
  } catch (const Exception& error) {
    if (call) call->Failed(error);
    WriteFault(*aMessage, aTransport, aResponseStream, error);
  } catch (const std::exception& error) {
    // A failure outside our exception tree still answers the caller with a fault.
    if (call) call->Failed(error);
    WriteFault(*aMessage, aTransport, aResponseStream, Exception(error.what()));
  }
  NameReply(*aMessage, aTransport);
  return false;
}

std::string MessageDispatcher::Name() const {
  return fMessage ? MessageComponentName(*fMessage) : "[Unassigned]";
}

void MessageDispatcher::SetMessage(CallMessagePtr aMessage) {
  MessageDispatcher* other = aMessage ? fCollection.FindByMessage(aMessage.get()) : nullptr;
  if (other && other != this)
    throw EROException(Format("Dispatcher for %s already assigned", MessageComponentName(*aMessage)));
  fMessage = std::move(aMessage);
}

void MessageDispatcher::Assign(const MessageDispatcher& aSource) {
  fMessage = aSource.fMessage;
}

CallMessagePtr MessageDispatcher::CloneMessage() const {
  auto* cloning = dynamic_cast<MessageCloning*>(fMessage.get());
  return cloning ? cloning->Clone() : nullptr;
}

MessageDispatcher& MessageDispatchers::Add() {
  fItems.push_back(CreateDispatcher());
  return *fItems.back();
}

MessageDispatcher* MessageDispatchers::FindByMessage(const CallMessage* aMessage) const {
  for (const auto& item : fItems)
    if (item->Message().get() == aMessage) return item.get();
  return nullptr;
}

void MessageServer::SetActive(bool aValue) {
  if (aValue == IsListening()) return;
  SetListening(aValue);
  const NotifyEvent& after = aValue ? OnAfterServerActivate : OnAfterServerDeactivate;
  if (IsListening() == aValue && after) after(this);
}

}  // namespace relay
