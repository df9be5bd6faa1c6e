// A listing of a directory, in the order of the names.
#pragma once

#include "files/driver/driver_objects.h"
#include "files/ext2/directory_inode.h"

namespace parter_ext2 {

// Holds a copy of its entry's inode, so it keeps no deleted file alive. It goes on behind an entry
// that has been removed meanwhile. A damaged folder's places that could not be read come first,
// each as an entry whose every question fails with the reason (see ext2InodeDirImpl).
class ext2IteratorObj final : public FileSystemDriver::IteratorObject {
 public:
  using Entry = ext2InodeDirImpl::Entry;

  // Throws kEndOfFile for none.
  ext2IteratorObj(std::shared_ptr<ext2InodeDirImpl> directory, std::optional<Entry> entry);
  // On the first entry of the directory; kEndOfFile for none.
  explicit ext2IteratorObj(std::shared_ptr<ext2InodeDirImpl> directory);

  void Next() override;
  bool TryNext() override;
  // The entry's inode, where the iterator lists `directory` and the folder has not changed since
  // it came to the entry: the inode that its name stands for.
  std::optional<uint32_t> ListedInode(const ext2InodeDirImpl& directory) const {
    if (directory_.get() != &directory || damage_ || !directory.Holds(cursor_)) return std::nullopt;
    return entry_.inode;
  }
  the_identifier GetIdentifier() override { return the_identifier(entry_.name); }
  void ReadIdentifier(the_identifier& id) override { id.Assign(entry_.name); }
  std::u16string GetName() override { return entry_.name; }
  uint64_t GetSize() override {
    const uint64_t size = SizeOf(record());
    return GetKind() == EntryKind::kFile ? ReadableSize(size) : size;
  }
  uint64_t GetAllocatedSize() override {
    return uint64_t{record().block_count} * Inode::kCountUnit;
  }
  EntryKind GetKind() override { return KindOf(record()); }
  int64_t GetWriteTime() override { return times().write; }
  int64_t GetCreationTime() override { return times().creation; }
  int64_t GetAccessTime() override { return times().access; }
  bool IsHidden() override { return entry_.name.starts_with(u'.'); }
  uint64_t GetPosition() override { return entry_.inode; }
  uint32_t GetMode() override { return record().mode; }
  uint32_t GetLinkCount() override { return record().links; }
  uint32_t GetUser() override { return UserOf(record()); }
  uint32_t GetGroup() override { return GroupOf(record()); }
  uint32_t GetDeviceMajor() override { return DeviceNumberOf(record()).major; }
  uint32_t GetDeviceMinor() override { return DeviceNumberOf(record()).minor; }
  Bytes GetSecurityData() override;
  std::u16string GetSymlinkTarget() override;
  // From the record that the step read, the names into the room that they have.
  void GetDetails(EntryDetails& details, uint32_t parts) override;

 private:
  void MoveTo(std::optional<Entry> entry);
  void StandOn(const ext2InodeDirImpl::Damage& damage);
  // From a damaged place to the first name; false where there is none.
  bool ToFirstName();
  // The damaged place at or after `offset` that comes before the names; null for none.
  const ext2InodeDirImpl::Damage* EarlyDamageFrom(uint32_t offset);
  // Stands on the first note after the names at or after `offset`; false for none.
  bool ToLateNote(uint32_t offset);
  // Past the names of the root: the folder of found inodes where it has one, else the late notes.
  bool PastNames();
  // An entry whose inode cannot be read fails alone, in what the inode tells: the listing goes on
  // behind it.
  void ReadRecord();
  // Notes a lost entry for the search of the volume's unreached inodes.
  void NoteLoss();
  void ThrowIfUnread();
  // A question after the first about an entry that could not be read reads it again: its inode,
  // or a damaged place's block.
  void ReadAgainIfTold();
  const Inode& record() {
    ThrowIfUnread();
    return record_;
  }
  const FileTimes& times() {
    ThrowIfUnread();
    return times_;
  }
  void ReadSecurityData(Bytes& security);
  // The size of a regular file whose record says `stored`, as reading gives it.
  uint64_t ReadableSize(uint64_t stored);
  InodeRef CurrentInode() const { return directory_->super().GetInode(entry_.inode); }

  const std::shared_ptr<ext2InodeDirImpl> directory_;
  Entry entry_;
  // Set by the listing's steps alone: an iterator made on a name looks for the next one by it.
  NameIndex::Cursor cursor_;
  std::optional<uint32_t> damage_;  // The offset of the damaged place that it stands on.
  Inode record_;
  FileTimes times_;
  ErrorRef unread_;        // Why the inode could not be read.
  bool told_ = false;      // Whether unread_ has been given since it was read.
  bool on_found_ = false;  // Whether it stands on the root's folder of found inodes.
};

}  // namespace parter_ext2
