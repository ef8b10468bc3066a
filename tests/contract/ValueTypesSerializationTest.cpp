/*
 * Checks how the contract's structs travel in SOAP messages, in both directions. ResponseWith
 * writes a struct through a server message and returns the bytes, and ReadResult feeds such bytes,
 * or an envelope written by hand, to a client message and returns the struct it finds.
 * SampleResponse supplies the values that the writing and reading tests both expect, so a change
 * there must be carried into their expected texts. The contract's types have to be registered
 * while a message is read, because the class is looked up from the name in the stream.
 */
#include <gtest/gtest.h>

#include <string>

#include "contract/HalcyraLibrary_Intf.h"
#include "platform/DateTime.h"
#include "soap/SoapTestMessages.h"
#include "support/XmlTestDocument.h"

using namespace relay;
using namespace relay::test;

namespace {

// Registration is done around each test, so no test depends on what another one left registered.
class ValueTypesOnTheWire : public ::testing::Test {
 protected:
  void SetUp() override { RegisterHalcyraLibraryTypes(); }
  void TearDown() override { UnregisterHalcyraLibraryTypes(); }

  // Writing and reading pass the same type, so both sides treat THalcyraResponse as the declared
  // class of Result.
  static const TypeInfo& ResponseType() { return THalcyraResponse::StaticClassInfo().typeInfo; }

  // A server response whose Result is the given value, as bytes.
  static std::string ResponseWith(const std::unique_ptr<ComplexType>& result,
                                  XmlSerializationOptions options = kRelaySerializationOptions) {
    auto clone = CloneOf(*ServerMessage());
    clone->SetSerializationOptions(options);
    clone->InitializeResponse(nullptr, "HalcyraLibrary", "HalcyraService", "GetResponseResponse");
    // The address of the owning pointer is passed, not the object's, so a nil struct can be handed
    // over as a pointer that holds null.
    clone->Write("Result", ResponseType(), &result, 0);
    return Written(*clone);
  }

  static std::unique_ptr<ComplexType> ReadResult(const std::string& bytes) {
    auto client = ClientMessage();
    ByteStream stream(bytes);
    client->ReadFromStream(stream);
    // The target starts as an object of another class on purpose. A test that expects null or a
    // THalcyraResponse then proves that Read replaced the old value, since an untouched target
    // would still be a document.
    std::unique_ptr<ComplexType> result = std::make_unique<THalcyraDocument>();
    client->Read("Result", ResponseType(), &result, 0);
    return result;
  }

  // Returns the message of the exception that reading raises. The helper opens the NS1:R element
  // but does not close it, so body must end with the closing tag.
  static std::string ReadError(const std::string& body) {
    try {
      ReadResult(Envelope("<NS1:R xmlns:NS1=\"urn:x\">" + body));
    } catch (const Exception& e) {
      return e.Message();
    }
    // Reading without an error gives this marker, which matches no expected message and so makes
    // the comparison fail readably.
    return "(read)";
  }
};

// The fields not set here keep their defaults, which lets the writing test also cover empty
// strings and unset dates.
std::unique_ptr<ComplexType> SampleResponse() {
  auto response = std::make_unique<THalcyraResponse>();
  response->RESPONSE_ID = "R-1";
  response->ISOK = true;
  response->BALANCE_DAYS = 45;
  // The last number is in microseconds: 250000 is a quarter of a second and is written as ".25",
  // without trailing zeros.
  response->ASOFDATE = EncodeDateTime({2011, 5, 6, 10, 0, 0, 250000});
  response->PAT_LASTNAME = "Dela Cruz & Sons";
  // Amounts are integers counting ten-thousandths, so 12345678 is written as 1234.5678 and the
  // -70000 below as -7.
  response->BILL_AMOUNT = 12345678;
  response->CLAIM_AMOUNT = -70000;
  for (const char* code : {"D1", "D2"}) {
    // Add appends a new document and returns it for filling in. DESCRIPTION is left unset and is
    // expected as an empty element.
    THalcyraDocument* document = response->KOVA_DOCUMENTS()->Add();
    document->DOCUMENT_CODE = code;
    document->REMARKS = std::string("about ") + code;
  }
  return response;
}

// Empty text gives a self-closing element, as the writer does. The text is inserted as it stands,
// so the caller must pass it already escaped, for example "Dela Cruz &amp; Sons".
std::string Field(const std::string& name, const std::string& type, const std::string& text) {
  std::string open = "<" + name + " xsi:type=\"xsd:" + type + "\"";
  return text.empty() ? open + "/>" : open + ">" + text + "</" + name + ">";
}

// The id must be the number that the array's href uses for this document. The REMARKS text follows
// the pattern set in SampleResponse.
std::string DocumentElement(int id, const std::string& code) {
  return "<ro:THalcyraDocument id=\"" + std::to_string(id) + "\" xsi:type=\"ro:THalcyraDocument\">" +
         Field("DOCUMENT_CODE", "string", code) + Field("DESCRIPTION", "string", "") +
         Field("REMARKS", "string", "about " + code) + "</ro:THalcyraDocument>";
}

}  // namespace

