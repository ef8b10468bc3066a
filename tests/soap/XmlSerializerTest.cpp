#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/DateTime.h"
#include "platform/Exceptions.h"
#include "soap/SoapTestMessages.h"
#include "soap/ComplexType.h"
#include "soap/XmlSerializer.h"
#include "support/XmlTestDocument.h"

using namespace relay;
using namespace relay::test;

namespace {

// A serializer bound to the RPC element of a small envelope, as a message binds it.
struct Bound {
  explicit Bound(const std::string& call = "<call/>",
                 XmlSerializationOptions options = kRelaySerializationOptions)
      : doc(ParseXml("<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"urn:env\"><SOAP-ENV:Body xmlns:ro=\"urn:ro\">" + call +
                     "</SOAP-ENV:Body></SOAP-ENV:Envelope>")) {
    serializer.SetSerializationOptions(options);
    serializer.SetStorageRef(Call());
  }
  XMLNode Call() const { return doc->RootElement().FirstChild().FirstChild(); }
  std::string CallXml() const { return Call().Xml(); }

  std::unique_ptr<XMLDocument> doc;
  XmlSerializer serializer;
};

std::string ReadString(const std::string& call, const std::string& name) {
  Bound b(call);
  std::string value = "untouched";
  b.serializer.Read(name, TypeInfo_AnsiString, &value, -1);
  return value;
}

}  // namespace

