/*
 * Runs TakeDiskArguments over a table of command lines and checks three results for each: the
 * return value, the disks collected in order, and the arguments left in the vector. The last row
 * shows that an option without its value makes the call return false and leaves the line whole.
 */
#include "app/system/disk_arguments.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace app {
namespace {

using platform::DiskAccess;

struct Case {
  std::vector<std::string> line;
  bool taken;
  std::vector<DiskArgument> disks;
  std::vector<std::string> rest;
};

TEST(DiskArguments, AreTakenInTheirOrderAndTheRestStays) {
  const std::vector<Case> cases = {
      {{"p"}, true, {}, {"p"}},
      {{"p", "--disk", "a.img", "-video", "sdl", "--disk-ro", "b.img", "/mount:C"},
       true,
       {{"a.img", DiskAccess::kReadWrite}, {"b.img", DiskAccess::kReadOnly}},
       {"p", "-video", "sdl", "/mount:C"}},
      {{"p", "--disk-ro=b.img", "--disk=a.img"},
       true,
       {{"b.img", DiskAccess::kReadOnly}, {"a.img", DiskAccess::kReadWrite}},
       {"p"}},
      // A name that only begins like an option is somebody else's.
      {{"p", "--disks", "x", "--disk-rw"}, true, {}, {"p", "--disks", "x", "--disk-rw"}},
      {{"p", "--disk"}, false, {}, {"p", "--disk"}},
  };
  for (const Case& test : cases) {
    std::vector<std::string> storage = test.line;
    std::vector<char*> arguments;
    // These pointers lead into the strings of storage, which must therefore outlive arguments and
    // not be resized.
    for (std::string& argument : storage) arguments.push_back(argument.data());
    std::vector<DiskArgument> disks;
    // The rows hold 1, 8, 3, 4 and 2 arguments, so the size printed here tells which one failed.
    EXPECT_EQ(TakeDiskArguments(arguments, disks), test.taken) << test.line.size();
    EXPECT_EQ(disks, test.disks);
    std::vector<std::string> rest(arguments.begin(), arguments.end());
    EXPECT_EQ(rest, test.rest);
  }
}

}  // namespace
}  // namespace app
