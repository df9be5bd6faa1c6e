/*
 * Finds one point in time of an archive and words it for the restore's summary. findRestorePoint
 * searches the archive's own points, then for some hidden archives the engine's, and copies what
 * the summary needs into a RestorePoint. partitionBytes adds the size by walking the image's
 * items. restorePointSummary works from that record alone and needs no archive.
 */
#include "app/wizards/restore_point_summary.h"

#include <utility>

#include "framework/text/markup_literal.h"
#include "framework/text/size_format.h"
#include "gui/application/variant_ptr.h"
#include "imaging/image/image_reader.h"
#include "operations/backup/archive_pit.h"
#include "operations/backup/image_stream.h"
#include "operations/backup/pits_browser.h"
#include "texts/restore_wizard.h"
#include "texts/wizard_browsers.h"

namespace {

// In an image a point is followed by its disks and partitions, up to the next point; a point's
// number is its item's index.
std::optional<uint64_t> partitionBytes(DaProcessor::ImageArchive& archive, int32_t number) {
  DaProcessor::ImageStream* stream = archive.GetStream();
  BackupImageReader* image = stream ? stream->GetImageReader() : nullptr;
  if (!image || number < 0 || std::cmp_greater_equal(number, image->GetItemCount())) return {};
  if (image->GetItemKind(number) != resizer::ItemKind::kPoint) return {};
  uint64_t bytes = 0;
  // With the items point, disk, partition, partition, point and number 0, items 2 and 3 are added
  // and item 4 ends the walk.
  for (uint32_t item = number + 1; item < image->GetItemCount(); ++item) {
    const resizer::ItemKind kind = image->GetItemKind(item);
    if (kind == resizer::ItemKind::kPoint || kind == resizer::ItemKind::kNone) break;
    if (kind != resizer::ItemKind::kPartition) continue;
    resizer::PartitionParameters partition;
    resizer::FsDescription description;
    // One partition that cannot be described drops the whole sum: no size is given rather than one
    // that is too small.
    if (image->GetPartitionInfo(item, partition, description)) return {};
    // Widened before multiplying: 8,388,608 sectors of 512 bytes make 4,294,967,296, one more than
    // 32 bits hold.
    bytes += uint64_t{partition.partition_sectors} * partition.sector_size;
  }
  return bytes;
}

}  // namespace

std::optional<RestorePoint> findRestorePoint(DaProcessor::ImageArchive& archive,
                                             const Uuid& chosen) {
  Processor::AutoRef<DaProcessor::ArchivePit> found;
  // The points come oldest first: without a choice the last one is taken.
  const auto consider = [&](const Processor::AutoRef<DaProcessor::ArchivePit>& pit) {
    if (pit && (chosen.IsNil() || pit->GetId() == chosen)) found = pit;
  };
  for (const auto walk = archive.CreatePitsIterator(); walk && walk->IsValid(); walk->Next()) {
    consider(walk->GetCurrentItem());
  }
  // An archive of the Keepvault lists no points of its own: those of the image that it opened
  // are the engine's.
  if (!found && archive.IsHidden() && archive.GetComputer() != 0) {
    for (DaProcessor::PitsIteratorRegular walk(archive.GetComputer()); walk.IsValid();
         walk.Next()) {
      // The same rule of choice as above applies, and consider passes over a null result.
      consider(Processor::Query<DaProcessor::ArchivePit>(walk.GetCurrentItem().get()));
    }
  }
  if (!found) return {};
  RestorePoint point{
      .time = found->GetTime(), .type = found->GetType(), .description = found->GetDescription()};
  if (archive.GetKind() != DaProcessor::ArchiveKind::kFiles) {
    point.bytes = partitionBytes(archive, found->GetNumber());
  }
  return point;
}

UiString restorePointSummary(const RestorePoint& point) {
  const UiString description =
      point.description.isEmpty()
          ? UiString(texts::kNoDescription)
          : UiString(u"\"") + UiString(Processor::MarkupLiteral(point.description)) + u"\"";
  const UiString size = point.bytes
                            ? UiString(DaProcessor::FormatSize(static_cast<double>(*point.bytes)))
                            : UiString();
  // The third value is 1 whenever a size is known, even one of zero bytes; at 0 the size after it
  // is an empty string.
  return formatMessage(
      UiString(texts::kRestorePointSummary),
      {VariantPtr(UiString(DaProcessor::PitTimeText(point.time))),
       VariantPtr(static_cast<uint32_t>(point.type)), VariantPtr(int32_t(point.bytes ? 1 : 0)),
       VariantPtr(size), VariantPtr(description)});
}
