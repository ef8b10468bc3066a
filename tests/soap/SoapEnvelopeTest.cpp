#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/StringUtils.h"
#include "soap/SoapTestMessages.h"
#include "support/StartGate.h"
#include "support/XmlTestDocument.h"

using namespace relay;
using namespace relay::test;

namespace {

const std::string kEnvelopeAttributes =
    "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
    "xmlns:HNS=\"%s\" xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\" "
    "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"";

std::string ExpectedDocument(const std::string& hns, const std::string& clientID, const std::string& ro,
                             const std::string& rpc) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><SOAP-ENV:Envelope " + Format(kEnvelopeAttributes, hns) +
         "><SOAP-ENV:Header><HNS:ROClientID SOAP-ENV:mustUnderstand=\"0\">" + clientID +
         "</HNS:ROClientID></SOAP-ENV:Header><SOAP-ENV:Body "
         "SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\" xmlns:ro=\"" +
         ro + "\">" + rpc + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

std::string ErrorOf(SoapMessage& message, const std::string& bytes, const std::string& soapAction = "") {
  try {
    Receive(message, bytes, soapAction);
  } catch (const Exception& e) {
    return std::string(e.ClassName()) + ": " + e.Message();
  }
  return "(read)";
}

const std::string kQovixUploadCall =
    "<NS1:QovixUpload xmlns:NS1=\"urn:HalcyraLibrary-HalcyraService\"><pUserName>u</pUserName></NS1:QovixUpload>";

}  // namespace

// The relay's upstream request is exactly the documented envelope, with the quoted SOAPAction to
// send beside it, the XML content type and the agent name on the transport.
TEST(SoapEnvelope, WritesTheUpstreamRequestExactly) {
  auto client = ClientMessage();
  client->InitializeRequest(nullptr, "HalcyraLibrary", "HalcyraService", "QovixFileCheck");
  std::string values[] = {"user", "pass", "H12345678", "<claim/>"};
  const char* names[] = {"pUserName", "pUserPassword", "pHospitalCode", "pXML"};
  for (int i = 0; i < 4; ++i) client->Write(names[i], TypeInfo_AnsiString, &values[i], 0);
  client->FinalizeMessage();

  EXPECT_EQ(Written(*client),
            ExpectedDocument("http://tempuri.org/", GUIDToString(client->GetClientID()), "http://tempuri.org/",
                             "<NS1:QovixFileCheck xmlns:NS1=\"urn:HalcyraLibrary-HalcyraService\">"
                             "<pUserName xsi:type=\"xsd:string\">user</pUserName>"
                             "<pUserPassword xsi:type=\"xsd:string\">pass</pUserPassword>"
                             "<pHospitalCode xsi:type=\"xsd:string\">H12345678</pHospitalCode>"
                             "<pXML xsi:type=\"xsd:string\">&lt;claim/&gt;</pXML></NS1:QovixFileCheck>"));
  EXPECT_EQ(client->RequestAction(), "\"urn:HalcyraLibrary-HalcyraService#QovixFileCheck\"");
  EXPECT_EQ(client->ContentType(), "text/xml; charset=\"utf-8\"");
  EXPECT_EQ(client->LibraryName(), "urn:HalcyraLibrary");
  EXPECT_EQ(client->ServerTargetNamespace(), "http://tempuri.org/");
}

