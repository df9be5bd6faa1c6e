#include "operations/backup/backup_script.h"

#include "disks/mount/volume_mount_manager.h"
#include "framework/holders/file_holder.h"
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

constexpr std::u16string_view kCompressionNames[] = {u"none", u"normal", u"high", u"maximum"};
constexpr ValueNames<Compression> kCompression = {kCompressionNames};

Compression parse_compression_level(const String& text) {
  return kCompression.Parse(String(text).foldCase()).value_or(Compression::kNormal);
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

std::optional<uint32_t> ParseCount(const String& text) {
  const std::optional<uint64_t> number = ParseScriptNumber(text);
  if (!number || *number > UINT32_MAX) return std::nullopt;
  return static_cast<uint32_t>(*number);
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

ScriptResult BackupScript::Process(const tag& element) {
  if (element.name() == "speed_limit") return ProcessSpeedLimit(element);
  if (element.name() == "files") {
    ProcessFiles(element);
  } else if (element.name() == "filtering") {
    ProcessFiltering(element);
  } else {
    return ArchiveOperaionScript::Process(element);
  }
  return ScriptResult::kTaken;
}

ScriptResult BackupScript::ProcessPair(const tag& element, std::string_view name,
                                       const String& value) {
  const std::string& kind = element.name();
  if (kind == "source") return ProcessSource(name, value);
  if (kind == "target") return ProcessTarget(name, value);
  if (kind == "options") return ProcessOption(name, value);

  if (kind == "file_backuping" && name == "skip_security") {
    backup_.SetKeepSecurity(!parse_script_bool(value));
  } else if (kind == "file_backuping" && name == "ignore_encryption") {
    backup_.options().ignore_encryption = parse_script_bool(value);
  } else if (kind == "batch" && name == "before_snapshot") {
    backup_.options().before_snapshot = value;
  } else if (kind == "batch" && name == "after_snapshot") {
    backup_.options().after_snapshot = value;
  } else {
    if (kind == "quiet" && name == "message" && value == u"all") {
      backup_.SetMessageMode(MessageMode::kQuiet);
    }
    return ScriptResult::kPassed;
  }
  return ScriptResult::kTaken;
}

ScriptResult BackupScript::ProcessSource(std::string_view name, const String& value) {
  if (name != "letter" && name != "disk" && name != "strid" && name != "place") {
    return ScriptResult::kPassed;
  }
  if (!backup_.OpenLocalComputer()) return ScriptResult::kFailed;

  if (name == "letter") return TakenIf(!value.isEmpty() && backup_.AddSourceByLetter(value[0]));
  if (name == "disk") return TakenIf(AddDisk(value));
  if (name == "strid") {
    backup_.AddSourceByStrid(value);
    return ScriptResult::kTaken;
  }
  // A place cannot be a source.
  TraceFailure(ArchiveTrace::kKeepvaultNotFound, texts::kKeepvaultNotFound);
  return ScriptResult::kFailed;
}

bool BackupScript::AddDisk(const String& number) {
  const std::optional<uint32_t> parsed = ParseCount(number);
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

ScriptResult BackupScript::ProcessOption(std::string_view name, const String& value) {
  BackupOptions& options = backup_.options();
  for (const auto& [switch_name, field] : kSwitches) {
    if (name != switch_name) continue;
    options.*field = parse_script_bool(value);
    return ScriptResult::kTaken;
  }

  if (name == "incremental" && parse_script_bool(value)) {
    backup_.SetBackupKind(BackupKind::kIncremental);
  } else if (name == "differential" && parse_script_bool(value)) {
    backup_.SetBackupKind(BackupKind::kDifferential);
  } else if (name == "rotation") {
    options.rotation = ParseCount(value).value_or(0);
  } else if (name == "compression") {
    options.compression = parse_compression_level(value);
  } else if (name == "split" && ParseScriptNumber(value)) {
    backup_.SetVolumeSize(*ParseScriptNumber(value));
  } else if (name == "password") {
    GetArchiveScript().SetPassword(value);
  } else if (name == "description") {
    options.description = value;
  } else if (name == "dont_close") {
    backup_.SetKeepOpen(parse_script_bool(value));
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

void BackupScript::ProcessFiltering(const tag& element) {
  for (const auto& [name, exclusion] : kExclusions) {
    backup_.SetExclusion(exclusion, parse_script_bool(element.GetAttribute(name)));
  }
  std::vector<String> masks;
  for (const tag& child : element.children()) {
    String mask = ElementText(child);
    if (child.name() == "mask" && !mask.isEmpty()) masks.push_back(std::move(mask));
  }
  backup_.SetExclusionMasks(std::move(masks));
}

ScriptResult BackupScript::ProcessSpeedLimit(const tag& element) {
  for (const tag& limit : element.children()) {
    if (limit.name() != "net" && limit.name() != "disk") continue;
    const bool percent = limit.GetAttribute("mode", u"percent") == u"percent";
    const SpeedMode mode = percent ? SpeedMode::kPercent : SpeedMode::kKilobytesPerSecond;
    const std::optional<uint32_t> value = ParseCount(limit.GetAttribute("value", u"0"));
    if (!value) return Processor::FailedToParse(limit);

    if (limit.name() == "net") {
      backup_.SetNetworkSpeedMode(mode);
      backup_.SetNetworkSpeedValue(*value);
    } else {
      backup_.SetDiskSpeedMode(mode);
      backup_.SetDiskSpeedValue(*value);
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
