/*
 * Reads the text files and archives that a command names, and turns what goes wrong into a thrown
 * Failure. ReadHostFile returns a file's raw bytes, and RequireUtf8 checks text already read,
 * taking the path just for its message. OpenArchive has to succeed before RequireEveryVolume,
 * PointsOf or DisksOfPoint is called on the same archive. DisksOfPoint also changes the engine's
 * global selection, which stays on that point after it returns.
 */
#include "inputs.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>

#include "console.h"
#include "engine/plan/survey.h"
#include "framework/text/error_format.h"
#include "operations/backup/archive_letters.h"
#include "operations/backup/image_stream.h"
#include "texts/launcher.h"

namespace launcher {
namespace {

String ReadPassword(const std::string& path) {
  const std::string content = ReadHostFile(path);
  // The password is the first line without its ending: "ab\r\ncd" gives "ab". With no line break,
  // find_first_of returns npos and the whole content is taken.
  return String::FromUtf8(content.substr(0, content.find_first_of("\r\n")));
}

// Why the file cannot be read, where that can be told: it is missing, or its folder is, or it is a
// folder itself. Nothing for a pipe, or a file that is there.
std::optional<String> WhyUnreadable(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path file(path);
  if (fs::is_directory(file, error))
    return Processor::format_message(texts::kFileIsFolder, String::FromUtf8(path));
  // An error here means that existence could not be determined, so nothing is claimed and the read
  // that follows reports the failure.
  if (fs::exists(file, error) || error) return std::nullopt;
  const fs::path folder = file.parent_path();
  // A bare file name has an empty parent path, so it falls through to the message about the file
  // itself.
  if (!folder.empty() && !fs::is_directory(folder, error)) {
    return Processor::format_message(texts::kFolderOfFileMissing, String::FromUtf8(folder.string()),
                                     String::FromUtf8(path));
  }
  return Processor::format_message(texts::kFileMissing, String::FromUtf8(path));
}

// The offset of the first byte that does not belong to a well-formed UTF-8 sequence, if any.
std::optional<size_t> FirstNonUtf8(std::string_view text) {
  size_t at = 0;
  while (at < text.size()) {
    const auto lead = static_cast<uint8_t>(text[at]);
    size_t length = 0;
    uint32_t least = 0;
    if (lead < 0x80) {
      length = 1;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, least = 0x10000;
    } else {
      return at;
    }
    // A sequence cut off by the end of the text is reported at its lead byte; this check also
    // keeps the loop below within the text.
    if (text.size() - at < length) return at;
    // The mask keeps the payload bits of the lead byte. For E2 82 AC the length is 3 and the mask
    // 0x0F, so the code grows from 0x2 to 0x82 to 0x20AC.
    uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t next = 1; next < length; ++next) {
      const auto byte = static_cast<uint8_t>(text[at + next]);
      if ((byte & 0xC0) != 0x80) return at;
      code = code << 6 | (byte & 0x3F);
    }
    // Well-formed bits can still encode a forbidden value: C0 80 gives 0, below the least 0x80 for
    // two bytes, and F4 90 80 80 gives 0x110000.
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return at;
    at += length;
  }
  return std::nullopt;
}

}  // namespace

void RequireUtf8(const std::string& path, std::string_view text) {
  const bool utf16 = text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF");
  const std::optional<size_t> bad = utf16 ? size_t{0} : FirstNonUtf8(text);
  if (!bad) return;
  const std::string_view before = text.substr(0, *bad);
  const size_t line_start = before.rfind('\n');
  const uint64_t line = std::ranges::count(before, '\n') + 1;
  const uint64_t column = *bad - (line_start == std::string_view::npos ? 0 : line_start + 1) + 1;
  throw Failure(texts::kScriptNotUtf8, String::FromUtf8(path), line, column);
}

std::string ReadHostFile(const std::string& path) {
  if (const std::optional<String> why = WhyUnreadable(path)) throw Failure(*why);
  std::ifstream file(path, std::ios::binary);
  std::string content;
  std::array<char, 4 * kKiB> buffer;
  while (file) {
    file.read(buffer.data(), buffer.size());
    // The last read usually comes up short and sets the fail bit with eof, yet gcount still tells
    // how many bytes arrived, so they are appended before the loop tests the stream.
    content.append(buffer.data(), file.gcount());
  }
  // A file that did not open never enters the loop and has no eof set, so it fails here too.
  if (!file.eof() || file.bad()) throw Failure(texts::kCannotReadFile, String::FromUtf8(path));
  return content;
}

void OpenArchive(DaProcessor::ImageArchive& archive, const ArchiveArgument& argument) {
  if (argument.password_file) archive.SetPassword(ReadPassword(*argument.password_file));
  const String path = String::FromUtf8(argument.path);
  // A disk that could not be read may be why the letter has no volume.
  if (const std::optional<String> why = DaProcessor::LetterMissingText(path)) {
    throw Failure(DaProcessor::UnreadableDiskText(path).value_or(*why));
  }
  SetPasswordAdvice(argument.password_file
                        ? Processor::format_message(texts::kPasswordFileWrong,
                                                    String::FromUtf8(*argument.password_file), path)
                        : Processor::format_message(texts::kPasswordFileNeeded, path));
  if (!archive.SetFileLocation(path) || archive.OpenForRead() != DaProcessor::OpenResult::kDone) {
    // A disk that could not be read is the more telling cause, so it replaces the general message.
    if (const std::optional<String> why = DaProcessor::UnreadableDiskText(path))
      throw Failure(*why);
    throw Failure(texts::kCannotOpenArchive, path);
  }
}

void RequireEveryVolume(DaProcessor::ImageArchive& archive) {
  if (const ErrorRef unreadable = DaProcessor::UnreadableVolume(*archive.GetStream())) {
    throw Failure(texts::kArchiveNotWhole, archive.GetLocationText(),
                  Processor::ErrorDisplayText(unreadable));
  }
}

std::vector<AutoRef<DaProcessor::ArchivePit>> PointsOf(DaProcessor::ImageArchive& archive) {
  std::vector<AutoRef<DaProcessor::ArchivePit>> points;
  for (const auto walk = archive.CreatePitsIterator(); walk->IsValid(); walk->Next()) {
    points.push_back(walk->GetCurrentItem());
  }
  return points;
}

TextId PointKindText(DaProcessor::PitType type) {
  using enum DaProcessor::PitType;
  switch (type) {
    case kIncremental:
      return texts::kIncrementalPoint;
    case kDifferential:
      return texts::kDifferentialPoint;
    case kEdited:
      return texts::kEditedPoint;
    case kFull:
      break;
  }
  return texts::kFullPoint;
}

std::vector<uint32_t> DisksOfPoint(DaProcessor::ImageArchive& archive,
                                   DaProcessor::ArchivePit& point) {
  if (!archive.HasComputer()) return {};
  // The computer is selected before the point's number, and the disks are then read from that
  // selection.
  da_api_set(DaId::computer, archive.GetComputer());
  da_api_set(DaId::archive_pit_cur, point.GetNumber());
  return plan::DisksOfSelectedComputer();
}

}  // namespace launcher
