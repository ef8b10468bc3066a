#include "core/CertificateIdentity.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "core/IniFile.h"
#include "platform/Files.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

namespace relay {
namespace {

struct NameEntry {
  int type;  // the ASN.1 string form, e.g. V_ASN1_UTF8STRING
  std::string bytes;
};

// A self-signed certificate whose subject holds the given common-name attributes, as PEM text;
// with a pass phrase the block itself is encrypted.
std::string CertificatePem(const std::vector<NameEntry>& commonNames, const std::string& passPhrase = {}) {
  static EVP_PKEY* key = EVP_EC_gen("P-256");
  std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Relay Tests"), -1, -1, 0);
  for (const auto& entry : commonNames) {
    std::unique_ptr<ASN1_STRING, decltype(&ASN1_STRING_free)> value(ASN1_STRING_type_new(entry.type),
                                                                      ASN1_STRING_free);
    ASN1_STRING_set(value.get(), entry.bytes.data(), static_cast<int>(entry.bytes.size()));
    X509_NAME_ENTRY* added = X509_NAME_ENTRY_create_by_NID(nullptr, NID_commonName, entry.type,
                                                           ASN1_STRING_get0_data(value.get()),
                                                           ASN1_STRING_length(value.get()));
    X509_NAME_add_entry(name, added, -1, 0);
    X509_NAME_ENTRY_free(added);
  }
  X509_set_issuer_name(cert.get(), name);
  X509_set_pubkey(cert.get(), key);
  X509_sign(cert.get(), key, EVP_sha256());
  std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), BIO_free);
  if (passPhrase.empty()) {
    PEM_write_bio_X509(out.get(), cert.get());
  } else {
    PEM_ASN1_write_bio(reinterpret_cast<i2d_of_void*>(i2d_X509), PEM_STRING_X509, out.get(), cert.get(),
                       EVP_aes_256_cbc(), reinterpret_cast<const unsigned char*>(passPhrase.data()),
                       static_cast<int>(passPhrase.size()), nullptr, nullptr);
  }
  char* data = nullptr;
  const long length = BIO_get_mem_data(out.get(), &data);
  return std::string(data, static_cast<std::size_t>(length));
}

std::string CertificatePem(const std::string& commonName, const std::string& passPhrase = {}) {
  return CertificatePem({{V_ASN1_UTF8STRING, commonName}}, passPhrase);
}

