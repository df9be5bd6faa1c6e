#include "sector_copy.h"

#include "engine/core/da_api.h"
#include "engine/plan/survey.h"
#include "imaging/volume/errors.h"
#include "operations/backup/backup.h"
#include "operations/model/holder.h"
#include "operations/model/object_texts.h"
#include "runtime/catalogue/text.h"
#include "texts/imaging_errors.h"
#include "texts/launcher.h"

namespace launcher {
namespace {

using Processor::String;
using resizer::ErrorCode;
using resizer::FsType;

// The inodes that the processor of ext2 and ext3 reads.
constexpr uint32_t kReadInodeSize = 128;

// The error's own text of a volume that its boot sector makes larger than its partition, which
// names both sizes, or of one whose lost record was read through a copy, to stand after a colon:
// its first line, without the code that ends it.
String SizesText() {
  std::u16string text = da_api_get(DaId::fs_error_text).Text();
  text = text.substr(0, text.find(u'\n'));
  if (const size_t code = text.rfind(u" (0x");
      code != std::u16string::npos && text.ends_with(u')')) {
    text.resize(code);
  }
  String shown(text);
  if (!shown.isEmpty()) shown.replace(0, 1, String(shown.tempSubString(0, 1)).toLower());
  return shown;
}

// Whether the reading of the volume found a sector of its FAT that no copy gives: its error names
// the sector and the chains that it cut, and the volume is no more damaged than one whose records
// the disk did not give.
bool ErrorTextIs(TextId text) {
  const std::u16string_view said = CatalogueText(text);
  const std::u16string_view named = said.substr(0, said.find(u"{0"));
  return da_api_get(DaId::fs_error_text).Text().starts_with(named);
}
bool LostTableSector() { return ErrorTextIs(texts::kFatSectorLostCutChains); }

// Whether a sector of its FAT that one copy did not give was read through another: its error names
// both, as the lost record whose copy was read.
bool TableSectorFromCopy() { return ErrorTextIs(texts::kFatSectorReadFromCopy); }

}  // namespace

std::optional<SectorCopyReason> SectorCopyReasonOfSelection() {
  const auto fs = da_api_get(DaId::fs).As<FsType>();
  const uint32_t error = da_api_get(DaId::fs_error).Number();
  // One without a file system is listed as such, and its backup asks nothing.
  if (fs == FsType::kNone || error == 0) return std::nullopt;
  if (error == ToNumber(ErrorCode::kUnsupportedFsVersion)) {
    const uint32_t inode_size = da_api_get(DaId::inode).Number();
    if (resizer::IsExt(fs) && inode_size != 0 && inode_size != kReadInodeSize) {
      return SectorCopyReason{Processor::format_message(texts::kReasonInodeSize, inode_size)};
    }
    return SectorCopyReason{String(texts::kReasonFsVersion)};
  }
  if (error == ToNumber(ErrorCode::kUnsupportedFileSystem)) {
    return SectorCopyReason{String(texts::kReasonFsUnsupported)};
  }
  // Both name what their records say, as a superblock whose first data block is wrong.
  if (error == ToNumber(ErrorCode::kInvalidPartitionSize) ||
      error == ToNumber(ErrorCode::kInvalidFormat)) {
    if (String sizes = SizesText(); !sizes.isEmpty()) return SectorCopyReason{sizes, false};
  }
  if (error == ToNumber(ErrorCode::kReadThroughCopy) ||
      (error == ToNumber(ErrorCode::kFatCorrupted) && TableSectorFromCopy())) {
    if (String lost = SizesText(); !lost.isEmpty()) return SectorCopyReason{lost, false, true};
  }
  // A sector of its records that the disk did not give is no damage of the file system.
  if (error == ToNumber(ErrorCode::kRead) ||
      (error == ToNumber(ErrorCode::kFatCorrupted) && LostTableSector())) {
    return SectorCopyReason{String(texts::kReasonUnread), false};
  }
  return SectorCopyReason{String(texts::kReasonDamaged), false};
}

std::map<std::string, SectorCopyReason> LocalSectorCopyReasons() {
  const plan::KeptSelection kept;
  std::map<std::string, SectorCopyReason> reasons;
  for (const uint32_t disk : plan::LocalDisks()) {
    for (const plan::Extent& partition : plan::PartitionsOf(disk)) {
      da_api_set(DaId::holder, partition.name);
      if (std::optional<SectorCopyReason> reason = SectorCopyReasonOfSelection()) {
        reasons.emplace(DaProcessor::ObjectDisplayText().ToUtf8(), std::move(*reason));
      }
    }
  }
  return reasons;
}

}  // namespace launcher
