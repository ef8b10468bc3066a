// The exception classes of the relay. A class's name travels as a SOAP fault code, so every
// class reports its own name, can be copied and re-thrown with its dynamic type.
#pragma once
#include <memory>
#include <stdexcept>
#include <string>

namespace relay {

class Serializer;

class Exception : public std::exception {
 public:
  explicit Exception(std::string message = {}) : fMessage(std::move(message)) {}
  const std::string& Message() const noexcept { return fMessage; }
  void SetMessage(std::string message) { fMessage = std::move(message); }
  const char* what() const noexcept override { return fMessage.c_str(); }

  virtual const char* ClassName() const noexcept { return "Exception"; }
  [[noreturn]] virtual void Raise() const { throw *this; }
  virtual std::unique_ptr<Exception> Clone() const { return std::make_unique<Exception>(*this); }

 private:
  std::string fMessage;
};

#define RELAY_EXCEPTION_CLASS_BODY(Name, Base)                                               \
 public:                                                                                     \
  using Base::Base;                                                                          \
  const char* ClassName() const noexcept override { return #Name; }                         \
  [[noreturn]] void Raise() const override { throw *this; }                                  \
  std::unique_ptr<Exception> Clone() const override { return std::make_unique<Name>(*this); }

#define RELAY_EXCEPTION_CLASS(Name, Base) \
  class Name : public Base {              \
    RELAY_EXCEPTION_CLASS_BODY(Name, Base) \
  };

// Base of the remoting framework's errors; its descendants may carry fields that a fault's
// detail element transports.
class EROException : public Exception {
  RELAY_EXCEPTION_CLASS_BODY(EROException, Exception)
  virtual void ReadException(Serializer&) {}
  virtual void WriteException(Serializer&) const {}
};

RELAY_EXCEPTION_CLASS(EROServerException, EROException)
RELAY_EXCEPTION_CLASS(EROUnregisteredServerException, EROServerException)
RELAY_EXCEPTION_CLASS(EROSendNoResponse, EROException)
RELAY_EXCEPTION_CLASS(EROUnknownType, EROException)
RELAY_EXCEPTION_CLASS(EROInvalidStream, EROException)
RELAY_EXCEPTION_CLASS(EROMessageTooLarge, EROException)
RELAY_EXCEPTION_CLASS(EROSessionNotFound, EROException)
RELAY_EXCEPTION_CLASS(EROSessionExpired, EROException)
RELAY_EXCEPTION_CLASS(SessionNotFoundException, EROException)
RELAY_EXCEPTION_CLASS(SessionDoesNotHaveRequiredRolesException, EROException)
RELAY_EXCEPTION_CLASS(EROPoolNoFreeObjects, EROException)

// Platform errors: conversions, files, XML documents, sockets, TLS and HTTP status replies.
RELAY_EXCEPTION_CLASS(EConvertError, Exception)
RELAY_EXCEPTION_CLASS(EFOpenError, Exception)
RELAY_EXCEPTION_CLASS(EXMLDocError, Exception)
RELAY_EXCEPTION_CLASS(ESocketError, Exception)
RELAY_EXCEPTION_CLASS(ETLSError, Exception)
// An upstream exchange (or the wait for one) cancelled on the relay's side: no server is to blame.
RELAY_EXCEPTION_CLASS(ECallCancelled, Exception)
// ... because the listener whose call it served is switching off,
RELAY_EXCEPTION_CLASS(ERelayStopping, ECallCancelled)
// ... or because the caller it served closed its connection.
RELAY_EXCEPTION_CLASS(ECallerHungUp, ECallCancelled)

// An upstream server's refusal of a request (its status line), or a request that cannot be sent.
RELAY_EXCEPTION_CLASS(EHTTPProtocolError, Exception)

}  // namespace relay
