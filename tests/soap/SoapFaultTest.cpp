#include <gtest/gtest.h>

#include <string>

#include "contract/HalcyraLibrary_Intf.h"
#include "soap/SoapTestMessages.h"
#include "soap/ClassRegistry.h"
#include "support/XmlTestDocument.h"

using namespace relay;
using namespace relay::test;

namespace {

class SoapFault : public ::testing::Test {
 protected:
  void SetUp() override { RegisterHalcyraLibraryTypes(); }
  void TearDown() override { UnregisterHalcyraLibraryTypes(); }

  // The fault document a server clone writes after reading the given request.
  static std::string FaultFor(const Exception& e, const std::string& request = "",
                              const std::string& envelopeNamespace = "http://schemas.xmlsoap.org/soap/envelope/") {
    auto clone = CloneOf(*ServerMessage());
    if (!request.empty()) {
      try {
        Receive(*clone, Envelope(request, "", envelopeNamespace), "urn:HalcyraLibrary-HalcyraService#QovixUpload");
      } catch (const Exception&) {
      }
    }
    clone->InitializeException(nullptr, "", clone->GetInterfaceName(), clone->GetMessageName());
    ByteStream stream;
    clone->WriteException(stream, e);
    EXPECT_EQ(clone->ContentType(), "text/xml; charset=\"utf-8\"");
    EXPECT_EQ(stream.Position(), 0u);
    return stream.Bytes();
  }

  // What a client raises for the fault document, which it reads as an answer first.
  static std::unique_ptr<Exception> Raised(const std::string& bytes) {
    auto client = ClientMessage();
    ByteStream stream(bytes);
    client->ReadFromStream(stream);
    EXPECT_TRUE(client->FaultNode().IsElement());
    try {
      client->RaiseFault();
    } catch (const Exception& e) {
      return e.Clone();
    }
    ADD_FAILURE() << "no exception raised";
    return std::make_unique<Exception>();
  }

  static std::string Body(const std::string& bytes) {
    auto doc = ParseXml(bytes);
    return doc->RootElement().FindChild("SOAP-ENV:Body").Xml();
  }
};

const std::string kBodyStart =
    "<SOAP-ENV:Body SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\" xmlns:ro=\"";

}  // namespace

// The contract exception's fault carries its class, message and fields in a v1-prefixed detail,
// with xmlns:v1 last on the Envelope.
TEST_F(SoapFault, WritesTheContractExceptionWithItsFields) {
  std::string fault =
      FaultFor(HalcyraException("Unauthorized use of certificate", 0, "Unauthorized use of certificate"),
               "<NS1:QovixUpload xmlns:NS1=\"urn:HalcyraLibrary-HalcyraService\"/>");
  EXPECT_EQ(Body(fault), kBodyStart +
                             "urn:HalcyraLibrary\"><SOAP-ENV:Fault><faultcode>HalcyraException</faultcode>"
                             "<faultstring>Unauthorized use of certificate</faultstring><detail>"
                             "<v1:ROException xsi:type=\"ro:HalcyraException\"><v1:CODE xsi:type=\"xsd:int\">0</v1:CODE>"
                             "<v1:MESSAGE xsi:type=\"xsd:string\">Unauthorized use of certificate</v1:MESSAGE>"
                             "</v1:ROException></detail></SOAP-ENV:Fault></SOAP-ENV:Body>");
  XMLNode envelope = ParseXml(fault)->RootElement();
  ASSERT_EQ(envelope.AttributeCount(), 6u);
  EXPECT_EQ(envelope.Attribute(5).Name(), "xmlns:v1");
  EXPECT_EQ(envelope.Attribute(5).Value(), kServerNamespace);
  EXPECT_EQ(envelope.Attribute(2).Value(), kServerNamespace);
  EXPECT_EQ(envelope.FindChild("SOAP-ENV:Header").FirstChild().Name(), "HNS:ROClientID");
}

