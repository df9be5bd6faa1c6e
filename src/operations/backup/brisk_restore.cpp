#include "operations/backup/brisk_restore.h"

#include <charconv>
#include <cmath>
#include <string>

#include "engine/core/da_api.h"
#include "framework/script/xml_script.h"
#include "framework/text/trace.h"
#include "operations/backup/keepvault_store.h"
#include "texts/backup.h"

namespace Stelvarin {
namespace {

using Processor::ScriptResult;

// An integer, or a decimal fraction cut toward zero; nothing for any other text.
std::optional<int64_t> Number(const String& value) {
  const std::string text = value.ToUtf8();
  const char* begin = text.data();
  const char* end = begin + text.size();
  while (begin < end && (*begin == ' ' || *begin == '\t')) ++begin;
  double number = 0;
  const auto [stop, failure] = std::from_chars(begin, end, number);
  if (failure != std::errc() || stop == begin || !std::isfinite(number)) return std::nullopt;
  return static_cast<int64_t>(std::trunc(number));
}

String Decimal(int64_t value) { return String(std::to_string(value)); }

}  // namespace

ScriptResult BriskRestoreScript::Process(const CvXMLParser::tag& element) {
  return PairProcessor::Process(element);
}

ScriptResult BriskRestoreScript::ProcessPair(const CvXMLParser::tag& element, std::string_view name,
                                             const String& value) {
  if (name == "index") {
    const auto number = Number(value);
    if (!number) return ScriptResult::kFailed;
    operation_.SetPitNumber(static_cast<int32_t>(*number));
    return ScriptResult::kTaken;
  }
  if (name == "file") {
    operation_.SetArchivePath(value);
    return ScriptResult::kTaken;
  }
  if (element.name() == "volume") {
    // Blanks around the number of the element's text are no number of their own.
    if (name.empty() && value.ToUtf8().find_first_not_of(" \t\r\n") == std::string::npos) {
      return ScriptResult::kTaken;
    }
    const auto number = Number(value);
    if (!number) return ScriptResult::kFailed;
    operation_.AddArchiveIndex(static_cast<uint32_t>(*number));
    return ScriptResult::kTaken;
  }
  return ScriptResult::kPassed;
}

bool BriskRestoreScript::Unparse(Processor::XMLScript& writer) {
  writer.SetValue(nullptr, "file", operation_.GetArchivePath());
  writer.SetValue(nullptr, "index", Decimal(operation_.GetPitNumber()));
  std::vector<uint32_t> indexes;
  operation_.GetArchiveIndexes(indexes);
  for (const uint32_t index : indexes) {
    const Processor::ScopedElement volume(writer, "volume");
    volume.SetText(Decimal(index));
  }
  return true;
}

Processor::AutoRef<BriskRestoreOperation> CreateBriskRestoreOperation(
    Processor::Messenger* messenger) {
  const auto operation = Processor::MakeRef<DaProcessor::BriskRestoreOperationImpl>();
  operation->SetMessenger(messenger);
  return Processor::AutoRef<BriskRestoreOperation>(operation);
}

}  // namespace Stelvarin

namespace DaProcessor {

bool BriskRestoreOperationImpl::Execute(Processor::Progress* /*progress*/) {
  if (!OpenLocalComputer()) return false;
  if (image_reader_) return true;
  place_ = FindKeepvaultPlace(0);
  restore_ = Processor::MakeRef<Restore>();
  if (place_) {
    place_->Select();
    keepvault_partition_ = da_api_get(DaId::id).As<uint32_t>();
  }
  if (!place_ || keepvault_partition_ == 0) return false;
  restore_->SetHiddenLocation(place_);
  rio_dir* directory = place_->GetDir();
  if (!directory) return false;

  std::u16string path(archive_path_.View());
  const auto first = path.find_first_not_of(u" \t\r\n");
  const auto last = path.find_last_not_of(u" \t\r\n");
  path = first == std::u16string::npos ? std::u16string() : path.substr(first, last - first + 1);
  if (const auto slash = path.rfind(u'\\'); slash != std::u16string::npos) {
    path = path.substr(slash + 1);
  }
  for (const KeepvaultPoint& point : ScanArchiveFiles(*directory, StoreKind::kImage)) {
    if (point.file_name.View() == path && static_cast<int32_t>(point.index) == pit_number_) {
      pit_time_ = point.time;
      pit_id_ = point.id;
      break;
    }
  }
  if (!restore_->SelectPit(pit_id_)) return false;
  if (restore_->OpenForRead() != OpenResult::kDone) return false;
  image_reader_ = restore_->GetImageReader();
  return image_reader_ != nullptr;
}

BatchResult BriskRestoreOperationImpl::GetResult(Processor::Progress* /*progress*/) {
  Processor::trace_format(2, 100, 0x89, String(texts::kActivatingBriskRestore));
  Processor::trace_format(2, 100, 0x8B, String(texts::kBriskRestoreFailed));
  return BatchResult::kFailed;
}

String BriskRestoreOperationImpl::GetDescription() { return String(texts::kBriskRestoreTitle); }

}  // namespace DaProcessor
