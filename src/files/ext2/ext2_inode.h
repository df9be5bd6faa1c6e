// An inode in use: its record, the map of its blocks, and what each kind keeps in them.
#pragma once

#include <string>
#include <string_view>

#include "files/ext2/block_map.h"
#include "runtime/base/byte_reader.h"
#include "runtime/base/file_request.h"

namespace parter_ext2 {

uint32_t NowInSeconds();

EntryKind KindOf(const Inode& record);
uint64_t SizeOf(const Inode& record);
inline uint32_t UserOf(const Inode& record) { return record.user | record.user_high << 16u; }
inline uint32_t GroupOf(const Inode& record) { return record.group | record.group_high << 16u; }

// The times of an inode, from its signed 32-bit seconds, which the extra fields of a larger inode
// carry on with higher bits and nanoseconds where it has them. The change time stands for the
// creation time; the birth is the inode's own creation time where it has that field.
FileTimes TimesOf(const Inode& record, const InodeExtra& extra);

inline constexpr uint16_t kPermissionBits = 0x0FFF;

struct DeviceNumber {
  uint32_t major = 0;
  uint32_t minor = 0;
};

// Zeros for an inode that is no device.
DeviceNumber DeviceNumberOf(const Inode& record);

class ext2InodeImpl {
 public:
  ext2InodeImpl(ext2Super& super, uint32_t number, const Inode& record)
      : super_(super), number_(number), record_(record) {}
  ext2InodeImpl(const ext2InodeImpl&) = delete;
  ext2InodeImpl& operator=(const ext2InodeImpl&) = delete;
  virtual ~ext2InodeImpl() = default;

  ext2Super& super() const { return super_; }
  uint32_t number() const { return number_; }
  const Inode& record() const { return record_; }
  // What the slot holds beyond `record`, and how many of its bytes the inode has.
  const InodeExtra& extra() const { return extra_; }
  size_t extra_bytes() const { return extra_bytes_; }
  void TakeExtra(const InodeExtra& extra, size_t bytes) {
    extra_ = extra;
    extra_bytes_ = bytes;
  }
  FileTimes times() const { return TimesOf(record_, extra_); }
  BlockMap& blocks() { return blocks_; }

  // The record, to be changed; throws kReadOnly on a protected volume.
  Inode& Change();
  void MarkDirty() { Change(); }
  void Touch();

  uint64_t GetSize() const { return SizeOf(record_); }
  uint64_t GetBlockCount() const { return DivideRoundingUp(GetSize(), super_.block_size()); }
  // Whether the size runs past what the pointers can reach, as only a damaged inode's can.
  bool SizePastMap() const { return GetBlockCount() > blocks_.Capacity(); }
  // The bytes that reading gives: the size, or where it runs past the map, or falls short of a
  // block that the map names past it, the end of the last block that the map names, where the
  // checker sets the size of such a file. A file changed since the mount is as its size says: a
  // write maps its blocks before it sets the size.
  uint64_t ReadableSize();
  // Whether the map names blocks past those that the size holds, which reading keeps.
  bool SizeBelowMap() { return ReadableSize() > GetSize(); }
  // What lies beyond a smaller size is freed at once, and reads as zeros if the size grows again.
  void SetSize(uint64_t size);
  // Before a write that may take on blocks: a table of pointers that gave some up with the size
  // and takes others on goes to the medium in one write, which the inode would have to both
  // precede and follow, so the smaller size and the table are written out first.
  void StoreShrink();

  // Leaves a time that is not known as it is. True where one lay beyond what the inode holds, and
  // the nearest one that it holds was written.
  bool SetTimes(const FileTimes& times);
  void SetPermissions(uint32_t mode);
  void SetOwner(uint32_t user, uint32_t group);
  void SetAttrBlock(uint32_t block);
  void SetDeviceNumber(DeviceNumber device);

  // Of a symbolic link.
  std::u16string GetTarget();
  void SetTarget(std::string_view target);

  void CheckRoomForLink() const;
  void IncLinks();
  void DecLinks();
  // The last release deletes the inode if it then has no links. One that was merely found without
  // links belongs to a damaged directory and is left alone.
  void MarkUnlinked() { unlinked_ = true; }
  // Named by an entry of a damaged volume, or one cut short in a write-out, though stored as
  // deleted: it may be read, but a change would write into what the volume may give to a new file.
  bool NamedThoughDeleted() const { return record_.links == 0 && !unlinked_; }

  // Gives back the reserved blocks and puts the record into the cache.
  void Flush();
  void OnLastRelease();

  // Every open of a file must yield the same object.
  std::weak_ptr<FileSystemDriver::FileObject> open_file;

 private:
  bool HasBlockData() const { return record_.HasBlockTree(super_.block_size()); }
  void ZeroTail(uint64_t size);
  // Forgets, unwritten, what the cache holds of the blocks of a file that is being deleted.
  void DiscardData();
  // `stored`: the medium has the inode deleted, so nothing there names its blocks.
  void Delete(bool stored);

  ext2Super& super_;
  const uint32_t number_;
  Inode record_;
  InodeExtra extra_{};
  size_t extra_bytes_ = 0;
  bool dirty_ = false;
  bool changed_ = false;  // Since the mount.
  bool unlinked_ = false;
  bool shrink_waits_ = false;  // A table of pointers that is kept gave some up since StoreShrink.
  // The size that ReadableSize found, and the stored size that it was found for.
  std::optional<std::pair<uint64_t, uint64_t>> cut_size_;
  BlockMap blocks_{*this};
};

}  // namespace parter_ext2
