/*
 * Recognises an HPFS volume and reads its size, label and serial number, but goes no further.
 * MayBeMine looks at the boot sector alone, while ReadSuperblock also checks the superblock and
 * the spare block. After that ReadControlStructures refuses the volume as unsupported, and
 * formatting, resizing and the bitmap end in errors.
 */
#include "imaging/volume/hpfs_processor.h"

#include "imaging/volume/boot_record.h"
#include "imaging/volume/errors.h"
#include "runtime/base/byte_reader.h"

namespace resizer {
namespace {

constexpr uint32_t kSuperblockSector = 16;  // the spare block follows it
// Ensures that sectors 16 and 17 both exist before they are read.
constexpr uint32_t kMinSectors = kSuperblockSector + 2;
constexpr uint64_t kSpareBlockMagic = 0xFA5229C5'F9911849;

struct Superblock {
  static constexpr uint64_t kMagic = 0xFA53E9C5'F995E849;

  le64 magic;
  le32 version;
  le32 root_node;
  le32 sectors;
  le32 bad_sectors;
  uint8_t unused[24];
  le32 directory_band_sectors;
  le32 directory_band_first;
  le32 directory_band_last;
};
static_assert(sizeof(Superblock) == 60);

bool IsHpfsBootSector(ConstByteSpan boot) {
  const auto extended = LoadRecord<ExtendedBootRecord>(boot, sizeof(BootParameterBlock));
  // The name fills its field with blanks and has no terminator, so the length is given and all
  // eight characters are compared.
  const std::string_view name(extended.fs_name, sizeof(extended.fs_name));
  return HasBootSignature(boot) && name == "HPFS    ";
}

}  // namespace

bool HPFSProcessor::MayBeMine() const {
  return sector_size_ == kBootSectorSize && fs_sectors_ >= kMinSectors &&
         IsHpfsBootSector(LoadSectors(0, 1));
}

void HPFSProcessor::ReadSuperblock() {
  if (sector_size_ != kBootSectorSize || fs_sectors_ < kMinSectors) throw InvalidFileSystem();
  const AlignedBuffer boot = LoadSectors(0, 1);
  if (!IsHpfsBootSector(boot)) throw InvalidFileSystem();
  const auto parameters = LoadRecord<BootParameterBlock>(boot);
  const auto extended = LoadRecord<ExtendedBootRecord>(boot, sizeof(parameters));

  fs_sectors_ = parameters.small_sector_count != 0 ? parameters.small_sector_count.value()
                                                   : parameters.sector_count.value();
  // The count now comes from the disk and bounds the reads below, so it is tested again; a smaller
  // one would make them fail as an internal error.
  if (fs_sectors_ < kMinSectors) throw InvalidFileSystem();
  // Clears the random bytes from the constructor, which would otherwise remain behind a shorter
  // serial number.
  identifier_ = {};
  std::ranges::copy(extended.serial, identifier_.begin());
  std::ranges::copy(extended.label, label_.begin());

  const AlignedBuffer blocks = LoadSectors(kSuperblockSector, 2);
  const auto super = LoadRecord<Superblock>(blocks);
  // The last sector is inclusive: a band of 200 from 1000 ends at 1199.
  const uint32_t band_last = super.directory_band_first + super.directory_band_sectors - 1;
  if (super.magic != Superblock::kMagic ||
      LoadRecord<le64>(blocks, sector_size_) != kSpareBlockMagic || super.sectors < kMinSectors ||
      super.sectors > fs_sectors_ || super.directory_band_last != band_last) {
    throw InvalidFileSystem();
  }
  // Blocks are single sectors here, as block_size_ keeps its initial 1.
  blocks_ = super.sectors;
  bad_blocks_ = super.bad_sectors;
  // Comes last, when the volume is known to be HPFS, so a partition that is too short is reported
  // as such and not as another file system.
  if (partition_sectors_ < fs_sectors_) throw ErrorInSuperblock(ErrorCode::kInvalidPartitionSize);
}

void HPFSProcessor::ReadControlStructures(ReadMode, const PartitionParameters*) {
  throw ErrorInSuperblock(ErrorCode::kUnsupportedFileSystem);
}

void HPFSProcessor::CalculateParameters(const FormatParameters&, FSProcessor*) {
  Throw(ErrorCode::kFormatImpossible);
}

void HPFSProcessor::Resize(FSProcessor&) { ThrowInternal("HPFSProcessor::Resize is dummy"); }

void HPFSProcessor::Format() { ThrowInternal("HPFSProcessor::Format is dummy"); }

void HPFSProcessor::GetBitmap(Bitmap&) { ThrowInternal("HPFSProcessor::GetBitmap is dummy"); }

}  // namespace resizer
