#include "operations/backup/archive_script.h"

#include <cstdio>
#include <cstring>

#include "files/layer/file_names.h"
#include "framework/script/value_check.h"
#include "operations/backup/archive_letters.h"
#include "operations/backup/archive_trace.h"
#include "operations/backup/script_values.h"
#include "texts/backup.h"

namespace DaProcessor {
namespace {

using CvXMLParser::tag;
using Processor::ScopedElement;

NetworkLocationResolver network_location_resolver = nullptr;

bool IsNetworkScheme(std::string_view name) { return name == "ftp" || name == "sftp"; }

using Processor::ElementRule;
using Processor::TextElement;

// One location at most, and a network location names its file by an attribute.
constexpr ElementRule kArchiveRules[] = {
    {"archive", "", "password pit file|place|device|storserv|ftp|sftp"},
    TextElement("password"),
    TextElement("pit"),
    TextElement("file", "username password"),
    TextElement("place", "username password"),
    TextElement("device"),
    TextElement("storserv", "username password"),
    {"ftp", "hostname hostkey username password file"},
    {"sftp", "hostname hostkey username password file"},
};

// A check reads the archive alone; "quiet" is taken and has no effect on it.
constexpr ElementRule kCheckRules[] = {
    {"check", "", "archive quiet"},
    {"quiet", "message"},
};

// A volume holds names of up to 255 characters, and a set of volume files adds a number of up
// to ten digits and, while it is written beside an archive of the same name, ".partial".
constexpr size_t kMostNameLength = 255 - 10 - std::char_traits<char16_t>::length(u".partial");

// As a line may show it: a control character as its code.
String Shown(std::u16string_view text) {
  std::u16string shown;
  for (const char16_t unit : text) {
    if (unit >= u' ') {
      shown += unit;
      continue;
    }
    char code[8];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(unit));
    shown.append(code, code + std::strlen(code));
  }
  return String(std::u16string_view(shown));
}

// Why no volume could take `name` as that of a new archive, or nothing.
std::optional<String> NameRefusal(std::u16string_view name) {
  std::u16string forbidden;
  for (const char16_t unit : name) {
    if (IsForbiddenInName(unit) && forbidden.find(unit) == forbidden.npos) forbidden += unit;
  }
  if (!forbidden.empty()) {
    String list;
    for (const char16_t unit : forbidden) {
      if (!list.isEmpty()) list.append(u" ");
      list.append(Shown({&unit, 1}));
    }
    return Processor::format_message(texts::kNameHasForbiddenCharacters, list);
  }
  if (!IsDriveSpecOrValidName(name, false)) return String(texts::kNameOfDotsAndBlanks);
  if (name.size() > kMostNameLength) {
    return Processor::format_message(texts::kNameTooLong, static_cast<int64_t>(kMostNameLength));
  }
  return std::nullopt;
}

}  // namespace

void set_network_location_resolver(NetworkLocationResolver resolver) {
  network_location_resolver = resolver;
}

ScriptResult ArchiveScript::Process(const tag& element) {
  const ScriptResult result = ProcessElement(element);
  // The all-zero identifier names no point, and is refused once the archive that lacks it is known.
  if (nil_pit_ && operation_.GetStream() && result != ScriptResult::kFailed) {
    operation_.TracePitNotFound({});
    return ScriptResult::kFailed;
  }
  return result;
}

ScriptResult ArchiveScript::ProcessElement(const tag& element) {
  if (IsNetworkScheme(element.name())) return ProcessNetworkLocation(element);
  if (element.name() == "place" && SetKeepvault() == ScriptResult::kFailed) {
    return ScriptResult::kFailed;
  }
  return PairProcessor::Process(element);
}