// The server's answer echoes the caller's client ID and carries the Result in the server's
// namespace; a response without a client ID header gets the clone's own.
TEST(SoapEnvelope, AnswersWithTheCallersClientIDOrItsOwn) {
  auto server = ServerMessage();
  const std::string callerID = "{0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9}";
  for (bool withHeader : {true, false}) {
    auto clone = CloneOf(*server);
    std::string ownID = GUIDToString(clone->GetClientID());
    std::string header = withHeader ? "<HNS:ROClientID xmlns:HNS=\"urn:x\">" + callerID + "</HNS:ROClientID>" : "";
    Receive(*clone, Envelope(kQovixUploadCall, header), "\"urn:HalcyraLibrary-HalcyraService#QovixFileCheck\"");
    RecordingTransport transport;
    clone->InitializeResponse(&transport, "HalcyraLibrary", "HalcyraService", "QovixFileCheckResponse");
    bool result = false;
    clone->Write("Result", TypeInfo_Boolean, &result, 0);
    clone->FinalizeMessage();
    clone->ClearAttributes(&transport);
    EXPECT_EQ(Written(*clone),
              ExpectedDocument(kServerNamespace, withHeader ? callerID : ownID, kServerNamespace,
                               "<NS1:QovixFileCheckResponse xmlns:NS1=\"" + std::string(kServerNamespace) +
                                   "\"><Result xsi:type=\"xsd:boolean\">false</Result></NS1:QovixFileCheckResponse>"));
    // The request's SOAPAction stood, so none was computed for the reply.
    EXPECT_EQ(clone->RequestAction(), "\"urn:HalcyraLibrary-HalcyraService#QovixFileCheck\"");
  }
}

// Service, operation and library names of a received call, from the SOAPAction first, then
// from the RPC element's namespace, its first attribute and the "service" query parameter.
TEST(SoapEnvelope, DerivesTheNamesOfAReceivedCall) {
  struct Case {
    const char* what;
    std::string soapAction, serviceParameter, call;
    std::string library, service, operation;
  } cases[] = {
      {"SOAPAction decides over the element", "\"urn:HalcyraLibrary-HalcyraService#GetServerDateTime\"", "",
       kQovixUploadCall, "HalcyraLibrary", "HalcyraService", "GetServerDateTime"},
      {"unquoted SOAPAction", "urn:HalcyraLibrary-HalcyraService#isClaimEligible", "", kQovixUploadCall,
       "HalcyraLibrary", "HalcyraService", "isClaimEligible"},
      {"no SOAPAction: urn namespace", "", "", kQovixUploadCall, "HalcyraLibrary", "HalcyraService", "QovixUpload"},
      {"empty SOAPAction", "\"\"", "", kQovixUploadCall, "HalcyraLibrary", "HalcyraService", "QovixUpload"},
      {"SOAPAction without an operation", "\"urn:Other\"", "", kQovixUploadCall, "HalcyraLibrary", "HalcyraService",
       "QovixUpload"},
      {"http namespace without a dash", "", "", "<m:QovixUpload xmlns:m=\"http://ws.example/Svc/\"/>", "",
       "http://ws.example/Svc/", "QovixUpload"},
      {"http namespace with a dash", "", "", "<m:QovixUpload xmlns:m=\"http://ws.qovix-ins.example/S/\"/>",
       "//ws.qovix", "ins.example/S/", "QovixUpload"},
      {"service parameter", "", "HalcyraService", "<m:QovixUpload xmlns:m=\"http://ws.example/Svc/\"/>", "",
       "HalcyraService", "QovixUpload"},
      {"element without namespace or attributes", "", "", "<QovixUpload/>", "", "", "QovixUpload"},
  };
  auto server = ServerMessage();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto clone = CloneOf(*server);
    Receive(*clone, Envelope(c.call), c.soapAction, c.serviceParameter);
    EXPECT_EQ(clone->LibraryName(), c.library);
    EXPECT_EQ(clone->GetInterfaceName(), c.service);
    EXPECT_EQ(clone->GetMessageName(), c.operation);
  }
}

