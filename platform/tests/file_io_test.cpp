#include "platform/file_io.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/tests/support/test_home.h"

namespace platform {
namespace {

using testing::Oddity;
using testing::TestHome;

// Only a regular file at the path itself is read: a FIFO would hold the
// caller until some writer came, and a link may lead anywhere.
TEST(ReadWholeFileTest, OnlyARegularFileAtThePathIsRead) {
  TestHome home;
  const std::string path = home.root() + "/file";
  for (Oddity oddity : testing::kOddities) {
    SCOPED_TRACE(testing::Describe(oddity));
    if (oddity == Oddity::kUnreadable && !testing::ModesBindUs()) continue;
    testing::MakeOddity(path, oddity, "content");
    std::string bytes = "left over";
    EXPECT_EQ(ReadWholeFile(path, 100, bytes), ReadResult::kFailed);
    EXPECT_TRUE(bytes.empty());
  }
  testing::WriteFile(path + ".plain", "content");
  std::string bytes;
  EXPECT_EQ(ReadWholeFile(path + ".plain", 100, bytes), ReadResult::kOk);
  EXPECT_EQ(bytes, "content");
  EXPECT_EQ(ReadWholeFile(path + ".missing", 100, bytes), ReadResult::kMissing);
}

TEST(ReadWholeFileTest, RunningOutOfDescriptorsIsAPassingFailure) {
  TestHome home;
  const std::string path = home.root() + "/file";
  testing::WriteFile(path, "content");
  std::string bytes;
  {
    testing::DescriptorsExhausted busy;
    EXPECT_EQ(ReadWholeFile(path, 100, bytes), ReadResult::kUnavailable);
  }
  EXPECT_EQ(ReadWholeFile(path, 100, bytes), ReadResult::kOk);
}

}  // namespace
}  // namespace platform
