// Messages and envelopes the SOAP tests share: messages configured as the relay configures
// them, and request envelopes built around a Body's content.
#pragma once
#include <memory>
#include <string>

#include "soap/RecordingTransport.h"
#include "soap/SoapMessage.h"

namespace relay::test {

inline constexpr const char* kServerNamespace = "http://ws.example.test/HalcyraService/";

inline std::shared_ptr<SoapMessage> ServerMessage() {
  auto message = std::make_shared<SoapMessage>();
  message->SetSerializationOptions(kRelaySerializationOptions);
  message->SetServerTargetNamespace(kServerNamespace);
  return message;
}

inline std::unique_ptr<SoapMessage> ClientMessage() {
  auto message = std::make_unique<SoapMessage>();
  message->SetSerializationOptions(kRelaySerializationOptions);
  return message;
}

inline std::shared_ptr<SoapMessage> CloneOf(SoapMessage& message) {
  return std::static_pointer_cast<SoapMessage>(message.Clone());
}

// A SOAP 1.1 request with the given Header and Body content.
inline std::string Envelope(const std::string& body, const std::string& header = "",
                            const std::string& envelopeNamespace = "http://schemas.xmlsoap.org/soap/envelope/") {
  return "<?xml version=\"1.0\"?><SOAP-ENV:Envelope xmlns:SOAP-ENV=\"" + envelopeNamespace +
         "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">" +
         (header.empty() ? "" : "<SOAP-ENV:Header>" + header + "</SOAP-ENV:Header>") + "<SOAP-ENV:Body>" + body +
         "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// Lets the message read bytes as the server does: transport properties first, then the body.
inline void Receive(SoapMessage& message, const std::string& bytes, const std::string& soapAction = "",
                    const std::string& serviceParameter = "") {
  RecordingTransport transport;
  if (!soapAction.empty()) transport.requestHeaders["SOAPAction"] = soapAction;
  if (!serviceParameter.empty()) transport.queryParameters["service"] = serviceParameter;
  message.ReadTransportProperties(&transport);
  ByteStream stream(bytes);
  message.ReadFromStream(stream);
}

// The message's document as written.
inline std::string Written(SoapMessage& message) {
  ByteStream stream;
  message.WriteToStream(stream);
  return stream.Bytes();
}

}  // namespace relay::test
