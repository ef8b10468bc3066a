// Field tables for struct classes: each field's name with its reader and writer, walked in
// declaration order when the serializer wants strict order and in byte order of the names
// otherwise.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "soap/uROComplexType.h"
#include "soap/uROSerializer.h"

namespace relay {

// One field's name and its two accessors. The member pointer is a template argument of the helpers
// below, so their lambdas capture nothing and convert to plain function pointers.
template <class Owner>
struct TROField {
  const char* name;
  void (*write)(const Owner&, TROSerializer&, const char* name);
  void (*read)(Owner&, TROSerializer&, const char* name);
};

template <class Owner, std::string Owner::*Member>
constexpr TROField<Owner> AnsiStringField(const char* name) {
  return {name, [](const Owner& o, TROSerializer& s, const char* n) { s.WriteAnsiString(n, o.*Member, -1); },
          [](Owner& o, TROSerializer& s, const char* n) { s.ReadAnsiString(n, o.*Member, -1); }};
}

// Booleans go to the serializer as enumerated values through an untyped pointer, so the type info
// passed has to match the member's real type.
template <class Owner, bool Owner::*Member>
constexpr TROField<Owner> BooleanField(const char* name) {
  return {name, [](const Owner& o, TROSerializer& s, const char* n) { s.WriteEnumerated(n, TypeInfo_Boolean, &(o.*Member), -1); },
          [](Owner& o, TROSerializer& s, const char* n) { s.ReadEnumerated(n, TypeInfo_Boolean, &(o.*Member), -1); }};
}

template <class Owner, std::int32_t Owner::*Member>
constexpr TROField<Owner> IntegerField(const char* name) {
  return {name,
          [](const Owner& o, TROSerializer& s, const char* n) { s.WriteInteger(n, TOrdType::otSLong, &(o.*Member), -1); },
          [](Owner& o, TROSerializer& s, const char* n) { s.ReadInteger(n, TOrdType::otSLong, &(o.*Member), -1); }};
}

template <class Owner, TDateTime Owner::*Member>
constexpr TROField<Owner> DateTimeField(const char* name) {
  return {name, [](const Owner& o, TROSerializer& s, const char* n) { s.WriteDateTime(n, o.*Member, -1); },
          [](Owner& o, TROSerializer& s, const char* n) { s.ReadDateTime(n, o.*Member, -1); }};
}

// Currency travels through the floating-point call; the pointer is untyped, so ftCurr is what
// marks the value as a Currency.
template <class Owner, Currency Owner::*Member>
constexpr TROField<Owner> CurrencyField(const char* name) {
  return {name,
          [](const Owner& o, TROSerializer& s, const char* n) { s.WriteDouble(n, TFloatType::ftCurr, &(o.*Member), -1); },
          [](Owner& o, TROSerializer& s, const char* n) { s.ReadDouble(n, TFloatType::ftCurr, &(o.*Member), -1); }};
}

// The walking order of a field table: declaration order, or byte order of the names.
template <class Owner, std::size_t N>
class TROFieldTable {
 public:
  // Sorts indexes and leaves the fields in place: names "b", "A", "a" give fSorted {1, 2, 0},
  // since upper case precedes lower case in byte order.
  explicit TROFieldTable(const std::array<TROField<Owner>, N>& fields) : fFields(fields) {
    for (std::size_t i = 0; i < N; ++i) fSorted[i] = i;
    std::sort(fSorted.begin(), fSorted.end(),
              [&](std::size_t a, std::size_t b) { return std::strcmp(fFields[a].name, fFields[b].name) < 0; });
  }

  // The order is asked for once, so it holds for the whole walk. In strict order the serializer is
  // given the owner's class before its fields.
  void Write(const Owner& owner, TROSerializer& s) const {
    bool strict = s.RecordStrictOrder();
    if (strict) s.ChangeClass(owner.ClassInfo());
    for (std::size_t i = 0; i < N; ++i) {
      const TROField<Owner>& f = fFields[strict ? i : fSorted[i]];
      f.write(owner, s, f.name);
    }
  }
  // Follows the same order rule as Write, so a format that relies on position needs the same
  // RecordStrictOrder answer on both sides.
  void Read(Owner& owner, TROSerializer& s) const {
    bool strict = s.RecordStrictOrder();
    for (std::size_t i = 0; i < N; ++i) {
      const TROField<Owner>& f = fFields[strict ? i : fSorted[i]];
      f.read(owner, s, f.name);
    }
  }

 private:
  // Only a reference: the array passed to the constructor must outlive the table.
  const std::array<TROField<Owner>, N>& fFields;
  std::array<std::size_t, N> fSorted{};
};

}  // namespace relay
