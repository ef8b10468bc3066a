/*
 * Reads a file into memory and takes the subject's common name from a PEM certificate. File
 * trouble is raised as EFOpenError with the full path, while certificate trouble comes back as a
 * return code, except for an oversized one, which throws. The name is read without judging dates
 * or signature.
 */
#include "core/CertificateIdentity.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/Files.h"
#include "platform/StringUtils.h"

namespace relay {
namespace {

[[noreturn]] void RaiseOpenError(const std::string& fileName, int error) {
  std::string fullPath = fileName;
  if (!fileName.empty()) {
    std::error_code ignored;
    fullPath = Utf8FromPath(std::filesystem::absolute(PathFromUtf8(fileName), ignored));
  }
  throw EFOpenError(Format("Cannot open file \"%s\". %s", fullPath, SysErrorMessage(error)));
}

// OpenSSL goes by the returned length, so no terminating null is written. A longer phrase is cut
// to the buffer: 1030 bytes into 1024 gives 1024.
int PassPhraseCallback(char* buffer, int size, int, void* passPhrase) {
  const auto& text = *static_cast<const std::string*>(passPhrase);
  const int length = std::min(size, static_cast<int>(text.size()));
  std::copy_n(text.data(), length, buffer);
  return length;
}

struct OpenSSLFree {
  void operator()(void* p) const { OPENSSL_free(p); }
};

}  // namespace

std::string LoadFileToMemory(const std::string& fileName) {
  // A folder opens as a stream on Linux and fails on reading; name it the same way everywhere.
  std::error_code ignored;
  if (std::filesystem::is_directory(PathFromUtf8(fileName), ignored)) RaiseOpenError(fileName, EISDIR);
  // Binary: Windows' text mode would drop the CR of each CR LF.
  errno = 0;
  std::ifstream file(PathFromUtf8(fileName), std::ios::binary);
  // Streams need not set errno, hence the fallback code.
  if (!file) RaiseOpenError(fileName, errno ? errno : ENOENT);
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) RaiseOpenError(fileName, errno ? errno : EIO);
  return bytes;
}

// Returns 0 when the name was read, 1 when no certificate block was found and 2 when its content
// can't be decoded. Of several certificates the first is used. The stored name changes only on 0.
int X509Certificate::LoadFromStreamPEM(std::string_view pem, const std::string& passPhrase) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
  char* rawName = nullptr;
  unsigned char* rawData = nullptr;
  long length = 0;
  // The callback is always given: without one OpenSSL would prompt on the terminal.
  const int read = bio && PEM_bytes_read_bio(&rawData, &length, &rawName, PEM_STRING_X509, bio.get(),
                                             PassPhraseCallback, const_cast<std::string*>(&passPhrase));
  // Owned before the first return or throw, so every path frees both.
  std::unique_ptr<char, OpenSSLFree> name(rawName);
  std::unique_ptr<unsigned char, OpenSSLFree> data(rawData);
  // Empties the thread's OpenSSL error queue, so a failure here isn't mistaken for a later call's.
  ERR_clear_error();
  if (!read) return 1;
  if (length > kMaxCertificateSize) throw ECertificateError("Certificate is too long");
  // d2i_X509 advances the pointer it is given; a copy leaves data's own intact for freeing.
  const unsigned char* cursor = data.get();
  std::unique_ptr<X509, decltype(&X509_free)> certificate(d2i_X509(nullptr, &cursor, length), X509_free);
  ERR_clear_error();
  if (!certificate) return 2;
  fSubjectName.CommonName = SubjectCommonName(certificate.get());
  return 0;
}

}  // namespace relay
