#include "command_line.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <regex>

#include "framework/text/format_message.h"
#include "runtime/base/string.h"
#include "texts/launcher.h"

namespace launcher {
namespace {

using Processor::String;

std::string Text(TextId id) { return String(id).ToUtf8(); }

std::optional<uint32_t> ParseOrdinal(std::string_view text) {
  uint32_t number = 0;
  const auto [end, error] = std::from_chars(text.begin(), text.end(), number);
  if (error != std::errc() || end != text.end() || number == 0) return std::nullopt;
  return number;
}

// The option or argument that CLI11's own message names: the first word that looks like one.
std::string NamedArgument(const std::string& message) {
  static const std::regex kName("(--?[A-Za-z][-A-Za-z]*|\\b[A-Z]{3,}\\b)");
  std::smatch match;
  return std::regex_search(message, match, kName) ? match.str(1) : std::string();
}

// The English texts of CLI11's errors, told the user in the program's own words. Ours come as
// validation errors that already say what is wrong.
std::string FailureText(const CLI::Error& error) {
  using Processor::format_message;
  const std::string message = error.what();
  const String name = String::FromUtf8(NamedArgument(message));
  String text;
  if (dynamic_cast<const CLI::RequiredError*>(&error)) {
    text =
        name.isEmpty() ? String(texts::kNoCommand) : format_message(texts::kMissingArgument, name);
  } else if (dynamic_cast<const CLI::ExtrasError*>(&error)) {
    text = format_message(texts::kExtraArguments,
                          String::FromUtf8(message.substr(message.find(": ") + 2)));
  } else if (dynamic_cast<const CLI::ArgumentMismatch*>(&error)) {
    text = format_message(texts::kWrongValueCount, name);
  } else if (dynamic_cast<const CLI::RequiresError*>(&error)) {
    const size_t needs = message.find(" requires ");
    text = format_message(texts::kArgumentNeeds, String::FromUtf8(message.substr(0, needs)),
                          String::FromUtf8(message.substr(needs + 10)));
  } else if (dynamic_cast<const CLI::ValidationError*>(&error)) {
    text = String::FromUtf8(message);
  } else {
    text = format_message(texts::kBadArgumentValue, name);
  }
  return "stelvarin-script: " + text.ToUtf8() + '\n' + Text(texts::kSeeHelp) + '\n';
}

// CLI11's help, with its headings in the program's words.
void SpeakTheUsersLanguage(CLI::App& app) {
  const auto formatter = app.get_formatter();
  formatter->label("Usage", Text(texts::kUsageLabel));
  formatter->label("OPTIONS", Text(texts::kOptionsLabel));
  formatter->label("SUBCOMMAND", Text(texts::kCommandsLabel));
  formatter->label("Positionals", Text(texts::kPositionalsLabel));
  formatter->label("REQUIRED", Text(texts::kRequiredLabel));
  app.option_defaults()->group(Text(texts::kOptionsLabel));
  app.set_help_flag("-h,--help", Text(texts::kHelpHelp));
  app.failure_message([](const CLI::App*, const CLI::Error& error) { return FailureText(error); });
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

void AddPositiveOption(CLI::App& command, const std::string& name, TextId help,
                       const std::string& shown, const std::function<void(uint32_t)>& set) {
  command
      .add_option_function<std::string>(
          name,
          [name, set](const std::string& text) {
            const std::optional<uint32_t> number = ParseOrdinal(text);
            if (!number) throw CLI::ValidationError(name, Text(texts::kNumberFromOne));
            set(*number);
          },
          Text(help))
      ->option_text(shown);
}

void AddPlanOptions(CLI::App& command, PlanRequest& plan) {
  AddArchiveOptions(command, plan.archive)->required();
  AddPlaceOption(command, "--from", texts::kFromHelp, plan.from);
  AddPlaceOption(command, "--to", texts::kToHelp, plan.to);
  AddPositiveOption(command, "--point", texts::kPointHelp, "N",
                    [&plan](uint32_t number) { plan.point = number; });
  AddPositiveOption(command, "--size", texts::kSizeHelp, "SECTORS",
                    [&plan](uint32_t number) { plan.size = number; });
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
  SpeakTheUsersLanguage(app);
  app.require_subcommand(1);
  AddDiskOptions(app, line.disks);
  app.add_flag("-v,--verbose", line.verbose, Text(texts::kVerboseHelp));

  RunRequest run;
  const std::string commands = Text(texts::kCommandsLabel);
  CLI::App* run_command = app.add_subcommand("run", Text(texts::kRunHelp))->group(commands);
  run_command->add_option("SCRIPT", run.script_file, Text(texts::kScriptHelp))->required();
  ArchiveArgument listed;
  CLI::App* list_command = app.add_subcommand("list", Text(texts::kListHelp))->group(commands);
  const CLI::Option* listed_path = AddArchiveOptions(*list_command, listed);
  PlanRequest plan;
  AddPlanOptions(*app.add_subcommand("plan-restore", Text(texts::kPlanHelp))->group(commands),
                 plan);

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
