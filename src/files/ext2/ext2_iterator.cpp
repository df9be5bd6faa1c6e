#include "files/ext2/ext2_iterator.h"

namespace parter_ext2 {

ext2IteratorObj::ext2IteratorObj(std::shared_ptr<ext2InodeDirImpl> directory,
                                 std::optional<Entry> entry)
    : directory_(std::move(directory)) {
  MoveTo(std::move(entry));
}

ext2IteratorObj::ext2IteratorObj(std::shared_ptr<ext2InodeDirImpl> directory)
    : directory_(std::move(directory)) {
  if (!directory_->FirstEntry(entry_, cursor_)) throw Common::Error(FileError::kEndOfFile);
  ReadRecord();
}

void ext2IteratorObj::MoveTo(std::optional<Entry> entry) {
  if (!entry) throw Common::Error(FileError::kEndOfFile);
  entry_ = std::move(*entry);
  ReadRecord();
  // An entry looked for is found with its inode.
  ThrowIfError(unread_);
}

void ext2IteratorObj::Next() {
  if (!TryNext()) throw Common::Error(FileError::kEndOfFile);
}

bool ext2IteratorObj::TryNext() {
  if (!directory_->NextEntry(entry_, cursor_)) return false;
  ReadRecord();
  return true;
}

void ext2IteratorObj::ReadRecord() {
  unread_ = NoError;
  told_ = false;
  try {
    directory_->super().PeekInode(entry_.inode, record_, times_);
  } catch (const Common::Error& error) {
    if (!error.Is(FileError::kRead)) throw;
    unread_ = error;
  }
}

// The first to ask is told why the step could not read the inode; any later, as a retry, has it
// read again.
void ext2IteratorObj::ThrowIfUnread() {
  if (!unread_) return;
  if (told_) ReadRecord();
  told_ = true;
  ThrowIfError(unread_);
}

Bytes ext2IteratorObj::GetSecurityData() {
  Bytes security;
  ReadSecurityData(security);
  return security;
}

void ext2IteratorObj::ReadSecurityData(Bytes& security) {
  // The record again, which may have changed since the step: the volume keeps the last one read.
  Inode record;
  FileTimes times;
  directory_->super().PeekInode(entry_.inode, record, times);
  security.clear();
  const uint32_t number = record.attribute_block;
  if (number == 0) return;
  const BlockRef block = directory_->super().ReadBlock(number);
  security.assign(block.bytes().begin(), block.bytes().end());
}

void ext2IteratorObj::GetDetails(EntryDetails& details, uint32_t parts) {
  if (parts & EntryDetails::kName) details.name = entry_.name;
  if (parts & EntryDetails::kLongName) details.long_name = entry_.name;
  if (parts & EntryDetails::kKindAndSize) {
    details.kind = KindOf(record());
    details.size = SizeOf(record());
  }
  if (!(parts & EntryDetails::kProperties)) return;
  details.write_time = times().write;
  details.allocated_size = GetAllocatedSize();
  details.link_count = details.kind == EntryKind::kFile ? record().links.value() : 1;
  details.file_id = details.link_count > 1 ? entry_.inode : 0;
  details.mode = record().mode;
  details.attributes = GetAttributes();
  details.has_security = true;
  ReadSecurityData(details.security);
}

std::u16string ext2IteratorObj::GetSymlinkTarget() {
  const InodeRef inode = CurrentInode();
  return inode->record().type() == FileType::kSymbolicLink ? inode->GetTarget() : std::u16string();
}

}  // namespace parter_ext2
