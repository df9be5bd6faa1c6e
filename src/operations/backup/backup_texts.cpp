// How a backup describes itself.

#include "framework/holders/file_holder.h"
#include "framework/text/format_message.h"
#include "operations/backup/backup.h"
#include "operations/backup/summary_literal.h"
#include "operations/model/object_texts.h"
#include "operations/model/regions.h"
#include "operations/model/selection.h"
#include "texts/backup.h"
#include "texts/disk_model.h"

namespace DaProcessor {
namespace {

using Processor::format_message;

// The question about media that the options have turned off.
enum class SkippedPrompt : int32_t { kNone = 0, kFirstMedium = 1, kTapeOverwrite = 2 };

void AppendToList(String& list, const String& item) {
  if (item.isEmpty()) return;
  if (!list.isEmpty()) list.append(u", ");
  list.append(item);
}

String SelectionText(Processor::FileSelection& selection) {
  const auto entry = selection.CreateIncludedIterator();
  const auto first = Query<Processor::FileHolder>(entry->Current());
  if (!first) return {};
  String text = first->GetPath();
  entry->Next();
  if (entry->IsValid()) text.append(u"...");
  return text;
}

String ExclusionText(const Backup& backup) {
  String text;
  if (backup.TestExclusion(ExclusionOption::kHidden)) AppendToList(text, texts::kHiddenFiles);
  if (backup.TestExclusion(ExclusionOption::kSystem)) AppendToList(text, texts::kSystemFiles);
  if (backup.TestExclusion(ExclusionOption::kMasks)) AppendToList(text, texts::kFilesMatchingMask);
  return text;
}

String MaskText(const std::vector<String>& masks) {
  constexpr int32_t kLongestOpenList = 12;
  String text;
  for (const String& mask : masks) {
    if (text.length() > kLongestOpenList) return text.append(u"; ...");
    AppendToList(text, mask);
  }
  return text;
}

SkippedPrompt SkippedPromptOf(Backup& backup) {
  if (backup.IsKind135() && backup.options().overwrite_tape_allow) {
    return SkippedPrompt::kTapeOverwrite;
  }
  const bool has_media = !backup.IsLocalVolume() && !backup.IsHidden();
  return has_media && backup.options().silent_media_allow ? SkippedPrompt::kFirstMedium
                                                          : SkippedPrompt::kNone;
}

}  // namespace

String Backup::GetTitle() { return texts::kBackupTitle; }

String Backup::GetDescription() {
  if (IsFileArchive()) {
    // The description is markup; the folder's name is shown as it is.
    return format_message(
        texts::kFileBackupDescription,
        file_sources_.empty() ? String() : SummaryLiteral(GetSourceText(*file_sources_.front())));
  }
  // The steps are those of the marks. Marking anew would take them from under a running backup.
  if (!IsRunning()) PrepareCommands();
  return ArchiveOperationImpl::GetDescription();
}

String Backup::GetSourcesText() {
  String text;
  for (const AutoRef<Holder>& source : image_sources_) AppendToList(text, GetSourceText(*source));
  if (!file_sources_.empty()) AppendToList(text, GetSourceText(*file_sources_.front()));
  return text;
}

String Backup::GetSourceText(Processor::Interface& source) {
  if (const auto files = Query<Processor::FileSelection>(&source)) return SelectionText(*files);

  const Inspection inspection;
  if (const auto partition = Query<Partition>(&source)) {
    return partition->Select() ? PartitionText() : String();
  }
  if (const auto disk = Query<Disk>(&source)) {
    if (disk->IsEasyVolumeDisk()) return disk->Select() ? EasyVolumeDiskTitle() : String();
    return disk->Select() ? DiskText() : String();
  }
  const auto holder = Query<Holder>(&source);
  return holder ? holder->GetStrId() : String();
}

String Backup::GetSummary() {
  const bool by_masks = TestExclusion(ExclusionOption::kMasks);
  // The summary is markup; names, the description and the masks are shown as they are.
  return format_message(
      texts::kBackupSummary, SummaryLiteral(GetSourcesText()), SummaryLiteral(GetTargetText()),
      SummaryLiteral(options_.description), !GetPassword().isEmpty(), GetBackupKind(),
      options_.incremental_allow, options_.compression, !options_.description.isEmpty(),
      IsFileLocation(), IsSplit(), FormatSize(static_cast<double>(GetVolumeSize())),
      exclusions_ != ExclusionOption::kNone, ExclusionText(*this), by_masks,
      by_masks ? SummaryLiteral(MaskText(exclusion_masks_)) : String(), SkippedPromptOf(*this));
}

}  // namespace DaProcessor