// The code is the common name's text up to its first blank, trimmed; only U+0020 separates.
TEST(HospitalCodeTest, TakesTheTextBeforeTheFirstBlank) {
  struct Case {
    const char* commonName;
    const char* code;
  } cases[] = {
      {"H12345678 GENERAL HOSPITAL", "H12345678"},
      {"H12345678  GENERAL HOSPITAL", "H12345678"},
      {"H12345678", ""},
      {" H12345678 GENERAL HOSPITAL", ""},
      {"H1\tX Y", "H1\tX"},
      {"\tH1 Y", "H1"},
      {"H1\t Y", "H1"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(HospitalCodeFromCommonName(c.commonName), c.code) << c.commonName;
}

TEST(CertificateReaderTest, ReadsTheGeneratedClientCertificate) {
  X509Certificate reader;
  EXPECT_EQ(reader.LoadFromStreamPEM(LoadFileToMemory(test::CertPath("client.pem")), "any"), 0);
  EXPECT_EQ(reader.SubjectName().CommonName, "H12345678 GENERAL HOSPITAL");
}

// The last common name counts; UTF-8 and BMP forms are decoded, other forms taken as they are.
TEST(CertificateReaderTest, DecodesTheLastCommonName) {
  const std::string bmp("\0H\0 \x00\xE9\x20\xAC", 8);  // "H é€" in UCS-2
  struct Case {
    const char* what;
    std::vector<NameEntry> names;
    std::string expected;
  } cases[] = {
      {"utf8", {{V_ASN1_UTF8STRING, "H1 Caf\xC3\xA9"}}, "H1 Caf\xC3\xA9"},
      {"bmp", {{V_ASN1_BMPSTRING, bmp}}, "H \xC3\xA9\xE2\x82\xAC"},
      {"printable", {{V_ASN1_PRINTABLESTRING, "H2 PRINTABLE"}}, "H2 PRINTABLE"},
      {"several", {{V_ASN1_UTF8STRING, "first"}, {V_ASN1_PRINTABLESTRING, "second"}}, "second"},
      {"none", {}, ""},
  };
  for (const auto& c : cases) {
    X509Certificate reader;
    EXPECT_EQ(reader.LoadFromStreamPEM(CertificatePem(c.names), ""), 0) << c.what;
    EXPECT_EQ(reader.SubjectName().CommonName, c.expected) << c.what;
  }
}

// An encrypted block needs its pass phrase; an unencrypted one reads with any pass phrase.
TEST(CertificateReaderTest, UsesThePassPhraseOnlyForAnEncryptedBlock) {
  const std::string encrypted = CertificatePem("H3 ENCRYPTED", "secret");
  ASSERT_NE(encrypted.find("ENCRYPTED"), std::string::npos);
  struct Case {
    std::string pem;
    std::string passPhrase;
    bool reads;
  } cases[] = {
      {encrypted, "secret", true},
      {encrypted, "wrong", false},
      {encrypted, "", false},
      {CertificatePem("H3 ENCRYPTED"), "", true},
      {CertificatePem("H3 ENCRYPTED"), "anything", true},
  };
  for (const auto& c : cases) {
    X509Certificate reader;
    EXPECT_EQ(reader.LoadFromStreamPEM(c.pem, c.passPhrase) == 0, c.reads) << c.passPhrase;
    EXPECT_EQ(reader.SubjectName().CommonName, c.reads ? "H3 ENCRYPTED" : "") << c.passPhrase;
  }
}

// Only the first certificate block counts; other blocks before it are passed over.
TEST(CertificateReaderTest, ReadsTheFirstCertificateBlock) {
  const std::string key = LoadFileToMemory(test::CertPath("client.key"));
  X509Certificate reader;
  EXPECT_EQ(reader.LoadFromStreamPEM(key + CertificatePem("H4 FIRST") + CertificatePem("H5 SECOND"), ""), 0);
  EXPECT_EQ(reader.SubjectName().CommonName, "H4 FIRST");
}

// Text without a readable certificate raises nothing and keeps the last certificate read.
TEST(CertificateReaderTest, UnreadableTextKeepsTheLastCertificate) {
  const std::string undecodable = "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n";
  const std::string badBase64 = "-----BEGIN CERTIFICATE-----\n!!!!\n-----END CERTIFICATE-----\n";
  X509Certificate reader;
  ASSERT_EQ(reader.LoadFromStreamPEM(CertificatePem("H6 KEPT"), ""), 0);
  for (const std::string& text : {std::string(), std::string("no certificate here"), undecodable, badBase64,
                                  CertificatePem("H7 LOCKED", "secret")}) {
    EXPECT_NE(reader.LoadFromStreamPEM(text, "wrong"), 0) << text;
    EXPECT_EQ(reader.SubjectName().CommonName, "H6 KEPT") << text;
  }
}

// A decoded certificate over 32768 bytes is refused with an error and changes nothing.
TEST(CertificateReaderTest, RefusesACertificateThatIsTooLong) {
  auto block = [](std::size_t decodedSize) {
    std::string base64(decodedSize / 3 * 4, 'A');
    for (std::size_t i = 64; i < base64.size(); i += 65) base64.insert(i, "\n");
    return "-----BEGIN CERTIFICATE-----\n" + base64 + "\n-----END CERTIFICATE-----\n";
  };
  X509Certificate reader;
  ASSERT_EQ(reader.LoadFromStreamPEM(CertificatePem("H8 KEPT"), ""), 0);
  EXPECT_NE(reader.LoadFromStreamPEM(block(32766), ""), 0);  // at the limit: read, but no certificate
  try {
    reader.LoadFromStreamPEM(block(32769), "");
    FAIL() << "a certificate over the limit was accepted";
  } catch (const ECertificateError& e) {
    EXPECT_EQ(e.Message(), "Certificate is too long");
  }
  EXPECT_EQ(reader.SubjectName().CommonName, "H8 KEPT");
}

// A file that cannot be opened names its full path and the system's reason.
TEST(LoadFileToMemoryTest, ReportsFilesThatCannotBeOpened) {
  test::TempFolder folder;
  folder.Write("cert.pem", std::string("bytes\0more", 10));
  EXPECT_EQ(LoadFileToMemory(folder.File("cert.pem")), std::string("bytes\0more", 10));

  const std::string relative = (std::filesystem::current_path() / "missing-relative.pem").string();
  struct Case {
    std::string fileName;
    std::string message;
  } cases[] = {
      {folder.File("missing.pem"), "Cannot open file \"" + folder.File("missing.pem") + "\". No such file or directory"},
      {"missing-relative.pem", "Cannot open file \"" + relative + "\". No such file or directory"},
      {"", "Cannot open file \"\". No such file or directory"},
      {folder.Folder(), "Cannot open file \"" + folder.Folder() + "\". Is a directory"},
  };
  for (const auto& c : cases) {
    try {
      LoadFileToMemory(c.fileName);
      FAIL() << "opened " << c.fileName;
    } catch (const EFOpenError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
}

}  // namespace
}  // namespace relay

namespace relay {
namespace {

// Settings and certificate files whose names are not ASCII ("Müller.pem") are found by the UTF-8
// names the settings hold, and written under those names: on Windows a name read in the ANSI
// code page would name another file.
TEST(UnicodeFileNamesTest, SettingsAndCertificatesAreFoundByTheirUtf8Names) {
  test::TempFolder folder;
  const std::string certificate = folder.File("M\xC3\xBCller.pem");
  std::ofstream(PathFromUtf8(certificate), std::ios::binary) << "bytes";
  EXPECT_EQ(LoadFileToMemory(certificate), "bytes");

  IniFile settings(folder.File("Einstellungen f\xC3\xBCr M\xC3\xBCller.ini"));
  settings.WriteString("CERTIFICATES", "CLIENT", certificate);
  EXPECT_EQ(settings.ReadString("CERTIFICATES", "CLIENT", ""), certificate);

  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(PathFromUtf8(folder.Folder()))) {
    const std::u8string name = entry.path().filename().u8string();
    names.emplace_back(name.begin(), name.end());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Einstellungen f\xC3\xBCr M\xC3\xBCller.ini", "M\xC3\xBCller.pem"}));
}

}  // namespace
}  // namespace relay
