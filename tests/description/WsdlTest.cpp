// The WSDL: the document for this contract, its address, its errors, and the writer's rules for
// contract shapes this contract does not have.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <pugixml.hpp>

#include "FakeHttpTransport.h"
#include "description/ServiceDescription.h"
#include "description/WsdlModuleInfo.h"
#include "description/WsdlWriter.h"
#include "description/ContractReader.h"
#include "platform/Exceptions.h"

namespace relay {
namespace {

// The default target namespace for the tests that go through GetWsdl. It holds a colon, so the
// writer leaves it as it is and adds no "urn:". WritesTheExactLayout spells the same text out in
// its literals, so the two must change together.
const char* const kNamespace = "http://ws.example/HalcyraService/";

// Keeps the returned content type beside the bytes, so one call lets a test tell a contract
// document from an error page and then look into it.
struct Reply {
  std::string contentType;
  std::string body;
};

// The settings are taken by value because WriteWsdlModuleInfo can write a fallback namespace back
// into them. Each call therefore starts from its own copy. Tests that want to see the value stored
// back call WriteWsdlModuleInfo directly.
Reply GetWsdl(test::FakeHttpTransport& transport, WsdlSettings settings = {kNamespace, "", true}) {
  ByteStream stream;
  Reply reply;
  reply.contentType = WriteWsdlModuleInfo(stream, &transport, settings);
  reply.body = stream.Bytes();
  return reply;
}

Reply GetWsdl() {
  test::FakeHttpTransport transport;
  return GetWsdl(transport);
}

// The error and list pages are UTF-16LE; their texts here are ASCII.
std::string FromUtf16LE(const std::string& bytes) {
  std::string text;
  // Takes two bytes a turn and keeps the low one, so "<\0h\0" becomes "<h". The bound i + 1 < size
  // keeps an odd last byte from being read past the end; the check after the loop reports such a
  // length.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    EXPECT_EQ(bytes[i + 1], '\0') << "non-ASCII unit at " << i;
    text += bytes[i];
  }
  EXPECT_EQ(bytes.size() % 2, 0u);
  return text;
}

// The path is relative to the node: "xs:complexType" counts direct children only, while a leading
// "//" would search the whole document. pugixml compares names with their prefix as plain text, so
// a renamed prefix breaks these queries even if it stands for the same namespace.
std::size_t Count(const pugi::xml_node& node, const char* xpath) { return node.select_nodes(xpath).size(); }

// Reads the address through the parser, so escapes in the attribute are undone before the
// comparison. When no soap:address exists, pugixml's null nodes yield an empty string and the
// caller's comparison fails instead of crashing.
std::string AddressOf(const std::string& wsdl) {
  pugi::xml_document document;
  EXPECT_TRUE(document.load_string(wsdl.c_str()));
  return document.select_node("//soap:address").node().attribute("location").value();
}

// The document for this contract holds its types, messages, port type, binding and service.
TEST(Wsdl, DescribesTheContract) {
  Reply reply = GetWsdl();
  EXPECT_EQ(reply.contentType, "text/xml; charset=\"utf-8\"");
  pugi::xml_document document;
  ASSERT_TRUE(document.load_string(reply.body.c_str())) << reply.body;
  pugi::xml_node root = document.document_element();
  EXPECT_STREQ(root.name(), "wsdl:definitions");
  EXPECT_STREQ(root.attribute("targetNamespace").value(), kNamespace);
  EXPECT_STREQ(root.attribute("xmlns:tns").value(), kNamespace);

  pugi::xml_node schema = root.child("wsdl:types").child("xs:schema");
  EXPECT_STREQ(schema.attribute("targetNamespace").value(), kNamespace);
  // Listed in document order, which the loop below relies on. The number counts the elements in a
  // sequence directly under the type. THalcyraDocuments has 0 because an array is written as a
  // restriction, with its empty sequence nested two levels deeper.
  const std::vector<std::pair<std::string, std::size_t>> types = {
      {"THalcyraResponse", 28}, {"THalcyraDocument", 3}, {"THalcyraDocuments", 0}, {"HalcyraException", 2}};
  // This must be an ASSERT: the loop indexes the expected list with i, and one type too many would
  // read past its end.
  ASSERT_EQ(Count(schema, "xs:complexType"), types.size());
  std::size_t i = 0;
  for (pugi::xml_node type : schema.children("xs:complexType")) {
    EXPECT_EQ(type.attribute("name").value(), types[i].first);
    EXPECT_EQ(Count(type, "xs:sequence/xs:element"), types[i].second) << types[i].first;
    ++i;
  }
  // The element type of the array stands only in this attribute. The "[]" after the tns: name
  // marks it as an array of that contract type.
  EXPECT_STREQ(schema.select_node("xs:complexType[@name='THalcyraDocuments']//xs:attribute")
                   .node().attribute("n1:arrayType").value(),
               "tns:THalcyraDocument[]");

  const std::vector<std::tuple<std::string, std::size_t, std::string>> messages = {
      {"GetServerDateTime", 0, "xs:string"}, {"isClaimEligible", 27, "xs:string"}, {"QovixUpload", 4, "xs:string"},
      {"GetUploadedClaimsMap", 4, "xs:string"}, {"QovixFileCheck", 4, "xs:boolean"}};
  // Five operations with a request and a response each give 10 messages. The walk below depends on
  // this count, as it steps through them without testing for the end.
  ASSERT_EQ(Count(root, "wsdl:message"), 10u);
  // A cursor over the messages in document order. Each turn of the loop moves it twice, from an
  // operation's request to its response and then to the next request, so a swapped or missing
  // message shows up as a wrong name.
  pugi::xml_node message = root.child("wsdl:message");
  for (const auto& [operation, inputs, result] : messages) {
    SCOPED_TRACE(operation);
    EXPECT_EQ(message.attribute("name").value(), "HalcyraService___" + operation + "Request");
    // The first count takes only the parts of type xs:string, the second takes all parts. Both
    // being equal to the expected number proves that every input is a string.
    EXPECT_EQ(Count(message, "wsdl:part[@type='xs:string']"), inputs);
    EXPECT_EQ(Count(message, "wsdl:part"), inputs);
    message = message.next_sibling("wsdl:message");
    EXPECT_EQ(message.attribute("name").value(), "HalcyraService___" + operation + "Response");
    ASSERT_EQ(Count(message, "wsdl:part"), 1u);
    EXPECT_STREQ(message.child("wsdl:part").attribute("name").value(), "Result");
    EXPECT_EQ(message.child("wsdl:part").attribute("type").value(), result);
    message = message.next_sibling("wsdl:message");
  }

  // Each kind is counted twice, once without a condition and once with the expected name or
  // reference. Together the counts show that the one that exists is the right one and that there
  // is no other beside it.
  EXPECT_EQ(Count(root, "wsdl:portType"), 1u);
  EXPECT_EQ(Count(root, "wsdl:portType[@name='HalcyraService']/wsdl:operation"), 5u);
  EXPECT_EQ(Count(root, "wsdl:binding"), 1u);
  EXPECT_EQ(Count(root, "wsdl:binding[@type='tns:HalcyraService']/wsdl:operation"), 5u);
  EXPECT_EQ(Count(root, "wsdl:service"), 1u);
  EXPECT_EQ(Count(root, "wsdl:service/wsdl:port[@binding='tns:HalcyraServiceBinding']"), 1u);
}

// Each operation's action and body namespace are built from the library and service names.
TEST(Wsdl, BindsEveryOperationWithItsActionAndNamespace) {
  pugi::xml_document document;
  // load_string copies the text, so the temporary reply may go away at the end of this statement
  // while the parsed document stays usable.
  ASSERT_TRUE(document.load_string(GetWsdl().body.c_str()));
  for (pugi::xpath_node operation : document.select_nodes("//wsdl:binding/wsdl:operation")) {
    const std::string name = operation.node().attribute("name").value();
    EXPECT_EQ(operation.node().child("soap:operation").attribute("soapAction").value(),
              "urn:HalcyraLibrary-HalcyraService#" + name);
    for (const char* direction : {"wsdl:input", "wsdl:output"}) {
      pugi::xml_node body = operation.node().child(direction).child("soap:body");
      EXPECT_STREQ(body.attribute("namespace").value(), "urn:HalcyraLibrary-HalcyraService") << name;
      EXPECT_STREQ(body.attribute("use").value(), "encoded");
    }
  }
  // Looks one operation up by its literal action, from the action back to the name. The loop above
  // would pass without checking anything if it found no operations; this line fails in that case.
  EXPECT_EQ(document.select_node("//soap:operation[@soapAction='urn:HalcyraLibrary-HalcyraService#QovixUpload']")
                .node().parent().attribute("name").as_string(),
            std::string("QovixUpload"));
}

// Money maps to xs:double, dates to xs:dateTime, contract types to tns: references.
TEST(Wsdl, MapsFieldTypes) {
  pugi::xml_document document;
  ASSERT_TRUE(document.load_string(GetWsdl().body.c_str()));
  // Each field is looked up by name alone, anywhere in the schema, and the first match in document
  // order is the one compared. A field that is missing yields an empty type and fails with its
  // name shown.
  const std::vector<std::pair<std::string, std::string>> fields = {
      {"BILL_AMOUNT", "xs:double"}, {"CLAIM_AMOUNT", "xs:double"}, {"ASOFDATE", "xs:dateTime"},
      {"DATE_DISCHARGE", "xs:dateTime"}, {"BALANCE_DAYS", "xs:int"}, {"ISOK", "xs:boolean"},
      {"KOVA_DOCUMENTS", "tns:THalcyraDocuments"}, {"CODE", "xs:int"}, {"MESSAGE", "xs:string"}};
  for (const auto& [field, type] : fields)
    EXPECT_EQ(document.select_node(("//xs:element[@name='" + field + "']").c_str()).node().attribute("type").value(),
              type)
        << field;
}

// The lines are written exactly, with their indents and CR LF ends.
TEST(Wsdl, WritesTheExactLayout) {
  const std::string wsdl = GetWsdl().body;
  // Compared as raw bytes because parsing would hide the indents and line ends. Every attribute
  // line ends in a space before CR LF except the xmlns:mime one. The text stops after the first
  // field, so later fields are left to the other tests.
  const std::string head =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n"
      "<wsdl:definitions \r\n"
      "   xmlns:wsdl=\"http://schemas.xmlsoap.org/wsdl/\" \r\n"
      "   xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" \r\n"
      "   name=\"HalcyraLibrary\" \r\n"
      "   xmlns:soap=\"http://schemas.xmlsoap.org/wsdl/soap/\" \r\n"
      "   xmlns:soapenc=\"http://schemas.xmlsoap.org/soap/encoding/\" \r\n"
      "   xmlns:mime=\"http://schemas.xmlsoap.org/wsdl/mime/\"\r\n"
      "   targetNamespace=\"http://ws.example/HalcyraService/\" \r\n"
      "   xmlns:tns=\"http://ws.example/HalcyraService/\" \r\n"
      ">\r\n"
      "   <wsdl:types>\r\n"
      "      <xs:schema targetNamespace=\"http://ws.example/HalcyraService/\" elementFormDefault=\"qualified\">\r\n"
      "         <xs:complexType name=\"THalcyraResponse\">\r\n"
      "            <xs:sequence>\r\n"
      "               <xs:element name=\"RESPONSE_ID\" type=\"xs:string\">\r\n"
      "               </xs:element>\r\n";
  EXPECT_EQ(wsdl.substr(0, head.size()), head);
  // This block sits in the middle of the document, so it is searched for instead of compared at a
  // position. The n1 prefix is declared on the very element that uses it, not at the root.
  const std::string array =
      "         <xs:complexType name=\"THalcyraDocuments\">\r\n"
      "            <xs:complexContent>\r\n"
      "               <xs:restriction base=\"soapenc:Array\">\r\n"
      "                  <xs:sequence />\r\n"
      "                  <xs:attribute ref=\"soapenc:arrayType\" n1:arrayType=\"tns:THalcyraDocument[]\" "
      "xmlns:n1=\"http://schemas.xmlsoap.org/wsdl/\" />\r\n"
      "               </xs:restriction>\r\n"
      "            </xs:complexContent>\r\n"
      "         </xs:complexType>\r\n";
  EXPECT_NE(wsdl.find(array), std::string::npos);
  // GetServerDateTime takes no parameters, yet its request message is still written, with no parts
  // in it. The next operation's messages follow without a gap.
  const std::string messages =
      "   <wsdl:message name=\"HalcyraService___GetServerDateTimeRequest\">\r\n"
      "   </wsdl:message>\r\n"
      "   <wsdl:message name=\"HalcyraService___GetServerDateTimeResponse\">\r\n"
      "      <wsdl:part name=\"Result\" type=\"xs:string\" />\r\n"
      "   </wsdl:message>\r\n"
      "   <wsdl:message name=\"HalcyraService___isClaimEligibleRequest\">\r\n"
      "      <wsdl:part name=\"pUserName\" type=\"xs:string\" />\r\n";
  EXPECT_NE(wsdl.find(messages), std::string::npos);
  // The documentation lines stand at the same indent as the operation that holds them, while the
  // input and output lines are three spaces deeper.
  const std::string portType =
      "   <wsdl:portType name=\"HalcyraService\">\r\n"
      "      <wsdl:operation name=\"GetServerDateTime\">\r\n"
      "      <wsdl:documentation>\r\n"
      "      returns the server datetime in mm/dd/yyyy hh:mm:ss AM/PM format\r\n"
      "      </wsdl:documentation>\r\n"
      "         <wsdl:input message=\"tns:HalcyraService___GetServerDateTimeRequest\" />\r\n"
      "         <wsdl:output message=\"tns:HalcyraService___GetServerDateTimeResponse\" />\r\n"
      "      </wsdl:operation>\r\n";
  EXPECT_NE(wsdl.find(portType), std::string::npos);
  // Operations are indented nine spaces here but six in the port type, so the two blocks cannot
  // share one layout.
  const std::string binding =
      "   <wsdl:binding name=\"HalcyraServiceBinding\" type=\"tns:HalcyraService\">\r\n"
      "      <soap:binding style=\"rpc\" transport=\"http://schemas.xmlsoap.org/soap/http\" />\r\n"
      "         <wsdl:operation name=\"GetServerDateTime\">\r\n"
      "            <soap:operation soapAction=\"urn:HalcyraLibrary-HalcyraService#GetServerDateTime\" style=\"rpc\" />\r\n"
      "            <wsdl:input>\r\n"
      "               <soap:body use=\"encoded\" encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\" "
      "namespace=\"urn:HalcyraLibrary-HalcyraService\" />\r\n"
      "            </wsdl:input>\r\n";
  EXPECT_NE(wsdl.find(binding), std::string::npos);
  const std::string tail =
      "   <wsdl:service name=\"HalcyraService\">\r\n"
      "      <xs:annotation>\r\n"
      "         <xs:documentation>\r\n"
      "         Service HalcyraService. This service has been automatically generated using the RODL template you "
      "can find in the Templates directory.\r\n"
      "         </xs:documentation>\r\n"
      "      </xs:annotation>\r\n"
      "      <wsdl:port name=\"HalcyraServicePort\" binding=\"tns:HalcyraServiceBinding\">\r\n"
      "         <soap:address location=\"http://10.0.0.5:8098/SOAP?service=HalcyraService\" />\r\n"
      "      </wsdl:port>\r\n"
      "   </wsdl:service>\r\n"
      "</wsdl:definitions>\r\n";
  // Guards the subtraction on the next line. The sizes are unsigned, so a document shorter than
  // the tail would wrap to a huge offset and substr would throw.
  ASSERT_GE(wsdl.size(), tail.size());
  EXPECT_EQ(wsdl.substr(wsdl.size() - tail.size()), tail);
}

// The address is the request's Host and path; a custom location that is not blank replaces them.
TEST(Wsdl, AddressFollowsTheRequest) {
  struct Case {
    std::string host, path, customLocation, expected;
  };
  const std::vector<Case> cases = {
      {"10.0.0.5:8098", "/SOAP", "", "http://10.0.0.5:8098/SOAP?service=HalcyraService"},
      {"relay.local", "/SOAP", "", "http://relay.local/SOAP?service=HalcyraService"},
      {"", "/SOAP", "", "http:///SOAP?service=HalcyraService"},
      {"localhost:8098", "/SOAP/wsdl", "", "http://localhost:8098/SOAP/wsdl?service=HalcyraService"},
      {"localhost:8098", "/SOAP", "https://relay.example/soap", "https://relay.example/soap?service=HalcyraService"},
      {"localhost:8098", "/SOAP", "  \t", "http://localhost:8098/SOAP?service=HalcyraService"},
      {"h\"><x a=\"&", "/SOAP", "", "http://h\"><x a=\"&/SOAP?service=HalcyraService"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host + c.path + c.customLocation);
    test::FakeHttpTransport transport;
    transport.host = c.host;
    transport.pathInfo = c.path;
    EXPECT_EQ(AddressOf(GetWsdl(transport, {kNamespace, c.customLocation, true}).body), c.expected);
  }
  ByteStream stream;
  WsdlSettings settings{kNamespace, "", true};
  // Called directly because the helper always supplies a transport. With none, there is neither
  // host nor path, and the address shrinks to the query part.
  WriteWsdlModuleInfo(stream, nullptr, settings);
  EXPECT_EQ(AddressOf(stream.Bytes()), "?service=HalcyraService");
}

// The document is generated afresh for each request and comes out the same each time.
TEST(Wsdl, SameRequestGivesTheSameBytes) {
  EXPECT_EQ(GetWsdl().body, GetWsdl().body);
}

// Connections generate their documents at the same time from one shared contract model.
TEST(Wsdl, ParallelRequestsGetWholeDocuments) {
  // Made before the threads start, so the parallel results are compared with a document generated
  // while nothing else was running.
  const std::string expected = GetWsdl().body;
  std::vector<std::thread> threads;
  // Four threads may count at once, so the counter is atomic. It is read only after all threads
  // are joined, which also keeps the captured locals alive for as long as the threads use them.
  std::atomic<int> mismatches = 0;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i)
        if (GetWsdl().body != expected) ++mismatches;
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches, 0);
}