// Framework errors without fields get an empty typed element; other errors no detail and no
// v1 declaration; an unreadable request names the default library.
TEST_F(SoapFault, WritesDetailsOnlyForFrameworkErrors) {
  std::string framework = FaultFor(EROException("Unknown method Foo for interface HalcyraService"),
                                   "<NS1:Foo xmlns:NS1=\"urn:HalcyraLibrary-HalcyraService\"/>");
  EXPECT_NE(Body(framework).find("<faultcode>EROException</faultcode><faultstring>Unknown method Foo for interface "
                                 "HalcyraService</faultstring><detail><v1:ROException xsi:type=\"ro:EROException\"/>"
                                 "</detail>"),
            std::string::npos);

  std::string platform = FaultFor(EConvertError("'x' is not a valid integer value"));
  EXPECT_EQ(Body(platform), kBodyStart +
                                "urn:DefaultLibrary\"><SOAP-ENV:Fault><faultcode>EConvertError</faultcode>"
                                "<faultstring>'x' is not a valid integer value</faultstring></SOAP-ENV:Fault>"
                                "</SOAP-ENV:Body>");
  EXPECT_EQ(ParseXml(platform)->RootElement().FindAttribute("xmlns:v1").IsNull(), true);
}

// A request that is not XML is answered with the parse error as a framework fault of the
// default library.
TEST_F(SoapFault, AnswersUnreadableRequests) {
  auto clone = CloneOf(*ServerMessage());
  ByteStream request("this is not XML");
  try {
    clone->ReadFromStream(request);
    FAIL();
  } catch (const Exception& e) {
    ByteStream fault;
    clone->InitializeException(nullptr, "", clone->GetInterfaceName(), clone->GetMessageName());
    clone->WriteException(fault, e);
    std::string body = Body(fault.Bytes());
    EXPECT_TRUE(body.starts_with(kBodyStart + "urn:DefaultLibrary\"><SOAP-ENV:Fault><faultcode>EROException</faultcode>"
                                              "<faultstring>Cannot parse SOAP error: Cannot load XML document."))
        << body;
  }
}

// A clone that read a SOAP 1.2 request writes Code and Reason in the SOAP 1.2 envelope.
TEST_F(SoapFault, WritesSoap12Faults) {
  std::string fault = FaultFor(EROException("boom"), "<NS1:QovixUpload xmlns:NS1=\"urn:x\"/>",
                               "http://www.w3.org/2003/05/soap-envelope");
  XMLNode envelope = ParseXml(fault)->RootElement();
  EXPECT_EQ(envelope.AttributeValueOrDefault("xmlns:SOAP-ENV"), "http://www.w3.org/2003/05/soap-envelope");
  EXPECT_NE(fault.find("<SOAP-ENV:Fault><Code>EROException</Code><Reason>boom</Reason><detail>"), std::string::npos);
}