// Layout whitespace is skipped, but a comment before the RPC element is taken as the RPC node;
// other header entries are ignored and the Header may follow the Body.
TEST(SoapEnvelope, ReadsLooseLayouts) {
  const std::string id = "{11111111-2222-4333-8444-555555555555}";
  auto server = ServerMessage();

  auto spaced = CloneOf(*server);
  Receive(*spaced,
          "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">\n  <soap:Body>\n    " +
              kQovixUploadCall +
              "\n  </soap:Body>\n  <soap:Header>\n    <x:Other soap:mustUnderstand=\"1\" xmlns:x=\"urn:x\">no</x:Other>"
              "\n    <ROClientIDHeader><id>" +
              id + "</id></ROClientIDHeader>\n  </soap:Header>\n</soap:Envelope>");
  EXPECT_EQ(spaced->GetMessageName(), "QovixUpload");
  EXPECT_EQ(GUIDToString(spaced->GetClientID()), id);
  std::string user;
  spaced->Read("pUserName", TypeInfo_AnsiString, &user, 0);
  EXPECT_EQ(user, "u");

  auto commented = CloneOf(*server);
  Receive(*commented, Envelope("<!-- first -->" + kQovixUploadCall));
  EXPECT_EQ(commented->MessageNode().Name(), "#comment");
  EXPECT_EQ(commented->GetMessageName(), "#comment");
  Receive(*commented, Envelope("<!-- first -->" + kQovixUploadCall),
          "urn:HalcyraLibrary-HalcyraService#QovixUpload");
  EXPECT_EQ(commented->GetMessageName(), "QovixUpload");
}

// Every malformed envelope fails with its documented class and text, and the message keeps
// the names of its previous use.
TEST(SoapEnvelope, RejectsMalformedEnvelopes) {
  const std::string parse = "EROException: Cannot parse SOAP error: Cannot load XML document.\rReason: ";
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  struct Case {
    std::string bytes, expectedStart;
  } cases[] = {
      {"", parse},
      {Envelope(kQovixUploadCall).substr(0, 120), parse},
      {"<Envelope>caf\xE9</Envelope>", parse},
      {deep, parse},
      {"<!DOCTYPE x [<!ENTITY a \"aaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]><Envelope><Body>&b;</Body></Envelope>",
       parse},
      {"<Envelope><Body><call>&ext;</call></Body></Envelope>", parse},
      {"<SOAP-ENV:envelope xmlns:SOAP-ENV=\"urn:e\"><SOAP-ENV:Body><x/></SOAP-ENV:Body></SOAP-ENV:envelope>",
       "EROException: Invalid SOAP Envelope. SOAP Envelope node missing or not root."},
      {"<Body><x/></Body>", "EROException: Invalid SOAP Envelope. SOAP Envelope node missing or not root."},
      {"<e:Envelope xmlns:e=\"urn:e\"><e:Header/></e:Envelope>",
       "EROException: Invalid SOAP Envelope. SOAP envelope does not contain a Body."},
      {"<Envelope><Body>\n  </Body></Envelope>",
       "EROException: Invalid SOAP Envelope. SOAP Body does not contain a message nor a fault"},
      {"<Envelope><Header><ROClientID>not-a-guid</ROClientID></Header><Body><x/></Body></Envelope>",
       "EConvertError: 'not-a-guid' is not a valid GUID value"},
  };
  auto server = ServerMessage();
  auto clone = CloneOf(*server);
  Receive(*clone, Envelope(kQovixUploadCall));
  for (const Case& c : cases) {
    std::string error = ErrorOf(*clone, c.bytes);
    EXPECT_TRUE(error.starts_with(c.expectedStart)) << error;
    EXPECT_EQ(clone->GetMessageName(), "QovixUpload");
    EXPECT_EQ(clone->GetInterfaceName(), "HalcyraService");
  }
}

// A root element named Envelope is accepted under any prefix, or none.
TEST(SoapEnvelope, AcceptsAnyEnvelopePrefix) {
  auto server = ServerMessage();
  for (const std::string& bytes :
       {"<Envelope><Body>" + kQovixUploadCall + "</Body></Envelope>",
        "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>" + kQovixUploadCall +
            "</s:Body></s:Envelope>"}) {
    auto clone = CloneOf(*server);
    Receive(*clone, bytes);
    EXPECT_EQ(clone->GetMessageName(), "QovixUpload");
  }
}

