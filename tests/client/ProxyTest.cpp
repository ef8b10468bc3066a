/*
 * Drives the object from CoHalcyraService::Create through the IHalcyraService interface, with
 * strict mocks for the message and the upstream channel, so nothing is sent. The first test walks
 * a table of operations and checks the order of the message calls, the parameter names and values
 * written, and the result handed back. The second makes chosen steps of one upload throw, and
 * checks which later steps are skipped and which exception surfaces. Each loop pass builds its own
 * mocks, and gMock checks their expectations when they are destroyed at the end of the pass.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "contract/HalcyraService_Proxy.h"
#include "platform/Exceptions.h"

using namespace relay;
using ::testing::_;
using ::testing::InSequence;
using ::testing::Invoke;
using ::testing::Ref;
using ::testing::StrictMock;
using ::testing::Throw;

namespace {

// Records the message operations the proxy runs; the values written are kept by name.
class RecordingMessage : public CallMessage {
 public:
  MOCK_METHOD(void, InitializeMessage, (Transport*, const std::string&, const std::string&, MessageType), (override));
  MOCK_METHOD(void, InitializeMessage,
              (Transport*, const std::string&, const std::string&, const std::string&, MessageType), (override));
  MOCK_METHOD(void, InitializeRequest, (Transport*, const std::string&, const std::string&, const std::string&),
              (override));
  MOCK_METHOD(void, InitializeResponse, (Transport*, const std::string&, const std::string&, const std::string&),
              (override));
  MOCK_METHOD(void, InitializeException, (Transport*, const std::string&, const std::string&, const std::string&),
              (override));
  // The tests expect only InitializeRequest, Write, FinalizeMessage, Read, RaiseFault and
  // ClearAttributes. Under StrictMock a call to another method of this class fails the test.
  MOCK_METHOD(void, FinalizeMessage, (), (override));
  MOCK_METHOD(Guid, GetClientID, (), (const, override));
  MOCK_METHOD(void, SetClientID, (const Guid&), (override));
  MOCK_METHOD(void, Write, (const std::string&, const TypeInfo&, const void*, ParamAttributes), (override));
  MOCK_METHOD(void, Read, (const std::string&, const TypeInfo&, void*, ParamAttributes), (override));
  MOCK_METHOD(std::string, GetInterfaceName, (), (const, override));
  MOCK_METHOD(std::string, GetMessageName, (), (const, override));
  MOCK_METHOD(void, SetInterfaceName, (const std::string&), (override));
  MOCK_METHOD(void, SetMessageName, (const std::string&), (override));
  MOCK_METHOD(void, WriteToStream, (ByteStream&), (override));
  MOCK_METHOD(void, ReadFromStream, (ByteStream&), (override));
  MOCK_METHOD(void, RaiseFault, (), (override));
  MOCK_METHOD(void, WriteException, (ByteStream&, const Exception&), (override));
  MOCK_METHOD(void, ClearAttributes, (Transport*), (override));
  MOCK_METHOD(void, ReadTransportProperties, (Transport*), (override));
};

class FakeChannel : public UpstreamChannel {
 public:
  MOCK_METHOD(void, Dispatch, (CallMessage&), (override));
  // No test expects this call, so a proxy that sent raw streams instead of dispatching its message
  // would fail.
  MOCK_METHOD(ServerReply, DispatchStreams, (std::string_view, const std::string&, const std::string&), (override));
};

// Numbers the values from 1, so four parameters get v1, v2, v3 and v4. As they all differ, two
// swapped arguments show up as a mismatch.
std::vector<std::string> Strings(int count, const std::string& prefix) {
  std::vector<std::string> values;
  for (int i = 1; i <= count; ++i) values.push_back(prefix + std::to_string(i));
  return values;
}

// The order matters: entry i is compared with the name of the i-th Write, and its value is passed
// as argument v[i] of isClaimEligible. A new parameter needs its place both here and in that call.
const std::vector<std::string> kClaimNames = {
    "pUserName", "pUserPassword", "pHospitalCode", "pPIN", "pMemberLastName", "pMemberFirstName",
    "pMemberMiddleName", "pMemberSuffix", "pMemberBirthDate", "pMailingAddress", "pZipCode", "pPatientIs",
    "pAdmissionDate", "pDischargeDate", "pPatientLastName", "pPatientFirstName", "pPatientMiddleName",
    "pPatientSuffix", "pPatientBirthDate", "pPatientGender", "pMembershipType", "pPEN", "pEmployerName", "pRVS",
    "pTotalAmountActual", "pTotalAmountClaimed", "pIsFinal"};

struct OperationCase {
  const char* operation;
  std::vector<std::string> names;
  // Gives the operations one signature, so a single loop can run them all. The vector must hold
  // one value per entry in names, because the lambdas index it unchecked.
  std::function<std::string(IHalcyraService&, const std::vector<std::string>&)> call;  // result as text
  const TypeInfo* resultType;
};

std::vector<OperationCase> Operations() {
  return {
      {"GetServerDateTime", {}, [](IHalcyraService& s, auto&) { return s.GetServerDateTime(); }, &TypeInfo_AnsiString},
      {"isClaimEligible", kClaimNames,
       [](IHalcyraService& s, const std::vector<std::string>& v) {
         return s.isClaimEligible(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12],
                                  v[13], v[14], v[15], v[16], v[17], v[18], v[19], v[20], v[21], v[22], v[23], v[24],
                                  v[25], v[26]);
       },
       &TypeInfo_AnsiString},
      {"QovixUpload", {"pUserName", "pUserPassword", "pHospitalCode", "pXML"},
       [](IHalcyraService& s, const std::vector<std::string>& v) { return s.QovixUpload(v[0], v[1], v[2], v[3]); },
       &TypeInfo_AnsiString},
      {"GetUploadedClaimsMap", {"pUserName", "pUserPassword", "pHospitalCode", "pReceiptTicketNumber"},
       [](IHalcyraService& s, const std::vector<std::string>& v) {
         return s.GetUploadedClaimsMap(v[0], v[1], v[2], v[3]);
       },
       &TypeInfo_AnsiString},
      {"QovixFileCheck", {"pUserName", "pUserPassword", "pHospitalCode", "pXML"},
       [](IHalcyraService& s, const std::vector<std::string>& v) {
         // Turns the Boolean into text so that it fits the common string result.
         return std::string(s.QovixFileCheck(v[0], v[1], v[2], v[3]) ? "true" : "false");
       },
       &TypeInfo_Boolean},
  };
}

}  // namespace

// Every operation runs the fixed sequence: request, parameters in contract order, finalise,
// dispatch, raise a fault, read "Result", then clear attributes and release buffers. The message
// talks to no transport: the channel sends what the message names.
TEST(HalcyraServiceProxy, RunsTheFixedSequenceForEveryOperation) {
  for (const OperationCase& c : Operations()) {
    SCOPED_TRACE(c.operation);
    StrictMock<RecordingMessage> message;
    StrictMock<FakeChannel> channel;
    std::vector<std::string> values = Strings(static_cast<int>(c.names.size()), "v");
    // Declared outside the mock's action, which fills it through a reference while the proxy runs,
    // so it can be compared after the call.
    std::vector<std::pair<std::string, std::string>> written;
    {
      // Ties the expectations below to the order in which they are written, until this object goes
      // out of scope. Calls to both mocks share the one sequence, so a Dispatch before
      // FinalizeMessage fails.
      InSequence order;
      EXPECT_CALL(message, InitializeRequest(nullptr, "HalcyraLibrary", "HalcyraService", c.operation));
      // An operation without parameters gets no Write expectation at all, so one stray Write fails
      // the strict mock.
      if (!c.names.empty())
        EXPECT_CALL(message, Write(_, Ref(TypeInfo_AnsiString), _, 0u))
            .Times(static_cast<int>(c.names.size()))
            .WillRepeatedly(Invoke([&](const std::string& name, const TypeInfo&, const void* value, ParamAttributes) {
              // Copies the string during the call, as the pointer need not stay valid after Write
              // returns. The cast relies on the TypeInfo_AnsiString match above.
              written.emplace_back(name, *static_cast<const std::string*>(value));
            }));
      EXPECT_CALL(message, FinalizeMessage());
      // Ref compares addresses: the channel must receive this very message, not a copy.
      EXPECT_CALL(channel, Dispatch(Ref(message)));
      EXPECT_CALL(message, RaiseFault());
      // The type must be the same TypeInfo object as in the table. It also tells the action
      // whether the untyped result pointer leads to a bool or a string.
      EXPECT_CALL(message, Read("Result", Ref(*c.resultType), _, 0u))
          .WillOnce(Invoke([&](const std::string&, const TypeInfo& type, void* result, ParamAttributes) {
            // A false Boolean result comes back as it is, without raising.
            if (&type == &TypeInfo_Boolean)
              *static_cast<bool*>(result) = false;
            else
              *static_cast<std::string*>(result) = "upstream result";
          }));
      EXPECT_CALL(message, ClearAttributes(nullptr));
    }
    auto proxy = CoHalcyraService::Create(message, channel);
    std::string result = c.call(*proxy, values);
    EXPECT_EQ(result, c.resultType == &TypeInfo_Boolean ? "false" : "upstream result");
    // Stops here on a wrong count, since the loop below indexes names and values by the position
    // in written.
    ASSERT_EQ(written.size(), c.names.size());
    for (std::size_t i = 0; i < written.size(); ++i) {
      EXPECT_EQ(written[i].first, c.names[i]);
      EXPECT_EQ(written[i].second, values[i]);
    }
  }
}

// A failure anywhere in the call still clears and releases the message once, then reaches the
// caller unchanged, even when the clean-up itself fails.
TEST(HalcyraServiceProxy, CleansUpTheMessageWhenTheCallFails) {
  struct Case {
    const char* name;
    bool failDispatch;
    bool fault;
    bool failRead;
    bool failCleanUp;
  };
  // The first three cases break one step each. The last one breaks the clean-up as well, to show
  // that the dispatch error wins over it.
  for (const Case& c : {Case{"dispatch", true, false, false, false}, Case{"fault", false, true, false, false},
                        Case{"read", false, false, true, false}, Case{"dispatch and clean-up", true, false, false, true}}) {
    SCOPED_TRACE(c.name);
    StrictMock<RecordingMessage> message;
    StrictMock<FakeChannel> channel;
    // There is no InSequence in this test: it checks which calls happen and how often, not their
    // order.
    EXPECT_CALL(message, InitializeRequest(_, _, _, _));
    EXPECT_CALL(message, Write(_, _, _, _)).Times(4);
    EXPECT_CALL(message, FinalizeMessage());
    if (c.failDispatch)
      EXPECT_CALL(channel, Dispatch(_)).WillOnce(Throw(ESocketError("Connection refused")));
    else
      EXPECT_CALL(channel, Dispatch(_));
    // After a failed dispatch RaiseFault has no expectation, so reaching it fails the test. In the
    // read case it must run and return normally.
    if (c.fault)
      EXPECT_CALL(message, RaiseFault()).WillOnce(Throw(EROServerException("Claim rejected")));
    else if (!c.failDispatch)
      EXPECT_CALL(message, RaiseFault());
    // Read is expected only where it is the step that throws. In the other cases the proxy has to
    // stop before it.
    if (c.failRead) EXPECT_CALL(message, Read(_, _, _, _)).WillOnce(Throw(EROException("bad result")));
    // Either way ClearAttributes is expected exactly once, so skipping or repeating the clean-up
    // fails in every case.
    if (c.failCleanUp)
      EXPECT_CALL(message, ClearAttributes(_)).WillOnce(Throw(EROException("clean-up failed")));
    else
      EXPECT_CALL(message, ClearAttributes(nullptr));

    auto proxy = CoHalcyraService::Create(message, channel);
    try {
      proxy->QovixUpload("u", "p", "h", "<x/>");
      // Reached only if the upload returned normally, which would mean that the error was
      // swallowed.
      FAIL();
    } catch (const ESocketError& e) {
      EXPECT_TRUE(c.failDispatch);
      EXPECT_EQ(e.Message(), "Connection refused");
    } catch (const EROServerException& e) {
      EXPECT_TRUE(c.fault);
      EXPECT_EQ(e.Message(), "Claim rejected");
    } catch (const EROException& e) {
      // If the clean-up error replaced the dispatch error in the last case, it would arrive here
      // as an EROException, and failRead, being false, would fail the test.
      EXPECT_TRUE(c.failRead);
      EXPECT_EQ(e.Message(), "bad result");
    }
  }
}

