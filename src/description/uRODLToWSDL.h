// Writes the WSDL 1.1 description of a contract: RPC style, SOAP encoding, over HTTP.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "description/uRODLConverter.h"

namespace relay {

class TRODLToWSDL : public TRODLConverter {
 public:
  // Service address base; each port's address is this followed by "?service=" and its name.
  void SetLocation(std::string aValue) { fLocation = std::move(aValue); }
  void SetTargetNamespace(std::string aValue) { fTargetNamespace = std::move(aValue); }
  const std::string& TargetNamespace() const { return fTargetNamespace; }
  // The name of an external schema to return instead of the WSDL.
  void SetTargetXSD(std::string aValue) { fTargetXSD = std::move(aValue); }

 protected:
  void IntConvert(const TRODLLibrary& aLibrary, const std::string& aTargetEntity) override;

 private:
  struct TServiceOperations {
    const TRODLService* service;
    std::vector<const TRODLOperation*> operations;
  };
  std::vector<TServiceOperations> SelectServices(const TRODLLibrary& aLibrary, const std::string& aTargetEntity) const;

  // A schema type as its prefix ("xs:" or "tns:") and its name.
  struct TSchemaType {
    std::string_view prefix;
    std::string_view name;
  };
  TSchemaType MapType(const TRODLLibrary& aLibrary, std::string_view aDataType) const;
  void WriteDocumentation(const std::string& aText, std::string_view aPrefix, int anIndentation,
                          bool aMiddleOnly = false);
  void WritePart(const TRODLLibrary& aLibrary, const TRODLOperationParam& aParam);
  void WriteElements(const TRODLLibrary& aLibrary, const TRODLBaseStruct& aStruct, bool aWithAncestors);
  void WriteStruct(const TRODLLibrary& aLibrary, const TRODLStruct& aStruct);
  void WriteArray(const TRODLLibrary& aLibrary, const TRODLArray& anArray);
  void WriteException(const TRODLLibrary& aLibrary, const TRODLException& anException);
  void WriteMessages(const TRODLLibrary& aLibrary, const TServiceOperations& aService);
  void WritePortType(const TServiceOperations& aService);
  void WriteBinding(const std::string& aLibraryName, const TServiceOperations& aService);
  void WriteService(const TServiceOperations& aService);

  std::string fLocation;
  std::string fTargetNamespace = "http://tempuri.org/";
  // No external schemas exist for this contract, so any requested one is unknown.
  std::string fTargetXSD;
};

}  // namespace relay