ScriptResult ArchiveScript::ProcessPair(const tag& element, std::string_view name,
                                        const String& value) {
  const std::string& kind = element.name();
  if (kind == "place") return SetCredential(name, value);
  if (kind == "device") return TakenIf(operation_.SetDeviceLocation(value));
  if (kind == "file" || kind == "storserv") {
    if (!name.empty()) {
      if (SetCredential(name, value) == ScriptResult::kTaken) return ScriptResult::kTaken;
      return Processor::RefuseAttribute(element, name);
    }
    return kind == "file" ? SetFile(value) : TakenIf(operation_.SetStorageServerLocation(value));
  }
  if (kind == "password") {
    SetPassword(value);
    return ScriptResult::kTaken;
  }
  if (kind == "pit") {
    const std::optional<Uuid> id = parse_uuid(value.ToAscii());
    if (!id) return Processor::RefuseValue(element, name, value, String(texts::kExpectedPointId));
    // Taken as it is, the all-zero identifier would quietly mean the newest point.
    nil_pit_ = id->IsNil();
    if (nil_pit_ && !operation_.GetStream()) return ScriptResult::kTaken;
    if (nil_pit_) {
      operation_.TracePitNotFound(*id);
      return ScriptResult::kFailed;
    }
    return TakenIf(operation_.SelectPit(*id));
  }
  return ScriptResult::kPassed;
}

bool ArchiveScript::FolderIsThere() {
  ImageStream* stream = operation_.GetStream();
  i_dir* folder = stream ? stream->GetDirectory() : nullptr;
  if (!folder) return false;
  const std::unique_ptr<i_dir::iterator> entries = folder->CreateIterator();
  const bool there = entries && (entries->ok() || entries->at_end());
  std::ignore = stream_take_error(*folder);
  return there;
}

bool ArchiveScript::NameIsHeld(const String& path) {
  ImageStream* stream = operation_.GetStream();
  i_dir* folder = stream ? stream->GetDirectory() : nullptr;
  const std::u16string_view view = path.View();
  const std::u16string_view name = view.substr(view.find_last_of(u"\\/") + 1);
  // A file that is there was held; a new one would be refused only once the run had begun.
  const std::unique_ptr<i_dir::iterator> found = folder ? folder->Find(name) : nullptr;
  const bool there = found && found->ok();
  if (folder) std::ignore = stream_take_error(*folder);
  if (there) return true;
  const std::optional<String> refusal = NameRefusal(name);
  if (!refusal) return true;
  TraceFailure(ArchiveTrace::kFileNotOpened, texts::kArchiveNameRefused, Shown(view), *refusal);
  return false;
}

ScriptResult ArchiveScript::SetFile(const String& path) {
  // An archive is named by a letter and a path on its volume: a relative path, or one without a
  // letter, would be looked for wherever the mount root takes it.
  if (!HasLetterAndRoot(path)) {
    TraceFailure(FileError::kNotFound, String(u"{0}"), *LetterMissingText(path));
    return ScriptResult::kFailed;
  }
  // The folder that is to hold the archive must be there, and its name one that the volume holds:
  // a backup would otherwise ask, without naming it, to try again to make a file that cannot be
  // made.
  if (operation_.SetFileLocation(path) && FolderIsThere()) {
    return NameIsHeld(path) ? ScriptResult::kTaken : ScriptResult::kFailed;
  }
  // A folder has been called one already; it was found.
  if (operation_.NamedAFolder()) return ScriptResult::kFailed;
  // A disk that could not be read is at fault, not the script.
  if (const std::optional<String> why = UnreadableDiskText(path)) {
    TraceFailure(ArchiveTrace::kArchiveDiskUnreadable, String(u"{0}"), *why);
    return ScriptResult::kFailed;
  }
  // A letter that no volume has, or none, is no folder that is missing: the letters there are
  // show what the path should have said.
  if (const std::optional<String> why = LetterMissingText(path)) {
    TraceFailure(FileError::kNotFound, String(u"{0}"), *why);
  } else {
    TraceFailure(FileError::kNotFound, texts::kPathNotFound, path);
  }
  return ScriptResult::kFailed;
}

