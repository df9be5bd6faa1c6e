// A backup that is killed right after any of its writes to the archives' disk, as a power cut
// would end it, leaves every earlier point whole.
#include <csignal>
#include <cstdlib>
#include <optional>

#include "sample_machine.h"

namespace support {
namespace {

// Sets environment variables for as long as it lives; the programs that the test starts inherit
// them.
class ScopedEnvironment {
 public:
  explicit ScopedEnvironment(const std::vector<std::pair<std::string, std::string>>& variables) {
    for (const auto& [name, value] : variables) {
      const char* old = std::getenv(name.c_str());
      previous_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
      setenv(name.c_str(), value.c_str(), 1);
    }
  }
  ~ScopedEnvironment() {
    for (const auto& [name, value] : previous_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> previous_;
};

// Each part cuts after every n-th write in turn.
constexpr int kParts = 3;

class PowerCut : public SampleMachine, public testing::WithParamInterface<int> {
 protected:
  struct Cut {
    CommandResult result;
    uint64_t writes;  // to the archives' disk
  };
  // Runs the program with `arguments`, and kills it right after its n-th write to the archives'
  // disk returns; with n = 0 it runs to its end.
  Cut LaunchCutAfter(const Command& arguments, uint64_t n) {
    const Path count = scratch_ / "writes";
    std::filesystem::remove(count);
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    CommandResult result;
    {
      // The sanitizers' runtime would insist on being loaded first.
      const ScopedEnvironment environment(
          {{"LD_PRELOAD", CUT_WRITES_LIBRARY},
           {"STELVARIN_CUT_FILE", archives_},
           {"STELVARIN_CUT_AFTER", std::to_string(n)},
           {"STELVARIN_CUT_COUNT", count},
           {"ASAN_OPTIONS",
            (sanitizer ? std::string(sanitizer) + ":" : "") + "verify_asan_link_order=0"}});
      result = Launch(arguments);
    }
    const std::string text(BytesAsText(ReadFile(count)));
    return {std::move(result), std::stoull(text)};
  }
};

TEST_P(PowerCut, AnAppendKilledAfterAnyWriteLeavesTheEarlierPointsWhole) {
  PartitionContent content = {
      {2048, 16384, 0x83}, VolumeType::kExt2, {{"noise.bin", RandomContent(kMiB, 1)}}};
  const Path source = NewDisk(10 * kMiB, {content});
  ASSERT_TRUE(Succeeded(BackUp(source)));
  const PartitionContent first = content;
  AddFilesToPartition(source, content, {{"more.bin", RandomContent(600 * kKiB, 2)}});
  const Bytes one_point = ReadFile(archives_);
  const Path append = NewFile("<backup>" + ArchiveElement() +
                              "<source disk='2'/><options incremental='true'/></backup>");
  const Command run = {"--disk-ro", source, "run", append};

  const Cut whole = LaunchCutAfter(run, 0);
  ASSERT_TRUE(Succeeded(whole.result));
  ASSERT_GT(whole.writes, 1u);
  ASSERT_TRUE(Succeeded(Check()));
  const Path target = NewBlankDisk(10 * kMiB);
  ASSERT_TRUE(Succeeded(Restore(target)));
  EXPECT_TRUE(DiskHolds(target, {content}));

  for (uint64_t n = 1 + GetParam(); n <= whole.writes; n += kParts) {
    SCOPED_TRACE(testing::Message() << "cut after write " << n << " of " << whole.writes);
    WriteFile(archives_, one_point);
    const Cut cut = LaunchCutAfter(run, n);
    EXPECT_EQ(cut.result.status, 128 + SIGKILL) << cut.result.err;
    EXPECT_EQ(cut.writes, n);
    EXPECT_TRUE(Succeeded(Check()));
    // The new point, where it is there and restores, is whole.
    if (Restore(target, {"--from", "1", "--to", "2", "--point", "2"}).status == 0) {
      EXPECT_TRUE(DiskHolds(target, {content}));
    }
    ASSERT_TRUE(Succeeded(Restore(target, {"--from", "1", "--to", "2", "--point", "1"})));
    EXPECT_TRUE(DiskHolds(target, {first}));
  }
}

INSTANTIATE_TEST_SUITE_P(Part, PowerCut, testing::Range(0, kParts));

}  // namespace
}  // namespace support
