#include <gtest/gtest.h>

#include <string>

#include "contract/HalcyraLibrary_Intf.h"
#include "platform/DateTime.h"
#include "soap/ClassRegistry.h"

using namespace relay;

namespace {

std::unique_ptr<THalcyraDocument> Document(const std::string& code) {
  auto document = std::make_unique<THalcyraDocument>();
  document->DOCUMENT_CODE = code;
  return document;
}

template <class F>
std::string ErrorOf(F&& f) {
  try {
    f();
  } catch (const Exception& e) {
    return std::string(e.ClassName()) + ": " + e.Message();
  }
  return "(no error)";
}

}  // namespace

// The store grows by 4 up to 8, by 16 up to 64 and then by a quarter, as items are added.
TEST(HalcyraDocuments, GrowsItsStoreInSteps) {
  struct Step {
    int count, capacity;
  } steps[] = {{1, 4}, {4, 4}, {5, 8}, {8, 8}, {9, 12}, {12, 12}, {13, 28}, {29, 44}, {45, 60}, {61, 76}, {77, 95}};
  THalcyraDocuments documents;
  int added = 0;
  for (const Step& step : steps) {
    for (; added < step.count; ++added) EXPECT_EQ(documents.Add(Document(std::to_string(added))), added);
    EXPECT_EQ(documents.Capacity(), step.capacity) << step.count;
  }
  EXPECT_EQ(documents.Count(), 77);
  EXPECT_EQ(documents.Items(76)->DOCUMENT_CODE, "76");
}

// Out-of-range indexes fail with their own texts and change nothing.
TEST(HalcyraDocuments, RefusesIndexesOutOfRange) {
  THalcyraDocuments documents;
  documents.Add(Document("a"));
  documents.Add(Document("b"));
  EXPECT_EQ(ErrorOf([&] { documents.Items(2); }), "EROException: Array index out of bounds (2).");
  EXPECT_EQ(ErrorOf([&] { documents.GetItemRef(-1); }), "EROException: Array index out of bounds (-1).");
  EXPECT_EQ(ErrorOf([&] { documents.SetItemRef(5, Document("x")); }), "EROException: Array index out of bounds (5).");
  EXPECT_EQ(ErrorOf([&] { documents.Delete(2); }), "EROException: Invalid index 2");
  EXPECT_EQ(ErrorOf([&] { documents.Delete(-1); }), "EROException: Invalid index -1");
  EXPECT_EQ(documents.Count(), 2);
  EXPECT_EQ(documents.Items(1)->DOCUMENT_CODE, "b");
}

// Delete moves later items down and shrinks the store; Resize destroys or creates items; Clear
// empties everything.
TEST(HalcyraDocuments, DeletesResizesAndClears) {
  THalcyraDocuments documents;
  for (const char* code : {"a", "b", "c"}) documents.Add(Document(code));
  documents.Delete(0);
  EXPECT_EQ(documents.Count(), 2);
  EXPECT_EQ(documents.Capacity(), 2);
  EXPECT_EQ(documents.Items(0)->DOCUMENT_CODE, "b");

  THalcyraDocument* kept = documents.Items(0);
  documents.Resize(2);
  EXPECT_EQ(documents.Items(0), kept);
  documents.Resize(4);
  EXPECT_EQ(documents.Items(0), kept);
  EXPECT_EQ(documents.Items(3)->DOCUMENT_CODE, "");
  documents.Resize(0);
  EXPECT_EQ(documents.Count(), 0);
  EXPECT_EQ(documents.Capacity(), 0);

  documents.Resize(2);
  ASSERT_NE(documents.Items(1), nullptr);
  documents.Add();
  documents.Clear();
  EXPECT_EQ(documents.Count(), 0);
  EXPECT_EQ(documents.Capacity(), 0);
}

