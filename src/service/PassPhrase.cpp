#include "service/PassPhrase.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace relay {
namespace {

std::string FirstLine(const std::string& fileName) {
  std::ifstream file(fileName, std::ios::binary);
  std::string line;
  if (!file || (!std::getline(file, line) && !file.eof()))
    throw EPassPhraseError("Cannot read the pass phrase file " + fileName + ": " + std::strerror(errno));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace

std::string ReadPassPhraseFile(const std::string& fileName) {
  struct stat status {};
  if (::stat(fileName.c_str(), &status) != 0)
    throw EPassPhraseError("Cannot read the pass phrase file " + fileName + ": " + std::strerror(errno));
  if (!S_ISREG(status.st_mode)) throw EPassPhraseError("The pass phrase file " + fileName + " is not a regular file");
  if (status.st_mode & (S_IRWXG | S_IRWXO))
    throw EPassPhraseError("The pass phrase file " + fileName +
                           " is open to group or others; allow its owner alone (chmod 600 " + fileName + ")");
  return FirstLine(fileName);
}

std::string ServicePassPhrase(const std::string& passPhraseFile, const char* credentialsDirectory) {
  if (!passPhraseFile.empty()) return ReadPassPhraseFile(passPhraseFile);
  if (!credentialsDirectory || !*credentialsDirectory) return {};
  const std::string credential = std::string(credentialsDirectory) + "/pass-phrase";
  struct stat status {};
  if (::stat(credential.c_str(), &status) != 0) return {};
  return FirstLine(credential);
}

}  // namespace relay