// Each simple type is written with its xsi:type and text, and reads back to the same value.
TEST(XmlSerializer, WritesAndReadsEverySimpleType) {
  struct Case {
    const char* what;
    std::function<void(Serializer&)> write;
    std::string element;
    std::function<void(Serializer&)> readAndCheck;
  };
  std::string text = "a < b & c > d";
  std::string cdata = "<![CDATA[a<b]]>";
  bool yes = true;
  std::int32_t number = -2147483647 - 1;
  DateTime when = EncodeDateTime({2011, 5, 6, 10, 0, 0, 250000});
  Currency money = 12345678;
  Case cases[] = {
      {"string", [&](Serializer& s) { s.Write("v", TypeInfo_AnsiString, &text); },
       "<v xsi:type=\"xsd:string\">a &lt; b &amp; c &gt; d</v>",
       [&](Serializer& s) {
         std::string r;
         s.Read("v", TypeInfo_AnsiString, &r);
         EXPECT_EQ(r, text);
       }},
      {"CDATA string", [&](Serializer& s) { s.Write("v", TypeInfo_AnsiString, &cdata); },
       "<v xsi:type=\"xsd:string\"><![CDATA[a<b]]></v>",
       [&](Serializer& s) {
         std::string r;
         s.Read("v", TypeInfo_AnsiString, &r);
         EXPECT_EQ(r, "a<b");
       }},
      {"Boolean", [&](Serializer& s) { s.Write("v", TypeInfo_Boolean, &yes); },
       "<v xsi:type=\"xsd:boolean\">true</v>",
       [&](Serializer& s) {
         bool r = false;
         s.Read("v", TypeInfo_Boolean, &r);
         EXPECT_TRUE(r);
       }},
      {"Integer", [&](Serializer& s) { s.Write("v", TypeInfo_Integer, &number); },
       "<v xsi:type=\"xsd:int\">-2147483648</v>",
       [&](Serializer& s) {
         std::int32_t r = 0;
         s.Read("v", TypeInfo_Integer, &r);
         EXPECT_EQ(r, number);
       }},
      {"DateTime", [&](Serializer& s) { s.Write("v", TypeInfo_DateTime, &when); },
       "<v xsi:type=\"xsd:dateTime\">2011-05-06T10:00:00.25</v>",
       [&](Serializer& s) {
         DateTime r = 0;
         s.Read("v", TypeInfo_DateTime, &r);
         EXPECT_NEAR(r, when, 1e-10);
       }},
      {"Currency", [&](Serializer& s) { s.Write("v", TypeInfo_Currency, &money); },
       "<v xsi:type=\"xsd:double\">1234.5678</v>",
       [&](Serializer& s) {
         Currency r = 0;
         s.Read("v", TypeInfo_Currency, &r);
         EXPECT_EQ(r, money);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bound b;
    c.write(b.serializer);
    EXPECT_EQ(b.CallXml(), "<call>" + c.element + "</call>");
    Bound reread("<call>" + c.element + "</call>");
    c.readAndCheck(reread.serializer);
  }
}

// Without xsi types when untyped; a leading "___" is dropped from names.
TEST(XmlSerializer, AppliesTheElementRule) {
  Bound untyped("<call/>", kRelaySerializationOptions | xsoSendUntyped);
  std::string value = "x";
  untyped.serializer.Write("___type", TypeInfo_AnsiString, &value);
  EXPECT_EQ(untyped.CallXml(), "<call><type>x</type></call>");
}

// Elements are found by local name in any case and under any prefix, the first of several;
// references are followed up the tree; what is missing reads as the type's default.
TEST(XmlSerializer, FindsValuesByTheLookupRule) {
  struct Case {
    const char* what;
    std::string call;
    std::string expected;
  } cases[] = {
      {"other case", "<call><PUSERNAME>a</PUSERNAME></call>", "a"},
      {"any prefix", "<call><p:pUserName xmlns:p=\"urn:p\">b</p:pUserName></call>", "b"},
      {"first of two", "<call><pUserName>1</pUserName><pUserName>2</pUserName></call>", "1"},
      {"absent", "<call><other>x</other></call>", ""},
      {"href to the Body", "<call><pUserName href=\"#7\"/></call><x id=\"7\">ref</x>", "ref"},
      {"href to a child", "<call><pUserName href=\"#1\"><y id=\"1\">inner</y></pUserName></call>", "inner"},
      {"href pointing nowhere", "<call><pUserName href=\"#9\"/></call><x id=\"7\">ref</x>", ""},
      {"line ends normalised", "<call><pUserName>a\r\nb</pUserName></call>", "a\nb"},
      {"escapes restored", "<call><pUserName>&lt;&amp;&gt;</pUserName></call>", "<&>"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadString(c.call, "pUserName"), c.expected) << c.what;

  Bound absent("<call/>");
  bool flag = true;
  std::int32_t number = 5;
  absent.serializer.Read("Result", TypeInfo_Boolean, &flag);
  absent.serializer.Read("n", TypeInfo_Integer, &number);
  EXPECT_FALSE(flag);
  EXPECT_EQ(number, 0);
}

// In a crowded Body the first element carrying an id is still the one a reference finds.
TEST(XmlSerializer, ResolvesReferencesAmongManySiblings) {
  std::string siblings;
  for (int i = 0; i < 40; ++i) siblings += "<x id=\"" + std::to_string(i % 20) + "\">v" + std::to_string(i) + "</x>";
  EXPECT_EQ(ReadString("<call><p href=\"#17\"/></call>" + siblings, "p"), "v17");
  EXPECT_EQ(ReadString("<call><p href=\"#20\"/></call>" + siblings, "p"), "");
}

// Boolean texts are names in any case, with or without the type prefix, or 1 and 0.
TEST(XmlSerializer, ReadsBooleansByTheirRules) {
  struct Case {
    const char* text;
    bool value;
  } cases[] = {{"true", true}, {"FALSE", false}, {"True", true}, {"Boolean_True", true}, {"boolean_false", false},
               {"1", true},    {"0", false}};
  for (const Case& c : cases) {
    Bound b(std::string("<call><Result xsi:type=\"xsd:boolean\">") + c.text + "</Result></call>");
    bool value = !c.value;
    b.serializer.Read("Result", TypeInfo_Boolean, &value);
    EXPECT_EQ(value, c.value) << c.text;
  }
  for (const char* bad : {"yes", "", " true", "2"}) {
    Bound b(std::string("<call><Result>") + bad + "</Result></call>");
    bool value = false;
    try {
      b.serializer.Read("Result", TypeInfo_Boolean, &value);
      ADD_FAILURE() << bad;
    } catch (const EROException& e) {
      EXPECT_EQ(e.Message(), "The value \"-1\" for parameter \"Result\" of \"Boolean\" type is invalid");
    }
  }
}

// Numbers that are not numbers raise the conversion error; values already read stay.
TEST(XmlSerializer, RaisesConversionErrorsForBadNumbers) {
  Bound b("<call><a>7</a><b>seven</b><c>1.2.3</c><d>2011-99-01T00:00:00</d></call>");
  std::int32_t a = 0, bad = 0;
  Currency c = 0;
  DateTime d = 0;
  b.serializer.Read("a", TypeInfo_Integer, &a);
  EXPECT_THROW(b.serializer.Read("b", TypeInfo_Integer, &bad), EConvertError);
  EXPECT_THROW(b.serializer.Read("c", TypeInfo_Currency, &c), EConvertError);
  EXPECT_THROW(b.serializer.Read("d", TypeInfo_DateTime, &d), EConvertError);
  EXPECT_EQ(a, 7);
}

// A type without a writer or reader is refused with its kind's name.
TEST(XmlSerializer, RefusesUnsupportedTypes) {
  const TypeInfo record{TypeKind::tkRecord, "TSomeRecord"};
  const TypeInfo enumeration{TypeKind::tkEnumeration, "TColour"};
  Bound b;
  int value = 0;
  for (const TypeInfo* type : {&record, &enumeration}) {
    try {
      b.serializer.Write("v", *type, &value);
      ADD_FAILURE();
    } catch (const EROUnknownType& e) {
      EXPECT_EQ(e.Message(), std::string("Type \"") + TypeKindName(type->kind) + "\" not supported");
    }
    EXPECT_THROW(b.serializer.Read("v", *type, &value), EROUnknownType);
  }
}

// A namespace gets one "v<n>" declaration on the root the first time and prefixes every
// element written; "*" writes unprefixed and an empty value changes nothing.
TEST(XmlSerializer, PrefixesElementsWithTheCurrentNamespace) {
  Bound b;
  std::string value = "x";
  b.serializer.SetCurrentNamespace("urn:first");
  b.serializer.Write("a", TypeInfo_AnsiString, &value);
  b.serializer.SetCurrentNamespace("urn:second");
  b.serializer.SetCurrentNamespace("urn:first");
  b.serializer.SetCurrentNamespace("");
  b.serializer.Write("b", TypeInfo_AnsiString, &value);
  b.serializer.SetCurrentNamespace("*");
  b.serializer.Write("c", TypeInfo_AnsiString, &value);
  EXPECT_EQ(b.CallXml(),
            "<call><v1:a xsi:type=\"xsd:string\">x</v1:a><v1:b xsi:type=\"xsd:string\">x</v1:b>"
            "<c xsi:type=\"xsd:string\">x</c></call>");
  XMLNode root = b.doc->RootElement();
  EXPECT_EQ(root.AttributeValueOrDefault("xmlns:v1"), "urn:first");
  EXPECT_EQ(root.AttributeValueOrDefault("xmlns:v2"), "urn:second");
  EXPECT_EQ(root.AttributeCount(), 3u);
  EXPECT_EQ(b.serializer.PrefixMap().size(), 2u);
}

// Array items of simple types are named after their schema type, class items after the
// item's class or, for a nil item, the item type.
TEST(XmlSerializer, NamesArrayElements) {
  XmlSerializer s;
  EXPECT_EQ(s.GetArrayElementName(TypeInfo_AnsiString, nullptr), "string");
  EXPECT_EQ(s.GetArrayElementName(TypeInfo_Integer, nullptr), "int");
  EXPECT_EQ(s.GetArrayElementName(TypeInfo_DateTime, nullptr), "dateTime");
  const ClassDescriptor someClass("TSomeStruct", &ComplexType::StaticClassInfo());
  EXPECT_EQ(s.GetArrayElementName(someClass.typeInfo, nullptr), "TSomeStruct");
}

// The message passes its typed operations to its serializer unchanged.
TEST(XmlSerializer, IsReachedThroughTheMessagesTypedOperations) {
  auto client = ClientMessage();
  client->InitializeRequest(nullptr, "HalcyraLibrary", "HalcyraService", "Op");
  std::int64_t big = 1LL << 40;
  client->WriteInt64("big", big, -1);
  client->WriteGuid("id", Guid{}, -1);
  EXPECT_EQ(client->MessageNode().Xml(),
            "<NS1:Op xmlns:NS1=\"urn:HalcyraLibrary-HalcyraService\"><big xsi:type=\"xsd:long\">1099511627776</big>"
            "<id xsi:type=\"xsd:string\">{00000000-0000-0000-0000-000000000000}</id></NS1:Op>");
  std::int64_t back = 0;
  client->ReadInt64("big", back, -1);
  EXPECT_EQ(back, big);
}
