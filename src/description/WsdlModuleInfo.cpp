// The SOAP message's module information: the WSDL, generated on every request.
#include "description/WsdlModuleInfo.h"

#include <cstdint>

#include "description/ContractModel.h"
#include "description/WsdlWriter.h"
#include "platform/StringUtils.h"

namespace relay {

namespace {

// UTF-8 to UTF-16LE without a byte-order mark; a byte that starts no valid sequence becomes U+FFFD.
std::string Utf16LE(std::string_view aText) {
  std::string out;
  out.reserve(aText.size() * 2);
  auto unit = [&](std::uint32_t u) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  };
  for (std::size_t i = 0; i < aText.size();) {
    const auto lead = static_cast<unsigned char>(aText[i]);
    // The high bits of the lead byte give the sequence length; 0 marks a byte that cannot start
    // one, such as a stray continuation byte. Length 0 needs no mask of its own below, because
    // valid is then false before the code is used.
    const int length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    std::uint32_t code = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    bool valid = length > 0 && i + length <= aText.size();
    for (int k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(aText[i + k]);
      valid = (next & 0xC0) == 0x80;
      code = (code << 6) | (next & 0x3F);
    }
    static constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms, surrogate code points and values past U+10FFFF. The bytes C0 80
    // decode to 0, below the 0x80 a two-byte form must reach; as a failure skips one byte only,
    // they become two U+FFFD.
    valid = valid && code >= kSmallest[length] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
    if (!valid) {
      unit(0xFFFD);
      ++i;
      continue;
    }
    if (code >= 0x10000) {
      // Splits a code point above U+FFFF into a surrogate pair: U+1F600 leaves 0xF600 here, which
      // gives D83D and then DE00.
      code -= 0x10000;
      unit(0xD800 | (code >> 10));
      unit(0xDC00 | (code & 0x3FF));
    } else {
      unit(code);
    }
    i += length;
  }
  return out;
}

// With an empty aCustomLocation a link is just "?service=" and the name, which a browser resolves
// against the address of the page itself.
std::string ServiceListPage(const ContractLibrary& aLibrary, const std::string& aCustomLocation) {
  std::string page = "<html><head><title>" + EscapeMarkup(aLibrary.Name()) + "</title></head><body><h1>" +
                     EscapeMarkup(aLibrary.Name()) + "</h1><ul>";
  for (const ContractService& service : aLibrary.Services())
    page += "<li><a href=\"" + EscapeMarkup(aCustomLocation + "?service=" + service.Name()) + "\">" +
            EscapeMarkup(service.Name()) + "</a></li>";
  return page + "</ul></body></html>";
}

std::string ErrorPage(std::string_view aMessage) {
  return "<html><head><title>Error</title></head><body><font size=7>Error</font><br />"
         "An error occurred generating WSDL: " +
         EscapeMarkup(aMessage) + "</body></html>";
}

}  // namespace

std::string WriteWsdlForContract(const ContractLibrary& aContract, ByteStream& aStream, Transport* aTransport,
                                 WsdlSettings& aSettings, const std::string& aContentType) {
  auto* http = dynamic_cast<HTTPTransport*>(aTransport);
  const std::string service = http ? http->QueryParameter("service") : std::string();
  WsdlWriter writer;
  if (!Trim(aSettings.customLocation).empty())
    writer.SetLocation(aSettings.customLocation);
  else if (http)
    writer.SetLocation(http->Location() + http->PathInfo());
  // An xsd request counts only when no service is named. Any non-empty value makes the conversion
  // throw, unless the service list below is returned first.
  if (service.empty() && http) writer.SetTargetXSD(http->QueryParameter("xsd"));
  if (aSettings.serverTargetNamespace.empty()) aSettings.serverTargetNamespace = "http://tempuri.org/";
  writer.SetTargetNamespace(aSettings.serverTargetNamespace);

  aStream.Clear();
  if (aContract.Services().size() >= 2 && service.empty() && aSettings.splitServiceWsdls) {
    aStream.Write(Utf16LE(ServiceListPage(aContract, aSettings.customLocation)));
    return "text/html";
  }
  // The writer builds its text apart from aStream, so a failed conversion leaves just the error
  // page there and no partial WSDL.
  try {
    writer.Convert(aContract, service);
  } catch (const std::exception& e) {
    aStream.Write(Utf16LE(ErrorPage(e.what())));
    return "text/html";
  }
  aStream.Write(writer.Text());
  return aContentType;
}

// The contract document is written first for its content type and the transport settings made with
// it; its body is then replaced.
std::string WriteWsdlModuleInfo(ByteStream& aStream, Transport* aTransport, WsdlSettings& aSettings) {
  const std::string contentType = WriteContractDocument(aStream, aTransport);
  return WriteWsdlForContract(ResourceContractModel(), aStream, aTransport, aSettings, contentType);
}

}  // namespace relay
