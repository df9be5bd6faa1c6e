/*
 * Fills a Restore from its script and writes its settings back as one. Process takes the elements
 * and ProcessPair the attributes and the destination's text; both store straight into the
 * restore's file options and flags, so values read before a refused one stay set. Unparse goes the
 * other way, and IsFileArchive decides there whether the file lists or the engine's plan are
 * written. Both directions share the name tables below, so a word that is written can be read
 * again.
 */
#include "operations/backup/restore_script.h"

#include "framework/script/value_check.h"
#include "operations/backup/script_values.h"

namespace DaProcessor {
namespace {

using CvXMLParser::tag;
using Processor::ScopedElement;
using Processor::XMLScript;

using Processor::ElementRule;
using Processor::TextElement;

// "quiet" is taken and has no effect on a restore.
constexpr ElementRule kRestoreRules[] = {
    {"restore", "", "archive da_batch files destination file_restoring options quiet"},
    {"da_batch", "", "raw_batch"},
    {"files", "", "include* exclude* mask* mask-mode"},
    TextElement("include"),
    TextElement("exclude"),
    TextElement("mask"),
    TextElement("mask-mode"),
    TextElement("destination", "username password"),
    {"file_restoring", "skip_security renew_time overwrite_new"},
    {"options", "dont_close"},
    {"quiet", "message"},
};

// The position of a name is the value of its enumerator, so both orders must change together:
// "older" at index 1 reads as OverwriteMode 1. The comparison is exact, and "Older" is refused.
constexpr std::u16string_view kOverwriteNames[] = {u"never", u"older", u"always"};
constexpr ValueNames<OverwriteMode> kOverwrite = {kOverwriteNames};
constexpr std::u16string_view kMaskModeNames[] = {u"ignore", u"exclude"};
constexpr ValueNames<MaskMode> kMaskMode = {kMaskModeNames};

}  // namespace

Processor::Vocabulary RestoreScript::Vocabulary() {
  return Processor::JoinRules({kRestoreRules, DaBatchScript::Rules(), ArchiveScript::Rules()});
}

// Handling an element here does not end its processing: unless that step failed, the base class
// sees the element too, and its result is the one returned.
ScriptResult RestoreScript::Process(const tag& element) {
  if (element.name() == "da_batch" && batch_script_.Process(element) == ScriptResult::kFailed) {
    return ScriptResult::kFailed;
  }
  if (element.name() == "files" && ProcessFiles(element) == ScriptResult::kFailed) {
    return ScriptResult::kFailed;
  }
  return ArchiveOperaionScript::Process(element);
}

ScriptResult RestoreScript::ProcessPair(const tag& element, std::string_view name,
                                        const String& value) {
  FileRestoreOptions& options = restore_.file_options();
  const std::string& kind = element.name();
  // Sets a flag from a switch, or refuses the value.
  const auto take_switch = [&](const auto& set) {
    const std::optional<bool> on = Processor::ParseSwitch(value);
    if (!on) return Processor::RefuseSwitch(element, name, value);
    set(*on);
    return ScriptResult::kTaken;
  };
  // An empty name stands for the element's own text rather than an attribute.
  if (kind == "destination" && name.empty()) {
    options.destination = ElementText(element);
  } else if (kind == "destination" && name == "username") {
    options.destination_user_name = PlainText(value);
  } else if (kind == "destination" && name == "password") {
    options.destination_password = PlainText(value);
  } else if (kind == "file_restoring" && name == "skip_security") {
    // The script says what to skip while the restore holds what to keep, so the switch is
    // inverted: "true" gives SetKeepSecurity(false). UnparseFileRestoring inverts it back.
    return take_switch([&](bool skip) { restore_.SetKeepSecurity(!skip); });
  } else if (kind == "file_restoring" && name == "renew_time") {
    return take_switch([&](bool renew) { options.renew_time = renew; });
  } else if (kind == "file_restoring" && name == "overwrite_new") {
    const std::optional<OverwriteMode> mode = kOverwrite.Parse(value);
    if (!mode) return Processor::RefuseWord(element, name, value, kOverwriteNames);
    options.overwrite = *mode;
  } else if (kind == "options" && name == "dont_close") {
    return take_switch([&](bool on) { restore_.SetKeepOpen(on); });
  } else {
    // Tells the caller that the pair is not one of the restore's own, as opposed to one with a bad
    // value.
    return ScriptResult::kPassed;
  }
  return ScriptResult::kTaken;
}

ScriptResult RestoreScript::ProcessFiles(const tag& element) {
  FileRestoreOptions& options = restore_.file_options();
  // The lists are replaced, not extended: a second <files> drops the entries of the first.
  options.include.clear();
  options.exclude.clear();
  options.masks.clear();
  for (const tag& child : element.children()) {
    const String text = ElementText(child);
    if (child.name() == "include") {
      options.include.push_back(text);
    } else if (child.name() == "exclude") {
      options.exclude.push_back(text);
    } else if (child.name() == "mask") {
      options.masks.push_back(text);
    } else if (child.name() == "mask-mode") {
      const std::optional<MaskMode> mode = kMaskMode.Parse(text);
      if (!mode) return Processor::RefuseWord(child, {}, text, kMaskModeNames);
      options.mask_mode = *mode;
    }
  }
  return ScriptResult::kTaken;
}

bool RestoreScript::Unparse(XMLScript& writer) {
  if (!ArchiveOperaionScript::Unparse(writer)) return false;
  const bool files = restore_.IsFileArchive();
  if (files) {
    UnparseFiles(writer);
  } else if (!writer.WriteChild("da_batch", batch_script_)) {
    // A plan that cannot be written fails the whole script, and nothing after it is written.
    return false;
  }
  UnparseDestination(writer);
  if (files) UnparseFileRestoring(writer);
  // Written only when set; a script without the element leaves the flag as it is.
  if (restore_.KeepsOpen()) ScopedElement(writer, "options").Set("dont_close", BoolText(true));
  return true;
}

void RestoreScript::UnparseFiles(XMLScript& writer) {
  const FileRestoreOptions& options = restore_.file_options();
  // Never used by name: it keeps <files> open until the function returns, so that the elements
  // below land inside it.
  const ScopedElement files(writer, "files");
  WriteTextElements(writer, "include", options.include);
  WriteTextElements(writer, "exclude", options.exclude);
  if (const String mode = kMaskMode.Name(options.mask_mode); !mode.isEmpty()) {
    ScopedElement(writer, "mask-mode").SetText(mode);
  }
  WriteTextElements(writer, "mask", options.masks);
}

void RestoreScript::UnparseDestination(XMLScript& writer) {
  const FileRestoreOptions& options = restore_.file_options();
  // Without a destination the user name and password are not written either, as they are
  // attributes of its element.
  if (options.destination.isEmpty()) return;
  const ScopedElement destination(writer, "destination");
  destination.SetText(options.destination);
  // Credentials go out in the protected form, which PlainText undoes when ProcessPair reads them.
  SetIfPresent(destination, "username", ProtectedForm(options.destination_user_name));
  SetIfPresent(destination, "password", ProtectedForm(options.destination_password));
}

void RestoreScript::UnparseFileRestoring(XMLScript& writer) {
  const FileRestoreOptions& options = restore_.file_options();
  const ScopedElement element(writer, "file_restoring");
  element.Set("skip_security", BoolText(!restore_.KeepsSecurity()));
  element.Set("renew_time", BoolText(options.renew_time));
  SetIfPresent(element, "overwrite_new", kOverwrite.Name(options.overwrite));
}

}  // namespace DaProcessor
