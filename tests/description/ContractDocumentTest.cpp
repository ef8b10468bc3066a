// The contract document: the resource, its reader and writer, and the documentation view.
#include <gtest/gtest.h>

#include "FakeHttpTransport.h"
#include "description/ServiceDescription.h"
#include "description/ContractWriter.h"
#include "description/ContractReader.h"
#include "platform/Exceptions.h"
#include "platform/Resources.h"

namespace relay {
namespace {

// Each call makes a fresh string, so a test can edit its copy, as the documentation view test
// does, and leave the resource as it is.
std::string Rodl() { return std::string(ProgramResource("RODLFILE")); }

// A contract document around the given services and types, for the reader and writer rules.
std::string Document(const std::string& services, const std::string& types = "") {
  // Lines end in CRLF and the Services section is written out even when empty, as the writer does
  // it; KeepsEnumsAncestorsAndPrivateServices relies on this when it compares bytes. The types go
  // in after Services as they are, so they must bring their own section elements, such as Structs.
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
         "<Library Name=\"Lib\" UID=\"{00000000-0000-0000-0000-000000000001}\" Version=\"3.0\">\r\n"
         "<Services>\r\n" + services + "</Services>\r\n" + types + "</Library>\r\n";
}

std::string OperationWithParameter(const std::string& parameterAttributes) {
  // The attributes are inserted as written, so a case can misspell Flag's value or leave the
  // attribute out. The interface must be called Default, because OnlyOperation reaches the
  // operation through DefaultInterface.
  return Document(
      "<Service Name=\"S\" UID=\"{00000000-0000-0000-0000-000000000002}\"><Interfaces>"
      "<Interface Name=\"Default\" UID=\"{00000000-0000-0000-0000-000000000003}\"><Operations>"
      "<Operation Name=\"Op\" UID=\"{00000000-0000-0000-0000-000000000004}\"><Parameters>"
      "<Parameter Name=\"p\" " + parameterAttributes + " />"
      "</Parameters></Operation></Operations></Interface></Interfaces></Service>\r\n");
}

// The reference points into the library, which must outlive it. The library needs a service with a
// default interface and at least one operation: a null interface or an empty list is not checked
// here.
const ContractOperation& OnlyOperation(const ContractLibrary& library) {
  return library.Services().front().DefaultInterface()->Operations().front();
}

// /rodl serves the resource unchanged and marks the reply as UTF-8 XML from the relay.
TEST(ContractDocument, IsTheResourceWithItsContentTypeAndAgent) {
  test::FakeHttpTransport transport;
  ByteStream stream;
  // The content type is both returned and set on the transport, so the two checks of it cover
  // separate paths.
  EXPECT_EQ(WriteContractDocument(stream, &transport), "text/xml; charset=\"utf-8\"");
  EXPECT_EQ(stream.Bytes(), Rodl());
  EXPECT_EQ(transport.contentType, "text/xml; charset=\"utf-8\"");
  EXPECT_EQ(transport.agentName, "Relay SDK");

  ByteStream withoutTransport;
  // A null transport is allowed: there is no reply to mark, but the document is still written and
  // its content type still returned.
  EXPECT_EQ(WriteContractDocument(withoutTransport, nullptr), "text/xml; charset=\"utf-8\"");
  EXPECT_EQ(withoutTransport.Bytes(), Rodl());
}

// Reading the resource and writing the model again gives the resource byte for byte, so the
// resource follows the document format exactly.
TEST(ContractDocument, ResourceSurvivesReadAndWrite) {
  auto library = ContractReader().Read(Rodl());
  // Comparing bytes also covers line ends and attribute order, which a comparison of the model's
  // values would miss.
  EXPECT_EQ(ContractWriter().Convert(*library), Rodl());
}

// /doc is the resource with the stylesheet reference as its second line.
TEST(ContractDocument, DocumentationViewAddsTheStylesheetLine) {
  std::string expected = Rodl();
  const std::string line = "<?xml-stylesheet type=\"text/xsl\" href=\"/doc/xslt\"?>\r\n";
  // The first CRLF ends the XML declaration. Adding 2 steps past both of its characters, so the
  // new line starts exactly where the second line did.
  expected.insert(expected.find("\r\n") + 2, line);
  ByteStream stream;
  WriteDocumentationXml(stream);
  EXPECT_EQ(stream.Bytes(), expected);
  EXPECT_EQ(stream.Size(), Rodl().size() + line.size());
}

// The resource carries the contract: names, order, types and the documentation texts.
TEST(ContractDocument, ResourceHoldsTheContract) {
  auto library = ContractReader().Read(Rodl());
  EXPECT_EQ(library->Name(), "HalcyraLibrary");
  // UIDs are compared as text, in the form GUIDToString gives: upper-case digits inside braces.
  EXPECT_EQ(GUIDToString(library->UID()), "{FF78584A-6F45-4FA3-B98B-84D277A711B2}");
  ASSERT_EQ(library->Services().size(), 1u);
  const ContractService& service = library->Services().front();
  EXPECT_EQ(service.Name(), "HalcyraService");
  EXPECT_EQ(service.Documentation(), "");
  const ContractInterface* intf = service.DefaultInterface();
  // An assertion and not an expectation, because the pointer is dereferenced from here on.
  ASSERT_NE(intf, nullptr);
  EXPECT_EQ(GUIDToString(intf->UID()), "{91ED18DB-C8E7-43A2-8242-0E710BC45BA2}");
  EXPECT_TRUE(intf->Documentation().starts_with("Service HalcyraService. This service has been"));

  // The params number leaves out the result, which the model holds separately: GetServerDateTime
  // has 0 parameters and still returns an AnsiString.
  struct Expected { std::string name; std::size_t params; std::string result; };
  const std::vector<Expected> operations = {{"GetServerDateTime", 0, "AnsiString"},
                                            {"isClaimEligible", 27, "AnsiString"},
                                            {"QovixUpload", 4, "AnsiString"},
                                            {"GetUploadedClaimsMap", 4, "AnsiString"},
                                            {"QovixFileCheck", 4, "Boolean"}};
  // Must stop the test on a mismatch: the loop moves i on once per operation in the document, so a
  // sixth operation would read past the end of the five expected ones.
  ASSERT_EQ(intf->Count(), operations.size());
  std::size_t i = 0;
  for (const ContractOperation& operation : intf->Operations()) {
    SCOPED_TRACE(operations[i].name);
    EXPECT_EQ(operation.Name(), operations[i].name);
    EXPECT_EQ(operation.Count(), operations[i].params);
    ASSERT_NE(operation.OperationResult(), nullptr);
    EXPECT_EQ(operation.OperationResult()->Name(), "Result");
    EXPECT_EQ(operation.OperationResult()->DataType(), operations[i].result);
    // Runs 27 times for isClaimEligible and not at all for GetServerDateTime. QovixFileCheck
    // differs from the others only in its Boolean result; its parameters are AnsiString too.
    for (const ContractParam& param : operation.Params()) {
      EXPECT_EQ(param.DataType(), "AnsiString");
      EXPECT_EQ(param.Flag(), ParamFlag::fIn);
    }
    ++i;
  }
  // The lower-case name shows that the lookup ignores case. The assertion also guards the next
  // line, which dereferences the same struct found by its usual spelling.
  ASSERT_NE(library->FindStruct("thalcyraresponse"), nullptr);
  EXPECT_EQ(library->FindStruct("THalcyraResponse")->Count(), 28u);
  EXPECT_EQ(library->FindStruct("THalcyraDocument")->Count(), 3u);
  EXPECT_EQ(library->FindArray("THalcyraDocuments")->ElementType(), "THalcyraDocument");
  EXPECT_EQ(library->FindException("HalcyraException")->Count(), 2u);
}

// A documentation text of several lines keeps its line breaks inside one CDATA section.
TEST(ContractDocument, MultiLineDocumentationKeepsItsLineBreaks) {
  auto library = ContractReader().Read(Rodl());
  // The second operation is isClaimEligible, by the order that ResourceHoldsTheContract checks. A
  // change to the order of operations in the resource has to be followed here.
  const ContractOperation& eligible = *std::next(library->Services().front().DefaultInterface()->Operations().begin());
  // Stays empty when no parameter has the name, so a renamed parameter fails the comparison below.
  std::string admission;
  for (const ContractParam& param : eligible.Params())
    if (param.Name() == "pAdmissionDate") admission = param.Documentation();
  // The breaks inside the text are single LFs, although the lines of the document around it end in
  // CRLF. The search in the raw resource below shows that they are stored that way and not
  // converted by the reader.
  EXPECT_EQ(admission,
            "This is a string parameter for the date of admission\n"
            "Format should be mm/dd/yyyy,\n"
            "ie if date is may 06, 2008 parameter should be 05/06/2008");
  EXPECT_NE(Rodl().find("<Documentation><![CDATA[This is a string parameter for the date of admission\n"
                        "Format should be mm/dd/yyyy,\n"),
            std::string::npos);
}

// Parameter flags are matched ignoring case; the result is kept apart from the parameters.
TEST(ContractReader, ReadsParameterFlagsIgnoringCase) {
  const std::vector<std::pair<std::string, ParamFlag>> cases = {
      {"In", ParamFlag::fIn}, {"out", ParamFlag::fOut}, {"INOUT", ParamFlag::fInOut}};
  for (const auto& [flag, expected] : cases) {
    SCOPED_TRACE(flag);
    // The spellings In, out and INOUT differ in case on purpose, so an exact comparison in the
    // reader would fail here.
    auto library = ContractReader().Read(OperationWithParameter("DataType=\"Integer\" Flag=\"" + flag + "\""));
    ASSERT_EQ(OnlyOperation(*library).Count(), 1u);
    EXPECT_EQ(OnlyOperation(*library).Params().front().Flag(), expected);
    EXPECT_EQ(OnlyOperation(*library).OperationResult(), nullptr);
  }
  // The operation's one Parameter element now becomes its result: Count goes from 1 to 0 and
  // OperationResult is no longer null.
  auto library = ContractReader().Read(OperationWithParameter("DataType=\"Integer\" Flag=\"rESULT\""));
  EXPECT_EQ(OnlyOperation(*library).Count(), 0u);
  ASSERT_NE(OnlyOperation(*library).OperationResult(), nullptr);
  EXPECT_EQ(OnlyOperation(*library).OperationResult()->DataType(), "Integer");
}

// Any other flag, or none, is refused with the flag named in the message.
TEST(ContractReader, RefusesUnknownParameterFlag) {
  for (const std::string& attributes : {std::string("DataType=\"Integer\" Flag=\"Both\""), std::string("DataType=\"Integer\"")}) {
    SCOPED_TRACE(attributes);
    try {
      ContractReader().Read(OperationWithParameter(attributes));
      // Reached only when the reader accepted the attributes. FAIL returns from the test, so a
      // failure in the first case leaves the second one unrun.
      FAIL() << "no error";
    } catch (const Exception& e) {
      // The case is told by its own text: the first must name Both, while the second has no Flag
      // attribute, which the message shows as an empty pair of quotes.
      EXPECT_EQ(e.Message(), attributes.find("Both") != std::string::npos ? "Invalid Parameter Flag \"Both\""
                                                                            : "Invalid Parameter Flag \"\"");
    }
  }
}

// "string" in any letter case reads as AnsiString; other type names stay as written.
TEST(ContractReader, SpellsStringAsAnsiString) {
  // The name widestring ends in string but stays as it is, so the whole name has to match and not
  // a part of it.
  for (const auto& [written, read] : std::vector<std::pair<std::string, std::string>>{
           {"string", "AnsiString"}, {"STRING", "AnsiString"}, {"Integer", "Integer"}, {"widestring", "widestring"}}) {
    auto library = ContractReader().Read(OperationWithParameter("DataType=\"" + written + "\" Flag=\"In\""));
    EXPECT_EQ(OnlyOperation(*library).Params().front().DataType(), read) << written;
  }
}

// Service, struct and exception attributes, custom attributes and the library namespace.
TEST(ContractReader, ReadsEntityAttributes) {
  // Child lists Other before dEFAULT, so taking the first interface would give the wrong one.
  // Struct A names its ancestor B before B appears, so the reader must accept a reference to a
  // later struct.
  auto library = ContractReader().Read(Document(
      "<Service Name=\"Base\" UID=\"{00000000-0000-0000-0000-00000000000A}\" Private=\"1\" Abstract=\"1\"><Interfaces/></Service>\r\n"
      "<Service Name=\"Child\" UID=\"{00000000-0000-0000-0000-00000000000B}\" Ancestor=\"Base\"><Interfaces>"
      "<Interface Name=\"Other\" UID=\"{00000000-0000-0000-0000-00000000000C}\"><Operations/></Interface>"
      "<Interface Name=\"dEFAULT\" UID=\"{00000000-0000-0000-0000-00000000000D}\"><Operations/></Interface>"
      "</Interfaces></Service>\r\n",
      "<Structs><Struct Name=\"A\" UID=\"{00000000-0000-0000-0000-00000000000E}\" AutoCreateParams=\"0\" Ancestor=\"B\">"
      "<CustomAttributes><Anonymous Value=\"1\" /><Soap Value=\"a&amp;b\" /></CustomAttributes><Elements/></Struct>"
      "<Struct Name=\"B\" UID=\"{00000000-0000-0000-0000-00000000000F}\" AutoCreateParams=\"yes\"><Elements/></Struct></Structs>"
      "<Exceptions><Exception Name=\"E\" UID=\"{00000000-0000-0000-0000-000000000010}\"><Elements/></Exception></Exceptions>"));
  const ContractService& base = *library->FindService("base");
  EXPECT_TRUE(base.IsPrivate());
  EXPECT_TRUE(base.Abstract());
  // An empty Interfaces element gives a null default interface, so callers have to check before
  // they use it.
  EXPECT_EQ(base.DefaultInterface(), nullptr);
  const ContractService& child = *library->FindService("CHILD");
  EXPECT_FALSE(child.IsPrivate());
  EXPECT_EQ(child.Ancestor(), "Base");
  ASSERT_NE(child.DefaultInterface(), nullptr);
  EXPECT_EQ(child.DefaultInterface()->Name(), "dEFAULT");

  const ContractStruct& a = *library->FindStruct("A");
  EXPECT_FALSE(a.AutoCreateParams());
  EXPECT_EQ(a.Ancestor(), "B");
  // Each child of CustomAttributes becomes one attribute: the element name is the key, found
  // ignoring case, and Value is its text.
  EXPECT_EQ(a.Attribute("anonymous"), "1");
  // The value is stored decoded: a&amp;b in the document is a&b in the model, and the writer has
  // to escape it again.
  EXPECT_EQ(a.Attribute("Soap"), "a&b");
  // An absent attribute gives an empty string and no error.
  EXPECT_EQ(a.Attribute("Missing"), "");
  EXPECT_TRUE(library->FindStruct("B")->AutoCreateParams());
  // Of the three forms in this document only 0 turns the setting off: yes on struct B and no
  // attribute at all on exception E both read as true.
  EXPECT_TRUE(library->FindException("e")->AutoCreateParams());
  // A is a struct, and the search for an enum does not find it: each kind has its own lookup,
  // which gives null when nothing matches.
  EXPECT_EQ(library->FindEnum("A"), nullptr);
}

// Broken documents are refused with a clear error instead of giving a half-filled model.
TEST(ContractReader, RefusesBrokenDocuments) {
  // The Library element is never closed, so this is not well-formed XML. The empty text fails in
  // the same way.
  EXPECT_THROW(ContractReader().Read("<Library Name=\"x\">"), EXMLDocError);
  EXPECT_THROW(ContractReader().Read(""), EXMLDocError);
  // Well-formed XML is not enough: a root element other than Library is refused too.
  EXPECT_THROW(ContractReader().Read("<?xml version=\"1.0\"?><Contract/>"), EXMLDocError);
  // The XML is sound here and the UID text is what cannot be converted, hence the different
  // exception type.
  EXPECT_THROW(ContractReader().Read("<Library Name=\"x\" UID=\"not a guid\"/>"), EConvertError);
}

// The writer cleans documentation so that it stays one CDATA section, and escapes attributes.
TEST(ContractWriter, CleansDocumentationAndEscapesAttributes) {
  ContractLibrary library;
  library.SetName("Lib");
  library.SetNamespace("urn:lib");
  // The control character becomes a space, ]]> becomes ]]&gt; so that it cannot end the section
  // early, and the white space at the end is cut, while the LF in the middle stays. The escape
  // \x01 ends only because l is no hex digit; a word starting with a to f would be swallowed into
  // it.
  library.SetDocumentation("first\x01line\nsecond ]]> end \t\r\n ");
  // AddStruct and AddElement return references to objects inside the library, so the setters below
  // change what the writer will see.
  ContractStruct& s = library.AddStruct();
  s.SetName("S");
  s.SetAutoCreateParams(false);
  s.SetAttribute("Soap", "a&b\"c");
  ContractTypedEntity& e = s.AddElement();
  e.SetName("F");
  e.SetDataType("Integer");

  const std::string text = ContractWriter().Convert(library);
  // Services, Enums and Arrays are written although they are empty, but Exceptions is left out.
  // The version appears without the test having set it.
  EXPECT_EQ(text,
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
            "<Library Name=\"Lib\" Namespace=\"urn:lib\" UID=\"{00000000-0000-0000-0000-000000000000}\" Version=\"3.0\">\r\n"
            "<Documentation><![CDATA[first line\nsecond ]]&gt; end]]></Documentation>\r\n"
            "<Services>\r\n</Services>\r\n"
            "<Structs>\r\n"
            "<Struct Name=\"S\" UID=\"{00000000-0000-0000-0000-000000000000}\" AutoCreateParams=\"0\">\r\n"
            "<CustomAttributes>\r\n<Soap Value=\"a&amp;b&quot;c\" />\r\n</CustomAttributes>\r\n"
            "<Elements>\r\n<Element Name=\"F\" DataType=\"Integer\">\r\n</Element>\r\n</Elements>\r\n"
            "</Struct>\r\n</Structs>\r\n"
            "<Enums>\r\n</Enums>\r\n<Arrays>\r\n</Arrays>\r\n"
            "</Library>\r\n");
  // What the writer wrote reads back to the same values.
  auto again = ContractReader().Read(text);
  // The value went out as a&amp;b&quot;c and has to come back with its ampersand and quote.
  EXPECT_EQ(again->FindStruct("S")->Attribute("Soap"), "a&b\"c");
  EXPECT_EQ(again->Namespace(), "urn:lib");
}

// Kinds this contract does not use still survive a read and a write.
TEST(ContractWriter, KeepsEnumsAncestorsAndPrivateServices) {
  // Has to be spelled exactly as the writer spells it, since the last check compares bytes: CRLF
  // after each tag, separate end tags for empty elements, Ancestor before Abstract on a service
  // and after AutoCreateParams on a struct. A change to the writer's format needs the same change
  // here.
  const std::string document = Document(
      "<Service Name=\"Base\" UID=\"{00000000-0000-0000-0000-00000000000A}\" Private=\"1\">\r\n"
      "<Interfaces>\r\n</Interfaces>\r\n</Service>\r\n"
      "<Service Name=\"Child\" UID=\"{00000000-0000-0000-0000-00000000000B}\" Ancestor=\"Base\" Abstract=\"1\">\r\n"
      "<Interfaces>\r\n</Interfaces>\r\n</Service>\r\n",
      "<Structs>\r\n"
      "<Struct Name=\"A\" UID=\"{00000000-0000-0000-0000-00000000000E}\" AutoCreateParams=\"1\" Ancestor=\"B\">\r\n"
      "<Elements>\r\n</Elements>\r\n</Struct>\r\n</Structs>\r\n"
      "<Enums>\r\n<Enum Name=\"Color\" UID=\"{00000000-0000-0000-0000-000000000011}\">\r\n"
      "<Documentation><![CDATA[Paint]]></Documentation>\r\n"
      "<EnumValues>\r\n<EnumValue Name=\"Red\">\r\n</EnumValue>\r\n<EnumValue Name=\"Blue\">\r\n</EnumValue>\r\n"
      "</EnumValues>\r\n</Enum>\r\n</Enums>\r\n"
      "<Arrays>\r\n</Arrays>\r\n");
  auto library = ContractReader().Read(document);
  ASSERT_NE(library->FindEnum("color"), nullptr);
  // Count on an enum gives the number of its values, here Red and Blue.
  EXPECT_EQ(library->FindEnum("color")->Count(), 2u);
  EXPECT_EQ(ContractWriter().Convert(*library), document);
}

}  // namespace
}  // namespace relay
