#include <gtest/gtest.h>

#include <string>

#include "platform/Exceptions.h"
#include "soap/XmlDocument.h"
#include "support/XmlTestDocument.h"

using namespace relay;
using relay::test::ParseXml;

namespace {

std::string LoadError(const std::string& bytes) {
  XMLDocument document;
  ByteStream stream(bytes);
  try {
    document.Load(stream);
  } catch (const EXMLDocError& e) {
    return e.Message();
  }
  return "(loaded)";
}

}  // namespace

// A node's namespace comes from the nearest declaration of its prefix, or of the default
// namespace for an unprefixed name; a redeclaration further down wins.
TEST(XmlDocument, ResolvesNamespacesFromTheDeclarationsInScope) {
  auto doc = ParseXml(
      "<e:Envelope xmlns:e='urn:env' xmlns='urn:default'>"
      "<e:Body xmlns:e='urn:inner'><plain/><x:unknown/><q:Call xmlns:q='urn:call'/></e:Body>"
      "<other xml:lang='en'/></e:Envelope>");
  XMLNode envelope = doc->RootElement();
  XMLNode body = envelope.FirstChild();
  EXPECT_EQ(envelope.NamespaceURI(), "urn:env");
  EXPECT_EQ(body.NamespaceURI(), "urn:inner");
  EXPECT_EQ(body.Child(0).NamespaceURI(), "urn:default");
  EXPECT_EQ(body.Child(1).NamespaceURI(), "");
  EXPECT_EQ(body.Child(2).NamespaceURI(), "urn:call");
  EXPECT_EQ(body.Child(2).Prefix(), "q");
  EXPECT_EQ(body.Child(2).LocalName(), "Call");
  EXPECT_EQ(body.Child(2).Name(), "q:Call");
}

// Attributes are listed in document order, namespace declarations among them.
TEST(XmlDocument, ListsAttributesInDocumentOrderWithDeclarations) {
  auto doc = ParseXml("<NS1:Call xmlns:NS1='urn:x' a='1' xsi:type='t' xmlns='urn:d'/>");
  XMLNode call = doc->RootElement();
  ASSERT_EQ(call.AttributeCount(), 4u);
  EXPECT_EQ(call.Attribute(0).Name(), "xmlns:NS1");
  EXPECT_EQ(call.Attribute(0).Value(), "urn:x");
  EXPECT_EQ(call.Attribute(2).LocalName(), "type");
  EXPECT_EQ(call.Attribute(3).Name(), "xmlns");
  EXPECT_TRUE(call.Attribute(4).IsNull());
  EXPECT_EQ(call.AttributeValueOrDefault("xsi:type"), "t");
  EXPECT_EQ(call.AttributeValueOrDefault("type", "none"), "none");
  EXPECT_TRUE(call.HasAttributeValue("a", "1"));
  EXPECT_FALSE(call.HasAttributeValue("a", "2"));
}

// Whitespace between elements and comments survive loading as nodes of their own.
TEST(XmlDocument, KeepsWhitespaceTextAndCommentsAsNodes) {
  auto doc = ParseXml("<a>\n  <!-- note -->\n  <b> x </b><![CDATA[<c>]]></a>");
  XMLNode a = doc->RootElement();
  ASSERT_EQ(a.ChildCount(), 5u);
  EXPECT_EQ(a.Child(0).Name(), "#text");
  EXPECT_EQ(a.Child(0).Text(), "\n  ");
  EXPECT_EQ(a.Child(1).Name(), "#comment");
  EXPECT_EQ(a.Child(1).LocalName(), "#comment");
  EXPECT_EQ(a.Child(1).Text(), " note ");
  EXPECT_EQ(a.Child(3).Text(), " x ");
  EXPECT_EQ(a.Child(4).Name(), "#cdata-section");
  EXPECT_EQ(a.ChildNodes().Count(), 5u);
  EXPECT_EQ(a.FindChild("b"), a.Child(3));
  // The comment is not character data, so it is not part of the element's text.
  EXPECT_EQ(a.Text(), "\n  \n   x <c>");
}

