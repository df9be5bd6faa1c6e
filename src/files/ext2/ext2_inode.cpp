#include "files/ext2/ext2_inode.h"

#include <limits>

#include "files/ext2/block_map.h"
#include "files/layer/entry_limits.h"
#include "files/layer/file_names.h"
#include "files/layer/file_time.h"

namespace parter_ext2 {
namespace {

constexpr uint16_t kMostLinks = 32000;
constexpr uint64_t kLargeFileSize = 2 * kGiB;

constexpr int64_t kMsPerSecond = 1000;
constexpr uint32_t kNsPerSecond = 1'000'000'000;
constexpr int64_t kFirstSecond = std::numeric_limits<int32_t>::min();
constexpr int64_t kLastPlainSecond = std::numeric_limits<int32_t>::max();
// The two epoch bits carry the seconds on by 3 × 2^32.
constexpr int64_t kLastExtraSecond =
    kLastPlainSecond + (int64_t{InodeExtra::kEpochMask} << std::numeric_limits<uint32_t>::digits);

struct StoredTime {
  int64_t seconds = 0;
  uint32_t nanoseconds = 0;
};

StoredTime Decode(uint32_t seconds, uint32_t extra, bool has_extra) {
  StoredTime time{static_cast<int32_t>(seconds)};
  if (!has_extra) return time;
  time.seconds += int64_t{extra & InodeExtra::kEpochMask} << std::numeric_limits<uint32_t>::digits;
  time.nanoseconds = extra >> InodeExtra::kEpochBits;
  if (time.nanoseconds >= kNsPerSecond) time.nanoseconds = 0;  // As the kernel reads it.
  return time;
}

void Put(int64_t& ms, uint32_t& sub_ms, StoredTime time) {
  ms = time.seconds * kMsPerSecond + time.nanoseconds / FileTimes::kNanosecondsPerMs;
  sub_ms = time.nanoseconds % FileTimes::kNanosecondsPerMs;
}

// The nearest time that the inode holds; `moved` where that is not the one given.
StoredTime Encodable(int64_t ms, uint32_t sub_ms, bool has_extra, bool& moved) {
  StoredTime time{ms / kMsPerSecond};
  int64_t rest = ms % kMsPerSecond;
  if (rest < 0) {
    rest += kMsPerSecond;
    --time.seconds;
  }
  time.nanoseconds = static_cast<uint32_t>(rest) * FileTimes::kNanosecondsPerMs + sub_ms;
  const int64_t last = has_extra ? kLastExtraSecond : kLastPlainSecond;
  if (time.seconds < kFirstSecond) {
    time = {kFirstSecond, 0};
    moved = true;
  } else if (time.seconds > last) {
    time = {last, kNsPerSecond - 1};
    moved = true;
  }
  if (!has_extra) time.nanoseconds = 0;
  return time;
}

// Stores a known time in the seconds field and, where the inode has it, its extra field.
void Store(le32& seconds, le32& extra, bool has_extra, int64_t ms, uint32_t sub_ms, bool& moved) {
  if (ms == 0 && sub_ms == 0) return;
  const StoredTime time = Encodable(ms, sub_ms, has_extra, moved);
  seconds = static_cast<uint32_t>(time.seconds);
  if (!has_extra) return;
  // The epoch counts how far past the signed 32-bit range the seconds go.
  const auto epoch =
      static_cast<uint32_t>((time.seconds - kFirstSecond) >> std::numeric_limits<uint32_t>::digits);
  extra = time.nanoseconds << InodeExtra::kEpochBits | epoch;
}

}  // namespace

uint32_t NowInSeconds() { return static_cast<uint32_t>(CurrentTimeMs() / kMsPerSecond); }

FileTimes TimesOf(const Inode& record, const InodeExtra& extra) {
  const bool has_extra = extra.HasTimes();
  FileTimes times;
  Put(times.write, times.write_ns,
      Decode(record.modification_time, extra.modification_time_extra, has_extra));
  Put(times.creation, times.creation_ns,
      Decode(record.change_time, extra.change_time_extra, has_extra));
  Put(times.access, times.access_ns,
      Decode(record.access_time, extra.access_time_extra, has_extra));
  if (extra.HasCreationTime()) {
    Put(times.birth, times.birth_ns, Decode(extra.creation_time, extra.creation_time_extra, true));
  }
  return times;
}

void ext2InodeImpl::Touch() {
  Change().modification_time = NowInSeconds();
  if (extra_.HasTimes()) extra_.modification_time_extra = 0;
}

EntryKind KindOf(const Inode& record) {
  switch (record.type()) {
    case FileType::kRegular:
      return EntryKind::kFile;
    case FileType::kCharacterDevice:
      return EntryKind::kCharacterDevice;
    case FileType::kBlockDevice:
      return EntryKind::kBlockDevice;
    case FileType::kFifo:
      return EntryKind::kFifo;
    case FileType::kSocket:
      return EntryKind::kSocket;
    case FileType::kSymbolicLink:
      return EntryKind::kSymlink;
    case FileType::kDirectory:
      return EntryKind::kDirectory;
    default:
      return EntryKind::kOther;
  }
}

uint64_t SizeOf(const Inode& record) {
  return record.type() == FileType::kRegular ? record.Size() : record.size.value();
}

// The first pointer holds the old form, 8 + 8 bits; when it is 0, the second holds the new one,
// with the major number's 12 bits in the middle of the minor's 20.
DeviceNumber DeviceNumberOf(const Inode& record) {
  if (record.type() != FileType::kCharacterDevice && record.type() != FileType::kBlockDevice) {
    return {};
  }
  if (const uint32_t old = record.pointers[0]; old != 0) return {old >> 8 & 0xFF, old & 0xFF};
  const uint32_t word = record.pointers[1];
  return {word >> 8 & 0xFFF, (word & 0xFF) | (word >> 12 & 0xFFF00)};
}

void ext2InodeImpl::SetDeviceNumber(DeviceNumber device) {
  BlockPointers& words = Change().pointers = {};
  if (device.major <= 0xFF && device.minor <= 0xFF) {
    words[0] = device.major << 8 | device.minor;
  } else {
    words[1] = (device.minor & 0xFF) | (device.major & 0xFFF) << 8 | (device.minor & 0xFFF00) << 12;
  }
}

Inode& ext2InodeImpl::Change() {
  // The folder of found inodes is no inode of the volume: it has no place to be stored in.
  if (number_ == ext2Super::kFoundFolderNumber) ThrowDamagedData();
  super_.MarkDirty();
  dirty_ = changed_ = true;
  return record_;
}

uint64_t ext2InodeImpl::ReadableSize() {
  const uint64_t size = GetSize();
  const uint32_t block_size = super_.block_size();
  const bool past = SizePastMap();
  if (!past &&
      (changed_ || record_.type() != FileType::kRegular || !MayMapPastSize(record_, block_size))) {
    return size;
  }
  if (!cut_size_ || cut_size_->first != size) {
    cut_size_.emplace(
        size, past ? blocks_.MappedEnd() * block_size
                   : std::max(size, blocks_.MappedEnd(BlocksTheSizeHolds(size, block_size)) *
                                        block_size));
  }
  return cut_size_->second;
}

void ext2InodeImpl::SetSize(uint64_t size) {
  const uint64_t old_size = GetSize();
  if (DivideRoundingUp(size, super_.block_size()) > blocks_.Capacity()) {
    VolumeLimitsRequest limits;
    DescribeLimits(super_, limits);
    CheckFileFits(size, limits);
  }
  if (size < old_size && HasBlockData()) {
    blocks_.CheckTruncate(DivideRoundingUp(size, super_.block_size()));
  }
  Touch();
  if (size < old_size && HasBlockData()) ZeroTail(size);
  record_.size = static_cast<uint32_t>(size);
  if (record_.type() == FileType::kRegular) record_.size_high = size >> 32;
  if (size < old_size && HasBlockData()) {
    blocks_.Truncate(GetBlockCount());
    shrink_waits_ = shrink_waits_ || GetBlockCount() > kDirectBlocks;
    // The blocks given up are free for others once the cache's next write-out has stored this.
    Flush();
  }

  if (size >= kLargeFileSize) {
    Superblock& volume = super_.ChangeSuperblock();
    volume.read_only_features |= read_only::kLargeFile;
    if (volume.revision == 0) volume.revision = 1;
  }
}

void ext2InodeImpl::StoreShrink() {
  if (!std::exchange(shrink_waits_, false)) return;
  Flush();
  // A failure holds back every later structure, and the write-out that follows reports it.
  static_cast<void>(super_.WriteOutCache());
}

void ext2InodeImpl::ZeroTail(uint64_t size) {
  const uint32_t used = size % super_.block_size();
  if (used == 0) return;
  if (const uint32_t block = blocks_.MapBlock(size / super_.block_size())) {
    std::ranges::fill(super_.ReadBlock(block).Modify().subspan(used), 0);
  }
}

bool ext2InodeImpl::SetTimes(const FileTimes& times) {
  Inode& record = Change();
  const bool has_extra = extra_.HasTimes();
  bool moved = false;
  Store(record.modification_time, extra_.modification_time_extra, has_extra, times.write,
        times.write_ns, moved);
  Store(record.change_time, extra_.change_time_extra, has_extra, times.creation, times.creation_ns,
        moved);
  Store(record.access_time, extra_.access_time_extra, has_extra, times.access, times.access_ns,
        moved);
  if (extra_.HasCreationTime()) {
    Store(extra_.creation_time, extra_.creation_time_extra, true, times.birth, times.birth_ns,
          moved);
  }
  return moved;
}

void ext2InodeImpl::SetPermissions(uint32_t mode) {
  Change().mode = static_cast<uint16_t>(record_.type()) | (mode & kPermissionBits);
}

void ext2InodeImpl::SetOwner(uint32_t user, uint32_t group) {
  Inode& record = Change();
  record.user = static_cast<uint16_t>(user);
  record.user_high = user >> 16;
  record.group = static_cast<uint16_t>(group);
  record.group_high = group >> 16;
}

void ext2InodeImpl::SetAttrBlock(uint32_t block) {
  if (record_.attribute_block != 0) blocks_.CountBlocks(-1);
  if (block != 0) blocks_.CountBlocks(1);
  Change().attribute_block = block;
}

std::u16string ext2InodeImpl::GetTarget() {
  BlockRef block;
  if (HasBlockData()) {
    if (record_.pointers[0] == 0) ThrowDamagedData();
    super_.CheckFileBlocks(record_.pointers[0], 1);
    block = super_.ReadBlock(record_.pointers[0]);
  }
  ByteReader stored(block ? block.bytes() : BytesOf(record_.pointers));
  const std::string_view text = BytesAsText(stored.ReadBytes(record_.size));
  std::u16string target;
  if (!LinuxNameToText(text.substr(0, text.find('\0')), target)) ThrowDamagedData();
  return target;
}

// A short target takes the place of the block pointers. Either way a zero must follow it.
void ext2InodeImpl::SetTarget(std::string_view target) {
  if (target.size() >= super_.block_size()) throw Common::Error(FileError::kCreate);
  Touch();
  if (target.size() < sizeof(BlockPointers)) {
    if (HasBlockData()) blocks_.Truncate(0);
    record_.pointers = {};
    std::ranges::copy(TextBytes(target), WritableBytesOf(record_.pointers).begin());
  } else {
    if (!HasBlockData()) record_.pointers = {blocks_.AllocateBlock()};
    if (record_.pointers[0] == 0) ThrowDamagedData();
    super_.CheckFileBlocks(record_.pointers[0], 1);
    std::ranges::copy(TextBytes(target), super_.ZeroBlock(record_.pointers[0]).Modify().begin());
  }
  record_.size = target.size();
}

void ext2InodeImpl::CheckRoomForLink() const {
  if (record_.links >= kMostLinks) ThrowDamagedData();
}

void ext2InodeImpl::IncLinks() {
  CheckRoomForLink();
  ++Change().links;
}

void ext2InodeImpl::DecLinks() {
  if (record_.links == 0) ThrowDamagedData();
  --Change().links;
  MarkUnlinked();
}

void ext2InodeImpl::Flush() {
  blocks_.ReleasePreallocation();
  if (dirty_) super_.WriteInode(number_, record_, this);
  dirty_ = false;
}

void ext2InodeImpl::OnLastRelease() {
  if (unlinked_ && record_.links == 0) {
    // The inode marked deleted reaches the medium together with the entries without it, and
    // before them, as the cache writes records before names; only then are it and its blocks
    // freed in the bitmaps. A write-back that stops in between leaves at worst an entry that names
    // a deleted inode and space that nothing uses, which a checker clears without asking, where
    // an inode that nothing names would have to be taken in by hand. Its data need not reach the
    // medium at all, least of all data that could not. Once the write-out has failed the inode is
    // deleted all the same, or a file given up for its failed data would stay as an inode that
    // nothing names: the cache writes no structure before the content that it points at, nor any
    // after a failed one.
    DiscardData();
    Change().deletion_time = NowInSeconds();
    Flush();
    const uint64_t stored = super_.stored_write_outs();
    static_cast<void>(super_.WriteOutCache());
    // Until the medium has the inode deleted its blocks are held.
    Delete(/*stored=*/super_.stored_write_outs() != stored);
  }
  if (!dirty_) return blocks_.ReleasePreallocation();
  Flush();
  // The allocation goes to the medium together with what refers to it.
  super_.WriteBack();
}

void ext2InodeImpl::DiscardData() {
  if (!HasBlockData() || record_.type() == FileType::kDirectory) return;
  const uint64_t count = GetBlockCount();
  for (uint64_t logical = 0; logical < count;) {
    const BlockMap::Run run = blocks_.RunAt(logical, count - logical);
    if (run.first != 0) super_.DiscardBlocks(run.first, run.count);
    logical += run.count;
  }
}

void ext2InodeImpl::Delete(bool stored) {
  if (HasBlockData()) blocks_.Truncate(0, /*named=*/!stored);
  super_.attribute_blocks().DropBlock(*this);
  Inode& record = Change();
  record.size = record.size_high = 0;
  record.deletion_time = NowInSeconds();
  super_.ChangeGroup(super_.GroupOfInode(number_))
      .FreeInode(number_, record.type() == FileType::kDirectory);
}

}  // namespace parter_ext2
