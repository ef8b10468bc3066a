/*
 * Describes the contract as data and moves its value types through a serializer. The operation
 * table gives each operation its result type and parameter names, which the invoker uses to read
 * calls. For the value types, field tables drive ReadComplex and WriteComplex, while class
 * descriptors carry the factory that creates an instance. Assign does not use the tables, so a new
 * field has to be added to the class, its table and Assign. Registration passes the descriptors
 * and the exception class to the registries.
 */
#include "contract/HalcyraLibrary_Intf.h"

#include <algorithm>

#include "soap/ClassRegistry.h"
#include "soap/Fields.h"

namespace relay {
namespace {

// The order is binding: the invoker reads these 27 names into a vector and passes the values on by
// position, so entry 0 is the user name and entry 26 is pIsFinal. Moving an entry shifts arguments
// without a compile error, since all are strings.
constexpr std::string_view kIsClaimEligibleParameters[] = {
    "pUserName",          "pUserPassword",     "pHospitalCode",       "pPIN",
    "pMemberLastName",    "pMemberFirstName",  "pMemberMiddleName",   "pMemberSuffix",
    "pMemberBirthDate",   "pMailingAddress",   "pZipCode",            "pPatientIs",
    "pAdmissionDate",     "pDischargeDate",    "pPatientLastName",    "pPatientFirstName",
    "pPatientMiddleName", "pPatientSuffix",    "pPatientBirthDate",   "pPatientGender",
    "pMembershipType",    "pPEN",              "pEmployerName",       "pRVS",
    "pTotalAmountActual", "pTotalAmountClaimed", "pIsFinal"};
// Shared by QovixUpload and QovixFileCheck; a change here alters both operations.
constexpr std::string_view kClaimFileParameters[] = {"pUserName", "pUserPassword", "pHospitalCode", "pXML"};
constexpr std::string_view kClaimsMapParameters[] = {"pUserName", "pUserPassword", "pHospitalCode",
                                                     "pReceiptTicketNumber"};

// An empty parameter list means the call carries no arguments. The result type must agree with the
// variable the invoker passes when it writes the response: a bool for QovixFileCheck, a
// std::string for the other four.
const HalcyraOperation kOperations[] = {
    {"GetServerDateTime", "{BE7188A9-EEE0-40FF-9DF1-56350F657BBB}", &TypeInfo_AnsiString, {}},
    {"isClaimEligible", "{FC61BB40-0196-4589-8308-D8F84FDCCD92}", &TypeInfo_AnsiString, kIsClaimEligibleParameters},
    {"QovixUpload", "{2983AC4D-5AC6-4669-A5BB-27758874D0E1}", &TypeInfo_AnsiString, kClaimFileParameters},
    {"GetUploadedClaimsMap", "{9BF34D92-0761-458B-A132-8B9F21A04409}", &TypeInfo_AnsiString, kClaimsMapParameters},
    {"QovixFileCheck", "{79EC0447-6D7D-4DB4-9F42-319CD82B6B37}", &TypeInfo_Boolean, kClaimFileParameters},
};

// Returns the new object as a ComplexType pointer, so one factory signature serves every
// descriptor below.
template <class T>
std::unique_ptr<ComplexType> Create() {
  return std::make_unique<T>();
}

const std::array<Field<THalcyraDocument>, 3> kDocumentFields = {
    AnsiStringField<THalcyraDocument, &THalcyraDocument::DOCUMENT_CODE>("DOCUMENT_CODE"),
    AnsiStringField<THalcyraDocument, &THalcyraDocument::DESCRIPTION>("DESCRIPTION"),
    AnsiStringField<THalcyraDocument, &THalcyraDocument::REMARKS>("REMARKS"),
};

using R = THalcyraResponse;

// The document array is a field like the others, but the response owns the object.
constexpr Field<R> DocumentsField(const char* name) {
  // Writing goes through the const accessor, which returns null when the response has no array, so
  // serialising never creates one. Reading replaces the whole array rather than adding to it.
  return {name,
          [](const R& o, Serializer& s, const char* n) {
            s.WriteArray(n, o.KOVA_DOCUMENTS(), THalcyraDocuments::StaticClassInfo(), -1);
          },
          [](R& o, Serializer& s, const char* n) {
            // The serializer hands back a new array (or nil), which replaces the current one.
            std::unique_ptr<ComplexType> documents;
            s.ReadArray(n, THalcyraDocuments::StaticClassInfo(), documents, -1);
            // Ownership passes through the cast into the response; the array held before is
            // destroyed here.
            o.SetKOVA_DOCUMENTS(ComplexCast<THalcyraDocuments>(std::move(documents)));
          }};
}

// The 27 plain members plus the document array make 28 entries. The count is repeated in
// ResponseFields and has to change with the list.
const std::array<Field<R>, 28> kResponseFields = {
    AnsiStringField<R, &R::RESPONSE_ID>("RESPONSE_ID"),
    BooleanField<R, &R::ISOK>("ISOK"),
    AnsiStringField<R, &R::TRACKING_NUMBER>("TRACKING_NUMBER"),
    IntegerField<R, &R::BALANCE_DAYS>("BALANCE_DAYS"),
    DateTimeField<R, &R::ASOFDATE>("ASOFDATE"),
    AnsiStringField<R, &R::PIN>("PIN"),
    AnsiStringField<R, &R::MEMBERSHIP_TYPE>("MEMBERSHIP_TYPE"),
    AnsiStringField<R, &R::MEM_LASTNAME>("MEM_LASTNAME"),
    AnsiStringField<R, &R::MEM_FIRSTNAME>("MEM_FIRSTNAME"),
    AnsiStringField<R, &R::MEM_MIDDLENAME>("MEM_MIDDLENAME"),
    AnsiStringField<R, &R::MEM_SUFFIX>("MEM_SUFFIX"),
    DateTimeField<R, &R::MEM_BIRTHDATE>("MEM_BIRTHDATE"),
    AnsiStringField<R, &R::PEN>("PEN"),
    AnsiStringField<R, &R::EMPLOYER_NAME>("EMPLOYER_NAME"),
    AnsiStringField<R, &R::PATIENTIS>("PATIENTIS"),
    AnsiStringField<R, &R::PAT_LASTNAME>("PAT_LASTNAME"),
    AnsiStringField<R, &R::PAT_FIRSTNAME>("PAT_FIRSTNAME"),
    AnsiStringField<R, &R::PAT_MIDDLENAME>("PAT_MIDDLENAME"),
    AnsiStringField<R, &R::PAT_SUFFIX>("PAT_SUFFIX"),
    DateTimeField<R, &R::PAT_BIRTHDATE>("PAT_BIRTHDATE"),
    DateTimeField<R, &R::DATE_ADMISSION>("DATE_ADMISSION"),
    DateTimeField<R, &R::DATE_DISCHARGE>("DATE_DISCHARGE"),
    DocumentsField("KOVA_DOCUMENTS"),
    AnsiStringField<R, &R::MAILING_ADDRESS>("MAILING_ADDRESS"),
    AnsiStringField<R, &R::ZIPCODE>("ZIPCODE"),
    AnsiStringField<R, &R::PAT_GENDER>("PAT_GENDER"),
    CurrencyField<R, &R::BILL_AMOUNT>("BILL_AMOUNT"),
    CurrencyField<R, &R::CLAIM_AMOUNT>("CLAIM_AMOUNT"),
};

// Built on the first call and then shared by every document, so no table is constructed per
// object.
const FieldTable<THalcyraDocument, 3>& DocumentFields() {
  static const FieldTable<THalcyraDocument, 3> table(kDocumentFields);
  return table;
}

const FieldTable<R, 28>& ResponseFields() {
  static const FieldTable<R, 28> table(kResponseFields);
  return table;
}

}  // namespace

std::span<const HalcyraOperation> HalcyraServiceOperations() { return kOperations; }

// The comparison is case-sensitive: "isClaimEligible" is found, "IsClaimEligible" gives null. The
// pointer refers to the static table, so it stays valid and the caller must not free it.
const HalcyraOperation* FindHalcyraOperation(std::string_view name) {
  auto found = std::find_if(std::begin(kOperations), std::end(kOperations),
                            [&](const HalcyraOperation& o) { return o.name == name; });
  return found == std::end(kOperations) ? nullptr : found;
}

// ---- THalcyraDocument

const ClassDescriptor& THalcyraDocument::StaticClassInfo() {
  // One descriptor per class, created on first use; callers share the same object, and its parent
  // link leads to the ComplexType descriptor.
  static const ClassDescriptor info("THalcyraDocument", &ComplexType::StaticClassInfo(), Create<THalcyraDocument>);
  return info;
}

void THalcyraDocument::Assign(const ComplexType* iSource) {
  ComplexType::Assign(iSource);
  // A null source or one of another class fails the cast, and the three strings keep their values.
  if (const auto* source = dynamic_cast<const THalcyraDocument*>(iSource)) {
    DOCUMENT_CODE = source->DOCUMENT_CODE;
    DESCRIPTION = source->DESCRIPTION;
    REMARKS = source->REMARKS;
  }
}

void THalcyraDocument::ReadComplex(Serializer& ASerializer) { DocumentFields().Read(*this, ASerializer); }
void THalcyraDocument::WriteComplex(Serializer& ASerializer) const { DocumentFields().Write(*this, ASerializer); }

// ---- THalcyraDocuments

const ClassDescriptor& THalcyraDocuments::StaticClassInfo() {
  // The parent is the ArrayType descriptor, not ComplexType's as for the two record classes.
  static const ClassDescriptor info("THalcyraDocuments", &ArrayType::StaticClassInfo(), Create<THalcyraDocuments>);
  return info;
}

// ---- THalcyraResponse

const ClassDescriptor& THalcyraResponse::StaticClassInfo() {
  static const ClassDescriptor info("THalcyraResponse", &ComplexType::StaticClassInfo(), Create<THalcyraResponse>);
  return info;
}

// Creates the array on first access, so merely calling this on a non-const response changes it
// from having no array to having an empty one. The pointer is borrowed and ends when
// SetKOVA_DOCUMENTS replaces the array.
THalcyraDocuments* THalcyraResponse::KOVA_DOCUMENTS() {
  if (!fKOVA_DOCUMENTS) fKOVA_DOCUMENTS = std::make_unique<THalcyraDocuments>();
  return fKOVA_DOCUMENTS.get();
}

void THalcyraResponse::Assign(const ComplexType* iSource) {
  ComplexType::Assign(iSource);
  const auto* source = dynamic_cast<const THalcyraResponse*>(iSource);
  // Stops for a null or foreign source, and for self-assignment, where the document array would
  // otherwise be assigned from itself.
  if (!source || source == this) return;
  RESPONSE_ID = source->RESPONSE_ID;
  ISOK = source->ISOK;
  TRACKING_NUMBER = source->TRACKING_NUMBER;
  BALANCE_DAYS = source->BALANCE_DAYS;
  ASOFDATE = source->ASOFDATE;
  PIN = source->PIN;
  MEMBERSHIP_TYPE = source->MEMBERSHIP_TYPE;
  MEM_LASTNAME = source->MEM_LASTNAME;
  MEM_FIRSTNAME = source->MEM_FIRSTNAME;
  MEM_MIDDLENAME = source->MEM_MIDDLENAME;
  MEM_SUFFIX = source->MEM_SUFFIX;
  MEM_BIRTHDATE = source->MEM_BIRTHDATE;
  PEN = source->PEN;
  EMPLOYER_NAME = source->EMPLOYER_NAME;
  PATIENTIS = source->PATIENTIS;
  PAT_LASTNAME = source->PAT_LASTNAME;
  PAT_FIRSTNAME = source->PAT_FIRSTNAME;
  PAT_MIDDLENAME = source->PAT_MIDDLENAME;
  PAT_SUFFIX = source->PAT_SUFFIX;
  PAT_BIRTHDATE = source->PAT_BIRTHDATE;
  DATE_ADMISSION = source->DATE_ADMISSION;
  DATE_DISCHARGE = source->DATE_DISCHARGE;
  MAILING_ADDRESS = source->MAILING_ADDRESS;
  ZIPCODE = source->ZIPCODE;
  PAT_GENDER = source->PAT_GENDER;
  BILL_AMOUNT = source->BILL_AMOUNT;
  CLAIM_AMOUNT = source->CLAIM_AMOUNT;
  // Tests the source's pointer directly, because the source is const and must not gain an array by
  // being copied. The target's own array is created if needed and then filled, so the two
  // responses stay independent.
  if (source->fKOVA_DOCUMENTS) {
    KOVA_DOCUMENTS()->Assign(source->fKOVA_DOCUMENTS.get());
  } else {
    // Old documents must not survive the copy. The target ends with an empty array, not a null
    // one: copying a response without documents over one with three leaves zero items.
    KOVA_DOCUMENTS()->Clear();
  }
}

void THalcyraResponse::ReadComplex(Serializer& ASerializer) { ResponseFields().Read(*this, ASerializer); }
void THalcyraResponse::WriteComplex(Serializer& ASerializer) const { ResponseFields().Write(*this, ASerializer); }

// ---- HalcyraException

void HalcyraException::ReadException(Serializer& ASerializer) {
  // Reads the same two names in the same order as WriteException writes them; keep the pair in
  // step.
  ASerializer.ReadInteger("CODE", OrdType::otSLong, &fCODE, -1);
  ASerializer.ReadAnsiString("MESSAGE", fMESSAGE, -1);
}

void HalcyraException::WriteException(Serializer& ASerializer) const {
  // In strict record order the serializer is given this exception's class before the first field
  // is written.
  if (ASerializer.RecordStrictOrder()) ASerializer.ChangeClass(ExceptionClass<HalcyraException>());
  ASerializer.WriteInteger("CODE", OrdType::otSLong, &fCODE, -1);
  ASerializer.WriteAnsiString("MESSAGE", fMESSAGE, -1);
}

// ---- registration

void RegisterHalcyraLibraryTypes() {
  // Each class passed here has its counterpart in the unregistration below; add new types to both.
  RegisterRemotableClass(THalcyraResponse::StaticClassInfo());
  RegisterRemotableClass(THalcyraDocument::StaticClassInfo());
  RegisterRemotableClass(THalcyraDocuments::StaticClassInfo());
  RegisterExceptionClass(ExceptionClass<HalcyraException>());
}

void UnregisterHalcyraLibraryTypes() {
  UnregisterExceptionClass(ExceptionClass<HalcyraException>());
  UnregisterRemotableClass(THalcyraDocuments::StaticClassInfo());
  UnregisterRemotableClass(THalcyraDocument::StaticClassInfo());
  UnregisterRemotableClass(THalcyraResponse::StaticClassInfo());
}

}  // namespace relay
