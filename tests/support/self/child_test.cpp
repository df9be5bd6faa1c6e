// A program beside the test that hangs costs the test its timeout and no more, and tells what it
// said last.
#include "support/child.h"

#include <gmock/gmock.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <vector>

namespace support {
namespace {

using std::chrono::seconds;
using std::chrono::steady_clock;

// Deaf to SIGTERM, and never ends by itself.
const std::vector<std::string> kHangs = {
    "sh", "-c", "trap '' TERM; echo zero; echo one; echo two; while :; do sleep 1; done"};

// Gone, or a zombie that nobody has reaped yet.
bool Ended(const std::string& pid) {
  std::ifstream stat("/proc/" + pid + "/stat");
  std::string field;
  for (int i = 0; i < 3 && stat >> field; ++i) {
  }
  return !stat || field == "Z" || field == "X";
}

TEST(Child, WaitPastItsTimeoutKillsTheProgramAndTellsItsLastLines) {
  Child child(kHangs);
  EXPECT_EQ(child.ReadLine(), "zero");
  const std::string pid = std::to_string(child.pid());
  const auto start = steady_clock::now();
  try {
    child.Wait(seconds(1));
    ADD_FAILURE() << "the wait ended without an error";
  } catch (const std::runtime_error& error) {
    // The lines it said after the test last read come too.
    EXPECT_THAT(error.what(), testing::HasSubstr("within 1 s"));
    EXPECT_THAT(error.what(), testing::ContainsRegex("zero\n.*one\n.*two\n"));
  }
  // Beside the second of the wait, gdb's look at its stacks where gdb is installed.
  EXPECT_LT(steady_clock::now() - start, seconds(60));
  EXPECT_TRUE(Ended(pid));
}

TEST(Child, EndsAProgramDeafToSigtermWhenTheTestLeavesIt) {
  std::string pid;
  const auto start = steady_clock::now();
  {
    Child child(kHangs);
    EXPECT_EQ(child.ReadLine(), "zero");
    pid = std::to_string(child.pid());
  }
  EXPECT_LT(steady_clock::now() - start, seconds(30));
  EXPECT_TRUE(Ended(pid));
}

TEST(Child, WaitTellsTheStatusOrTheSignal) {
  EXPECT_EQ(Child({"sh", "-c", "exit 3"}).Wait(), 3);
  EXPECT_EQ(Child({"sh", "-c", "kill -INT $$"}).Wait(), 128 + SIGINT);
}

}  // namespace
}  // namespace support
