// A backup that is killed at any moment, as a power cut would end it, leaves every earlier point
// whole.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "sample_machine.h"

extern char** environ;

namespace support {
namespace {

using Clock = std::chrono::steady_clock;

class PowerCut : public SampleMachine {
 protected:
  // Starts the program with the archives' disk and `arguments`, and kills it after `delay` unless
  // it has ended by then. Returns whether it was killed.
  bool KillAfter(const Command& arguments, Clock::duration delay) {
    Command command = {PROGRAM_FOLDER "/stelvarin-script", "--disk", archives_};
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : command) argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("cannot start " + command[0]);

    const Clock::time_point deadline = Clock::now() + delay;
    int status = 0;
    while (Clock::now() < deadline) {
      if (waitpid(child, &status, WNOHANG) == child) return false;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return WIFSIGNALED(status);
  }
};

TEST_F(PowerCut, AKilledAppendLeavesTheEarlierPointsWhole) {
  PartitionContent content = {
      {2048, 40960, 0x83}, VolumeType::kExt2, {{"noise.bin", RandomContent(3 * kMiB, 1)}}};
  const Path source = NewDisk(24 * kMiB, {content});
  ASSERT_TRUE(Succeeded(BackUp(source)));
  const PartitionContent first = content;
  AddFilesToPartition(source, content, {{"more.bin", RandomContent(4 * kMiB, 2)}});
  const Bytes one_point = ReadFile(archives_);
  const Path append = NewFile("<backup>" + ArchiveElement() +
                              "<source disk='2'/><options incremental='true'/></backup>");
  const Command run = {"--disk-ro", source, "run", append};

  const Clock::time_point start = Clock::now();
  ASSERT_FALSE(KillAfter(run, std::chrono::minutes(2)));
  const Clock::duration whole = Clock::now() - start;
  ASSERT_TRUE(Succeeded(Check()));

  // Cuts spread over the whole run, from the start-up to the last flush. A run that ends before its
  // cut was quicker than the first one: it is measured anew and the cut tried again.
  constexpr int kCuts = 10;
  constexpr int kTries = 3;
  Clock::duration quickest = whole;
  int killed = 0;
  for (int cut = 0; cut < kCuts; ++cut) {
    for (int attempt = 0; attempt < kTries; ++attempt) {
      SCOPED_TRACE(testing::Message() << "cut " << cut << ", attempt " << attempt);
      WriteFile(archives_, one_point);
      const Clock::time_point started = Clock::now();
      const bool was_killed = KillAfter(run, quickest * cut / kCuts);
      if (!was_killed) quickest = std::min(quickest, Clock::now() - started);
      EXPECT_TRUE(Succeeded(Check()));
      const Path target = NewBlankDisk(24 * kMiB);
      ASSERT_TRUE(Succeeded(Restore(target, {"--from", "1", "--to", "2", "--point", "1"})));
      EXPECT_TRUE(DiskHolds(target, {first}));
      if (was_killed) {
        ++killed;
        break;
      }
    }
  }
  EXPECT_GE(killed, kCuts / 2);
}

}  // namespace
}  // namespace support
