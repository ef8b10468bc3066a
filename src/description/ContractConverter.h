// Base of the writers that turn a contract model into a text, line by line.
#pragma once
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "description/ContractEntities.h"

namespace relay {

class ContractConverter {  // TRODLConverter
 public:
  virtual ~ContractConverter() = default;

  // Raises Exception "Invalid TargetEntity \"%s\"" when a non-empty target names no service;
  // otherwise replaces the buffer with the writer's output for that service (empty: all).
  void Convert(const ContractLibrary& aLibrary, const std::string& aTargetEntity = {});

  const std::vector<std::string>& Buffer() const { return fBuffer; }
  // The buffer with every line followed by CR LF.
  std::string Text() const;

 protected:
  // Appends one line: anIndentation blanks, then the text.
  void Write(std::string_view aText, int anIndentation = 0) { Write({aText}, anIndentation); }
  // The same for a text given in parts, joined without copying each part first.
  void Write(std::initializer_list<std::string_view> aParts, int anIndentation = 0);
  virtual void IntConvert(const ContractLibrary& aLibrary, const std::string& aTargetEntity) = 0;

 private:
  std::vector<std::string> fBuffer;
};

}  // namespace relay
