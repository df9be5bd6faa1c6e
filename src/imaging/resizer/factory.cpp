/*
 * Answers both questions about processors from one table, so a type added there is at once
 * reported by TypesWithProcessor and accepted by CreateFSProcessor.
 */
#include "imaging/resizer/factory.h"

#include "imaging/ext2/ext2_processor.h"
#include "imaging/fat/fat_processor.h"
#include "imaging/ntfs/ntfs_processor.h"
#include "imaging/reiserfs/reiserfs_processor.h"
#include "imaging/volume/errors.h"
#include "imaging/volume/hpfs_processor.h"
#include "imaging/volume/linux_swap_processor.h"
#include "imaging/volume/no_fs_processor.h"

namespace resizer {
namespace {

// Gives every processor class a creating function of the same signature, whose address the
// constexpr table can hold.
template <typename Processor>
std::unique_ptr<FSProcessor> Create() {
  return std::make_unique<Processor>();
}

struct Creator {
  FsType type;
  std::unique_ptr<FSProcessor> (*create)();
};

constexpr Creator kCreators[] = {
    {FsType::kNone, Create<NoFSProcessor>},           {FsType::kExt3, Create<Ext3fsProcessor>},
    {FsType::kExt2, Create<Ext2fsProcessor>},         {FsType::kHpfs, Create<HPFSProcessor>},
    {FsType::kFat16, Create<FAT16Processor>},         {FsType::kFat32, Create<FAT32Processor>},
    {FsType::kLinuxSwap, Create<LinuxSwapProcessor>}, {FsType::kNtfs, Create<NTFSProcessor>},
    {FsType::kReiser, Create<ReiserFSProcessor>},
};

}  // namespace

uint32_t TypesWithProcessor() {
  uint32_t types = 0;
  for (const Creator& creator : kCreators) types |= TypeBit(creator.type);
  return types;
}

std::unique_ptr<FSProcessor> CreateFSProcessor(FsType type) {
  for (const Creator& creator : kCreators) {
    if (creator.type == type) return creator.create();
  }
  // A type without a row ends in an exception, never in a null pointer; the runner's TryProcessor
  // takes that exception as no match.
  throw InvalidFileSystem();
}

}  // namespace resizer