// Copies share no items: changing a copied document leaves the source alone, and empty slots
// stay empty.
TEST(HalcyraDocuments, CopiesItemByItem) {
  THalcyraDocuments source;
  source.Add(Document("a"));
  source.Add(nullptr);
  THalcyraDocuments copy;
  copy.Add(Document("old"));
  copy.Assign(&source);
  ASSERT_EQ(copy.Count(), 2);
  EXPECT_NE(copy.Items(0), source.Items(0));
  EXPECT_EQ(copy.Items(1), nullptr);
  copy.Items(0)->DOCUMENT_CODE = "changed";
  EXPECT_EQ(source.Items(0)->DOCUMENT_CODE, "a");
}

// A response creates its document array on first use and copies documents, never shares them;
// a nil source is the platform's assignment error and a struct of another class copies nothing.
TEST(HalcyraResponse, OwnsAndCopiesItsDocuments) {
  THalcyraResponse fresh;
  THalcyraDocuments* documents = fresh.KOVA_DOCUMENTS();
  EXPECT_EQ(documents->Count(), 0);
  EXPECT_EQ(fresh.KOVA_DOCUMENTS(), documents);

  THalcyraResponse source;
  source.RESPONSE_ID = "R1";
  source.ISOK = true;
  source.BALANCE_DAYS = 45;
  source.CLAIM_AMOUNT = 123;
  source.KOVA_DOCUMENTS()->Add(Document("D1"));
  THalcyraResponse copy;
  copy.Assign(&source);
  EXPECT_EQ(copy.RESPONSE_ID, "R1");
  EXPECT_TRUE(copy.ISOK);
  EXPECT_EQ(copy.BALANCE_DAYS, 45);
  EXPECT_EQ(copy.CLAIM_AMOUNT, 123);
  ASSERT_EQ(copy.KOVA_DOCUMENTS()->Count(), 1);
  copy.KOVA_DOCUMENTS()->Items(0)->DOCUMENT_CODE = "changed";
  EXPECT_EQ(source.KOVA_DOCUMENTS()->Items(0)->DOCUMENT_CODE, "D1");

  EXPECT_EQ(ErrorOf([&] { copy.Assign(nullptr); }), "EConvertError: Cannot assign a nil to a THalcyraResponse");
  THalcyraDocument other;
  copy.Assign(&other);
  EXPECT_EQ(copy.RESPONSE_ID, "R1");
}

// The value classes register once; another class under a registered name is refused.
TEST(HalcyraLibraryTypes, RegisterOnceByName) {
  RegisterHalcyraLibraryTypes();
  RegisterRemotableClass(THalcyraDocument::StaticClassInfo());
  EXPECT_EQ(FindRemotableClass("thalcyraresponse"), &THalcyraResponse::StaticClassInfo());
  const ClassDescriptor impostor("THALCYRADOCUMENT", &ComplexType::StaticClassInfo());
  EXPECT_EQ(ErrorOf([&] { RegisterRemotableClass(impostor); }),
            "EROException: Class \"THALCYRADOCUMENT\" is already registered");
  UnregisterHalcyraLibraryTypes();
  EXPECT_EQ(FindRemotableClass("THalcyraResponse"), nullptr);
}

// The five operations in interface order, with their parameters and result types.
TEST(HalcyraLibraryTypes, ListsTheOperations) {
  auto operations = HalcyraServiceOperations();
  ASSERT_EQ(operations.size(), 5u);
  EXPECT_EQ(operations[0].name, "GetServerDateTime");
  EXPECT_TRUE(operations[0].parameters.empty());
  EXPECT_EQ(operations[1].parameters.size(), 27u);
  EXPECT_EQ(operations[1].parameters[26], "pIsFinal");
  EXPECT_EQ(FindHalcyraOperation("QovixFileCheck")->resultType, &TypeInfo_Boolean);
  EXPECT_EQ(FindHalcyraOperation("GetUploadedClaimsMap")->parameters[3], "pReceiptTicketNumber");
  EXPECT_EQ(FindHalcyraOperation("qovixfilecheck"), nullptr);
}