// A response with two documents is written as the multi-reference document: the Result refers
// to the response, the response to its array, the array to each document, all in the Body.
TEST_F(ValueTypesOnTheWire, WritesTheMultiReferenceDocument) {
  std::string fields;
  // The expected text of a date that was never set: it is written as a value and not left out.
  const std::string zeroDate = "1899-12-30T00:00:00";
  struct F {
    const char *name, *type;
    std::string text;
  } table[] = {{"RESPONSE_ID", "string", "R-1"},        {"ISOK", "boolean", "true"},
               {"TRACKING_NUMBER", "string", ""},        {"BALANCE_DAYS", "int", "45"},
               {"ASOFDATE", "dateTime", "2011-05-06T10:00:00.25"}, {"PIN", "string", ""},
               {"MEMBERSHIP_TYPE", "string", ""},        {"MEM_LASTNAME", "string", ""},
               {"MEM_FIRSTNAME", "string", ""},          {"MEM_MIDDLENAME", "string", ""},
               {"MEM_SUFFIX", "string", ""},             {"MEM_BIRTHDATE", "dateTime", zeroDate},
               {"PEN", "string", ""},                    {"EMPLOYER_NAME", "string", ""},
               {"PATIENTIS", "string", ""},              {"PAT_LASTNAME", "string", "Dela Cruz &amp; Sons"},
               {"PAT_FIRSTNAME", "string", ""},          {"PAT_MIDDLENAME", "string", ""},
               {"PAT_SUFFIX", "string", ""},             {"PAT_BIRTHDATE", "dateTime", zeroDate},
               {"DATE_ADMISSION", "dateTime", zeroDate}, {"DATE_DISCHARGE", "dateTime", zeroDate},
               {"KOVA_DOCUMENTS", "", ""},               {"MAILING_ADDRESS", "string", ""},
               {"ZIPCODE", "string", ""},                {"PAT_GENDER", "string", ""},
               {"BILL_AMOUNT", "double", "1234.5678"},   {"CLAIM_AMOUNT", "double", "-7"}};
  // An empty type marks the one field that is not a simple value. The array is written as a
  // reference to element 1, and its content follows later in the Body.
  for (const F& f : table)
    fields += f.type[0] ? Field(f.name, f.type, f.text) : std::string("<KOVA_DOCUMENTS href=\"#1\"/>");

  std::string written = ResponseWith(SampleResponse());
  auto doc = ParseXml(written);
  // Ids are given in the order the objects are met: 0 for the response, 1 for its array, 2 and 3
  // for the documents. The whole Body is compared as text, so element order, attribute order and
  // the choice of prefixes are all fixed by this test.
  EXPECT_EQ(doc->RootElement().FindChild("SOAP-ENV:Body").Xml(),
            "<SOAP-ENV:Body SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\" xmlns:ro=\"" +
                std::string(kServerNamespace) + "\"><NS1:GetResponseResponse xmlns:NS1=\"" + kServerNamespace +
                "\"><Result href=\"#0\"/></NS1:GetResponseResponse>"
                "<ro:THalcyraResponse id=\"0\" xsi:type=\"ro:THalcyraResponse\">" +
                fields +
                "</ro:THalcyraResponse><ro:THalcyraDocuments id=\"1\" xsi:type=\"SOAP-ENC:Array\" "
                "SOAP-ENC:arrayType=\"ro:THalcyraDocument[2]\"><THalcyraDocument href=\"#2\"/>"
                "<THalcyraDocument href=\"#3\"/></ro:THalcyraDocuments>" +
                DocumentElement(2, "D1") + DocumentElement(3, "D2") + "</SOAP-ENV:Body>");
}

