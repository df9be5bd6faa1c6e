/*
 * Starts a program with its standard streams tied to files in a scratch directory, waits for it to
 * end, and gives back its status and both outputs. The other calls build on RunCommand and differ
 * in what they make of a status other than 0: an exception or a failed assertion with the full
 * output. As the outputs go to files, a program that says much on both cannot block on a full pipe
 * while the test waits.
 */
#include "support/command.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "support/scratch.h"

namespace support {
namespace {

// File-system tools live in sbin, which an ordinary user's PATH lacks.
std::string Locate(const std::string& program) {
  // An absolute `program` replaces "/sbin" in the join, so it is looked up as given. A bare name
  // that is not found here is left for posix_spawnp to search in PATH.
  const Path in_sbin = Path("/sbin") / program;
  return std::filesystem::exists(in_sbin) ? in_sbin.string() : program;
}

// The pointers borrow the storage of `texts`, which must live until the spawn is over. A null
// pointer ends the list, as argv and envp need.
std::vector<char*> Pointers(const std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (const std::string& text : texts) pointers.push_back(const_cast<char*>(text.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

// Checkers speak English and take file names in UTF-8, wherever the tests run.
std::vector<std::string> Environment() {
  std::vector<std::string> variables{"LC_ALL=C.UTF-8", "MTOOLS_SKIP_CHECK=1"};
  for (char** variable = environ; *variable != nullptr; ++variable) {
    // An inherited LC_ALL is dropped because, with the name listed twice, it would be up to the
    // program which one counts.
    if (!std::string_view(*variable).starts_with("LC_ALL=")) variables.emplace_back(*variable);
  }
  return variables;
}

std::string Describe(const Command& command, const CommandResult& result) {
  std::string text;
  for (const std::string& word : command) text += word + ' ';
  return text + "ended with status " + std::to_string(result.status) + ":\n" + result.out +
         result.err;
}

}  // namespace

CommandResult RunCommand(const Command& command, std::string_view input) {
  const ScratchDir streams;
  const Path in = streams / "in", out = streams / "out", err = streams / "err";
  // Written before the spawn, as the child opens it for reading. Empty input gives the program an
  // immediate end of file.
  WriteFile(in, TextBytes(input));

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT, 0600);
  pid_t child = 0;
  // An empty command throws at at(0). The temporary lists of the environment last until the end of
  // this whole expression, and so through the call.
  const int error = posix_spawnp(&child, Locate(command.at(0)).c_str(), &actions, nullptr,
                                 Pointers(command).data(), Pointers(Environment()).data());
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) throw std::system_error(error, std::generic_category(), command[0]);

  int status = 0;
  // A signal to the test may interrupt the wait, which is then taken up again.
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) throw std::system_error(errno, std::generic_category(), command[0]);
  }
  return {.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status),
          .out = std::string(BytesAsText(ReadFile(out))),
          .err = std::string(BytesAsText(ReadFile(err)))};
}

std::string OutputOf(const Command& command, std::string_view input) {
  CommandResult result = RunCommand(command, input);
  if (result.status != 0) throw std::runtime_error(Describe(command, result));
  return std::move(result.out);
}

testing::AssertionResult CommandSucceeds(const Command& command, std::string_view input) {
  const CommandResult result = RunCommand(command, input);
  if (result.status == 0) return testing::AssertionSuccess();
  return testing::AssertionFailure() << Describe(command, result);
}

testing::AssertionResult CurrentTestSucceeds(const std::string& cores, const Command& settings) {
  const testing::TestInfo& test = *testing::UnitTest::GetInstance()->current_test_info();
  // The copy runs one test, which a shard of this program's run would leave out: it would pass
  // having done nothing.
  Command command{"env"};
  for (const char* sharding :
       {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_SHARD_STATUS_FILE"})
    command.insert(command.end(), {"-u", sharding});
  command.insert(command.end(), settings.begin(), settings.end());
  // The link is resolved here, since in the child /proc/self/exe would name another program. env
  // takes its -u options first, then the settings, then the program to run.
  command.insert(command.end(),
                 {"taskset", "-c", cores, std::filesystem::read_symlink("/proc/self/exe"),
                  std::string("--gtest_filter=") + test.test_suite_name() + "." + test.name()});
  const CommandResult result = RunCommand(command);
  if (result.status != 0) return testing::AssertionFailure() << Describe(command, result);
  // A filter that matches no test also ends with status 0, so the status alone does not prove that
  // the test ran.
  if (result.out.find("[  PASSED  ] 1 test.") == std::string::npos) {
    return testing::AssertionFailure() << "the test did not run in its copy:\n"
                                       << result.out << result.err;
  }
  return testing::AssertionSuccess();
}

}  // namespace support
