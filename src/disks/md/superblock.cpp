/*
 * Decides whether a 4096-byte image is an md superblock, reads its fields, and computes where each
 * version keeps it on a member. A candidate from CandidateFactories pairs an image class with a
 * place class; Probe asks the place for a sector, reads there and hands the bytes to Load. Load
 * checks sizes, versions, counts and checksum before it keeps the image, and the getters rely on
 * those checks.
 */
#include "disks/md/superblock.h"

#include <cstring>

#include "runtime/base/aligned_buffer.h"
#include "runtime/base/byte_reader.h"

namespace Fdisk::MD {

namespace {

// The two checksum places are byte offsets (word 38 is byte 152), but kThisDisk is a word index.
constexpr size_t kChecksum90 = 38 * 4;
constexpr size_t kChecksum1 = 216;
constexpr size_t kThisDisk = 992;
constexpr uint32_t kStateFaulty = 1 << 0;
constexpr uint32_t kStateActive = 1 << 1;
constexpr uint32_t kStateSync = 1 << 2;

uint32_t LoadWord(ConstByteSpan bytes, size_t offset) {
  return LoadRecord<le32>(bytes, offset).value();
}

// One round can leave a carry, so there are two: 0xFFFFFFFF gives 0x1FFFE, then 0xFFFF.
uint32_t Fold16(uint32_t sum) {
  sum = (sum & 0xFFFF) + (sum >> 16);
  return (sum & 0xFFFF) + (sum >> 16);
}

// The cap keeps the length within 4096 bytes whatever count the image claims.
size_t Super1Length(ConstByteSpan image) {
  return 256 + 2 * size_t{std::min(LoadWord(image, 220), kMaxDevices1)};
}

}  // namespace

// Adds little-endian words in 64 bits, then brings the carries back in at the bottom. Up to three
// bytes after the last whole word are not counted.
uint32_t Super90Checksum(ConstByteSpan bytes, uint32_t initial) {
  uint64_t sum = 0;
  for (size_t offset = 0; offset + 4 <= bytes.size(); offset += 4) sum += LoadWord(bytes, offset);
  while (sum >> 32) sum = (sum & 0xFFFFFFFF) + (sum >> 32);
  return Fold16(Fold16(static_cast<uint32_t>(sum)) + initial);
}

uint16_t CsumFold(uint32_t sum) { return static_cast<uint16_t>(~Fold16(sum)); }

// Works on a copy because the checksum field counts as zero in its own sum. Both sides are folded
// to 16 bits before comparing, so a stored 0x12345 equals a computed 0x2346. The image must have
// at least kImageSize bytes.
bool Super90ChecksumValid(ConstByteSpan image) {
  Bytes copy(image.begin(), image.begin() + kImageSize);
  const uint32_t stored = LoadWord(copy, kChecksum90);
  StoreRecord(ByteSpan(copy), kChecksum90, le32(0));
  return CsumFold(Super90Checksum(copy, 0)) == CsumFold(stored);
}

uint32_t Super1Checksum(ConstByteSpan image) {
  const size_t length = Super1Length(image);
  uint64_t sum = 0;
  size_t offset = 0;
  // The checksum field is left out of the sum. An odd device count leaves two bytes over: 3
  // devices make 262 bytes, 65 words and one half word.
  for (; offset + 4 <= length; offset += 4) {
    if (offset != kChecksum1) sum += LoadWord(image, offset);
  }
  if (length - offset == 2) sum += LoadRecord<le16>(image, offset).value();
  return static_cast<uint32_t>((sum & 0xFFFFFFFF) + (sum >> 32));
}

bool Super1ChecksumValid(ConstByteSpan image) {
  return LoadWord(image, kChecksum1) == Super1Checksum(image);
}

// Version 0.90

uint32_t MDSuper90Wrapper::Word(size_t index) const { return LoadWord(image_, index * 4); }

bool MDSuper90Wrapper::Load(ConstByteSpan buffer) {
  // The size test comes first, since the reads after it need the whole image. A refused buffer
  // leaves image_ as it was.
  if (buffer.size() < kImageSize || LoadWord(buffer, 0) != kMagic || LoadWord(buffer, 8) != 90 ||
      LoadWord(buffer, 4) != 0 || !Super90ChecksumValid(buffer)) {
    return false;
  }
  // Device numbers and counts index the table of 27 descriptors.
  if (LoadWord(buffer, 40) > kMaxDevices90 || LoadWord(buffer, kThisDisk * 4) >= kMaxDevices90) {
    return false;
  }
  image_.assign(buffer.begin(), buffer.begin() + kImageSize);
  return true;
}

// Reached through Matches of the other image, so a 1.x image gets the base class's false. Level
// (word 7) and layout (word 64) must agree too.
bool MDSuper90Wrapper::MatchWith90(const MDSuper90Wrapper& other) const {
  return Word(0) == other.Word(0) && Word(1) == other.Word(1) && Word(2) == other.Word(2) &&
         GetUuid() == other.GetUuid() && Word(7) == other.Word(7) && Word(64) == other.Word(64);
}

std::unique_ptr<MDSuperWrapper> MDSuper90Wrapper::Clone() const {
  return std::make_unique<MDSuper90Wrapper>(*this);
}

// The UUID is split: word 5 at byte 20, then words 13 to 15 from byte 52.
Uuid MDSuper90Wrapper::GetUuid() const {
  Uuid uuid;
  ByteSpan bytes = WritableBytesOf(uuid);
  std::memcpy(bytes.data(), image_.data() + 20, 4);
  std::memcpy(bytes.data() + 4, image_.data() + 52, 12);
  return uuid;
}

std::optional<uint32_t> MDSuper90Wrapper::GetRaidDisk() const {
  const uint32_t role = Word(kThisDisk + 3);
  const uint32_t state = GetState();
  // Active and sync must both be set and faulty clear: state 6 yields the role, 7 and 2 yield
  // none.
  if (role >= GetRaidDisks() || (state & kStateFaulty) || !(state & kStateActive) ||
      !(state & kStateSync)) {
    return std::nullopt;
  }
  return role;
}

// Version 1.x

template <typename T>
T MDSuper1Wrapper::Field(size_t offset) const {
  return LoadRecord<T>(image_, offset);
}

bool MDSuper1Wrapper::Load(ConstByteSpan buffer) {
  if (buffer.size() < kImageSize || LoadWord(buffer, 0) != kMagic || LoadWord(buffer, 4) != 1) {
    return false;
  }
  const uint32_t max_dev = LoadWord(buffer, 220);
  if (max_dev > kMaxDevices1 || LoadWord(buffer, 8) != 0 ||
      LoadRecord<le64>(buffer, 136).value() < 10 || !Super1ChecksumValid(buffer)) {
    return false;
  }
  // The number indexes the role table, so it must be below its count; an empty table is therefore
  // refused.
  if (LoadWord(buffer, 92) > max_dev || LoadWord(buffer, 160) >= max_dev) return false;
  // The chunk is told in bytes as well, which must fit their 32 bits.
  if (LoadWord(buffer, 88) > UINT32_MAX / 512) return false;
  // Only the head and the roles in use are kept, which is the length the checksum covers.
  image_.assign(buffer.begin(), buffer.begin() + 256 + 2 * max_dev);
  return true;
}

// Unlike for 0.90, level and layout are not compared.
bool MDSuper1Wrapper::MatchWith1(const MDSuper1Wrapper& other) const {
  return Field<le32>(0) == other.Field<le32>(0) && Field<le32>(4) == other.Field<le32>(4) &&
         GetUuid() == other.GetUuid();
}

std::unique_ptr<MDSuperWrapper> MDSuper1Wrapper::Clone() const {
  return std::make_unique<MDSuper1Wrapper>(*this);
}

Uuid MDSuper1Wrapper::GetUuid() const { return Field<Uuid>(16); }

std::optional<uint32_t> MDSuper1Wrapper::GetRaidDisk() const {
  const uint32_t number = GetNumber();
  // Before Load the image is a bare 256-byte head, so even number 0 finds no role here.
  if (256 + 2 * size_t{number} + 2 > image_.size()) return std::nullopt;
  const uint16_t role = Field<le16>(256 + 2 * size_t{number});
  if (role == kRoleSpare || role == kRoleFaulty || role >= GetRaidDisks()) return std::nullopt;
  return role;
}

// Places

template <int kVersion>
std::optional<uint64_t> MDSuperPlaceWrapperOf<kVersion>::GetPlace(const SimpleDisk& member) const {
  const uint64_t sectors = member.sector_count();
  uint64_t place = 0;
  if constexpr (kVersion == 90) {
    if (sectors < 128) return std::nullopt;
    // A member of 1003 sectors rounds down to 896, which puts the superblock at 768. The test
    // above keeps the subtraction from wrapping.
    place = (sectors & ~uint64_t{127}) - 128;
  } else if constexpr (kVersion == 100) {
    if (sectors < 16) return std::nullopt;
    // For 1003 sectors, 987 rounds down to 984.
    place = (sectors - 16) & ~uint64_t{7};
  } else if constexpr (kVersion == 120) {
    place = 8;
  }
  // An image takes 8 sectors of 512 bytes. Version 1.2 thus needs 16 sectors in all, and 15 give
  // none.
  const uint64_t needed = std::max<uint64_t>(kImageSize / member.sector_size(), 1);
  if (place + needed > sectors) return std::nullopt;
  return place;
}

// The body of GetPlace is in this file, so a version used elsewhere needs its instantiation here.
template class MDSuperPlaceWrapperOf<90>;
template class MDSuperPlaceWrapperOf<100>;
template class MDSuperPlaceWrapperOf<110>;
template class MDSuperPlaceWrapperOf<120>;

const std::array<const MDCandidateDiskFactory*, 4>& CandidateFactories() {
  static const MDCandidateDiskFactoryTemplate<MDSuper90Wrapper, MDSuperPlace90Wrapper> v090;
  static const MDCandidateDiskFactoryTemplate<MDSuper1Wrapper, MDSuperPlace100Wrapper> v100;
  static const MDCandidateDiskFactoryTemplate<MDSuper1Wrapper, MDSuperPlace110Wrapper> v110;
  static const MDCandidateDiskFactoryTemplate<MDSuper1Wrapper, MDSuperPlace120Wrapper> v120;
  static const std::array<const MDCandidateDiskFactory*, 4> factories = {&v090, &v100, &v110,
                                                                         &v120};
  return factories;
}

// False also covers a failed read, so a caller cannot tell it from a member without a superblock.
// The sector size is checked before GetPlace, which divides by it.
bool Probe(MDCandidateDisk& candidate) {
  SimpleDisk* disk = candidate.member().disk;
  if (disk == nullptr || disk->sector_size() == 0 || kImageSize % disk->sector_size() != 0) {
    return false;
  }
  const std::optional<uint64_t> place = candidate.place().GetPlace(*disk);
  if (!place) return false;
  AlignedBuffer buffer(kImageSize);
  if (disk->Read(*place, buffer.span())) return false;
  return candidate.super().Load(buffer.span());
}

}  // namespace Fdisk::MD