// An unreadable stream that starts like an encrypted one is reported as such, with its first
// bytes made printable.
TEST(SoapEnvelope, ReportsEncryptedStreams) {
  auto clone = CloneOf(*ServerMessage());
  EXPECT_EQ(ErrorOf(*clone, std::string("rorock\x01\x02zz", 10)),
            "EROInvalidStream: Invalid binary header. It seems that encryption is active on the other side of the "
            "communication, but not locally?\r\rrorock..zz");
}

// A request in the SOAP 1.2 namespace is answered in SOAP 1.2 form with the SOAP 1.2 content
// type; the next SOAP 1.1 request switches back.
TEST(SoapEnvelope, AnswersSoap12RequestsInSoap12Form) {
  auto clone = CloneOf(*ServerMessage());
  const std::string action = "urn:HalcyraLibrary-HalcyraService#QovixUpload";
  Receive(*clone, Envelope(kQovixUploadCall, "", "http://www.w3.org/2003/05/soap-envelope/"), action);
  clone->InitializeResponse(nullptr, "HalcyraLibrary", "HalcyraService", "QovixUploadResponse");
  EXPECT_EQ(clone->ContentType(), "application/soap+xml; charset=utf-8; action=" + action);
  auto doc = ParseXml(Written(*clone));
  EXPECT_EQ(doc->RootElement().AttributeValueOrDefault("xmlns:SOAP-ENV"), "http://www.w3.org/2003/05/soap-envelope");

  Receive(*clone, Envelope(kQovixUploadCall), action);
  clone->InitializeResponse(nullptr, "HalcyraLibrary", "HalcyraService", "QovixUploadResponse");
  EXPECT_EQ(clone->ContentType(), "text/xml; charset=\"utf-8\"");
}

// Clones used on two threads at once never mix their names or client IDs.
TEST(SoapEnvelope, ConcurrentClonesStayIndependent) {
  auto server = ServerMessage();
  const char* operations[] = {"QovixUpload", "GetUploadedClaimsMap"};
  std::atomic<int> mismatches{0};
  StartGate start(2);
  auto work = [&](int worker) {
    start.ArriveAndWait();
    for (int i = 0; i < 300; ++i) {
      auto clone = CloneOf(*server);
      std::string id = GUIDToString(NewGuid());
      std::string op = operations[worker];
      Receive(*clone, Envelope("<NS1:" + op + " xmlns:NS1=\"urn:HalcyraLibrary-HalcyraService\"/>",
                               "<ROClientID>" + id + "</ROClientID>"));
      RecordingTransport transport;
      clone->InitializeResponse(&transport, "HalcyraLibrary", clone->GetInterfaceName(), op + "Response");
      std::string result = op;
      clone->Write("Result", TypeInfo_AnsiString, &result, 0);
      clone->FinalizeMessage();
      std::string written = Written(*clone);
      std::string other = operations[1 - worker];
      if (written.find(id) == std::string::npos || written.find(other) != std::string::npos ||
          written.find("NS1:" + op + "Response") == std::string::npos)
        ++mismatches;
    }
  };
  std::thread a(work, 0), b(work, 1);
  a.join();
  b.join();
  EXPECT_EQ(mismatches.load(), 0);
}

// A stream that starts with a stream-envelope header needs that envelope; none is configured.
TEST(SoapEnvelope, RejectsUnknownStreamEnvelopes) {
  auto clone = CloneOf(*ServerMessage());
  std::string marked = std::string("ROENV\x06") + "Zipper" + Envelope(kQovixUploadCall);
  EXPECT_EQ(ErrorOf(*clone, marked), "EROException: Zipper envelope isn't found");
  // A marker longer than what follows is not a header; the stream is read as it stands.
  EXPECT_TRUE(ErrorOf(*clone, std::string("ROENV\x40") + "short").starts_with("EROException: Cannot parse SOAP error"));
}

