// Where the service takes the client key's pass phrase from: a file named on the command line,
// or the credential systemd hands the service. The pass phrase never travels on the command line.
#pragma once
#include <string>

#include "platform/Exceptions.h"

namespace relay {

RELAY_EXCEPTION_CLASS(EPassPhraseError, Exception)

// The file's first line, without its line end. Refused (EPassPhraseError) when the file cannot be
// read, is not a regular file, or grants group or others any access: a secret others can read is
// no longer one, and one they can write is no longer the owner's.
std::string ReadPassPhraseFile(const std::string& fileName);

// The pass phrase file when one is named; else credentialsDirectory/pass-phrase when that
// directory is given and holds it (systemd makes it readable by the service alone); else empty.
std::string ServicePassPhrase(const std::string& passPhraseFile, const char* credentialsDirectory);

}  // namespace relay