// The transport learns the contract document's content type and the relay's agent name.
TEST(Wsdl, MarksTheReplyAsTheContractDocumentDoes) {
  test::FakeHttpTransport transport;
  // The returned reply is ignored on purpose: the content type has to reach the transport as well
  // as the caller, and only the transport is checked here.
  GetWsdl(transport);
  EXPECT_EQ(transport.contentType, "text/xml; charset=\"utf-8\"");
  EXPECT_EQ(transport.agentName, "Relay SDK");
}

// Unknown services and schemas give the error page, UTF-16LE HTML, with the query text escaped.
TEST(Wsdl, ErrorPageForUnknownServiceOrSchema) {
  struct Case {
    std::map<std::string, std::string> query;
    std::string message;
  };
  // The messages are given as they stand in the HTML, after escaping: the quotes around X are
  // already &quot; there, and a name such as <b> must arrive as &lt;b&gt; so that it stays text.
  const std::vector<Case> cases = {
      {{{"service", "X"}}, "Invalid TargetEntity &quot;X&quot;"},
      {{{"xsd", "anything"}}, "No xsd by that name"},
      {{{"service", "<b>"}}, "Invalid TargetEntity &quot;&lt;b&gt;&quot;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    test::FakeHttpTransport transport;
    transport.query = c.query;
    Reply reply = GetWsdl(transport);
    EXPECT_EQ(reply.contentType, "text/html");
    // The whole page is compared, so nothing of a partly written contract document can precede or
    // follow the error.
    EXPECT_EQ(FromUtf16LE(reply.body),
              "<html><head><title>Error</title></head><body><font size=7>Error</font><br />"
              "An error occurred generating WSDL: " + c.message + "</body></html>");
  }
}

// The error page is UTF-16LE for any text: other scripts, characters beyond 16 bits (as
// surrogate pairs) and bytes that are not UTF-8 (as U+FFFD).
TEST(Wsdl, ErrorPageEncodesTheQueryTextAsUtf16) {
  test::FakeHttpTransport transport;
  // Three cases in one value. C3 A9 is U+00E9, giving E9 00. F0 9F 98 80 is U+1F600; less 0x10000
  // that is 0xF600, which splits into D83D and DE00, stored as 3D D8 00 DE. FF cannot start a
  // UTF-8 sequence and becomes U+FFFD, stored as FD FF.
  transport.query["service"] = "\xC3\xA9\xF0\x9F\x98\x80\xFF";
  const std::string body = GetWsdl(transport).body;
  // The length 12 is needed because the literal contains NUL bytes, and without it the string
  // would end after "&". Six characters at two bytes each make 12. FromUtf16LE is no use here, as
  // it expects every high byte to be zero.
  const std::string quote("&\0q\0u\0o\0t\0;\0", 12);
  const std::string expected = quote + std::string("\xE9\x00\x3D\xD8\x00\xDE\xFD\xFF", 8) + quote;
  EXPECT_NE(body.find(expected), std::string::npos);
}

// A service named in any letter case is accepted; with a service named, xsd is not looked at.
TEST(Wsdl, ServiceParameterSelectsTheService) {
  // The contract has one service, so the document made without a query must equal the one made by
  // naming that service.
  const std::string all = GetWsdl().body;
  // In the second query xsd alone would lead to the "No xsd by that name" page; getting the
  // contract document shows that the service parameter is looked at first.
  for (const std::map<std::string, std::string>& query :
       {std::map<std::string, std::string>{{"service", "HalcyraService"}},
        std::map<std::string, std::string>{{"service", "halcyraSERVICE"}, {"xsd", "x"}}}) {
    test::FakeHttpTransport transport;
    transport.query = query;
    Reply reply = GetWsdl(transport);
    EXPECT_EQ(reply.contentType, "text/xml; charset=\"utf-8\"");
    EXPECT_EQ(reply.body, all);
  }
}

// An empty namespace setting falls back to tempuri and is stored back; one without a colon
// is made a URN in the document only.
TEST(Wsdl, TargetNamespaceSetting) {
  test::FakeHttpTransport transport;
  WsdlSettings empty{"", "", true};
  ByteStream stream;
  WriteWsdlModuleInfo(stream, &transport, empty);
  // The caller's settings object now holds the fallback, so a caller that keeps it passes the same
  // namespace next time.
  EXPECT_EQ(empty.serverTargetNamespace, "http://tempuri.org/");
  EXPECT_NE(stream.Bytes().find("xmlns:tns=\"http://tempuri.org/\""), std::string::npos);

  WsdlSettings bare{"relay-ns", "", true};
  // Emptied so that the search below can only match text from the second document.
  stream.Clear();
  WriteWsdlModuleInfo(stream, &transport, bare);
  // The "urn:" prefix appears in the output alone; the setting keeps the text it was given.
  EXPECT_EQ(bare.serverTargetNamespace, "relay-ns");
  EXPECT_NE(stream.Bytes().find("targetNamespace=\"urn:relay-ns\""), std::string::npos);
}

// Wraps the given sections in a library whose name starts with "___", so that any test can show
// that this name keeps its underscores while others lose them. The caller must hold the returned
// pointer for as long as it uses the library.
std::unique_ptr<ContractLibrary> Contract(const std::string& body) {
  return ContractReader().Read("<Library Name=\"___Lib\" UID=\"{00000000-0000-0000-0000-000000000001}\">" + body +
                           "</Library>");
}

// The extra text goes before the parameters and carries such things as custom attributes. Names
// are pasted in without escaping, so they must already be valid XML.
std::string Operation(const std::string& name, const std::string& parameters, const std::string& extra = "") {
  return "<Operation Name=\"" + name + "\">" + extra + "<Parameters>" + parameters + "</Parameters></Operation>";
}

// The attributes are raw XML text such as Ancestor="Base" and may be empty. All operations land in
// a single interface named "Default".
std::string Service(const std::string& name, const std::string& attributes, const std::string& operations) {
  return "<Service Name=\"" + name + "\" " + attributes + "><Interfaces><Interface Name=\"Default\"><Operations>" +
         operations + "</Operations></Interface></Interfaces></Service>";
}

// Uses a new writer each time, so no text carries over between calls. An empty target asks for all
// services. The location is given without a query; the writer adds "?service=" and the name
// itself.
std::string Convert(const ContractLibrary& library, const std::string& target = "") {
  WsdlWriter writer;
  writer.SetLocation("http://h/SOAP");
  writer.SetTargetNamespace("urn:t");
  writer.Convert(library, target);
  return writer.Text();
}

// A plain substring test. Given several lines at once, it also proves their order and that nothing
// stands between them.
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Parameters go to the request or the response by flag; "___" is dropped from every name but
// the library's; operations of a public ancestor follow, each name once.
TEST(WsdlWriter, MessagesNamesAndInheritedOperations) {
  // A chain of three: ___Svc inherits from Base, and Base from the private Hidden. Base's "op"
  // differs from "___Op" only in case once the underscores are dropped, which sets up the
  // duplicate-name check.
  auto library = Contract(
      "<Services>" +
      Service("___Svc", "Ancestor=\"Base\"",
              Operation("___Op",
                        "<Parameter Name=\"Result\" DataType=\"Integer\" Flag=\"Result\"/>"
                        "<Parameter Name=\"___a\" DataType=\"___T\" Flag=\"In\"/>"
                        "<Parameter Name=\"b\" DataType=\"Int64\" Flag=\"Out\"/>"
                        "<Parameter Name=\"c\" DataType=\"Binary\" Flag=\"InOut\"/>")) +
      Service("Base", "Ancestor=\"Hidden\"", Operation("op", "") + Operation("Inherited", "")) +
      Service("Hidden", "Private=\"1\"", Operation("Secret", "")) + "</Services>");
  const std::string text = Convert(*library);
  EXPECT_TRUE(Has(text, "   name=\"___Lib\" \r\n"));
  // The flags decide the sides: a is In and goes to the request, b is Out and joins Result in the
  // response, c is InOut and appears in both. The "___" left in Svc___OpRequest is the separator
  // between service and operation. Inherited follows at once, because Base's "op" counts as
  // already present.
  EXPECT_TRUE(Has(text,
                  "   <wsdl:message name=\"Svc___OpRequest\">\r\n"
                  "      <wsdl:part name=\"a\" type=\"tns:T\" />\r\n"
                  "      <wsdl:part name=\"c\" type=\"xs:base64Binary\" />\r\n"
                  "   </wsdl:message>\r\n"
                  "   <wsdl:message name=\"Svc___OpResponse\">\r\n"
                  "      <wsdl:part name=\"Result\" type=\"xs:int\" />\r\n"
                  "      <wsdl:part name=\"b\" type=\"xs:long\" />\r\n"
                  "      <wsdl:part name=\"c\" type=\"xs:base64Binary\" />\r\n"
                  "   </wsdl:message>\r\n"
                  "   <wsdl:message name=\"Svc___InheritedRequest\">\r\n"));
  EXPECT_TRUE(Has(text, "soapAction=\"urn:___Lib-Svc#Op\""));
  EXPECT_FALSE(Has(text, "Svc___opRequest"));
  // The operation of a private ancestor is not handed down to Base or Svc, and Hidden itself gets
  // no messages either.
  EXPECT_FALSE(Has(text, "Secret\""));
  EXPECT_FALSE(Has(text, "<wsdl:message name=\"Hidden___SecretRequest\">"));
  EXPECT_TRUE(Has(text, "<wsdl:portType name=\"Base\">"));
  EXPECT_TRUE(Has(text, "<wsdl:message name=\"Base___opRequest\">"));

  // Only the named service gets messages, port type, binding and service; a private one gets nothing.
  const std::string one = Convert(*library, "base");
  EXPECT_FALSE(Has(one, "Svc___"));
  EXPECT_TRUE(Has(one, "<soap:address location=\"http://h/SOAP?service=Base\" />"));
  // A private service is found, in any letter case, but yields an empty text, whereas a name the
  // contract does not have throws. Callers can thus tell the two apart.
  EXPECT_EQ(Convert(*library, "HIDDEN"), "");
  EXPECT_THROW(Convert(*library, "Nope"), Exception);
}

// Schema shapes: anonymous wrappers, lax structs, inherited fields and exception forms.
TEST(WsdlWriter, SchemaShapes) {
  auto library = Contract(
      "<Structs>"
      "<Struct Name=\"Wrap\"><CustomAttributes><Anonymous Value=\"1\"/></CustomAttributes>"
      "<Elements><Element Name=\"v\" DataType=\"Decimal\"/></Elements></Struct>"
      "<Struct Name=\"NilWrap\"><CustomAttributes><Anonymous Value=\"1\"/><Nillable Value=\"1\"/></CustomAttributes>"
      "<Elements><Element Name=\"v\" DataType=\"Guid\"/></Elements></Struct>"
      "<Struct Name=\"Base\"><Elements><Element Name=\"inherited\" DataType=\"Variant\"/></Elements></Struct>"
      "<Struct Name=\"Open\" Ancestor=\"Base\"><Documentation><![CDATA[a < b & \"c\"\nsecond]]></Documentation>"
      "<CustomAttributes><lax Value=\"1\"/></CustomAttributes>"
      "<Elements><Element Name=\"w\" DataType=\"Wrap\"/><Element Name=\"n\" DataType=\"NilWrap\"/></Elements></Struct>"
      "</Structs>"
      "<Exceptions>"
      "<Exception Name=\"Child\" Ancestor=\"Parent\"><Elements><Element Name=\"x\" DataType=\"Double\"/></Elements></Exception>"
      "<Exception Name=\"Named\"><CustomAttributes><ElementName Value=\"Fault\"/></CustomAttributes><Elements/></Exception>"
      "<Exception Name=\"Typed\"><CustomAttributes><ElementName Value=\"F2\"/><ElementType Value=\"T2\"/>"
      "</CustomAttributes><Elements/></Exception>"
      "</Exceptions>");
  const std::string text = Convert(*library);
  // An anonymous struct is not written as a type. A field that refers to it takes the type of the
  // element inside it instead: w becomes xs:decimal and n, whose inner type is Guid, becomes
  // xs:string.
  EXPECT_FALSE(Has(text, "name=\"Wrap\""));
  // Own fields come first and the ancestor's are copied in after them, so no extension is written.
  // The wrapper's Nillable attribute turns the occurrence limits into nillable="1", and lax adds
  // the xs:any line, last in the sequence. The line break inside the documentation stays a bare LF
  // without an indent.
  EXPECT_TRUE(Has(text,
                  "         <xs:complexType name=\"Open\">\r\n"
                  "         <xs:annotation>\r\n"
                  "            <xs:documentation>\r\n"
                  "            a &lt; b &amp; &quot;c&quot;\nsecond\r\n"
                  "            </xs:documentation>\r\n"
                  "         </xs:annotation>\r\n"
                  "            <xs:sequence>\r\n"
                  "               <xs:element name=\"w\" type=\"xs:decimal\" minOccurs=\"0\" maxOccurs=\"1\">\r\n"
                  "               </xs:element>\r\n"
                  "               <xs:element name=\"n\" type=\"xs:string\" nillable=\"1\">\r\n"
                  "               </xs:element>\r\n"
                  "               <xs:element name=\"inherited\" type=\"xs:anyType\">\r\n"
                  "               </xs:element>\r\n"
                  "               <xs:any namespace=\"##any\" processContents=\"lax\"/>\r\n"
                  "            </xs:sequence>\r\n"));
  // Exceptions, unlike structs, refer to their ancestor through an extension, and list only their
  // own fields. The base is written from the Ancestor attribute alone, as this contract declares
  // no Parent.
  EXPECT_TRUE(Has(text,
                  "         <xs:complexType name=\"Child\">\r\n"
                  "         <xs:complexContent>\r\n"
                  "         <xs:extension base=\"tns:Parent\">\r\n"
                  "            <xs:sequence>\r\n"
                  "               <xs:element name=\"x\" type=\"xs:double\">\r\n"
                  "               </xs:element>\r\n"
                  "            </xs:sequence>\r\n"
                  "         </xs:extension>\r\n"
                  "         </xs:complexContent>\r\n"
                  "         </xs:complexType>\r\n"));
  // With only an ElementName, the exception becomes an element of that name with an unnamed type
  // inside it.
  EXPECT_TRUE(Has(text,
                  "         <xs:element name=\"Fault\">\r\n"
                  "         <xs:complexType>\r\n"
                  "            <xs:sequence>\r\n"
                  "            </xs:sequence>\r\n"
                  "         </xs:complexType>\r\n"
                  "         </xs:element>\r\n"));
  // With an ElementType as well, the type is written first under that name and the element then
  // refers to it, so both given names take the place of "Typed".
  EXPECT_TRUE(Has(text,
                  "         <xs:complexType name=\"T2\">\r\n"
                  "            <xs:sequence>\r\n"
                  "            </xs:sequence>\r\n"
                  "         </xs:complexType>\r\n"
                  "         <xs:element name=\"F2\" type=\"T2\" />\r\n"));
}

// An operation's Action attribute replaces the built action, made a URN when it has no scheme.
TEST(WsdlWriter, OperationActionAttribute) {
  // The first value has no colon and gets "urn:" in front; the second already has a scheme and is
  // left alone. In both cases the library, service and operation names drop out of the action.
  for (const auto& [action, expected] : std::vector<std::pair<std::string, std::string>>{
           {"DoIt", "urn:DoIt"}, {"http://x/DoIt", "http://x/DoIt"}}) {
    auto library = Contract("<Services>" +
                            Service("S", "", Operation("Op", "", "<CustomAttributes><Action Value=\"" + action +
                                                                     "\"/></CustomAttributes>")) +
                            "</Services>");
    EXPECT_TRUE(Has(Convert(*library), "<soap:operation soapAction=\"" + expected + "\" style=\"rpc\" />")) << action;
  }
}

// With several services and none asked for, the reply lists them instead (UTF-16LE HTML).
TEST(WsdlWriter, SeveralServicesGiveAListPage) {
  auto library = Contract("<Services>" + Service("One", "", "") + Service("Two Words", "", "") + "</Services>");
  test::FakeHttpTransport transport;
  WsdlSettings settings{kNamespace, "http://relay/soap", true};
  // Starts with old content, so the exact comparison below also shows that none of it is left in
  // the reply.
  ByteStream stream("previous");
  // The last argument is the content type for a contract document. The list page does not use it
  // and returns text/html instead.
  EXPECT_EQ(WriteWsdlForContract(*library, stream, &transport, settings, "text/xml"), "text/html");
  EXPECT_EQ(FromUtf16LE(stream.Bytes()),
            "<html><head><title>___Lib</title></head><body><h1>___Lib</h1><ul>"
            "<li><a href=\"http://relay/soap?service=One\">One</a></li>"
            "<li><a href=\"http://relay/soap?service=Two Words\">Two Words</a></li></ul></body></html>");

  // Naming a service, in any letter case, leads from the list to that service's own document. Its
  // address writes the space in the name as "+", while the list link above keeps the space.
  transport.query["service"] = "two words";
  stream.Clear();
  EXPECT_EQ(WriteWsdlForContract(*library, stream, &transport, settings, "text/xml"), "text/xml");
  EXPECT_TRUE(Has(stream.Bytes(), "location=\"http://relay/soap?service=Two+Words\""));
  EXPECT_FALSE(Has(stream.Bytes(), "name=\"One\""));

  // With splitting off, one document describes all services, even though none was named.
  settings.splitServiceWsdls = false;
  // The service chosen in the previous step must be removed, or it would still select a single
  // service.
  transport.query.clear();
  stream.Clear();
  EXPECT_EQ(WriteWsdlForContract(*library, stream, &transport, settings, "text/xml"), "text/xml");
  EXPECT_TRUE(Has(stream.Bytes(), "<wsdl:service name=\"One\">"));
  EXPECT_TRUE(Has(stream.Bytes(), "<wsdl:service name=\"Two Words\">"));
}

}  // namespace
}  // namespace relay
