#include <gtest/gtest.h>

#include <set>

#include "platform/Exceptions.h"
#include "platform/Guid.h"
#include "platform/ByteStream.h"
#include "platform/StringUtils.h"

using namespace relay;

// A GUID survives its 38-character form, upper-case, and new ones differ.
TEST(Guid, RoundTripsThroughItsTextForm) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    Guid g = NewGuid();
    std::string text = GUIDToString(g);
    ASSERT_EQ(text.size(), 38u);
    EXPECT_EQ(text, UpperCase(text));
    EXPECT_EQ(StringToGUID(text), g);
    EXPECT_TRUE(seen.insert(text).second);
  }
  EXPECT_EQ(StringToGUID("{2983ac4d-5ac6-4669-a5bb-27758874d0e1}"), StringToGUID("{2983AC4D-5AC6-4669-A5BB-27758874D0E1}"));
}

// Anything but the braced form is a conversion error naming the text.
TEST(Guid, RejectsMalformedText) {
  for (const char* bad : {"", "{}", "2983AC4D-5AC6-4669-A5BB-27758874D0E1", "{2983AC4D-5AC6-4669-A5BB-27758874D0EG}",
                          "{2983AC4D05AC6-4669-A5BB-27758874D0E1}", "{2983AC4D-5AC6-4669-A5BB-27758874D0E1}x"}) {
    try {
      StringToGUID(bad);
      ADD_FAILURE() << bad;
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), "'" + std::string(bad) + "' is not a valid GUID value");
    }
  }
}

// Writing in the middle overwrites and grows; rewinding and clearing behave like a file.
TEST(ByteStream, OverwritesGrowsRewindsAndClears) {
  ByteStream s;
  s.Write("hello");
  s.SetPosition(3);
  s.Write("p me");
  EXPECT_EQ(s.Bytes(), "help me");
  s.Rewind();
  char buf[4];
  EXPECT_EQ(s.Read(buf, 4), 4u);
  EXPECT_EQ(std::string(buf, 4), "help");
  EXPECT_EQ(s.Remaining(), " me");
  EXPECT_EQ(s.TakeBytes(), "help me");
  EXPECT_EQ(s.Size(), 0u);
}

// Exceptions keep their class name through a copy made from the base class.
TEST(Exceptions, ReportTheirClassNameAndRethrowWithTheirType) {
  std::unique_ptr<Exception> copy = EROUnregisteredServerException("x").Clone();
  EXPECT_STREQ(copy->ClassName(), "EROUnregisteredServerException");
  EXPECT_THROW(copy->Raise(), EROServerException);
  EXPECT_EQ(Format("Unknown method %s for interface %s (%d)", "a", std::string("b"), 5),
            "Unknown method a for interface b (5)");
}