// A fault read by the client becomes the exception it names, found without regard to case,
// with the server prefix and the fields of its detail, whatever the detail element is called.
TEST_F(SoapFault, RaisesTheExceptionAFaultNames) {
  struct Case {
    const char* what;
    std::string fault;
    std::string className, message;
    int code;
    std::string field;
  } cases[] = {
      {"lower-case class name",
       "<faultcode>halcyraexception</faultcode><faultstring>M</faultstring><detail><ROException>"
       "<CODE>7</CODE><MESSAGE>m</MESSAGE></ROException></detail>",
       "HalcyraException", "An exception was raised on the server: M", 7, "m"},
      {"detail element of another name and prefix",
       "<faultcode>HalcyraException</faultcode><faultstring>M</faultstring><Detail xmlns:q=\"urn:q\">\n"
       "<!-- note --><q:Problem><q:code>-3</q:code><q:message>m</q:message></q:Problem></Detail>",
       "HalcyraException", "An exception was raised on the server: M", -3, "m"},
      {"standard code, no detail", "<faultcode>SOAP-ENV:Server</faultcode><faultstring>x</faultstring>",
       "EROUnregisteredServerException", "An exception was raised on the server: x", 0, ""},
      {"nothing at all", "", "EROUnregisteredServerException", "An exception was raised on the server: ", 0, ""},
      {"framework class", "<faultcode>EROSendNoResponse</faultcode><f:FaultString xmlns:f=\"urn:f\">gone</f:FaultString>",
       "EROSendNoResponse", "An exception was raised on the server: gone", 0, ""},
      {"SOAP 1.2 form", "<Code>HalcyraException</Code><env:Reason xmlns:env=\"urn:e\">R</env:Reason>",
       "HalcyraException", "An exception was raised on the server: R", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto e = Raised(Envelope("<SOAP-ENV:Fault>" + c.fault + "</SOAP-ENV:Fault>"));
    EXPECT_STREQ(e->ClassName(), c.className.c_str());
    EXPECT_EQ(e->Message(), c.message);
    if (auto* h = dynamic_cast<HalcyraException*>(e.get())) {
      EXPECT_EQ(h->CODE(), c.code);
      EXPECT_EQ(h->MESSAGE(), c.field);
    }
  }
}

// A HalcyraException survives the trip server fault -> client -> relay fault -> client, gaining
// the server prefix at each client.
TEST_F(SoapFault, RoundTripsTheContractException) {
  auto first = Raised(FaultFor(HalcyraException("M", 42, "upstream says no")));
  auto* relayed = dynamic_cast<HalcyraException*>(first.get());
  ASSERT_NE(relayed, nullptr);
  EXPECT_EQ(relayed->Message(), "An exception was raised on the server: M");
  EXPECT_EQ(relayed->CODE(), 42);
  EXPECT_EQ(relayed->MESSAGE(), "upstream says no");

  auto second = Raised(FaultFor(*relayed));
  auto* caller = dynamic_cast<HalcyraException*>(second.get());
  ASSERT_NE(caller, nullptr);
  EXPECT_EQ(caller->Message(), "An exception was raised on the server: An exception was raised on the server: M");
  EXPECT_EQ(caller->CODE(), 42);
}

// A detail whose CODE is not a number raises the conversion error instead of the fault's
// exception; a fault read keeps the message's names.
TEST_F(SoapFault, BadDetailsRaiseTheirOwnError) {
  auto client = ClientMessage();
  client->SetInterfaceName("HalcyraService");
  client->SetMessageName("QovixUpload");
  ByteStream stream(Envelope(
      "<SOAP-ENV:Fault><faultcode>HalcyraException</faultcode><faultstring>M</faultstring><detail><ROException>"
      "<CODE>twelve</CODE></ROException></detail></SOAP-ENV:Fault>"));
  client->ReadFromStream(stream);
  try {
    client->RaiseFault();
    ADD_FAILURE();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'twelve' is not a valid integer value");
  }
  EXPECT_EQ(client->GetMessageName(), "QovixUpload");
  EXPECT_TRUE(client->FaultNode().IsElement());
}

// The registry finds classes in registration order and falls back for unknown names.
TEST_F(SoapFault, FindsExceptionClassesInTheRegistry) {
  EXPECT_STREQ(FindExceptionClass("erounknowntype").name, "EROUnknownType");
  EXPECT_STREQ(FindExceptionClass("HALCYRAEXCEPTION").name, "HalcyraException");
  EXPECT_STREQ(FindExceptionClass("EROException").name, "EROUnregisteredServerException");
  EXPECT_STREQ(FindExceptionClass("").name, "EROUnregisteredServerException");
  UnregisterHalcyraLibraryTypes();
  EXPECT_STREQ(FindExceptionClass("HalcyraException").name, "EROUnregisteredServerException");
  RegisterHalcyraLibraryTypes();
}
