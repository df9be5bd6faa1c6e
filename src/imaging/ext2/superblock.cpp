/*
 * Finds the ext2 superblock of a volume, checks it, turns it into a Geometry, and makes and writes
 * superblocks for new volumes. Reading goes from raw sectors to a record that is not yet checked,
 * and ParseSuperblock alone decides whether it is sound, too large for the partition or
 * unsupported. The searches for copies and the yes-or-no questions run that same parser and sort
 * the errors it throws. One table of features serves both ways, from superblock bits to options
 * and back. For writing, FillSuperblock shapes the record, SetJournalInode adds an internal
 * journal, and WriteGroupCopies puts the result into the groups.
 */
#include "imaging/ext2/superblock.h"

#include <bit>
#include <optional>

#include "files/ext2_format/superblock_copies.h"
#include "framework/text/format_message.h"
#include "imaging/volume/errors.h"
#include "platform/clock.h"
#include "runtime/base/byte_reader.h"
#include "runtime/catalogue/text.h"
#include "texts/file_errors.h"

namespace resizer::ext2 {
namespace {

constexpr uint32_t kMaxLogBlockSize = 3;
constexpr uint32_t kLatestRevision = 1;
constexpr uint32_t kLinux = 0;
constexpr uint16_t kClean = 1;
constexpr uint8_t kBackupHoldsPointers = 1;

// Ties an fs_option bit to a bit in one of the three feature words. An option of 0 marks a feature
// that we understand but that no option stands for: OptionsOf adds nothing for it, and the loop in
// FillSuperblock never sets it.
struct Feature {
  uint32_t option;
  le32 Superblock::*word;
  uint32_t bit;
};

constexpr auto kCompatible = &Superblock::compatible_features;
constexpr auto kIncompatible = &Superblock::incompatible_features;
constexpr auto kReadOnly = &Superblock::read_only_features;

// All that we understand.
constexpr Feature kFeatures[] = {
    {fs_option::kDirPrealloc, kCompatible, compatible::kDirPrealloc},
    {0, kCompatible, compatible::kHasJournal},
    {fs_option::kExtendedAttributes, kCompatible, compatible::kExtendedAttributes},
    {fs_option::kResizeInode, kCompatible, compatible::kResizeInode},
    {fs_option::kDirIndex, kCompatible, compatible::kDirIndex},
    {fs_option::kFileType, kIncompatible, incompatible::kFileType},
    {0, kIncompatible, incompatible::kNeedsRecovery},
    {fs_option::kMetaBlockGroups, kIncompatible, incompatible::kMetaBlockGroups},
    {fs_option::kSparseSuper, kReadOnly, read_only::kSparseSuper},
    {fs_option::kLargeFile, kReadOnly, read_only::kLargeFile},
};

// For damage, or a volume of another type. What is sound but unusable throws ErrorInSuperblock
// instead, and IsSuperblockOf depends on that difference.
void Require(bool condition) {
  if (!condition) throw InvalidFileSystem();
}

// The sectors that hold the primary superblock.
struct SuperblockSectors {
  // With 512-byte sectors the record at byte 1024 takes sectors 2 and 3 at offset 0; with
  // 4096-byte sectors it lies in sector 0 at offset 1024.
  explicit SuperblockSectors(const FSProcessor& volume)
      : first(kSuperblockOffset / volume.sector_size()),
        end(DivideRoundingUp(kSuperblockOffset + sizeof(Superblock), volume.sector_size())),
        offset(kSuperblockOffset % volume.sector_size()) {}