ScriptResult ArchiveScript::SetKeepvault() {
  if (!operation_.OpenLocalComputer()) return ScriptResult::kFailed;
  AutoRef<BackupPlace> place = FindKeepvaultPlace();
  if (!place) {
    TraceFailure(ArchiveTrace::kKeepvaultNotFound, texts::kKeepvaultNotFound);
    return ScriptResult::kFailed;
  }
  operation_.SetHiddenLocation(std::move(place));
  return ScriptResult::kTaken;
}

ScriptResult ArchiveScript::SetCredential(std::string_view name, const String& value) {
  if (name == "username") {
    if (!operation_.SetProtectedUserName(value)) operation_.SetUserName(value);
  } else if (name == "password") {
    if (!operation_.SetProtectedLocationPassword(value)) operation_.SetLocationPassword(value);
  } else {
    return ScriptResult::kPassed;
  }
  return ScriptResult::kTaken;
}

void ArchiveScript::SetPassword(const String& value) {
  if (!operation_.SetProtectedPassword(value)) operation_.SetPassword(value);
}

ScriptResult ArchiveScript::ProcessNetworkLocation(const tag& element) {
  if (!network_location_resolver) return ScriptResult::kFailed;
  NetworkLocation location;
  location.scheme = element.name();
  location.host_name = element.GetNarrowAttribute("hostname");
  location.host_key = element.GetNarrowAttribute("hostkey");
  location.user_name = PlainText(element.GetAttribute("username")).ToUtf8();
  location.password = PlainText(element.GetAttribute("password")).ToUtf8();
  const std::unique_ptr<i_dir> root = network_location_resolver(location);
  return TakenIf(root && operation_.SetFileLocation(element.GetAttribute("file"), root.get()));
}

bool ArchiveScript::Unparse(Processor::XMLScript& writer) {
  if (!operation_.GetPassword().isEmpty()) {
    ScopedElement(writer, "password").SetText(operation_.GetProtectedPassword());
  }
  if (operation_.IsPitSelected()) {
    ScopedElement(writer, "pit").SetText(String(uuid_text(operation_.GetSelectedPitId())));
  }

  ImageStream* stream = operation_.GetStream();
  if (!stream) return false;
  if (stream->IsHidden()) {
    ScopedElement(writer, "place").SetText(u"0");
  } else if (NetworkLocation at; stream->Control(at) && IsNetworkScheme(at.scheme)) {
    UnparseNetworkLocation(writer, at);
  } else {
    const ScopedElement file(writer, "file");
    file.SetText(stream->GetLocationText());
    SetIfPresent(file, "username", operation_.GetProtectedUserName());
    SetIfPresent(file, "password", operation_.GetProtectedLocationPassword());
  }
  return true;
}

void ArchiveScript::UnparseNetworkLocation(Processor::XMLScript& writer,
                                           const NetworkLocation& location) {
  const ScopedElement element(writer, location.scheme);
  element.Set("hostname", String(location.host_name));
  element.Set("hostkey", String(location.host_key));
  SetIfPresent(element, "username", ProtectedForm(String::FromUtf8(location.user_name)));
  SetIfPresent(element, "password", ProtectedForm(String::FromUtf8(location.password)));
  element.Set("file", operation_.GetLocationPath());
}

std::span<const ElementRule> ArchiveScript::Rules() { return kArchiveRules; }

Processor::Vocabulary ArchiveOperaionScript::Vocabulary() {
  return Processor::JoinRules({kCheckRules, ArchiveScript::Rules()});
}

ScriptResult ArchiveOperaionScript::Process(const tag& element) {
  if (element.name() == "archive") return archive_script_.Process(element);
  return PairProcessor::Process(element);
}

bool ArchiveOperaionScript::Unparse(Processor::XMLScript& writer) {
  return writer.WriteChild("archive", archive_script_);
}

}  // namespace DaProcessor
