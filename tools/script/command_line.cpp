#include "command_line.h"

#include <CLI/CLI.hpp>
#include <charconv>

#include "runtime/base/string.h"
#include "texts/launcher.h"

namespace launcher {
namespace {

std::string Text(TextId id) { return Processor::String(id).ToUtf8(); }

std::optional<uint32_t> ParseOrdinal(std::string_view text) {
  uint32_t number = 0;
  const auto [end, error] = std::from_chars(text.begin(), text.end(), number);
  if (error != std::errc() || end != text.end() || number == 0) return std::nullopt;
  return number;
}

std::optional<Place> ParsePlace(std::string_view text) {
  const size_t colon = text.find(':');
  const std::optional<uint32_t> disk = ParseOrdinal(text.substr(0, colon));
  if (!disk) return std::nullopt;
  if (colon == text.npos) return Place{.disk = *disk};
  const std::optional<uint32_t> partition = ParseOrdinal(text.substr(colon + 1));
  if (!partition) return std::nullopt;
  return Place{*disk, partition};
}

void AddPlaceOption(CLI::App& command, const std::string& name, TextId help, Place& place) {
  const auto set = [&place, name](const std::string& text) {
    const std::optional<Place> parsed = ParsePlace(text);
    if (!parsed) throw CLI::ValidationError(name, Text(texts::kBadPlace));
    place = *parsed;
  };
  command.add_option_function<std::string>(name, set, Text(help))
      ->required()
      ->type_name("DISK[:PART]");
}

CLI::Option* AddArchiveOptions(CLI::App& command, ArchiveArgument& archive) {
  CLI::Option* path = command.add_option("ARCHIVE", archive.path, Text(texts::kArchiveHelp));
  command.add_option("--password-file", archive.password_file, Text(texts::kPasswordFileHelp))
      ->type_name("FILE")
      ->needs(path);
  return path;
}

void AddPlanOptions(CLI::App& command, PlanRequest& plan) {
  const CLI::Range positive(uint32_t{1}, UINT32_MAX);
  AddArchiveOptions(command, plan.archive)->required();
  AddPlaceOption(command, "--from", texts::kFromHelp, plan.from);
  AddPlaceOption(command, "--to", texts::kToHelp, plan.to);
  command.add_option("--point", plan.point, Text(texts::kPointHelp))
      ->check(positive)
      ->option_text("N");
  command.add_option("--size", plan.size, Text(texts::kSizeHelp))
      ->check(positive)
      ->option_text("SECTORS");
  command.callback([&plan] {
    if (plan.from.partition) return;
    if (plan.to.partition) throw CLI::ValidationError("--to", Text(texts::kDiskOntoPartition));
    if (plan.size != 0) throw CLI::ValidationError("--size", Text(texts::kSizeOfDisk));
  });
}

}  // namespace

std::variant<CommandLine, ExitStatus> ParseCommandLine(int argc, const char* const* argv) {
  CommandLine line;
  CLI::App app(Text(texts::kProgramHelp), "stelvarin-script");
  app.require_subcommand(1);
  AddDiskOptions(app, line.disks);
  app.add_flag("-v,--verbose", line.verbose, Text(texts::kVerboseHelp));

  RunRequest run;
  CLI::App* run_command = app.add_subcommand("run", Text(texts::kRunHelp));
  run_command->add_option("SCRIPT", run.script_file, Text(texts::kScriptHelp))->required();
  ArchiveArgument listed;
  CLI::App* list_command = app.add_subcommand("list", Text(texts::kListHelp));
  const CLI::Option* listed_path = AddArchiveOptions(*list_command, listed);
  PlanRequest plan;
  AddPlanOptions(*app.add_subcommand("plan-restore", Text(texts::kPlanHelp)), plan);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    return app.exit(error) == 0 ? ExitStatus::kSuccess : ExitStatus::kWrongUsage;
  }
  if (run_command->parsed()) {
    line.request = run;
  } else if (list_command->parsed()) {
    line.request = listed_path->empty() ? ListRequest{} : ListRequest{listed};
  } else {
    line.request = plan;
  }
  return line;
}

}  // namespace launcher
