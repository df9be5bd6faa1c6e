#include "disks/md/member_superblock.h"

#include <algorithm>

#include "runtime/base/aligned_buffer.h"
#include "runtime/base/byte_reader.h"

namespace Fdisk::MD {

namespace {

constexpr uint32_t kSectorSize = 512;
constexpr uint64_t kSuperSectors = kImageSize / kSectorSize;
// Version 0.90 reserves the 64 KiB from its superblock on: the superblock and its bitmap.
constexpr uint64_t kReserved090 = 128;
// Version 1.x: where the superblock says it lies, and its checksum.
constexpr size_t kSuperOffset = 144;
constexpr size_t kChecksum1 = 216;
constexpr size_t kDataOffset = 128;
constexpr size_t kDataSize = 136;
constexpr uint64_t kMovedChunk = 2048;  // Sectors: 1 MiB at a time.

// The four versions in the order of CandidateFactories.
constexpr SuperVersion kVersions[] = {SuperVersion::k090, SuperVersion::k100, SuperVersion::k110,
                                      SuperVersion::k120};

// The sectors in front of the 1.0 superblock that are no data of the array: its bitmap and log.
// A sum past the last sector stays there: wrapped round, it would take the array's data for them.
uint64_t DataEnd1(ConstByteSpan image) {
  const uint64_t offset = LoadRecord<le64>(image, kDataOffset).value();
  const uint64_t size = LoadRecord<le64>(image, kDataSize).value();
  return size > UINT64_MAX - offset ? UINT64_MAX : offset + size;
}

// Moves `count` sectors `delta` further on, the last first: the two runs may overlap.
ErrorRef MoveForward(SimpleDisk& device, uint64_t first, uint64_t count, uint64_t delta) {
  AlignedBuffer buffer(std::min(count, kMovedChunk) * kSectorSize);
  for (uint64_t end = first + count; end > first;) {
    const uint64_t sectors = std::min(end - first, kMovedChunk);
    const ByteSpan piece = buffer.span().first(sectors * kSectorSize);
    if (ErrorRef error = device.Read(end - sectors, piece)) return error;
    if (ErrorRef error = device.Write(end - sectors + delta, piece)) return error;
    end -= sectors;
  }
  return NoError;
}

// Reads the superblock's image at `place`. Where that fails, its first sector alone, which holds
// the magic, is read as usual, and then the image: a sector that fails behind a first sector of no
// superblock is some other structure's, such as a table of the file system that starts there, and
// costs the search nothing, nor asks about it. Nothing in `image` where there is no superblock.
ErrorRef ReadImage(SimpleDisk& member, uint64_t place, ByteSpan image, bool& none) {
  none = false;
  {
    const UnaskedReads unasked;
    if (!member.Read(place, image)) return NoError;
  }
  if (ErrorRef error = member.Read(place, image.first(kSectorSize))) return error;
  none = LoadRecord<le32>(image, 0) != kMagic;
  return none ? NoError : member.Read(place, image);
}

}  // namespace

ErrorRef FindMemberSuperblock(SimpleDisk& member, std::optional<MemberSuperblock>& found) {
  found.reset();
  if (member.sector_size() != kSectorSize) return NoError;
  const auto& factories = CandidateFactories();
  AlignedBuffer image(kImageSize);
  for (size_t index = 0; index < factories.size(); ++index) {
    MDCandidateDisk candidate = factories[index]->Create({.disk = &member});
    const std::optional<uint64_t> place = candidate.place().GetPlace(member);
    if (!place) continue;
    bool none = false;
    if (ErrorRef error = ReadImage(member, *place, image.span(), none)) return error;
    if (none || !candidate.super().Load(image.span())) continue;
    found = MemberSuperblock{kVersions[index], *place};
    return NoError;
  }
  return NoError;
}

ErrorRef ClearMemberSuperblocks(SimpleDisk& partition, SectorRange kept, IoCode& failed) {
  if (partition.sector_size() != kSectorSize) return NoError;
  AlignedBuffer image(kImageSize);
  bool cleared = false;
  for (const MDCandidateDiskFactory* factory : CandidateFactories()) {
    MDCandidateDisk candidate = factory->Create({.disk = &partition});
    const std::optional<uint64_t> place = candidate.place().GetPlace(partition);
    if (!place || kept.Meets(*place, kSuperSectors)) continue;
    failed = IoCode::kRead;
    if (ErrorRef error = partition.Read(*place, image.span())) return error;
    if (!candidate.super().Load(image.span())) continue;
    std::ranges::fill(image.span(), 0);
    failed = IoCode::kWrite;
    if (ErrorRef error = partition.Write(*place, image.span())) return error;
    cleared = true;
  }
  failed = IoCode::kFlush;
  return cleared ? partition.Flush() : NoError;
}

ErrorRef MoveMemberSuperblock(SimpleDisk& device, uint64_t start, uint64_t old_sectors,
                              uint64_t new_sectors) {
  if (new_sectors == old_sectors || device.sector_size() != kSectorSize) return NoError;
  ContiguousDisk old_member(device, start, old_sectors);
  std::optional<MemberSuperblock> found;
  if (ErrorRef error = FindMemberSuperblock(old_member, found)) return error;
  if (!found || !found->LiesAtEnd()) return NoError;
  if (new_sectors < old_sectors || start + new_sectors > device.sector_count()) {
    return make_error(DeviceError::kOutsideDevice);
  }
  ContiguousDisk new_member(device, start, new_sectors);
  const std::optional<uint64_t> new_place = found->version == SuperVersion::k090
                                                ? MDSuperPlace90Wrapper().GetPlace(new_member)
                                                : MDSuperPlace100Wrapper().GetPlace(new_member);
  if (!new_place || *new_place == found->place) return NoError;
  const uint64_t delta = *new_place - found->place;

  AlignedBuffer image(kImageSize);
  if (ErrorRef error = old_member.Read(found->place, image.span())) return error;
  // What travels with the superblock, from the end of the array's data on.
  uint64_t first = found->place;
  uint64_t end = found->place + kSuperSectors;
  if (found->version == SuperVersion::k090) {
    end = found->place + kReserved090;
  } else {
    first = std::clamp<uint64_t>(DataEnd1(image.span()), 0, found->place);
  }
  if (ErrorRef error = MoveForward(new_member, first, end - first, delta)) return error;

  if (found->version == SuperVersion::k100) {
    StoreRecord(image.span(), kSuperOffset, le64(*new_place));
    StoreRecord(image.span(), kChecksum1, le32(Super1Checksum(image.span())));
    if (ErrorRef error = new_member.Write(*new_place, image.span())) return error;
  }
  if (ErrorRef error = device.Flush()) return error;
  // The old superblock, where the moved sectors did not cover it, is no member's any more.
  const uint64_t cleared_end = std::min(found->place + kSuperSectors, first + delta);
  if (found->place < cleared_end) {
    const AlignedBuffer blank((cleared_end - found->place) * kSectorSize);
    if (ErrorRef error = new_member.Write(found->place, blank.span())) return error;
  }
  return device.Flush();
}

}  // namespace Fdisk::MD
