// Program resources embedded at build time from the files under resources/.
#pragma once
#include <string_view>

namespace relay {
// The bytes of the named resource (the file name without its extension); throws Exception when missing.
std::string_view ProgramResource(std::string_view name);
}  // namespace relay
