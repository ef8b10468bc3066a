// The information page and the fixed documents served beside the contract.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "description/ServiceDescription.h"
#include "platform/Resources.h"
#include "soap/XmlDocument.h"

namespace relay {
namespace {

std::string InfoPage(const std::string& basePath, const std::vector<DispatcherInfo>& dispatchers) {
  ByteStream stream;
  WriteServerInfoPage(stream, basePath, dispatchers);
  return stream.Bytes();
}

// The page names the library, links the documents and the SOAP dispatcher, and shows v0.0.0.0.
TEST(InfoPage, ListsTheSoapDispatcher) {
  const std::string page = InfoPage("/", {{"SOAP", "TROSOAPMessage"}});
  EXPECT_NE(page.find("<li><a href=\"/SOAP\">SOAP</a> <i>(TROSOAPMessage)</i></li>"), std::string::npos);
  EXPECT_NE(page.find("<title>HalcyraLibrary"), std::string::npos);
  EXPECT_NE(page.find("v0.0.0.0"), std::string::npos);
  EXPECT_NE(page.find("<a href=\"/doc\">View full documentation</a>"), std::string::npos);
  EXPECT_NE(page.find("<a href=\"/rodl\">View RODL</a>"), std::string::npos);
  EXPECT_NE(page.find("src=\"/favicon.ico\""), std::string::npos);
  EXPECT_NE(page.find("Available Dispatchers:"), std::string::npos);
  // The library has no documentation, so its area stays empty.
  EXPECT_NE(page.find("<p></p>"), std::string::npos);
  EXPECT_EQ(page.find('%'), std::string::npos) << "a placeholder was left";
}

// The base path always ends in "/"; dispatchers without a path are left out and a leading "/"
// of a path is not doubled.
TEST(InfoPage, BasePathAndDispatcherPaths) {
  struct Case {
    std::string basePath;
    std::vector<DispatcherInfo> dispatchers;
    std::string list;
    std::string docLink;
  };
  const std::vector<Case> cases = {
      {"", {{"SOAP", "TROSOAPMessage"}}, "<ul><li><a href=\"/SOAP\">SOAP</a> <i>(TROSOAPMessage)</i></li></ul>", "/doc"},
      {"/relay", {{"/bin", "TROBinMessage"}, {"", "TROSOAPMessage"}},
       "<ul><li><a href=\"/relay/bin\">bin</a> <i>(TROBinMessage)</i></li></ul>", "/relay/doc"},
      {"/x/", {}, "<ul></ul>", "/x/doc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.basePath);
    const std::string page = InfoPage(c.basePath, c.dispatchers);
    EXPECT_NE(page.find(c.list), std::string::npos) << page;
    EXPECT_NE(page.find("<a href=\"" + c.docLink + "\">"), std::string::npos);
  }
}

std::uint16_t U16(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint8_t>(bytes[at]) | static_cast<std::uint8_t>(bytes[at + 1]) << 8;
}

// The icon is a Windows icon with 48, 32 and 16 pixel images, each at 8 and 32 bits per pixel.
TEST(Resources, IconHoldsSixImages) {
  ByteStream stream;
  WriteIcon(stream);
  const std::string_view icon = stream.Bytes();
  ASSERT_GE(icon.size(), 6u);
  EXPECT_EQ(U16(icon, 0), 0);
  EXPECT_EQ(U16(icon, 2), 1);
  ASSERT_EQ(U16(icon, 4), 6);
  std::set<std::pair<int, int>> images;
  for (std::size_t i = 0; i < 6; ++i) {
    const std::size_t entry = 6 + 16 * i;
    const int size = static_cast<std::uint8_t>(icon[entry]);
    EXPECT_EQ(static_cast<std::uint8_t>(icon[entry + 1]), size);
    const std::uint32_t length = U16(icon, entry + 8) | std::uint32_t(U16(icon, entry + 10)) << 16;
    const std::uint32_t offset = U16(icon, entry + 12) | std::uint32_t(U16(icon, entry + 14)) << 16;
    ASSERT_LE(std::size_t(offset) + length, icon.size());
    // Each image is a bitmap whose own header agrees with the directory.
    EXPECT_EQ(U16(icon, offset + 14), U16(icon, entry + 6));
    images.emplace(size, U16(icon, entry + 6));
  }
  EXPECT_EQ(images, (std::set<std::pair<int, int>>{{48, 8}, {48, 32}, {32, 8}, {32, 32}, {16, 8}, {16, 32}}));
}

// The stylesheet is an XSLT document and the served bytes are the resources unchanged.
TEST(Resources, DocumentationStylesheetAndCss) {
  ByteStream xslt;
  WriteDocumentationStylesheet(xslt);
  EXPECT_EQ(xslt.Bytes(), ProgramResource("HtmlServerDocumentation"));
  XMLDocument document;
  ASSERT_TRUE(document.TryParse(xslt.Bytes()).ok);
  EXPECT_EQ(document.RootElement().Name(), "xsl:stylesheet");
  EXPECT_EQ(document.RootElement().NamespaceURI(), "http://www.w3.org/1999/XSL/Transform");

  ByteStream css;
  WriteDocumentationCss(css);
  EXPECT_EQ(css.Bytes(), ProgramResource("HtmlServerDocumentationCss"));
  EXPECT_FALSE(css.Bytes().empty());
}

}  // namespace
}  // namespace relay
