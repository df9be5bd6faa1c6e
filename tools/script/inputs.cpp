#include "inputs.h"

#include <array>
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
  return String::FromUtf8(content.substr(0, content.find_first_of("\r\n")));
}

}  // namespace

std::string ReadHostFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::string content;
  std::array<char, 4 * kKiB> buffer;
  while (file) {
    file.read(buffer.data(), buffer.size());
    content.append(buffer.data(), file.gcount());
  }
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
  da_api_set(DaId::computer, archive.GetComputer());
  da_api_set(DaId::archive_pit_cur, point.GetNumber());
  return plan::DisksOfSelectedComputer();
}

}  // namespace launcher