// Setting a text replaces the content; the CDATA markers make a CDATA section, markup is
// escaped on output and restored on reading.
TEST(XmlDocument, SetsTextWithTheCDataRuleAndEscaping) {
  struct Case {
    std::string text, written, readBack;
  } cases[] = {
      {"plain", "<v>plain</v>", "plain"},
      {"<![CDATA[a<b]]>", "<v><![CDATA[a<b]]></v>", "a<b"},
      {"a < b & c > d", "<v>a &lt; b &amp; c &gt; d</v>", "a < b & c > d"},
      {"<![CDATA[x]]]]>", "<v><![CDATA[x]]]]></v>", "x]]"},
      {"<![CDATA[]]>", "<v><![CDATA[]]></v>", ""},
      {"", "<v/>", ""},
      {"bad \xFF byte", "<v>bad \xEF\xBF\xBD byte</v>", "bad \xEF\xBF\xBD byte"},
  };
  for (const Case& c : cases) {
    XMLDocument doc;
    doc.Reset("v");
    XMLNode v = doc.RootElement();
    v.AppendElement("old").SetText("gone");
    v.SetText(c.text);
    EXPECT_EQ(v.Xml(), c.written) << c.text;
    auto reread = ParseXml(doc.SaveToString());
    EXPECT_EQ(reread->RootElement().Text(), c.readBack) << c.text;
  }
}

// A written document holds exactly the elements and attributes appended, in order, after the
// declaration: the namespace argument adds no declaration of its own.
TEST(XmlDocument, WritesOnlyWhatTheWriterAppends) {
  XMLDocument doc;
  doc.Reset("SOAP-ENV:Envelope");
  XMLNode envelope = doc.RootElement();
  envelope.SetAttribute("xmlns:SOAP-ENV", "urn:env");
  XMLNode body = envelope.AppendElement("SOAP-ENV:Body", "urn:env");
  XMLNode call = body.AppendElement("NS1:Call", "urn:call");
  call.SetAttribute("xmlns:NS1", "urn:call");
  call.AppendElement("Result").SetAttribute("n", 0);
  call.SetAttribute("xmlns:NS1", "urn:replaced");
  EXPECT_EQ(doc.SaveToString(),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?><SOAP-ENV:Envelope xmlns:SOAP-ENV=\"urn:env\">"
            "<SOAP-ENV:Body><NS1:Call xmlns:NS1=\"urn:replaced\"><Result n=\"0\"/></NS1:Call></SOAP-ENV:Body>"
            "</SOAP-ENV:Envelope>");
  EXPECT_EQ(call.NamespaceURI(), "urn:replaced");
  EXPECT_EQ(call.FirstChild().NamespaceURI(), "");
  EXPECT_EQ(call.RootElement(), envelope);
}

// Saving appends at the stream's position; loading always starts from the beginning.
TEST(XmlDocument, SavesAtTheStreamPositionAndLoadsFromTheStart) {
  XMLDocument doc;
  doc.Reset("a");
  ByteStream stream;
  stream.Write("..");
  doc.Save(stream);
  EXPECT_EQ(stream.Bytes(), "..<?xml version=\"1.0\" encoding=\"utf-8\"?><a/>");

  ByteStream in("\xEF\xBB\xBF<r>\xC3\xA9</r>");
  in.SetPosition(5);
  doc.Load(in);
  EXPECT_EQ(doc.RootElement().Text(), "\xC3\xA9");
}

// Everything the parser cannot or may not accept fails with the reason, line and position.
TEST(XmlDocument, RefusesMalformedAndForbiddenInput) {
  struct Case {
    std::string bytes;
    std::string reasonPart;
    int line, position;
  } cases[] = {
      {"", "No document element", 1, 1},
      {"  \n ", "No document element", 2, 2},
      {"<a><b></a>", "mismatch", 1, 9},
      {"<a>\n<b>", "mismatch", 2, 3},
      {"<a>caf\xE9</a>", "UTF-8", 1, 7},
      {"<a>\xC0\xAF</a>", "UTF-8", 1, 4},
      {"<a>\xED\xA0\x80</a>", "UTF-8", 1, 4},
      {"<a>x\x01</a>", "character", 1, 5},
      {std::string("<a>\n\n  x\0y</a>", 13), "character", 3, 4},
      {"<!DOCTYPE a [<!ENTITY e \"boom\">]><a>&e;</a>", "Document type", 1, 1},
      {"<?xml version=\"1.0\"?>\n<!DOCTYPE a SYSTEM \"file:///etc/passwd\"><a/>", "Document type", 2, 1},
      {"<a>&e;</a>", "undefined entity", 1, 4},
      {"<a>&#xZZ;</a>", "undefined entity", 1, 4},
      {"<a>ab&#0;cd</a>", "character a document may not hold", 1, 6},
      {"<a x=\"&#8;\"/>", "character a document may not hold", 1, 7},
      {"<a>&#x1F;</a>", "character a document may not hold", 1, 4},
      {"<a>&#xD800;</a>", "character a document may not hold", 1, 4},
      {"<a>&#57343;</a>", "character a document may not hold", 1, 4},
      {"<a>&#xFFFE;</a>", "character a document may not hold", 1, 4},
      {"<a>&#x110000;</a>", "character a document may not hold", 1, 4},
      {"<a>&#x0000000000000000000041;&#99999999999999999999;</a>", "character a document may not hold", 1, 30},
      {"<a/><b/>", "one top level element", 1, 6},
      {"<a/><?xml version=\"1.0\"?>", "declaration", 1, 7},
      {"<a/>tail", "top level", 1, 5},
      {"<!-- only a comment -->", "No document element", 1, 24},
  };
  for (const Case& c : cases) {
    std::string error = LoadError(c.bytes);
    SCOPED_TRACE(c.bytes);
    EXPECT_TRUE(error.starts_with("Cannot load XML document.\rReason: ")) << error;
    EXPECT_NE(error.find(c.reasonPart), std::string::npos) << error;
    EXPECT_TRUE(error.ends_with("\rLine: " + std::to_string(c.line) + "\rPosition: " + std::to_string(c.position)))
        << error;
  }
}