  uint32_t first;
  uint32_t end;
  uint32_t offset;
};

// None where the volume is too short to hold one.
std::optional<Superblock> FindSuperblock(const FSProcessor& volume) {
  const SuperblockSectors place(volume);
  if (place.end > volume.fs_sectors()) return std::nullopt;
  return LoadRecord<Superblock>(volume.LoadSectors(place.first, place.end - place.first),
                                place.offset);
}

void CheckFitsPartition(const Superblock& superblock, uint32_t block_bytes,
                        const FSProcessor& volume) {
  // The block size must already be known to be a multiple of the sector size: 1024-byte blocks on
  // 4096-byte sectors would give 0 here, and any count of blocks would fit. The product is 64-bit,
  // as 2^32 blocks of 8 sectors pass 32 bits.
  const uint64_t sectors = uint64_t{superblock.blocks} * (block_bytes / volume.sector_size());
  if (sectors > volume.partition_sectors()) {
    throw ErrorInSuperblock(ErrorCode::kInvalidPartitionSize);
  }
}

// Holds for every variant of the file system, also those that we cannot use.
void CheckGroups(const Superblock& superblock, uint32_t block_bytes) {
  // The limit serves blocks and inodes alike, since each kind has a bitmap of one block per group.
  const uint32_t limit = MaxBlocksPerGroup(block_bytes);
  const uint32_t inode_size = InodeSizeOf(superblock);
  Require(superblock.blocks_per_group != 0 && superblock.blocks_per_group <= limit);
  Require(superblock.inodes_per_group != 0 && superblock.inodes_per_group <= limit);
  // Comes before the divisions by the inode size and by the inodes in a block: a size that is not
  // zero and divides the block makes both divisors at least 1.
  Require(inode_size >= sizeof(Inode) && block_bytes % inode_size == 0);
  Require(superblock.inodes_per_group % (block_bytes / inode_size) == 0);
  // Keeps the subtraction below from wrapping, and leaves at least one block and so one group.
  Require(superblock.first_data_block < superblock.blocks);

  const uint32_t blocks = superblock.blocks - superblock.first_data_block;
  const uint64_t groups = DivideRoundingUp(blocks, superblock.blocks_per_group.value());
  // The last group counts in full even when it is short: 20000 blocks from block 1 in groups of
  // 8192 make 3 groups, so the volume must have three times the inodes of a group.
  Require(superblock.inodes == superblock.inodes_per_group * groups);
  Require(superblock.ReservedInodes() >= kMinReservedInodes &&
          superblock.ReservedInodes() < superblock.inodes);

  uint32_t descriptor_blocks = DivideRoundingUp(groups, block_bytes / sizeof(GroupDescriptor));
  // With meta block groups, only the descriptor blocks before the first meta group lie together at
  // the start of a group, so only they count against its room.
  if ((superblock.incompatible_features & incompatible::kMetaBlockGroups) != 0) {
    Require(superblock.first_meta_group <= descriptor_blocks);
    descriptor_blocks = superblock.first_meta_group;
  }
  constexpr uint32_t kSuperblockAndBitmaps = 3;
  const uint32_t table_blocks = superblock.inodes_per_group / (block_bytes / inode_size);
  // Some block must remain for data. With 1024-byte blocks, 3 groups and 2048 inodes of 128 bytes
  // in each, that is 1 + 256 + 3 = 260 blocks, well below 8192. A volume shorter than one group is
  // held to its own length.
  Require(descriptor_blocks + table_blocks + kSuperblockAndBitmaps <
          std::min(superblock.blocks_per_group.value(), blocks));
}

// A journal must be there exactly when the type is ext3. Without one nothing can wait for
// recovery; with one, it lies either on another device or in an inode of this volume, never both.
void CheckJournalFields(const Superblock& superblock, FsType type) {
  Require(superblock.HasJournal() == (type == FsType::kExt3));
  const uint32_t number = superblock.journal_inode;
  if (!superblock.HasJournal()) {
    Require(!superblock.NeedsRecovery());
  } else if (number == 0) {
    Require(superblock.journal_device != 0);
  } else {
    const bool is_file = number > superblock.ReservedInodes() && number <= superblock.inodes;
    // The field holds a number counted from 1 and kJournalInode is an index from 0, hence the 1
    // added. Of the reserved inodes only that one may hold the journal.
    Require((number == kJournalInode + 1 || is_file) && superblock.journal_device == 0);
  }
}

// Takes the superblock by value because it clears every known feature bit; whatever bit is left is
// one that we do not understand.
bool IsSupported(Superblock superblock, const Geometry& geometry) {
  for (const Feature& feature : kFeatures) superblock.*feature.word &= ~feature.bit;
  return superblock.compatible_features == 0 && superblock.incompatible_features == 0 &&
         superblock.read_only_features == 0 &&
         superblock.first_data_block == geometry.FirstDataBlock() &&
         superblock.log_fragment_size == superblock.log_block_size &&
         superblock.fragments_per_group == superblock.blocks_per_group &&
         superblock.revision <= kLatestRevision && InodeSizeOf(superblock) == sizeof(Inode) &&
         superblock.creator_os == kLinux;
}

}  // namespace

// Gives the field unchecked, so it may be 0 or odd until CheckGroups has passed it.
uint32_t InodeSizeOf(const Superblock& superblock) {
  return superblock.revision == 0 ? sizeof(Inode) : superblock.inode_size.value();
}

// Parses a changed copy, so every other check runs again with the smaller inodes. With 4096-byte
// blocks, 8176 inodes per group fill 511 blocks at 256 bytes but no whole number at 128, and the
// answer is then false.
bool RefusedForInodeSizeAlone(const Superblock& superblock, const FSProcessor& volume) {
  if (InodeSizeOf(superblock) == sizeof(Inode)) return false;
  Superblock ours = superblock;
  ours.inode_size = sizeof(Inode);
  try {
    std::ignore = ParseSuperblock(ours, volume);
    return true;
  } catch (const Error&) {
    return false;
  }
}

Superblock LoadSuperblock(const FSProcessor& volume) {
  std::optional<Superblock> found = FindSuperblock(volume);
  Require(found.has_value());
  return *found;
}

// A superblock that exceeds the partition or has unknown features still counts, since
// ParseSuperblock throws ErrorInSuperblock for it only after finding it sound.
bool IsSuperblockOf(const Superblock& superblock, const FSProcessor& volume) {
  try {
    std::ignore = ParseSuperblock(superblock, volume);
  } catch (const InvalidFileSystem&) {
    return false;
  } catch (const ErrorInSuperblock& error) {
    // A first data block out of its place is the record's damage, which a copy may not have.
    if (error.Is(ErrorCode::kInvalidFormat)) return false;
  }
  return true;
}

std::optional<SuperblockCopy> FindSuperblockCopy(const FSProcessor& volume,
                                                 const Superblock* primary) {
  const uint32_t sector_size = volume.sector_size();
  const uint32_t count = DivideRoundingUp(sizeof(Superblock), sector_size);
  for (const SuperblockCopyPlace& place :
       SuperblockCopyPlaces(sector_size, volume.fs_sectors() * sector_size)) {
    const uint64_t first = place.byte_offset() / sector_size;
    Superblock copy;
    try {
      copy = LoadRecord<Superblock>(volume.LoadSectors(static_cast<uint32_t>(first), count), 0);
    } catch (const Common::Error&) {
      // A place that cannot be read does not end the search; the next one may hold a good copy.
      continue;
    }
    // A copy says where it lies; one of another size or place is no copy of this volume's.
    if (copy.magic != Superblock::kMagic || copy.log_block_size > kMaxLogBlockSize ||
        (kMinBlockBytes << copy.log_block_size) != place.block_bytes ||
        copy.blocks_per_group != place.blocks_per_group ||
        (copy.revision != 0 && copy.group_number != place.group) ||
        copy.first_data_block != place.first_data_block || !IsSuperblockOf(copy, volume)) {
      continue;
    }
    if (primary) {
      if (!MendsDamagedFeatures(*primary, copy)) continue;
      // IsSuperblockOf also let through copies that we cannot use, so here the copy must parse
      // without any error.
      try {
        std::ignore = ParseSuperblock(copy, volume);
      } catch (const Error&) {
        continue;
      }
    }
    return SuperblockCopy{copy, static_cast<uint32_t>(place.block)};
  }
  return std::nullopt;
}

bool HasSuperblockMagic(const FSProcessor& volume) {
  const std::optional<Superblock> found = FindSuperblock(volume);
  return found && found->magic == Superblock::kMagic;
}

// Reads the sectors first because the record may share them: in a 4096-byte sector, the 1024 bytes
// before it and the 2048 after it must survive the write.
void StoreSuperblock(FSProcessor& volume, const Superblock& superblock) {
  const SuperblockSectors place(volume);
  AlignedBuffer sectors = volume.LoadSectors(place.first, place.end - place.first);
  StoreRecord(sectors, place.offset, superblock);
  volume.WriteSectors(place.first, sectors);
}

Geometry ParseSuperblock(const Superblock& superblock, const FSProcessor& volume) {
  // The bound on the logarithm must hold before the shift below uses it; at most it gives 1024 <<
  // 3 = 8192 bytes.
  Require(superblock.magic == Superblock::kMagic && superblock.log_block_size <= kMaxLogBlockSize);
  const uint32_t block_bytes = kMinBlockBytes << superblock.log_block_size;
  Require(block_bytes % volume.sector_size() == 0 && superblock.blocks != 0);
  // Such a volume is itself the journal of another one and has no groups, so it is refused before
  // CheckGroups would call it damaged.
  if ((superblock.incompatible_features & incompatible::kJournalDevice) != 0) {
    Require(volume.GetType() == FsType::kExt3);
    CheckFitsPartition(superblock, block_bytes, volume);
    throw ErrorInSuperblock(ErrorCode::kUnsupportedFsVersion);
  }
  CheckGroups(superblock, block_bytes);
  CheckJournalFields(superblock, volume.GetType());
  CheckFitsPartition(superblock, block_bytes, volume);

  const uint32_t options = OptionsOf(superblock);
  Geometry geometry{.block_bytes = block_bytes,
                    .blocks = superblock.blocks,
                    .blocks_per_group = superblock.blocks_per_group,
                    .sparse_super = (options & fs_option::kSparseSuper) != 0};
  geometry.inode_table_blocks = superblock.inodes_per_group / geometry.InodesPerBlock();
  if ((options & fs_option::kMetaBlockGroups) != 0) {
    geometry.first_meta_group = superblock.first_meta_group;
  }
  // A first data block that the block size does not give is damage of the superblock, and no
  // version of the file system: the volume is read through a copy where it has one, and else, as
  // e2fsck neither reads nor mends it, named so.
  if (superblock.first_data_block != geometry.FirstDataBlock()) {
    // IsSuperblockOf knows this case by its code, kInvalidFormat, so the other refusals here must
    // keep different ones.
    throw ErrorInSuperblock(make_error_wtext(
        {ErrorCode::kInvalidFormat},
        Processor::format_message(CatalogueText(texts::kExt2FirstDataBlockWrong),
                                  uint64_t{superblock.first_data_block}, uint64_t{block_bytes},
                                  uint64_t{geometry.FirstDataBlock()})));
  }
  if (!IsSupported(superblock, geometry)) throw ErrorInSuperblock(ErrorCode::kUnsupportedFsVersion);
  return geometry;
}

// Bits that the table lacks, and those with option 0, leave no trace in the result; only
// IsSupported notices unknown ones.
uint32_t OptionsOf(const Superblock& superblock) {
  uint32_t options = 0;
  for (const Feature& feature : kFeatures) {
    if ((superblock.*feature.word & feature.bit) != 0) options |= feature.option;
  }
  return options;
}

void FillSuperblock(Superblock& superblock, const Blueprint& blueprint, const FSProcessor& volume) {
  // Both features need fields that are set to 0 below, the reserved descriptor blocks and the
  // first meta group.
  if ((blueprint.options & (fs_option::kMetaBlockGroups | fs_option::kResizeInode)) != 0) {
    ThrowInternal("invalid options for destination fs");
  }
  superblock.magic = Superblock::kMagic;
  superblock.revision = kLatestRevision;
  // Set by hand, as the journal has no option in the table. The plain assignments here also drop
  // all old feature bits before the loop adds the wanted ones, so a pending recovery is gone too.
  superblock.compatible_features = blueprint.has_journal ? compatible::kHasJournal : 0;
  superblock.incompatible_features = superblock.read_only_features = 0;
  for (const Feature& feature : kFeatures) {
    if ((blueprint.options & feature.option) != 0) superblock.*feature.word |= feature.bit;
  }

  const Geometry& geometry = blueprint.geometry;
  superblock.inodes = geometry.Inodes();
  superblock.blocks = geometry.blocks;
  superblock.first_data_block = geometry.FirstDataBlock();
  // The block size must be a power of two: 4096 / 1024 = 4 has two trailing zeros, so the
  // logarithm is 2.
  superblock.log_block_size = superblock.log_fragment_size =
      std::countr_zero(geometry.block_bytes / kMinBlockBytes);
  superblock.blocks_per_group = superblock.fragments_per_group = geometry.blocks_per_group;
  superblock.inodes_per_group = geometry.InodesPerGroup();
  superblock.inode_size = sizeof(Inode);
  superblock.first_inode = blueprint.reserved_inodes + 1;
  superblock.reserved_descriptor_blocks = 0;
  superblock.first_meta_group = superblock.overhead_blocks = superblock.last_orphan = 0;

  superblock.uuid = volume.identifier();
  // The label must have at least as many characters as the name field, for that many are copied
  // whatever its length.
  std::copy_n(volume.label().begin(), superblock.name.size(), superblock.name.begin());
  superblock.state = kClean;
  superblock.mount_time = superblock.write_time = superblock.check_time = platform::UnixTime();
  superblock.mount_count = 0;

  // With a journal, these fields keep what the caller passed in until SetJournalInode replaces
  // them.
  if (!blueprint.has_journal) {
    superblock.journal_inode = superblock.journal_device = 0;
    superblock.journal_uuid = {};
    superblock.journal_backup_type = 0;
    superblock.journal_pointers = {};
    superblock.journal_size = superblock.journal_size_high = 0;
  }
}

// Copies the inode's block pointers and size as they are now, so the journal's map must be final
// before this call. It must also follow FillSuperblock wherever that clears the journal fields.
void SetJournalInode(Superblock& superblock, uint32_t index, const Inode& inode) {
  superblock.journal_inode = index + 1;
  superblock.journal_device = 0;
  superblock.journal_uuid = {};
  superblock.journal_backup_type = kBackupHoldsPointers;
  superblock.journal_pointers = inode.pointers;
  superblock.journal_size_high = inode.size_high;
  superblock.journal_size = inode.size;
}

// The superblock comes by value, so the changes for one group never reach the caller's record or
// the next group. `descriptor_blocks` is the table of the whole volume, from which each group
// takes its part.
void WriteGroupCopies(BlockWriter& writer, const Geometry& geometry, uint32_t group,
                      Superblock superblock, ConstByteSpan descriptor_blocks, ConstByteSpan head) {
  uint32_t block = geometry.GroupStart(group);
  const uint32_t end = block + geometry.GroupOverhead(group);
  const size_t size = geometry.block_bytes;
  if (geometry.HasSuper(group)) {
    // The field has 16 bits, so group 70000 is written as 65535.
    superblock.group_number = std::min<uint32_t>(group, UINT16_MAX);
    // The volume's state is its primary's to tell: a copy claims neither a clean volume nor a
    // journal waiting, as mke2fs and e2fsck write the copies, so a restore gives back the copies
    // that they wrote.
    if (group != 0) {
      superblock.state &= static_cast<uint16_t>(~kClean);
      superblock.incompatible_features &= ~uint32_t{incompatible::kNeedsRecovery};
    }
    const ByteSpan room = writer.Add(block++);
    // Only group 0 can have bytes before its superblock: with 4096-byte blocks it starts at 1024,
    // with 1024-byte blocks it has block 1 to itself. Copies start at their block's first byte.
    const size_t offset = group == 0 ? kSuperblockOffset % size : 0;
    std::ranges::copy(head.first(std::min(head.size(), offset)), room.begin());
    StoreRecord(room, offset, superblock);
  }
  // A meta group keeps only the one descriptor block that describes it: at 32 descriptors a block,
  // group 70 writes block 2 of the table. Other groups start from block 0.
  size_t index = geometry.InMetaGroup(group) ? group / geometry.DescriptorsPerBlock() : 0;
  for (; block < end; ++block, ++index) {
    std::ranges::copy(descriptor_blocks.subspan(index * size, size), writer.Add(block).begin());
  }
}

}  // namespace resizer::ext2
