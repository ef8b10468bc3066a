// A THalcyraResponse with 100 documents written by the server's message and read back by a
// client message, against building, saving and parsing the same document with bare pugixml.
#include <pugixml.hpp>

#include <cstdio>
#include <string>

#include "BenchRatio.h"
#include "contract/HalcyraLibrary_Intf.h"
#include "platform/DateTime.h"
#include "soap/SoapMessage.h"

using namespace relay;

namespace {

// The array type text in BuildResponseDocument spells this count out as [100], so the two have to
// change together.
constexpr int kDocuments = 100;
const char* const kNamespace = "http://ws.example.test/HalcyraService/";

// Returns the base class pointer because the benchmark passes the address of a
// std::unique_ptr<ComplexType> to Write, and reads back into a pointer of that same type.
std::unique_ptr<ComplexType> SampleResponse() {
  auto response = std::make_unique<THalcyraResponse>();
  response->RESPONSE_ID = "RESP-000123";
  response->ISOK = true;
  response->TRACKING_NUMBER = "TRK-99887766";
  response->BALANCE_DAYS = 45;
  // The last field is in microseconds: 250000 is a quarter of a second, which the hand-built
  // document writes as 10:00:00.25.
  response->ASOFDATE = EncodeDateTime({2011, 5, 6, 10, 0, 0, 250000});
  response->PIN = "190000012345";
  response->MEM_LASTNAME = "Dela Cruz";
  response->MEM_FIRSTNAME = "Juan";
  response->PAT_LASTNAME = "Dela Cruz";
  response->PAT_FIRSTNAME = "Maria";
  response->MAILING_ADDRESS = "123 Rizal Avenue, Manila";
  // The hand-built document shows the same digits with four decimals: 123456789 here is 12345.6789
  // there, and 98765432 below is 9876.5432.
  response->BILL_AMOUNT = 123456789;
  response->CLAIM_AMOUNT = 98765432;
  for (int i = 0; i < kDocuments; ++i) {
    THalcyraDocument* document = response->KOVA_DOCUMENTS()->Add();
    // Starting at 1000 keeps the codes equally long, from DOC1000 to DOC1099.
    document->DOCUMENT_CODE = "DOC" + std::to_string(1000 + i);
    document->DESCRIPTION = "Supporting document number " + std::to_string(i);
    document->REMARKS = "received";
  }
  return response;
}

void BM_MessageResponse(benchmark::State& state) {
  // The library may call this function several times while it settles the iteration count, so each
  // call registers the types before the first message is used and unregisters them after the last.
  RegisterHalcyraLibraryTypes();
  SoapMessage server;
  server.SetSerializationOptions(kRelaySerializationOptions);
  server.SetServerTargetNamespace(kNamespace);
  // One client message reads every response, while the server side is cloned for each one, so the
  // cost of a clone is part of the measured time.
  SoapMessage client;
  client.SetSerializationOptions(kRelaySerializationOptions);
  // Made before the loop, so filling the objects is not timed; only turning them into a message
  // and back is.
  std::unique_ptr<ComplexType> result = SampleResponse();
  std::size_t bytes = 0;
  for (auto _ : state) {
    CallMessagePtr message = server.Clone();
    message->InitializeResponse(nullptr, "HalcyraLibrary", "HalcyraService", "GetClaimResponse");
    message->Write("Result", THalcyraResponse::StaticClassInfo().typeInfo, &result, 0);
    message->FinalizeMessage();
    ByteStream stream;
    message->WriteToStream(stream);
    // Noted before the client reads from the stream, and reported as a counter so that the size
    // can be compared with the one from the pugixml case.
    bytes = stream.Size();
    client.ReadFromStream(stream);
    // A new empty pointer each time: the object graph read into it is freed at the end of the
    // iteration, so that release is timed too.
    std::unique_ptr<ComplexType> read;
    client.Read("Result", THalcyraResponse::StaticClassInfo().typeInfo, &read, 0);
    benchmark::DoNotOptimize(read.get());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  UnregisterHalcyraLibraryTypes();
}
BENCHMARK(BM_MessageResponse);

struct StringWriter : pugi::xml_writer {
  std::string out;
  void write(const void* data, std::size_t size) override { out.append(static_cast<const char*>(data), size); }
};

// pugixml copies the name, the attribute value and the text into the document, so callers may pass
// the c_str() of a temporary string.
pugi::xml_node Typed(pugi::xml_node parent, const char* name, const char* type, const char* text) {
  pugi::xml_node node = parent.append_child(name);
  node.append_attribute("xsi:type").set_value(type);
  node.text().set(text);
  return node;
}

// The same elements, attributes and texts the message writes, built directly.
void BuildResponseDocument(pugi::xml_document& document) {
  pugi::xml_node declaration = document.append_child(pugi::node_declaration);
  declaration.append_attribute("version").set_value("1.0");
  declaration.append_attribute("encoding").set_value("utf-8");
  pugi::xml_node envelope = document.append_child("SOAP-ENV:Envelope");
  envelope.append_attribute("xmlns:xsd").set_value("http://www.w3.org/2001/XMLSchema");
  envelope.append_attribute("xmlns:xsi").set_value("http://www.w3.org/2001/XMLSchema-instance");
  envelope.append_attribute("xmlns:HNS").set_value(kNamespace);
  envelope.append_attribute("xmlns:SOAP-ENC").set_value("http://schemas.xmlsoap.org/soap/encoding/");
  envelope.append_attribute("xmlns:SOAP-ENV").set_value("http://schemas.xmlsoap.org/soap/envelope/");
  pugi::xml_node id = envelope.append_child("SOAP-ENV:Header").append_child("HNS:ROClientID");
  id.append_attribute("SOAP-ENV:mustUnderstand").set_value("0");
  id.text().set("{0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9}");
  pugi::xml_node body = envelope.append_child("SOAP-ENV:Body");
  body.append_attribute("SOAP-ENV:encodingStyle").set_value("http://schemas.xmlsoap.org/soap/encoding/");
  body.append_attribute("xmlns:ro").set_value(kNamespace);
  pugi::xml_node call = body.append_child("NS1:GetClaimResponse");
  call.append_attribute("xmlns:NS1").set_value(kNamespace);
  // Objects are not nested where they are used: an href names the id of an element placed directly
  // in the body. Result points to #0, the response; its KOVA_DOCUMENTS points to #1, the array;
  // and the array's items point to the documents from #2 on.
  call.append_child("Result").append_attribute("href").set_value("#0");

  pugi::xml_node response = body.append_child("ro:THalcyraResponse");
  response.append_attribute("id").set_value("0");
  response.append_attribute("xsi:type").set_value("ro:THalcyraResponse");
  const char* strings[] = {"RESPONSE_ID", "TRACKING_NUMBER", "PIN", "MEMBERSHIP_TYPE", "MEM_LASTNAME",
                           "MEM_FIRSTNAME", "MEM_MIDDLENAME", "MEM_SUFFIX", "PEN", "EMPLOYER_NAME", "PATIENTIS",
                           "PAT_LASTNAME", "PAT_FIRSTNAME", "PAT_MIDDLENAME", "PAT_SUFFIX", "MAILING_ADDRESS",
                           "ZIPCODE", "PAT_GENDER"};
  for (const char* name : strings) Typed(response, name, "xsd:string", "Dela Cruz");
  Typed(response, "ISOK", "xsd:boolean", "true");
  Typed(response, "BALANCE_DAYS", "xsd:int", "45");
  for (const char* name : {"ASOFDATE", "MEM_BIRTHDATE", "PAT_BIRTHDATE", "DATE_ADMISSION", "DATE_DISCHARGE"})
    Typed(response, name, "xsd:dateTime", "2011-05-06T10:00:00.25");
  response.append_child("KOVA_DOCUMENTS").append_attribute("href").set_value("#1");
  Typed(response, "BILL_AMOUNT", "xsd:double", "12345.6789");
  Typed(response, "CLAIM_AMOUNT", "xsd:double", "9876.5432");

  pugi::xml_node array = body.append_child("ro:THalcyraDocuments");
  array.append_attribute("id").set_value("1");
  array.append_attribute("xsi:type").set_value("SOAP-ENC:Array");
  array.append_attribute("SOAP-ENC:arrayType").set_value("ro:THalcyraDocument[100]");
  // Ids 0 and 1 are taken by the response and the array, so document i has id i + 2: the first is
  // #2 and the last, i = 99, is #101. The next loop has to use the same offset, or the references
  // would name the wrong elements.
  for (int i = 0; i < kDocuments; ++i)
    array.append_child("THalcyraDocument").append_attribute("href").set_value(("#" + std::to_string(i + 2)).c_str());
  for (int i = 0; i < kDocuments; ++i) {
    pugi::xml_node document = body.append_child("ro:THalcyraDocument");
    document.append_attribute("id").set_value(std::to_string(i + 2).c_str());
    document.append_attribute("xsi:type").set_value("ro:THalcyraDocument");
    Typed(document, "DOCUMENT_CODE", "xsd:string", ("DOC" + std::to_string(1000 + i)).c_str());
    Typed(document, "DESCRIPTION", "xsd:string", ("Supporting document number " + std::to_string(i)).c_str());
    Typed(document, "REMARKS", "xsd:string", "received");
  }
}

// Does the bare XML share of the message's round trip: build, save and parse. It stops at the
// parsed tree and fills no response objects, which the message side does as well.
void BM_PugixmlBuildSaveParse(benchmark::State& state) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    // Both documents and the writer are new in each iteration, so their allocation and release
    // count, as they do for the message's stream and result.
    pugi::xml_document built;
    BuildResponseDocument(built);
    StringWriter writer;
    built.save(writer, "", pugi::format_raw, pugi::encoding_utf8);
    bytes = writer.out.size();
    pugi::xml_document parsed;
    // Keeps whitespace-only text and names the encoding outright, which spares pugixml from
    // detecting it.
    parsed.load_buffer(writer.out.data(), writer.out.size(), pugi::parse_default | pugi::parse_ws_pcdata,
                       pugi::encoding_utf8);
    // Uses the parsed tree, so the compiler cannot treat the parse as work without a result.
    benchmark::DoNotOptimize(parsed.first_child());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PugixmlBuildSaveParse);

}  // namespace

int main(int argc, char** argv) {
  // The target allows four times the bare XML time: 1.9 ms against 0.5 ms is 3.80 and passes,
  // while 2.1 ms against 0.5 ms is 4.20, which is marked as over target and makes the exit status
  // 1.
  return relay::bench::RunWithRatios(argc, argv, {{"BM_MessageResponse", "BM_PugixmlBuildSaveParse", 4.0}});
}