// Character references and the predefined entities are still read, also beside a "&" that a
// comment or CDATA section may hold, and references to the edges of the allowed ranges.
TEST(XmlDocument, AcceptsPredefinedEntitiesAndCharacterReferences) {
  auto doc = ParseXml("<a>&lt;&amp;&#65;&#x42;<!-- & &#0; --><![CDATA[&#0;]]></a>");
  EXPECT_EQ(doc->RootElement().Text(), "<&AB&#0;");
  doc = ParseXml("<a>&#9;&#xA;&#xD;&#x20;&#xD7FF;&#xE000;&#xFFFD;&#x10000;&#x10FFFF;</a>");
  EXPECT_EQ(doc->RootElement().Text(),
            "\t\n\r \xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBD\xF0\x90\x80\x80\xF4\x8F\xBF\xBF");
}

// A failed load leaves an empty document, and asking it for its root says so.
TEST(XmlDocument, FailedLoadLeavesNoRootElement) {
  XMLDocument doc;
  doc.Reset("a");
  EXPECT_FALSE(doc.TryParse("<broken").ok);
  try {
    doc.RootElement();
    ADD_FAILURE();
  } catch (const EXMLDocError& e) {
    EXPECT_EQ(e.Message(), "DOMElement is NIL");
  }
  EXPECT_THROW(doc.ParseText("<x"), EXMLDocError);
}

// 100 000 nested elements load, give their text, save and free without exhausting the stack.
TEST(XmlDocument, HandlesVeryDeepNesting) {
  constexpr int kDepth = 100000;
  std::string xml;
  for (int i = 0; i < kDepth; ++i) xml += "<d>";
  xml += "x";
  for (int i = 0; i < kDepth; ++i) xml += "</d>";
  XMLDocument doc;
  ByteStream stream(xml);
  doc.Load(stream);
  EXPECT_EQ(doc.RootElement().Text(), "x");
  std::string saved = doc.SaveToString();
  EXPECT_TRUE(saved.ends_with(xml));
  XMLDocument reread;
  EXPECT_TRUE(reread.TryParse(saved).ok);
  std::string truncated = xml.substr(0, kDepth * 3 + 1);
  EXPECT_NE(LoadError(truncated).find("Reason"), std::string::npos);
}

// An empty handle answers every question with nothing instead of crashing.
TEST(XmlDocument, EmptyHandlesAreSafeToAsk) {
  XMLNode none;
  EXPECT_EQ(none.Name(), "");
  EXPECT_EQ(none.LocalName(), "");
  EXPECT_EQ(none.NamespaceURI(), "");
  EXPECT_EQ(none.Text(), "");
  EXPECT_EQ(none.ChildCount(), 0u);
  EXPECT_TRUE(none.Child(0).IsNull());
  EXPECT_TRUE(none.FindChild("a").IsNull());
  EXPECT_TRUE(none.Parent().IsNull());
  EXPECT_TRUE(none.AppendElement("a").IsNull());
  EXPECT_TRUE(none.FindAttribute("a").IsNull());
  EXPECT_FALSE(none.HasAttributeValue("a", ""));
  EXPECT_TRUE(none.RootElement().IsNull());
  none.SetText("x");
  none.SetAttribute("a", "b");
}
