// Field tables for struct classes: each field's name with its reader and writer, walked in
// declaration order when the serializer wants strict order and in byte order of the names
// otherwise.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "soap/ComplexType.h"
#include "soap/Serializer.h"

namespace relay {

// One row of a field table. The accessors are plain function pointers, which only lambdas without
// captures convert to, so the member is a template argument and the name is passed back in on each
// call.
template <class Owner>
struct Field {
  const char* name;
  void (*write)(const Owner&, Serializer&, const char* name);
  void (*read)(Owner&, Serializer&, const char* name);
};

template <class Owner, std::string Owner::*Member>
constexpr Field<Owner> AnsiStringField(const char* name) {
  // Fields pass -1 as the element id, where ClassArray passes the item's index.
  return {name, [](const Owner& o, Serializer& s, const char* n) { s.WriteAnsiString(n, o.*Member, -1); },
          [](Owner& o, Serializer& s, const char* n) { s.ReadAnsiString(n, o.*Member, -1); }};
}

template <class Owner, bool Owner::*Member>
constexpr Field<Owner> BooleanField(const char* name) {
  return {name, [](const Owner& o, Serializer& s, const char* n) { s.WriteEnumerated(n, TypeInfo_Boolean, &(o.*Member), -1); },
          [](Owner& o, Serializer& s, const char* n) { s.ReadEnumerated(n, TypeInfo_Boolean, &(o.*Member), -1); }};
}

template <class Owner, std::int32_t Owner::*Member>
constexpr Field<Owner> IntegerField(const char* name) {
  // The value travels as an untyped pointer, so otSLong has to agree with the 32-bit member type
  // that the template argument enforces.
  return {name,
          [](const Owner& o, Serializer& s, const char* n) { s.WriteInteger(n, OrdType::otSLong, &(o.*Member), -1); },
          [](Owner& o, Serializer& s, const char* n) { s.ReadInteger(n, OrdType::otSLong, &(o.*Member), -1); }};
}

template <class Owner, DateTime Owner::*Member>
constexpr Field<Owner> DateTimeField(const char* name) {
  return {name, [](const Owner& o, Serializer& s, const char* n) { s.WriteDateTime(n, o.*Member, -1); },
          [](Owner& o, Serializer& s, const char* n) { s.ReadDateTime(n, o.*Member, -1); }};
}

template <class Owner, Currency Owner::*Member>
constexpr Field<Owner> CurrencyField(const char* name) {
  // ftCurr tells the serializer that the untyped pointer leads to a Currency; another float type
  // would misread its bytes.
  return {name,
          [](const Owner& o, Serializer& s, const char* n) { s.WriteDouble(n, FloatType::ftCurr, &(o.*Member), -1); },
          [](Owner& o, Serializer& s, const char* n) { s.ReadDouble(n, FloatType::ftCurr, &(o.*Member), -1); }};
}

// The walking order of a field table: declaration order, or byte order of the names.
template <class Owner, std::size_t N>
class FieldTable {
 public:
  // Only a reference to the array is kept, so the array must outlive the table.
  explicit FieldTable(const std::array<Field<Owner>, N>& fields) : fFields(fields) {
    for (std::size_t i = 0; i < N; ++i) fSorted[i] = i;
    // Sorts positions and leaves the fields where they are. Names "b", "A", "a" give fSorted 1, 2,
    // 0, since strcmp puts capitals before small letters.
    std::sort(fSorted.begin(), fSorted.end(),
              [&](std::size_t a, std::size_t b) { return std::strcmp(fFields[a].name, fFields[b].name) < 0; });
  }

  void Write(const Owner& owner, Serializer& s) const {
    bool strict = s.RecordStrictOrder();
    // Made only in strict order and before the first field, with the object's run-time class; Read
    // has no counterpart.
    if (strict) s.ChangeClass(owner.ClassInfo());
    for (std::size_t i = 0; i < N; ++i) {
      const Field<Owner>& f = fFields[strict ? i : fSorted[i]];
      f.write(owner, s, f.name);
    }
  }
  void Read(Owner& owner, Serializer& s) const {
    bool strict = s.RecordStrictOrder();
    for (std::size_t i = 0; i < N; ++i) {
      // Must choose the same order as Write, or a reader that depends on position would assign
      // values to the wrong fields.
      const Field<Owner>& f = fFields[strict ? i : fSorted[i]];
      f.read(owner, s, f.name);
    }
  }

 private:
  const std::array<Field<Owner>, N>& fFields;
  std::array<std::size_t, N> fSorted{};
};

}  // namespace relay