// SOAPAction lives from initialisation until FinalizeMessage; ServerTargetNamespace is
// defaulted once and kept.
TEST(SoapEnvelope, ComputesTheSoapActionAfreshAfterFinalize) {
  auto client = ClientMessage();
  RecordingTransport transport;
  client->InitializeRequest(&transport, "HalcyraLibrary", "HalcyraService", "QovixUpload");
  client->InitializeRequest(&transport, "HalcyraLibrary", "HalcyraService", "QovixFileCheck");
  client->FinalizeMessage();
  EXPECT_EQ(client->RequestAction(), "\"urn:HalcyraLibrary-HalcyraService#QovixUpload\"");
  client->InitializeRequest(&transport, "HalcyraLibrary", "HalcyraService", "QovixFileCheck");
  client->FinalizeMessage();
  EXPECT_EQ(client->RequestAction(), "\"urn:HalcyraLibrary-HalcyraService#QovixFileCheck\"");
  // The RPC element loses a leading "___" and "urn:" from the message name.
  client->FinalizeMessage();
  client->InitializeRequest(&transport, "HalcyraLibrary", "HalcyraService", "___urn:Op");
  EXPECT_EQ(client->MessageNode().Name(), "NS1:Op");
}

namespace {

// A message of another class, for the copy rule.
class ForeignMessage : public MessageBase {
 public:
  ForeignMessage() : MessageBase(std::make_unique<XmlSerializer>()) {}
  const char* ClassName() const noexcept override { return "TROBinMessage"; }
  void WriteException(ByteStream&, const Exception&) override {}

 protected:
  void WriteMessageToStream(ByteStream&) override {}
  void ReadMessageFromStream(ByteStream&) override {}
};

}  // namespace

// Assign copies the settings of a message of the same class and refuses other classes; a clone
// has the same settings but its own client ID.
TEST(SoapEnvelope, AssignsAndClonesSettings) {
  auto server = ServerMessage();
  server->SetCustomLocation("http://relay.example:8098/SOAP");
  server->SetSerializationOptions(kRelaySerializationOptions | xsoSendUntyped | xsoDocument);

  SoapMessage copy;
  copy.Assign(server.get());
  EXPECT_EQ(copy.CustomLocation(), "http://relay.example:8098/SOAP");
  EXPECT_EQ(copy.ServerTargetNamespace(), kServerNamespace);
  // The source's mode is document literal, so the options stay as copied.
  EXPECT_EQ(copy.SerializationOptions(), kRelaySerializationOptions | xsoSendUntyped | xsoDocument);
  copy.Assign(nullptr);
  EXPECT_EQ(copy.CustomLocation(), "http://relay.example:8098/SOAP");

  server->SetSerializationOptions(kRelaySerializationOptions);
  auto clone = CloneOf(*server);
  EXPECT_EQ(clone->SerializationOptions(), kRelaySerializationOptions);
  EXPECT_EQ(clone->SoapMode(), SoapStyle::sRPCEncoding);
  EXPECT_NE(clone->GetClientID(), server->GetClientID());

  ForeignMessage foreign;
  try {
    copy.Assign(&foreign);
    ADD_FAILURE();
  } catch (const EROException& e) {
    EXPECT_EQ(e.Message(), "Cannot Assign a TROSOAPMessage t a TROBinMessage");
  }
}

// Setting the RPC/encoded mode clears the untyped and document bits and sets the multi-reference
// and encoded-XML bits.
TEST(SoapEnvelope, SoapModeFollowsTheOptions) {
  SoapMessage message;
  EXPECT_EQ(message.SerializationOptions(), kDefaultSerializationOptions);
  EXPECT_EQ(message.SoapMode(), SoapStyle::sDocumentLiteral);
  message.SetSerializationOptions(xsoSendUntyped);
  EXPECT_EQ(message.SoapMode(), SoapStyle::sRPCLiteral);
  message.SetSerializationOptions(0xFFFF);
  message.SetSoapMode(SoapStyle::sRPCEncoding);
  EXPECT_EQ(message.SerializationOptions(), 0xFF7B);
}
