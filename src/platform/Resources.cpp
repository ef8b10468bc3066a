/*
 * Looks up embedded data by exact name, walking a table defined elsewhere until an entry with an
 * empty name.
 */
#include "platform/Resources.h"

#include "platform/Exceptions.h"

namespace relay::resources {
struct Entry {
  std::string_view name;
  std::string_view bytes;
};
// Without extern, a const table would be private to this translation unit.
extern const Entry kEntries[];
}  // namespace relay::resources

namespace relay {
std::string_view ProgramResource(std::string_view name) {
  for (const resources::Entry* e = resources::kEntries; !e->name.empty(); ++e)
    if (e->name == name) return e->bytes;
  throw Exception("Resource " + std::string(name) + " not found");
}
}  // namespace relay