// The multi-reference document reads back into an equal response.
TEST_F(ValueTypesOnTheWire, ReadsTheResponseBackEqual) {
  std::unique_ptr<ComplexType> read = ReadResult(ResponseWith(SampleResponse()));
  // The cast fails if the placeholder document from ReadResult is still there, and the assertion
  // then stops the test before the pointer is used.
  auto* response = dynamic_cast<THalcyraResponse*>(read.get());
  ASSERT_NE(response, nullptr);
  EXPECT_EQ(response->RESPONSE_ID, "R-1");
  EXPECT_TRUE(response->ISOK);
  EXPECT_EQ(response->BALANCE_DAYS, 45);
  // The date goes through text and back into a floating-point value, so it is compared with a
  // small tolerance. The amounts are integers and must match exactly.
  EXPECT_NEAR(response->ASOFDATE, EncodeDateTime({2011, 5, 6, 10, 0, 0, 250000}), 1e-10);
  EXPECT_EQ(response->PAT_LASTNAME, "Dela Cruz & Sons");
  EXPECT_EQ(response->BILL_AMOUNT, 12345678);
  EXPECT_EQ(response->CLAIM_AMOUNT, -70000);
  ASSERT_EQ(response->KOVA_DOCUMENTS()->Count(), 2);
  EXPECT_EQ(response->KOVA_DOCUMENTS()->Items(1)->DOCUMENT_CODE, "D2");
  EXPECT_EQ(response->KOVA_DOCUMENTS()->Items(1)->REMARKS, "about D2");
}

// Many documents come back whole and in order.
TEST_F(ValueTypesOnTheWire, RoundTripsManyDocuments) {
  auto response = std::make_unique<THalcyraResponse>();
  // With 50 documents the ids run from 2 to 51, so references such as "#1" and "#10" must be told
  // apart by their full text.
  for (int i = 0; i < 50; ++i) response->KOVA_DOCUMENTS()->Add()->DOCUMENT_CODE = "D" + std::to_string(i);
  std::unique_ptr<ComplexType> sent = std::move(response);
  std::unique_ptr<ComplexType> read = ReadResult(ResponseWith(sent));
  THalcyraDocuments* documents = dynamic_cast<THalcyraResponse&>(*read).KOVA_DOCUMENTS();
  ASSERT_EQ(documents->Count(), 50);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(documents->Items(i)->DOCUMENT_CODE, "D" + std::to_string(i));
}

// A nil struct writes no element at all and reads back as nil.
TEST_F(ValueTypesOnTheWire, WritesNothingForANilStruct) {
  std::string written = ResponseWith(nullptr);
  EXPECT_NE(written.find("<NS1:GetResponseResponse xmlns:NS1=\"" + std::string(kServerNamespace) + "\"/>"),
            std::string::npos);
  // Null here means that the missing element cleared the target, which ReadResult had filled
  // beforehand.
  EXPECT_EQ(ReadResult(written), nullptr);
}

