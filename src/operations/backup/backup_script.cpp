#include "operations/backup/backup_script.h"

#include "disks/mount/volume_mount_manager.h"
#include "framework/holders/file_holder.h"
#include "framework/script/value_check.h"
#include "operations/backup/archive_letters.h"
#include "operations/backup/archive_trace.h"
#include "operations/backup/script_values.h"
#include "operations/model/factories.h"
#include "texts/backup.h"

namespace DaProcessor {
namespace {

using CvXMLParser::tag;
using Processor::FileSelectionEntry;
using Processor::ScopedElement;
using Processor::XMLScript;

using Processor::ElementRule;
using Processor::TextElement;

// The options' own elements stand in them or beside them: both are read alike. The location is
// given either way once.
constexpr ElementRule kBackupRules[] = {
    {"backup", "",
     "archive|target source* files* options filtering file_backuping speed_limit batch quiet"},
    {"target", "file cdrw place username password"},
    {"source", "letter disk strid place"},
    {"files", "", "include* exclude*"},
    TextElement("include", "username password"),
    TextElement("exclude", "username password"),
    {"options",
     "incremental differential fast_incremental rotation backup_corvane_svc incremental_allow "
     "compression split password description overwrite_tape_allow silent_media_allow dont_close",
     "filtering file_backuping speed_limit"},
    {"filtering", "exclude_hidden exclude_system exclude_by_mask", "mask*"},
    TextElement("mask"),
    {"file_backuping", "skip_security ignore_encryption"},
    {"speed_limit", "", "net disk"},
    {"net", "mode value"},
    {"disk", "mode value"},
    {"batch", "before_snapshot after_snapshot"},
    {"quiet", "message"},
};

constexpr std::u16string_view kCompressionNames[] = {u"none", u"normal", u"high", u"maximum"};
constexpr ValueNames<Compression> kCompression = {kCompressionNames};

std::optional<Compression> parse_compression_level(const String& text) {
  return kCompression.Parse(String(text).foldCase());
}

String compression_level_name(Compression compression) {
  const String name = kCompression.Name(compression);
  return name.isEmpty() ? kCompression.Name(Compression::kNormal) : name;
}

constexpr std::pair<std::string_view, bool BackupOptions::*> kSwitches[] = {
    {"fast_incremental", &BackupOptions::fast_incremental},
    {"backup_corvane_svc", &BackupOptions::backup_corvane_svc},
    {"incremental_allow", &BackupOptions::incremental_allow},
    {"overwrite_tape_allow", &BackupOptions::overwrite_tape_allow},
    {"silent_media_allow", &BackupOptions::silent_media_allow},
};

constexpr std::pair<std::string_view, ExclusionOption> kExclusions[] = {
    {"exclude_hidden", ExclusionOption::kHidden},
    {"exclude_system", ExclusionOption::kSystem},
    {"exclude_by_mask", ExclusionOption::kMasks},
};

// A volume smaller than the writer's smallest would be cut into volumes of that size all the same,
// and a larger one than the window takes is no split at all.
constexpr uint64_t kLeastVolumeSize = kKiB;
constexpr uint64_t kMostVolumeSize = uint64_t{1} << 60;
constexpr uint32_t kMostPercent = kFullSpeed;

constexpr std::u16string_view kSpeedModeNames[] = {u"percent", u"number"};
constexpr ValueNames<SpeedMode> kSpeedMode = {kSpeedModeNames};
constexpr std::u16string_view kQuietNames[] = {u"all"};

std::optional<uint32_t> ParseDiskNumber(const String& text) {
  const std::optional<uint64_t> number = ParseScriptNumber(text);
  if (!number || *number > UINT32_MAX) return std::nullopt;
  return static_cast<uint32_t>(*number);
}

// "C", "C:" or "C:\\", in either case.
std::optional<char16_t> ParseDriveLetter(const String& text) {
  const std::u16string_view letter = text.View();
  if (letter.empty() || letter.size() > 3) return std::nullopt;
  const char16_t upper =
      letter[0] >= u'a' && letter[0] <= u'z' ? letter[0] - u'a' + u'A' : letter[0];
  if (upper < u'A' || upper > u'Z') return std::nullopt;
  if (letter.size() >= 2 && letter[1] != u':') return std::nullopt;
  if (letter.size() == 3 && letter[2] != u'\\') return std::nullopt;
  return upper;
}

// Sets `field` from a switch, or refuses the value.
template <typename Set>
ScriptResult TakeSwitch(const tag& element, std::string_view name, const String& value,
                        const Set& set) {
  const std::optional<bool> on = Processor::ParseSwitch(value);
  if (!on) return Processor::RefuseSwitch(element, name, value);
  set(*on);
  return ScriptResult::kTaken;
}

// A path that leads nowhere is traced and left out.
void ProcessFileEntry(const tag& element, std::vector<FileSelectionEntry>& entries) {
  const String path = ElementText(element);
  if (path.isEmpty()) return;

  i_dir& root = *disks::mount_manager_root();
  const String user_name = element.GetAttribute("username");
  String password;
  if (!user_name.isEmpty()) {
    AssignProtected(password, element.GetAttribute("password"));
    std::ignore = SendLogin(root, user_name, password, path);  // If it matters, the path fails.
  }
  // A disk that could not be read may hide the letter: that disk is at fault, not the path.
  if (LetterMissingText(path)) {
    if (const std::optional<String> why = UnreadableDiskText(path)) {
      TraceFailure(ArchiveTrace::kArchiveDiskUnreadable, String(u"{0}"), *why);
      return;
    }
  }
  for (auto& entry : resolve_file_selection_paths(root, {&path, 1}, texts::kPathNotFound)) {
    entry.user_name = user_name;
    entry.password = password;
    entries.push_back(std::move(entry));
  }
}

void UnparseFileEntries(XMLScript& writer, const std::string& name,
                        Processor::InterfaceIterator& entries) {
  for (; entries.IsValid(); entries.Next()) {
    const AutoRef<Processor::Interface> entry = entries.Current();
    const ScopedElement element(writer, name);
    element.SetText(Query<Processor::FileHolder>(entry)->GetPath());
    const auto account = Query<Processor::Credential>(entry);
    SetIfPresent(element, "username", account->GetUserName());
    SetIfPresent(element, "password", ProtectedForm(account->GetPassword()));
  }
}

void UnparseLimit(XMLScript& writer, const std::string& name, SpeedMode mode, uint32_t value) {
  const ScopedElement limit(writer, name);
  limit.Set("mode", mode == SpeedMode::kPercent ? u"percent" : u"number");
  limit.Set("value", NumberText(value));
}

}  // namespace

Processor::Vocabulary BackupScript::Vocabulary() {
  return Processor::JoinRules({kBackupRules, ArchiveScript::Rules()});
}

ScriptResult BackupScript::Process(const tag& element) {
  if (element.name() == "speed_limit") return ProcessSpeedLimit(element);
  if (element.name() == "files") {
    ProcessFiles(element);
  } else if (element.name() == "filtering") {
    return ProcessFiltering(element);
  } else {
    return ArchiveOperaionScript::Process(element);
  }
  return ScriptResult::kTaken;
}

ScriptResult BackupScript::ProcessPair(const tag& element, std::string_view name,
                                       const String& value) {
  const std::string& kind = element.name();
  if (kind == "source") return ProcessSource(element, name, value);
  if (kind == "target") return ProcessTarget(name, value);
  if (kind == "options") return ProcessOption(element, name, value);

  if (kind == "file_backuping" && name == "skip_security") {
    return TakeSwitch(element, name, value, [&](bool skip) { backup_.SetKeepSecurity(!skip); });
  }
  if (kind == "file_backuping" && name == "ignore_encryption") {
    return TakeSwitch(element, name, value,
                      [&](bool ignore) { backup_.options().ignore_encryption = ignore; });
  }
  if (kind == "batch" && name == "before_snapshot") {
    backup_.options().before_snapshot = value;
  } else if (kind == "batch" && name == "after_snapshot") {
    backup_.options().after_snapshot = value;
  } else {
    if (kind == "quiet" && name == "message") {
      if (value != kQuietNames[0]) return Processor::RefuseWord(element, name, value, kQuietNames);
      backup_.SetMessageMode(MessageMode::kQuiet);
    }
    return ScriptResult::kPassed;
  }
  return ScriptResult::kTaken;
}

ScriptResult BackupScript::ProcessSource(const tag& element, std::string_view name,
                                         const String& value) {
  if (name != "letter" && name != "disk" && name != "strid" && name != "place") {
    return ScriptResult::kPassed;
  }
  if (!backup_.OpenLocalComputer()) return ScriptResult::kFailed;

  if (name == "letter") {
    const std::optional<char16_t> letter = ParseDriveLetter(value);
    if (!letter)
      return Processor::RefuseValue(element, name, value, String(texts::kExpectedLetter));
    return TakenIf(backup_.AddSourceByLetter(*letter));
  }
  // An empty number or address would leave a gap in the line that names what was not found.
  if (name == "disk" && !ParseDiskNumber(value)) {
    return Processor::RefuseValue(element, name, value, String(texts::kExpectedDiskNumber));
  }
  if (name == "disk") return TakenIf(AddDisk(value));
  if (name == "strid") {
    if (String(value).trim().isEmpty()) {
      return Processor::RefuseValue(element, name, value, String(texts::kExpectedSourceStrid));
    }
    backup_.AddSourceByStrid(value);
    return ScriptResult::kTaken;
  }
  // A place cannot be a source.
  TraceFailure(ArchiveTrace::kKeepvaultNotFound, texts::kKeepvaultNotFound);
  return ScriptResult::kFailed;
}

bool BackupScript::AddDisk(const String& number) {
  const std::optional<uint32_t> parsed = ParseDiskNumber(number);
  AutoRef<Holder> disk = parsed ? FindDiskByNumber(*parsed) : nullptr;
  if (!disk) {
    TraceFailure(ArchiveTrace::kDiskNotFound, texts::kDiskNotFound, number);
    return false;
  }
  backup_.AddSource(std::move(disk));
  return true;
}

ScriptResult BackupScript::ProcessTarget(std::string_view name, const String& value) {
  if (name == "file") return GetArchiveScript().SetFile(value);
  if (name == "cdrw") return TakenIf(backup_.SetDeviceLocation(value));
  if (name == "place") return GetArchiveScript().SetKeepvault();
  return GetArchiveScript().SetCredential(name, value);
}

ScriptResult BackupScript::ProcessOption(const tag& element, std::string_view name,
                                         const String& value) {
  BackupOptions& options = backup_.options();
  for (const auto& [switch_name, field] : kSwitches) {
    if (name != switch_name) continue;
    return TakeSwitch(element, name, value, [&](bool on) { options.*field = on; });
  }

  if (name == "incremental" || name == "differential") {
    const BackupKind kind =
        name == "incremental" ? BackupKind::kIncremental : BackupKind::kDifferential;
    // A false one leaves the kind that another attribute may have chosen.
    return TakeSwitch(element, name, value, [&](bool on) {
      if (on) backup_.SetBackupKind(kind);
    });
  }
  if (name == "rotation") {
    const std::optional<uint64_t> count = Processor::ParseCount(value, 0, UINT32_MAX);
    if (!count) return Processor::RefuseCount(element, name, value, 0, UINT32_MAX);
    options.rotation = static_cast<uint32_t>(*count);
  } else if (name == "compression") {
    const std::optional<Compression> level = parse_compression_level(value);
    if (!level) return Processor::RefuseWord(element, name, value, kCompressionNames);
    options.compression = *level;
  } else if (name == "split") {
    const std::optional<uint64_t> size =
        Processor::ParseSize(value, kLeastVolumeSize, kMostVolumeSize);
    if (!size) {
      return Processor::RefuseSize(element, name, value, kLeastVolumeSize, kMostVolumeSize);
    }
    backup_.SetVolumeSize(*size);
  } else if (name == "password") {
    GetArchiveScript().SetPassword(value);
  } else if (name == "description") {
    options.description = value;
  } else if (name == "dont_close") {
    return TakeSwitch(element, name, value, [&](bool on) { backup_.SetKeepOpen(on); });
  } else {
    return ScriptResult::kPassed;
  }
  return ScriptResult::kTaken;
}

void BackupScript::ProcessFiles(const tag& element) {
  std::vector<FileSelectionEntry> included;
  std::vector<FileSelectionEntry> excluded;
  for (const tag& child : element.children()) {
    if (child.name() == "include") ProcessFileEntry(child, included);
    if (child.name() == "exclude") ProcessFileEntry(child, excluded);
  }
  backup_.AddFileSource(Processor::CreateFileSelection(included, excluded));
}

ScriptResult BackupScript::ProcessFiltering(const tag& element) {
  for (const auto& [name, exclusion] : kExclusions) {
    const String value = element.GetAttribute(name, u"false");
    const std::optional<bool> on = Processor::ParseSwitch(value);
    if (!on) return Processor::RefuseSwitch(element, name, value);
    backup_.SetExclusion(exclusion, *on);
  }
  std::vector<String> masks;
  for (const tag& child : element.children()) {
    String mask = ElementText(child);
    if (child.name() == "mask" && !mask.isEmpty()) masks.push_back(std::move(mask));
  }
  backup_.SetExclusionMasks(std::move(masks));
  return ScriptResult::kTaken;
}

ScriptResult BackupScript::ProcessSpeedLimit(const tag& element) {
  for (const tag& limit : element.children()) {
    if (limit.name() != "net" && limit.name() != "disk") continue;
    const String mode_name = limit.GetAttribute("mode", u"percent");
    const std::optional<SpeedMode> mode = kSpeedMode.Parse(mode_name);
    if (!mode) return Processor::RefuseWord(limit, "mode", mode_name, kSpeedModeNames);
    // A percentage of 0 would be taken for no limit at all.
    const uint64_t most = mode == SpeedMode::kPercent ? kMostPercent : UINT32_MAX;
    const String value_text = limit.GetAttribute("value", u"0");
    const std::optional<uint64_t> value = Processor::ParseCount(value_text, 1, most);
    if (!value) return Processor::RefuseCount(limit, "value", value_text, 1, most);

    if (limit.name() == "net") {
      backup_.SetNetworkSpeedMode(*mode);
      backup_.SetNetworkSpeedValue(static_cast<uint32_t>(*value));
    } else {
      backup_.SetDiskSpeedMode(*mode);
      backup_.SetDiskSpeedValue(static_cast<uint32_t>(*value));
    }
  }
  return ScriptResult::kTaken;
}

bool BackupScript::Unparse(XMLScript& writer) {
  ArchiveOperaionScript::Unparse(writer);  // The location may be chosen later.
  UnparseOptions(writer);
  if (backup_.GetMessageMode() == MessageMode::kQuiet) {
    ScopedElement(writer, "quiet").Set("message", u"all");
  }
  return UnparseSources(writer);
}

void BackupScript::UnparseOptions(XMLScript& writer) {
  const BackupOptions& options = backup_.options();
  const BackupKind kind = backup_.GetBackupKind();
  const ScopedElement element(writer, "options");
  const auto set_if_true = [&](std::string_view name, bool value) {
    if (value) element.Set(name, BoolText(true));
  };

  element.Set("compression", compression_level_name(options.compression));
  SetIfPresent(element, "description", options.description);
  if (backup_.IsSplit()) element.Set("split", NumberText(backup_.GetVolumeSize()));
  if (!options.incremental_allow) element.Set("incremental_allow", BoolText(false));
  element.Set("backup_corvane_svc", BoolText(options.backup_corvane_svc));
  set_if_true("incremental", kind == BackupKind::kIncremental);
  set_if_true("differential", kind == BackupKind::kDifferential);
  if (options.rotation != 0) element.Set("rotation", NumberText(options.rotation));
  if (kind != BackupKind::kFull)
    element.Set("fast_incremental", BoolText(options.fast_incremental));
  set_if_true("overwrite_tape_allow", options.overwrite_tape_allow);
  set_if_true("silent_media_allow", options.silent_media_allow);
  set_if_true("dont_close", backup_.KeepsOpen());

  UnparseFileOptions(writer);
  UnparseSpeedLimit(writer);
}

void BackupScript::UnparseFileOptions(XMLScript& writer) {
  {
    const ScopedElement filtering(writer, "filtering");
    for (const auto& [name, exclusion] : kExclusions) {
      filtering.Set(name, BoolText(backup_.TestExclusion(exclusion)));
    }
    WriteTextElements(writer, "mask", backup_.GetExclusionMasks());
  }
  const ScopedElement files(writer, "file_backuping");
  files.Set("skip_security", BoolText(!backup_.KeepsSecurity()));
  files.Set("ignore_encryption", BoolText(backup_.options().ignore_encryption));
}

void BackupScript::UnparseSpeedLimit(XMLScript& writer) {
  const ScopedElement limits(writer, "speed_limit");
  UnparseLimit(writer, "net", backup_.GetNetworkSpeedMode(), backup_.GetNetworkSpeedValue());
  UnparseLimit(writer, "disk", backup_.GetDiskSpeedMode(), backup_.GetDiskSpeedValue());
}

bool BackupScript::UnparseSources(XMLScript& writer) {
  const std::vector<AutoRef<Processor::Interface>> sources = backup_.GetSources();
  for (const AutoRef<Processor::Interface>& source : sources) {
    if (const auto holder = Query<Holder>(source)) {
      SetIfPresent(ScopedElement(writer, "source"), "strid", holder->GetStrId());
    } else if (const auto selection = Query<Processor::FileSelection>(source)) {
      const ScopedElement files(writer, "files");
      UnparseFileEntries(writer, "include", *selection->CreateIncludedIterator());
      UnparseFileEntries(writer, "exclude", *selection->CreateExcludedIterator());
    }
  }
  return !sources.empty();
}

}  // namespace DaProcessor
