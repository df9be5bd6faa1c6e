#include "files/ext2/ext2_iterator.h"

#include <algorithm>

#include "framework/text/format_message.h"
#include "runtime/catalogue/text.h"
#include "texts/file_errors.h"

namespace parter_ext2 {
namespace {

// As a checker shows the mode: in octal, from a 0.
std::u16string OctalMode(const Inode& record) {
  std::u16string text;
  for (uint32_t mode = record.mode; mode != 0; mode >>= 3)
    text.insert(text.begin(), u'0' + mode % 8);
  return u'0' + text;
}

}  // namespace

ext2IteratorObj::ext2IteratorObj(std::shared_ptr<ext2InodeDirImpl> directory,
                                 std::optional<Entry> entry)
    : directory_(std::move(directory)) {
  MoveTo(std::move(entry));
}

ext2IteratorObj::ext2IteratorObj(std::shared_ptr<ext2InodeDirImpl> directory)
    : directory_(std::move(directory)) {
  if (const ext2InodeDirImpl::Damage* damage = EarlyDamageFrom(0)) {
    StandOn(*damage);
  } else if (!ToFirstName() && !PastNames()) {
    throw Common::Error(FileError::kEndOfFile);
  }
}

void ext2IteratorObj::StandOn(const ext2InodeDirImpl::Damage& damage) {
  on_found_ = false;
  damage_ = damage.offset;
  entry_ = {damage.name, 0};
  record_ = {};
  times_ = {};
  unread_ = damage.error;
  told_ = false;
  if (ext2InodeDirImpl::IsCopyNote(damage.offset)) {
    FileSystemDriver& driver = directory_->super().driver();
    unread_ = driver.ReasonOfLostRecord(driver.RecordsReadThroughCopies().front(), unread_);
  }
}

bool ext2IteratorObj::ToFirstName() {
  if (!directory_->FirstEntry(entry_, cursor_)) return false;
  damage_.reset();
  on_found_ = false;
  ReadRecord();
  return true;
}

void ext2IteratorObj::MoveTo(std::optional<Entry> entry) {
  if (!entry) throw Common::Error(FileError::kEndOfFile);
  entry_ = std::move(*entry);
  on_found_ = entry_.inode == ext2Super::kFoundFolderNumber;
  ReadRecord();
  // An entry looked for is found with its inode.
  ThrowIfError(unread_);
}

void ext2IteratorObj::Next() {
  if (!TryNext()) throw Common::Error(FileError::kEndOfFile);
}

// The damaged places come first, then the names, and last what the listing of the names noted.
bool ext2IteratorObj::TryNext() {
  if (damage_ && ext2InodeDirImpl::IsLateNote(*damage_)) return ToLateNote(*damage_ + 1);
  if (damage_) {
    if (const ext2InodeDirImpl::Damage* next = EarlyDamageFrom(*damage_ + 1)) {
      StandOn(*next);
      return true;
    }
    return ToFirstName() || PastNames();
  }
  if (on_found_) return ToLateNote(ext2InodeDirImpl::kFirstLateNote);
  if (!directory_->NextEntry(entry_, cursor_)) return PastNames();
  ReadRecord();
  return true;
}

const ext2InodeDirImpl::Damage* ext2IteratorObj::EarlyDamageFrom(uint32_t offset) {
  const ext2InodeDirImpl::Damage* damage = directory_->DamageFrom(offset);
  return damage && !ext2InodeDirImpl::IsLateNote(damage->offset) ? damage : nullptr;
}

bool ext2IteratorObj::ToLateNote(uint32_t offset) {
  const ext2InodeDirImpl::Damage* note = directory_->DamageFrom(offset);
  if (!note) return false;
  StandOn(*note);
  return true;
}

bool ext2IteratorObj::PastNames() {
  if (!directory_->OffersFound()) return ToLateNote(ext2InodeDirImpl::kFirstLateNote);
  damage_.reset();
  entry_ = {std::u16string(CatalogueText(texts::kExt2FoundFolderName)),
            ext2Super::kFoundFolderNumber};
  on_found_ = true;
  ReadRecord();
  return true;
}

// Only the root's own entries start the search for inodes that nothing reaches: every listing of
// the root meets them, so what the root offers never depends on which folders another walk of the
// volume happened to read first.
void ext2IteratorObj::NoteLoss() {
  if (directory_->number() == kRootInodeNumber) directory_->super().NoteLoss();
}

namespace {

// As many as make e2fsck clear an inode rather than its pointers.
constexpr uint32_t kMostPointersPastVolume = 12;

// The pointers of the record itself, direct and to tables, that name no block of the volume.
uint32_t PointersPastVolume(const Inode& record, const Superblock& volume) {
  return static_cast<uint32_t>(std::ranges::count_if(record.pointers, [&](const le32& pointer) {
    return pointer != 0 && (pointer < volume.first_data_block || pointer >= volume.blocks);
  }));
}

}  // namespace

// An inode that cannot be read, or a number that names none, fails the entry alone.
void ext2IteratorObj::ReadRecord() {
  unread_ = NoError;
  told_ = false;
  const Superblock& volume = directory_->super().superblock();
  if (on_found_) {
    directory_->super().PeekInode(entry_.inode, record_, times_);
    return;
  }
  if (entry_.inode > volume.inodes) {
    NoteLoss();
    unread_ = make_error_wtext(
        FileError::kDamaged,
        Processor::format_message(CatalogueText(texts::kEntryInodeOutOfRange),
                                  uint64_t{entry_.inode}, uint64_t{volume.inodes}));
    return;
  }
  try {
    directory_->super().PeekInode(entry_.inode, record_, times_);
  } catch (const Common::Error& error) {
    if (!error.Is(FileError::kRead) && !error.Is(FileError::kDamaged)) throw;
    unread_ = error;
    NoteLoss();
    return;
  }
  // A record of no kind and no links, as a zeroed block of the inode table leaves it, is no file.
  if (record_.mode == 0 && record_.links == 0) {
    NoteLoss();
    unread_ = make_error_wtext(
        FileError::kDamaged,
        Processor::format_message(CatalogueText(texts::kEntryInodeEmpty), uint64_t{entry_.inode}));
    return;
  }
  // Nor is one whose mode names a type that the volume does not know, as a checker clears it.
  if (KindOf(record_) == EntryKind::kOther) {
    NoteLoss();
    unread_ = make_error_wtext(
        FileError::kDamaged,
        Processor::format_message(CatalogueText(texts::kEntryInodeOfNoType), uint64_t{entry_.inode},
                                  Processor::String(OctalMode(record_))));
    return;
  }
  // A link whose target cannot fit its block, or whose block lies where none can, has no target
  // to be read, as a checker clears it.
  const uint32_t block_size = directory_->super().block_size();
  if (record_.IsFastLinkPastRecord(block_size)) {
    NoteLoss();
    unread_ = make_error_wtext(
        FileError::kDamaged,
        Processor::format_message(CatalogueText(texts::kEntryFastLinkPastRecord),
                                  uint64_t{entry_.inode}, uint64_t{sizeof(record_.pointers)}));
    return;
  }
  if (record_.IsFastLinkOfWrongSize(block_size)) {
    NoteLoss();
    unread_ =
        make_error_wtext(FileError::kDamaged,
                         Processor::format_message(CatalogueText(texts::kEntryFastLinkOfWrongSize),
                                                   uint64_t{entry_.inode}, uint64_t{record_.size},
                                                   uint64_t{record_.FastLinkTargetEnd()}));
    return;
  }
  if (record_.type() == FileType::kSymbolicLink &&
      (record_.size.value() >= block_size ||
       (record_.HasBlockTree(block_size) &&
        (record_.pointers[0] == 0 ||
         !directory_->super().AreFileBlocks(record_.pointers[0], 1))))) {
    NoteLoss();
    unread_ =
        make_error_wtext(FileError::kDamaged,
                         Processor::format_message(CatalogueText(texts::kEntryLinkRecordDamaged),
                                                   uint64_t{entry_.inode}));
    return;
  }
  // A file record whose pointers name a dozen blocks past the volume is garbage, as a block of
  // the inode table of random bytes leaves it: e2fsck clears such an inode, and so its size, its
  // map and its attributes tell nothing to be kept.
  if (record_.type() == FileType::kRegular) {
    const uint32_t past = PointersPastVolume(record_, volume);
    if (past >= kMostPointersPastVolume) {
      NoteLoss();
      unread_ =
          make_error_wtext(FileError::kDamaged,
                           Processor::format_message(CatalogueText(texts::kEntryInodeMapOfGarbage),
                                                     uint64_t{entry_.inode}, uint64_t{past},
                                                     uint64_t{record_.pointers.size()}));
      return;
    }
  }
  // Nor is one whose flags or fields a checker takes for garbage otherwise. The files of a folder
  // so left out are found as those of a lost folder are, as the checker links them into
  // lost+found.
  if (record_.HasForeignLayout() || record_.IsSpecialOfGarbage()) {
    NoteLoss();
    const TextId text = !record_.HasForeignLayout() ? texts::kEntryInodeSpecialOfGarbage
                        : record_.type() == FileType::kDirectory
                            ? texts::kEntryFolderOfForeignLayout
                            : texts::kEntryInodeOfForeignLayout;
    unread_ =
        make_error_wtext(FileError::kDamaged,
                         Processor::format_message(CatalogueText(text), uint64_t{entry_.inode}));
    return;
  }
  directory_->NoteAttributeBlock(entry_.name, entry_.inode, record_);
  directory_->NoteIndexFlag(entry_.name, entry_.inode, record_);
  directory_->NoteSpecialWithData(entry_.name, entry_.inode, record_);
  if (record_.type() == FileType::kRegular &&
      (SizeOf(record_) != 0 || MayMapPastSize(record_, block_size))) {
    try {
      directory_->NoteClaims(entry_.name, *directory_->super().GetInode(entry_.inode));
    } catch (const Common::Error& error) {
      // An inode that cannot be taken is named where the file is opened.
      if (!error.Is(FileError::kRead) && !error.Is(FileError::kDamaged) &&
          !error.Is(FileError::kSeek)) {
        throw;
      }
    }
  }
}

void ext2IteratorObj::ReadAgainIfTold() {
  if (!unread_ || !told_) return;
  if (!damage_) return ReadRecord();
  const uint32_t offset = *damage_;
  directory_->ReadAgain(offset);
  const ext2InodeDirImpl::Damage* damage = directory_->DamageFrom(offset);
  if (damage && damage->offset == offset) return StandOn(*damage);
  // The place reads now, and its entries are the folder's again. The iterator stays on it, as
  // those who asked about it keep its name, and the names all come after the damaged places, so
  // the listing gives them in its turn. The place fails once more with ListingError::kPlaceRead,
  // which a walk passes over without a word.
  unread_ = directory_->HealedPlace(offset).error;
  told_ = false;
}

// The first to ask is told why the step could not read the inode; any later, as a retry, has it
// read again.
void ext2IteratorObj::ThrowIfUnread() {
  ReadAgainIfTold();
  if (!unread_) return;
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
  // One past the volume or among its own structures holds nothing of the file's, as for its data.
  if (number == 0 || !directory_->super().AreFileBlocks(number, 1)) return;
  const BlockRef block = directory_->super().ReadBlock(number);
  security.assign(block.bytes().begin(), block.bytes().end());
}

void ext2IteratorObj::GetDetails(EntryDetails& details, uint32_t parts) {
  if (parts & EntryDetails::kName) details.name = entry_.name;
  if (parts & EntryDetails::kLongName) details.long_name = entry_.name;
  if (parts & EntryDetails::kKindAndSize) {
    details.kind = KindOf(record());
    details.size = SizeOf(record());
    if (details.kind == EntryKind::kFile) details.size = ReadableSize(details.size);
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
  details.inode_flags = record().flags & Inode::kUserFlags;
}

// A size past what the map reaches, or short of a block that it names, reads as the file's data
// does, up to where its map ends; where that cannot be told, the opening of the file names it.
uint64_t ext2IteratorObj::ReadableSize(uint64_t stored) {
  const uint32_t block_size = directory_->super().block_size();
  if (DivideRoundingUp(stored, uint64_t{block_size}) <= BlocksReachable(block_size) &&
      !MayMapPastSize(record_, block_size)) {
    return stored;
  }
  try {
    return CurrentInode()->ReadableSize();
  } catch (const Common::Error& error) {
    if (!error.Is(FileError::kRead) && !error.Is(FileError::kDamaged) &&
        !error.Is(FileError::kSeek)) {
      throw;
    }
    return stored;
  }
}

std::u16string ext2IteratorObj::GetSymlinkTarget() {
  const InodeRef inode = CurrentInode();
  return inode->record().type() == FileType::kSymbolicLink ? inode->GetTarget() : std::u16string();
}

}  // namespace parter_ext2