// Without strict order the fields go in byte order of their names.
TEST_F(ValueTypesOnTheWire, WritesFieldsInNameOrderWhenNotStrict) {
  // Clears a single flag and keeps the relay's other options, so the order of the fields is the
  // setting under test.
  auto doc = ParseXml(ResponseWith(SampleResponse(), kRelaySerializationOptions & ~xsoStrictStructureFieldOrder));
  XMLNode response = doc->RootElement().FindChild("SOAP-ENV:Body").FindChild("ro:THalcyraResponse");
  std::string names;
  for (XMLNode field = response.FirstChild(); field; field = field.NextSibling())
    names += std::string(field.Name()) + " ";
  // Strict order would begin with RESPONSE_ID, so this prefix is what shows that the names were
  // sorted.
  EXPECT_TRUE(names.starts_with("ASOFDATE BALANCE_DAYS BILL_AMOUNT CLAIM_AMOUNT DATE_ADMISSION ")) << names;
  // In byte order the capital letters come before the underscore: at the fourth character "B" is
  // 0x42 and "_" is 0x5F. A comparison that ignored case by using small letters would put
  // MEM_BIRTHDATE first.
  EXPECT_LT(names.find("MEMBERSHIP_TYPE"), names.find("MEM_BIRTHDATE"));
  EXPECT_LT(names.find("PATIENTIS"), names.find("PAT_BIRTHDATE"));
}

// Fields are found by name in any order, array items by position whatever their names, and
// multi-reference elements may sit next to their reference.
TEST_F(ValueTypesOnTheWire, ReadsFieldsByNameAndItemsByPosition) {
  // The class name and zipcode are in small letters, so both are matched without regard to case.
  // The array's element sits between the fields of Result, its first item is written in place, and
  // its second points on to an element outside the call. Following "#d" and then "#e" leads to the
  // document with code "c2".
  std::unique_ptr<ComplexType> read = ReadResult(Envelope(
      "<NS1:R xmlns:NS1=\"urn:x\"><Result xsi:type=\"ro:thalcyraresponse\"><zipcode>1000</zipcode>"
      "<KOVA_DOCUMENTS href=\"#d\"/><ro:X id=\"d\">\n  <first><REMARKS>r1</REMARKS></first>\n"
      "  <second href=\"#e\"/></ro:X><RESPONSE_ID>R</RESPONSE_ID></Result></NS1:R>"
      "<ro:Y id=\"e\"><DOCUMENT_CODE>c2</DOCUMENT_CODE></ro:Y>"));
  auto* response = dynamic_cast<THalcyraResponse*>(read.get());
  ASSERT_NE(response, nullptr);
  EXPECT_EQ(response->ZIPCODE, "1000");
  EXPECT_EQ(response->RESPONSE_ID, "R");
  // The line breaks and spaces around the items must not count as items.
  ASSERT_EQ(response->KOVA_DOCUMENTS()->Count(), 2);
  EXPECT_EQ(response->KOVA_DOCUMENTS()->Items(0)->REMARKS, "r1");
  EXPECT_EQ(response->KOVA_DOCUMENTS()->Items(1)->DOCUMENT_CODE, "c2");
}

// xsi:type must name a registered class of the expected family; a nil or missing value is nil.
TEST_F(ValueTypesOnTheWire, ChecksTheClassInTheStream) {
  // The prefix is dropped before the lookup, so the message names the bare class.
  EXPECT_EQ(ReadError("<Result xsi:type=\"ro:TUnknown\"/></NS1:R>"), "Unknown class \"TUnknown\" found in stream.");
  // This class is registered, so the lookup succeeds and the check against the declared type is
  // what refuses it.
  EXPECT_EQ(ReadError("<Result xsi:type=\"ro:THalcyraDocument\"/></NS1:R>"),
            "Unexpected class found in stream; class \"THalcyraDocument\" does not descend from \"THalcyraResponse\".");
  EXPECT_EQ(ReadResult(Envelope("<NS1:R xmlns:NS1=\"urn:x\"><Result xsi:nil=\"true\"/></NS1:R>")), nullptr);
  // A reference without a target is read as nil and raises no error.
  EXPECT_EQ(ReadResult(Envelope("<NS1:R xmlns:NS1=\"urn:x\"><Result href=\"#404\"/></NS1:R>")), nullptr);
  EXPECT_EQ(ReadResult(Envelope("<NS1:R xmlns:NS1=\"urn:x\"/>")), nullptr);
}
