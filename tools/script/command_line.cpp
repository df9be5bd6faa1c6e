#include "command_line.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <sstream>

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

// Whether `name` stands in `text` at `at` as a whole name, not as the start of a longer one.
bool StandsAlone(const std::string& text, size_t at, const std::string& name) {
  const size_t end = at + name.size();
  if (end == text.size()) return true;
  const char next = text[end];
  return next != '-' && next != '_' && !std::isalnum(static_cast<unsigned char>(next));
}

// The option or argument that CLI11's own message names: of those of the program, the one that
// stands first in it.
std::string NamedArgument(const CLI::App& app, const std::string& message) {
  std::vector<std::string> names;
  const auto collect = [&names](const CLI::App& command) {
    for (const CLI::Option* option : command.get_options()) {
      if (!option->nonpositional()) names.push_back(option->get_name());
      for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
    }
  };
  collect(app);
  for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; })) {
    collect(*command);
  }
  size_t first = std::string::npos;
  std::string named;
  for (const std::string& name : names) {
    for (size_t at = message.find(name); at != std::string::npos; at = message.find(name, at + 1)) {
      if (!StandsAlone(message, at, name)) continue;
      if (at < first) {
        first = at;
        named = name;
      }
      break;
    }
  }
  return named;
}

// The English texts of CLI11's errors, told the user in the program's own words. Ours come as
// validation errors that already say what is wrong.
std::string FailureText(const CLI::App& app, const CLI::Error& error) {
  using Processor::format_message;
  const std::string message = error.what();
  const String name = String::FromUtf8(NamedArgument(app, message));
  String text;
  if (dynamic_cast<const CLI::RequiredError*>(&error)) {
    text =
        name.isEmpty() ? String(texts::kNoCommand) : format_message(texts::kMissingArgument, name);
  } else if (dynamic_cast<const CLI::ExtrasError*>(&error)) {
    const std::string extras = message.substr(message.find(": ") + 2);
    text = format_message(texts::kExtraArguments, String::FromUtf8(extras));
    // The options of the program itself stand before its command. CLI11 joins the extras by
    // blanks.
    std::istringstream words(extras);
    for (std::string word; words >> word;) {
      if (word == "--disk" || word == "--disk-ro" || word == "-v" || word == "--verbose") {
        text = format_message(texts::kOptionBeforeCommand, String::FromUtf8(word));
        break;
      }
    }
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

// CLI11 lines the descriptions up by bytes, which in Russian names are not what the terminal shows:
// this one counts characters.
class RussianFormatter final : public CLI::Formatter {
 public:
  std::string make_option(const CLI::Option* option, bool is_positional) const override {
    const std::string name =
        "  " + make_option_name(option, is_positional) + make_option_opts(option);
    const std::string description = make_option_desc(option);
    const size_t width = get_column_width();
    const size_t shown = std::ranges::count_if(
        name, [](char unit) { return (static_cast<unsigned char>(unit) & 0xC0) != 0x80; });
    std::string line = name;
    if (shown >= width) {
      line += '\n' + std::string(width, ' ');
    } else {
      line += std::string(width - shown, ' ');
    }
    for (const char unit : description) {
      line += unit;
      if (unit == '\n') line += std::string(width, ' ');
    }
    return line + '\n';
  }
};

// CLI11's help, with its headings in the program's words.
void SpeakTheUsersLanguage(CLI::App& app) {
  app.formatter(std::make_shared<RussianFormatter>());
  const auto formatter = app.get_formatter();
  formatter->label("Usage", Text(texts::kUsageLabel));
  formatter->label("OPTIONS", Text(texts::kOptionsLabel));
  formatter->label("SUBCOMMAND", Text(texts::kCommandsLabel));
  formatter->label("Positionals", Text(texts::kPositionalsLabel));
  formatter->label("REQUIRED", Text(texts::kRequiredLabel));
  formatter->label("Needs", Text(texts::kNeedsLabel));
  app.option_defaults()->group(Text(texts::kOptionsLabel));
  app.set_help_flag("-h,--help", Text(texts::kHelpHelp));
  app.failure_message(
      [](const CLI::App* failed, const CLI::Error& error) { return FailureText(*failed, error); });
}

// A command's own help flag stands among its options, under their heading.
CLI::App* AddCommand(CLI::App& app, const std::string& name, TextId help) {
  CLI::App* command = app.add_subcommand(name, Text(help))->group(Text(texts::kCommandsLabel));
  command->set_help_flag("-h,--help", Text(texts::kHelpHelp));
  return command;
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
      ->type_name(Text(texts::kPlaceType));
}

CLI::Option* AddArchiveOptions(CLI::App& command, ArchiveArgument& archive) {
  CLI::Option* path =
      command.add_option(Text(texts::kArchiveName), archive.path, Text(texts::kArchiveHelp))
          ->type_name("");
  command.add_option("--password-file", archive.password_file, Text(texts::kPasswordFileHelp))
      ->type_name(Text(texts::kFileType))
      ->needs(path);
  return path;
}

void AddPositiveOption(CLI::App& command, const std::string& name, TextId help, TextId shown,
                       const std::function<void(uint32_t)>& set) {
  command
      .add_option_function<std::string>(
          name,
          [name, set](const std::string& text) {
            const std::optional<uint32_t> number = ParseOrdinal(text);
            if (!number) {
              throw CLI::ValidationError(
                  name,
                  Processor::format_message(texts::kNumberFromOne, int64_t{UINT32_MAX}).ToUtf8());
            }
            set(*number);
          },
          Text(help))
      ->type_name(Text(shown));
}

void AddPlanOptions(CLI::App& command, PlanRequest& plan) {
  AddArchiveOptions(command, plan.archive)->required();
  AddPlaceOption(command, "--from", texts::kFromHelp, plan.from);
  AddPlaceOption(command, "--to", texts::kToHelp, plan.to);
  AddPositiveOption(command, "--point", texts::kPointHelp, texts::kNumberType,
                    [&plan](uint32_t number) { plan.point = number; });
  AddPositiveOption(command, "--size", texts::kSizeHelp, texts::kSectorsType,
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
  for (const char* disk : {"--disk", "--disk-ro"})
    app.get_option(disk)->type_name(Text(texts::kPathType));
  app.add_flag("-v,--verbose", line.verbose, Text(texts::kVerboseHelp));

  RunRequest run;
  CLI::App* run_command = AddCommand(app, "run", texts::kRunHelp);
  run_command->add_option(Text(texts::kScriptName), run.script_file, Text(texts::kScriptHelp))
      ->required()
      ->type_name("");
  ArchiveArgument listed;
  CLI::App* list_command = AddCommand(app, "list", texts::kListHelp);
  const CLI::Option* listed_path = AddArchiveOptions(*list_command, listed);
  PlanRequest plan;
  AddPlanOptions(*AddCommand(app, "plan-restore", texts::kPlanHelp), plan);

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
