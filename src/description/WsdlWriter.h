// Writes the WSDL 1.1 description of a contract: RPC style, SOAP encoding, over HTTP.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "description/ContractConverter.h"

namespace relay {

class WsdlWriter : public ContractConverter {  // TRODLToWSDL
 public:
  // Service address base; each port's address is this followed by "?service=" and its name.
  void SetLocation(std::string aValue) { fLocation = std::move(aValue); }
  void SetTargetNamespace(std::string aValue) { fTargetNamespace = std::move(aValue); }
  const std::string& TargetNamespace() const { return fTargetNamespace; }
  // The name of an external schema to return instead of the WSDL.
  void SetTargetXSD(std::string aValue) { fTargetXSD = std::move(aValue); }

 protected:
  void IntConvert(const ContractLibrary& aLibrary, const std::string& aTargetEntity) override;

 private:
  struct ServiceOperations {
    const ContractService* service;
    std::vector<const ContractOperation*> operations;
  };
  std::vector<ServiceOperations> SelectServices(const ContractLibrary& aLibrary, const std::string& aTargetEntity) const;

  // A schema type as its prefix ("xs:" or "tns:") and its name.
  struct SchemaType {
    std::string_view prefix;
    std::string_view name;
  };
  SchemaType MapType(const ContractLibrary& aLibrary, std::string_view aDataType) const;
  void WriteDocumentation(const std::string& aText, std::string_view aPrefix, int anIndentation,
                          bool aMiddleOnly = false);
  void WritePart(const ContractLibrary& aLibrary, const ContractParam& aParam);
  void WriteElements(const ContractLibrary& aLibrary, const ContractBaseStruct& aStruct, bool aWithAncestors);
  void WriteStruct(const ContractLibrary& aLibrary, const ContractStruct& aStruct);
  void WriteArray(const ContractLibrary& aLibrary, const ContractArray& anArray);
  void WriteException(const ContractLibrary& aLibrary, const ContractException& anException);
  void WriteMessages(const ContractLibrary& aLibrary, const ServiceOperations& aService);
  void WritePortType(const ServiceOperations& aService);
  void WriteBinding(const std::string& aLibraryName, const ServiceOperations& aService);
  void WriteService(const ServiceOperations& aService);

  std::string fLocation;
  std::string fTargetNamespace = "http://tempuri.org/";
  // No external schemas exist for this contract, so any requested one is unknown.
  std::string fTargetXSD;
};

}  // namespace relay
