#include "files/ext2/directory_inode.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <limits>
#include <numeric>
#include <set>
#include <tuple>

#include "files/driver/record_reads.h"
#include "files/ext2/block_claims.h"
#include "files/ext2/extended_attributes.h"
#include "files/ext2/folder_index.h"

#include "files/ext2_format/directory_block.h"
#include "files/layer/file_names.h"
#include "framework/text/error_format.h"
#include "framework/text/format_message.h"
#include "runtime/base/file_error.h"
#include "runtime/base/shown_name.h"
#include "runtime/catalogue/text.h"
#include "texts/file_errors.h"

namespace parter_ext2 {
namespace {

constexpr size_t NeededSpace(size_t name_length) {
  return RoundUp(sizeof(DirectoryEntry) + name_length, 4u);
}

// The first few ranges, each as its first and last value, and a count of the others where there
// are `total`: "2–12, 14 и ещё 3". A range of bytes gives both ends even where they are one; a
// range of blocks gives one block once.
Processor::String NamedRanges(std::span<const std::pair<uint64_t, uint64_t>> named, uint64_t total,
                              bool both_ends) {
  std::u16string ranges;
  const auto number = [&](uint64_t value) {
    for (const char digit : std::to_string(value)) ranges += static_cast<char16_t>(digit);
  };
  for (const auto& [first, last] : named) {
    if (!ranges.empty()) ranges += u", ";
    number(first);
    if (last == first && !both_ends) continue;
    ranges += u'\u2013';
    number(last);
  }
  Processor::String text(ranges);
  if (total > named.size()) {
    text.append(Processor::String(u" "))
        .append(Processor::format_message(CatalogueText(texts::kBadPointersMore),
                                          uint64_t{total - named.size()}));
  }
  return text;
}

constexpr size_t kNamedRanges = 4;

// The bytes of `file` that the holes, runs of its blocks, stand for, cut at the `size` that it
// reads with: the first few of them, and a count of the rest.
Processor::String ByteRanges(const BlockMap::Places& holes, const ext2InodeImpl& file,
                             uint64_t size) {
  const uint64_t block_size = file.super().block_size();
  std::vector<std::pair<uint64_t, uint64_t>> named;
  for (size_t index = 0; index < std::min(holes.size(), kNamedRanges); ++index) {
    const auto [first, count] = holes[index];
    named.emplace_back(first * block_size, std::min((first + count) * block_size, size) - 1);
  }
  return NamedRanges(named, holes.size(), true);
}

size_t UsedSpace(const DirectoryEntry& entry) {
  return entry.inode == 0 ? 0 : NeededSpace(entry.name_length);
}

uint16_t RoomIn(ConstByteSpan block) {
  size_t room = 0;
  WalkDirectoryBlock(block, ThrowDamagedData, [&](size_t, const DirectoryEntry& entry, auto) {
    room = std::max(room, entry.record_length - UsedSpace(entry));
  });
  return room;
}

// The offset of the first record of which `suits(offset, entry)` holds.
template <typename Predicate>
size_t FindRecord(ConstByteSpan block, Predicate suits) {
  std::optional<size_t> found;
  WalkDirectoryBlock(block, ThrowDamagedData,
                     [&](size_t offset, const DirectoryEntry& entry, auto) {
                       if (!found && suits(offset, entry)) found = offset;
                     });
  if (!found) ThrowDamagedData();
  return *found;
}

bool IsAscii(std::string_view name) {
  return std::ranges::all_of(name, [](char byte) { return static_cast<uint8_t>(byte) < 0x80; });
}

ext2InodeDirImpl* AsDirectory(ext2InodeImpl& inode) {
  return dynamic_cast<ext2InodeDirImpl*>(&inode);
}

constexpr std::string_view kForbiddenBytes("/\0", 2);

bool HoldsForbiddenByte(std::string_view name) {
  return name.find_first_of(kForbiddenBytes) != name.npos;
}

// The most names tried for one entry: each is a look-up, so a folder of many entries of one such
// name costs its entries times this, not their square.
constexpr uint32_t kMostRenameTries = 1000;

// `bytes` with "~N" after as much of it as leaves the whole within the longest name, cut before a
// character of UTF-8, never within one.
std::string WithNumber(std::string_view bytes, uint32_t number) {
  const std::string tail = "~" + std::to_string(number);
  size_t kept = std::min(bytes.size(), kLongestName - tail.size());
  while (kept > 0 && kept < bytes.size() && (uint8_t(bytes[kept]) & 0xC0) == 0x80) --kept;
  return std::string(bytes.substr(0, kept)) + tail;
}

}  // namespace

bool IsStorableName(std::u16string_view name, std::string& stored) {
  return TextToLinuxName(name, stored) && !stored.empty() && stored.size() <= kLongestName &&
         stored.find('\0') == stored.npos && stored.find('/') == stored.npos;
}

std::shared_ptr<ext2InodeDirImpl> ext2InodeDirImpl::From(InodeRef inode) {
  auto directory = std::dynamic_pointer_cast<ext2InodeDirImpl>(std::move(inode));
  if (!directory) ThrowDamagedData();
  return directory;
}

uint64_t ext2InodeDirImpl::ListedBlocks() const {
  if (GetSize() == 0) return held_blocks_;
  return std::min<uint64_t>(GetSize() / super().block_size(), super().superblock().blocks);
}

// A folder always holds a block at least, so a size of 0 over blocks that its map holds is the
// size's damage, and not an empty folder: its blocks are read, as e2fsck takes the size from them.
// They are those up to the last one that the map holds, of as many as its count of blocks allows.
void ext2InodeDirImpl::CountHeldBlocks() {
  held_blocks_ = 0;
  if (GetSize() != 0) return;
  const uint64_t counted = record().block_count / (super().block_size() / Inode::kCountUnit);
  for (uint64_t index =
           std::min({counted, blocks().Capacity(), uint64_t{super().superblock().blocks}});
       index > 0; --index) {
    try {
      if (blocks().MapBlock(index - 1) == 0) continue;
    } catch (const Common::Error& error) {
      if (!error.Is(FileError::kDamaged)) throw;
    }
    held_blocks_ = index;
    return;
  }
}

bool ext2InodeDirImpl::SizeFitsBlocks() {
  const uint64_t listed = ListedBlocks();
  if (GetSize() != listed * super().block_size()) return false;
  if (GetSize() == 0) return true;
  return !HidesBlocks() && !EndsInAHole();
}

// A folder's last block is one that its map holds: a size that runs on over holes past them runs
// past the folder's blocks, as e2fsck finds it, though no entry is lost by it.
bool ext2InodeDirImpl::EndsInAHole() {
  const uint64_t listed = ListedBlocks();
  if (listed == 0 || listed > blocks().Capacity()) return false;
  try {
    return blocks().MapBlock(listed - 1) == 0;
  } catch (const Common::Error& error) {
    // The block's own damage is named where it is read.
    if (!error.Is(FileError::kDamaged)) throw;
    return false;
  }
}

// A block that the map holds behind the size would hold entries that the size hides.
bool ext2InodeDirImpl::HidesBlocks() {
  const uint64_t listed = ListedBlocks();
  if (listed >= blocks().Capacity()) return false;
  try {
    return blocks().MapBlock(listed) != 0;
  } catch (const Common::Error& error) {
    if (!error.Is(FileError::kDamaged)) throw;
    return true;
  }
}

void ext2InodeDirImpl::LoadIndex() {
  // The folder of found inodes has no blocks: its entries are the inodes, each named by its number.
  if (number() == ext2Super::kFoundFolderNumber) {
    // Opened before a place that the search could not read read again, as by work done ahead of
    // the walk, the folder is withdrawn in the walk's turn as it is where the walk opens it.
    super().ThrowIfFoundWithdrawn();
    const ext2Super::Found& found = super().FoundInodes(true);
    // A search made again, once a place that it could not read reads, gives them anew.
    if (size_checked_ && found_search_ == super().found_searches()) return;
    size_checked_ = true;
    found_search_ = super().found_searches();
    names_ = NameIndex();
    // A search made again since the root's first note tells that note anew, ahead of the inodes,
    // as a place read again that walks pass over; a restore that holds the note takes this count.
    damage_.clear();
    if (super().found_told() != 0 && super().found_told() != found_search_ && found.count != 0) {
      damage_.emplace(0, Damage{.offset = 0,
                                .name = std::u16string(CatalogueText(texts::kExt2FoundNoteName)),
                                .error = FoundNote(found, ListingError::kPlaceRead)});
    }
    for (uint32_t index = 0; index < found.top.size(); ++index) {
      // One that a retry has read its name again for since the search is in its folder.
      if (super().NamedAgain(found.top[index])) continue;
      names_.InsertAscii("#" + std::to_string(found.top[index]), {found.top[index], index});
    }
    return;
  }
  if (size_checked_ && room_.size() >= ListedBlocks()) return;
  if (!size_checked_) CountHeldBlocks();
  // Names in the code page come last: one that reads as a UTF-8 name of the folder yields to it.
  CodePageNames old_names;
  // Taken in once all is read, so that a folder that fails halfway is read again from its start.
  std::vector<uint16_t> rooms;
  std::vector<uint16_t> folders;
  std::map<uint32_t, Damage> damage;
  MapLoss bad;
  MapLoss unread;
  MapLoss unmapped;
  uint64_t taken = 0;
  uint64_t last_taken = 0;  // Past the last block read.
  // Runs of holes: those below a table of zeros, which are lost, and the others.
  std::vector<std::pair<uint64_t, uint64_t>> empty_tables;
  std::vector<std::pair<uint64_t, uint64_t>> holes;
  const uint32_t block_size = super().block_size();
  const uint64_t listed = ListedBlocks();
  while (room_.size() + rooms.size() < listed) {
    const uint64_t index = room_.size() + rooms.size();
    // A run ends where a table of the map begins, which may have lost all below it.
    const std::optional<BlockMap::Run> run =
        UnreadRun(index, std::min(listed, blocks().TableAfter(index)) - index);
    if (!run) {
      rooms.push_back(TakeBlock(index, old_names, damage, folders.emplace_back()));
      ++taken;
      last_taken = index + 1;
      continue;
    }
    const bool lost = run->bad || blocks().UnderEmptyTable(index, listed);
    rooms.insert(rooms.end(), run->count, lost ? 0 : block_size);
    folders.insert(folders.end(), run->count, 0);
    if (run->bad) (run->unread ? unread : bad).Add(index, run->count);
    if (!run->bad) (lost ? empty_tables : holes).emplace_back(index, run->count);
  }
  // Holes before a block that the map names, or one below a table of zeros, lost their blocks
  // too, as a folder's blocks are never holes: those behind the last are only a size past them,
  // and among pointers past the volume a hole tells nothing of what was there.
  uint64_t last_block = last_taken;
  if (!empty_tables.empty()) {
    last_block = std::max(last_block, empty_tables.back().first + empty_tables.back().second);
  }
  for (const auto& [index, count] : holes) {
    if (index >= last_block) break;
    empty_tables.emplace_back(index, count);
    std::fill_n(rooms.begin() + (index - room_.size()), count, 0);
  }
  std::ranges::sort(empty_tables);
  for (const auto& [index, count] : empty_tables) unmapped.Add(index, count);
  // A folder holds a block at least: one whose map names none lost all that its size gives.
  const bool first_listing = room_.empty() && !size_checked_;
  if (first_listing && taken == 0 && bad.blocks == 0 && unread.blocks == 0 && listed != 0) {
    unmapped = {};
    unmapped.Add(0, listed);
    std::fill(rooms.begin(), rooms.end(), 0);
  }
  FoldBadBlocks(damage);
  // A size that does not fit is told with the map's blocks that it gives, where one place names
  // them: the size of a record of garbage is as much garbage as its pointers, and one over a
  // table of zeros names the blocks that it lost.
  const bool size_fits = size_checked_ || SizeFitsBlocks();
  const bool size_told = !size_fits && (bad.blocks > MapLoss::kNamed || unmapped.blocks != 0);
  NoteMapLoss(bad, size_told ? MapLossKind::kPastVolumeAndSize : MapLossKind::kPastVolume, damage);
  NoteMapLoss(unread, MapLossKind::kUnreadTable, damage);
  NoteMapLoss(unmapped, MapLossKind::kNoBlock, damage);
  IndexLateNames(old_names, damage);
  if (!size_checked_ && number() == kRootInodeNumber && super().copy_note()) {
    damage.emplace(kCopyNoteOffset, CopyDamage(*super().copy_note()));
  }
  if (!size_checked_ && number() == kRootInodeNumber && super().journal_not_replayed()) {
    damage.emplace(kJournalNoteOffset, JournalDamage());
  }
  if (!size_checked_ && number() == kRootInodeNumber && super().lost_root_mode()) {
    damage.emplace(0, LostRootDamage(*super().lost_root_mode()));
  }
  if (!size_fits && !size_told) {
    const uint32_t end = ListedBlocks() * super().block_size();
    damage.emplace(end, SizeDamage(end));
  }
  room_.insert(room_.end(), rooms.begin(), rooms.end());
  folders_.insert(folders_.end(), folders.begin(), folders.end());
  damage_.merge(damage);
  if (!size_checked_ && number() == kRootInodeNumber && !super().lost_root_mode()) {
    NoteAttributeBlock({}, number(), record());
  }
  if (!size_checked_) NoteIndexDamage();
  size_checked_ = true;
  CountLostFolders();
  super().NoteFolderRead(number(), CountLosses().unread_sectors);
}

void ext2InodeDirImpl::NoteIndexDamage() {
  if ((record().flags & Inode::kIndexed) == 0 || ListedBlocks() == 0) return;
  // A part of the folder that could not be read is named as such, and says nothing of the index.
  if (std::ranges::any_of(damage_, [](const auto& place) {
        return !IsLateNote(place.first) && !KeptOf(place.second.error);
      })) {
    return;
  }
  const auto read = [&](uint64_t index) -> std::optional<Bytes> {
    try {
      const uint32_t block = blocks().MapBlock(index);
      if (block == 0) return std::nullopt;
      const BlockRef stored = super().ReadBlock(block);
      if (stored.passed_over()) return std::nullopt;
      return Bytes(stored.bytes().begin(), stored.bytes().end());
    } catch (const Common::Error& error) {
      if (!error.Is(FileError::kRead) && !error.Is(FileError::kDamaged) &&
          !error.Is(FileError::kSeek)) {
        throw;
      }
      return std::nullopt;
    }
  };
  const std::optional<Bytes> root = read(0);
  if (!root) return;
  const std::optional<ext2_format::IndexDamage> damage =
      ext2_format::FindIndexDamage(*root, ListedBlocks(), super().superblock(), read);
  if (!damage) return;
  AddLateNote(number(), kIndexDamaged, Processor::String(CatalogueText(texts::kFolderIndexName)),
              Processor::format_message(CatalogueText(texts::kFolderIndexDamaged),
                                        IndexDamageReason(*damage)));
}

void ext2InodeDirImpl::MapLoss::Add(uint64_t index, uint64_t count) {
  blocks += count;
  // Named counted from 1, as the folder's blocks are.
  const bool goes_on = runs != 0 && end == index;
  end = index + count;
  if (goes_on) {
    if (runs <= kNamed) named.back().second = end;
    return;
  }
  if (++runs <= kNamed) named.emplace_back(index + 1, end);
}

// Holes hold no entries, and a map's loss none that could be read: neither is read. Anything that
// the map itself fails with is the block's, as reading it tells.
std::optional<BlockMap::Run> ext2InodeDirImpl::UnreadRun(uint64_t index, uint64_t limit) {
  try {
    BlockMap::Run run = blocks().RunAt(index, limit, BlockMap::BadPointers::kHoles);
    if (run.first != 0) return std::nullopt;
    return run;
  } catch (const Common::Error& error) {
    if (!error.Is(FileError::kRead) && !error.Is(FileError::kDamaged) &&
        !error.Is(FileError::kSeek)) {
      throw;
    }
    return std::nullopt;
  }
}

void ext2InodeDirImpl::FoldBadBlocks(std::map<uint32_t, Damage>& damage) {
  const uint32_t block_size = super().block_size();
  size_t named = 0;
  MapLoss folded;
  std::optional<uint32_t> first;
  for (auto at = damage.begin(); at != damage.end();) {
    if (!at->second.bad_block || ++named <= MapLoss::kNamed) {
      ++at;
      continue;
    }
    if (!first) first = at->first;
    folded.Add(at->first / block_size, 1);
    at = damage.erase(at);
  }
  if (!first) return;
  const Processor::String text = Processor::format_message(
      CatalogueText(texts::kFolderBlocksDamaged), NamedRanges(folded.named, folded.runs, false),
      folded.blocks, ListedBlocks());
  map_notes_.insert(*first / block_size);
  damage.emplace(*first,
                 Damage{.offset = *first,
                        .name = std::u16string(CatalogueText(texts::kFolderBlocksName)),
                        .error = AsFolderPartLoss(make_error_wtext(FileError::kDamaged, text)),
                        .bad_block = true});
}

// A few blocks are named each as itself, more as one place of the map.
void ext2InodeDirImpl::NoteMapLoss(const MapLoss& loss, MapLossKind kind,
                                   std::map<uint32_t, Damage>& damage) {
  if (loss.blocks == 0) return;
  const uint32_t block_size = super().block_size();
  if (loss.blocks > MapLoss::kNamed) {
    Damage place = MapDamage(loss, kind);
    map_notes_.insert(place.offset / block_size);
    damage.emplace(place.offset, std::move(place));
    return;
  }
  const TextId reason = kind == MapLossKind::kUnreadTable ? texts::kFolderBlockTableUnread
                        : kind == MapLossKind::kNoBlock   ? texts::kFolderBlockNotMapped
                                                          : texts::kFolderBlockPastVolume;
  for (const auto& [first, last] : loss.named) {
    for (uint64_t block = first; block <= last; ++block) {
      const uint32_t offset = (block - 1) * block_size;
      map_notes_.insert(block - 1);
      damage.emplace(offset, PlaceDamage(offset, reason));
    }
  }
}

ext2InodeDirImpl::Damage ext2InodeDirImpl::MapDamage(const MapLoss& loss, MapLossKind kind) const {
  const uint32_t offset = (loss.named.front().first - 1) * super().block_size();
  const TextId reason = kind == MapLossKind::kUnreadTable         ? texts::kFolderMapUnread
                        : kind == MapLossKind::kPastVolumeAndSize ? texts::kFolderMapAndSizeDamaged
                        : kind == MapLossKind::kNoBlock           ? texts::kFolderMapNoBlocks
                                                                  : texts::kFolderMapDamaged;
  const Processor::String text =
      Processor::format_message(CatalogueText(reason), NamedRanges(loss.named, loss.runs, false),
                                loss.blocks, ListedBlocks(), GetSize());
  const FileError code = kind == MapLossKind::kUnreadTable ? FileError::kRead : FileError::kDamaged;
  return Damage{.offset = offset,
                .name = std::u16string(CatalogueText(texts::kFolderMapName)),
                .error = AsFolderPartLoss(make_error_wtext(code, text))};
}

// A folder's count of links is 2 and one for each folder in it, whose ".." names it: the folders
// that the readable entries do not name lay in its lost parts, as e2fsck finds them unconnected.
// Only a volume whose entries carry their type tells them without reading each inode, and a count
// below what the entries name, or one that no longer counts, as ext4 leaves at 1, tells nothing.
void ext2InodeDirImpl::CountLostFolders() {
  // The place told before may have been read again since, or be told again now.
  if (counted_) {
    const auto told = damage_.find(counted_->offset);
    if (told != damage_.end() && FolderPartLossOf(told->second.error)) {
      told->second.error = counted_->error;
    }
    counted_.reset();
  }
  const auto first = std::ranges::find_if(damage_, [](const auto& place) {
    return !IsLateNote(place.first) && FolderPartLossOf(place.second.error);
  });
  const bool typed = (super().superblock().incompatible_features & incompatible::kFileType) != 0;
  if (first == damage_.end() || !typed) return;
  const uint64_t named = std::accumulate(folders_.begin(), folders_.end(), uint64_t{0});
  const uint64_t links = record().links;
  if (links < 2 || links - 2 <= named) return;
  // A count that names more folders than the volume has inodes is garbage, and says nothing.
  if (links - 2 > super().superblock().inodes) return;
  const uint64_t lost = links - 2 - named;
  ErrorRef& error = first->second.error;
  counted_ = Counted{.offset = first->first, .error = error};
  const Processor::String text =
      error.GetText() + u' ' +
      Processor::format_message(CatalogueText(texts::kFolderPartHeldFolders), lost);
  error = AsFolderPartLoss(
      make_error_wtext(ErrorOrigin(error.Code(), ErrorLocation(error.Location())), text)
          .CausedBy(error.Cause()),
      lost);
}

uint16_t ext2InodeDirImpl::TakeBlock(uint32_t index, CodePageNames& old_names,
                                     std::map<uint32_t, Damage>& damage, uint16_t& folders) {
  folders = 0;
  const uint32_t block_size = super().block_size();
  const uint32_t base = index * block_size;
  BlockRef stored;
  std::optional<ext2Super::PiecedBlock> pieced;
  std::optional<uint32_t> block;
  try {
    block = blocks().MapBlock(index);
    if (*block == 0) return block_size;
    stored = super().ReadBlock(*block);
    // Zeros in place of sectors passed over are no entries.
    if (stored.passed_over()) throw Common::Error(FileError::kRead);
  } catch (const Common::Error& error) {
    // What the medium or the block map gives; anything else, a cancel say, is the folder's.
    if (!error.Is(FileError::kRead) && !error.Is(FileError::kDamaged) &&
        !error.Is(FileError::kSeek)) {
      throw;
    }
    const bool unread = error.Is(FileError::kRead);
    // A block whose read failed whole loses only the entries of its sectors that fail alone. The
    // zeros of a Skip that the cache holds would stand in for all of them: they go first.
    stored = BlockRef();
    if (unread && block) pieced = super().ReadBlockBySectors(*block);
    if (!pieced) {
      // Where the user passed the block's sectors over at the disk's question, that answer stands
      // for the block, however this read of it ended.
      const bool skipped = unread && block && super().BlockPassedOver(*block);
      damage.emplace(
          base,
          PlaceDamage(base, unread ? texts::kFolderBlockUnread : texts::kFolderBlockWhollyDamaged,
                      skipped ? PassedOverAtItsQuestion(error) : ErrorRef(error)));
      return 0;
    }
  }
  const ConstByteSpan bytes = pieced ? ConstByteSpan(pieced->bytes) : stored.bytes();
  const uint32_t sector_size = super().driver().sector_size();
  // Bytes that lie in a sector that could not be read.
  const auto unread = [&](size_t first, size_t end) {
    return pieced && pieced->Failed(first, end, sector_size);
  };
  // Of each sector that could not be read: whether entries were lost with it, and whether those
  // behind it to the block's end were, where the chain of lengths could not be taken up again.
  std::map<uint32_t, bool> lost_sectors;
  std::optional<uint32_t> lost_to_end;
  const auto note_lost = [&](size_t first, size_t end) {
    if (!pieced) return;
    for (const auto& [sector, cause] : pieced->failed) {
      const size_t begins = size_t{sector} * sector_size;
      if (first < begins + sector_size && end > begins) lost_sectors[sector] = true;
    }
  };
  bool bad_names = false;
  // Entries that name inodes the volume has, and those past them: a block where the others are
  // more is no block of entries, but other bytes, and none of them is taken.
  const uint32_t inodes = super().superblock().inodes;
  uint32_t in_volume = 0;
  uint32_t past_volume = 0;
  std::vector<std::tuple<std::string, Place, bool>> taken;
  const auto walk = [&](size_t from) {
    return WalkSoundRecords(
        bytes,
        [&](uint32_t offset, const DirectoryEntry& entry, std::string_view name) {
          if (entry.inode == 0) return;
          const bool folder = entry.file_type == EntryTypeOf(FileType::kDirectory);
          // An entry whose name reaches into a sector that could not be read is no whole record:
          // it is lost with that sector, and its inode is found again as nothing names it.
          const size_t end = offset + sizeof(DirectoryEntry) + name.size();
          if (unread(offset, end)) {
            note_lost(offset, end);
            return;
          }
          ++(entry.inode <= inodes ? in_volume : past_volume);
          if (folder && name != "." && name != "..") ++folders;
          taken.emplace_back(name, Place{entry.inode, base + offset}, folder);
        },
        [&](uint32_t offset) {
          const auto entry = LoadRecord<DirectoryEntry>(bytes, offset);
          if (entry.inode == 0) return;
          // An entry whose name is lost still names its folder, and is counted as an entry.
          if (entry.file_type == EntryTypeOf(FileType::kDirectory)) ++folders;
          damage.emplace(base + offset, PlaceDamage(base + offset, texts::kFolderEntryDamaged));
          bad_names = true;
        },
        from);
  };
  // Whether the lengths from `offset` lead to the block's end, or to a sector that could not be
  // read, where the chain may go on.
  const auto chain_holds = [&](size_t offset) {
    while (offset < block_size && !unread(offset, offset + sizeof(DirectoryEntry))) {
      if (block_size - offset < sizeof(DirectoryEntry)) return false;
      const size_t length = LoadRecord<DirectoryEntry>(bytes, offset).record_length;
      if (length < sizeof(DirectoryEntry) || length % 4 != 0 || length > block_size - offset) {
        return false;
      }
      offset += length;
    }
    return true;
  };
  size_t sound = walk(0);
  // A chain of lengths that leads into a sector that could not be read is taken up again behind
  // it, where the lengths from a place lead to the block's end.
  while (sound < block_size && unread(sound, sound + sizeof(DirectoryEntry))) {
    // The header may begin in a sector that was read and reach into the next one, which was not:
    // the search begins at the first sector that the header touches and that failed, so that each
    // turn goes past at least one failing sector.
    size_t resume = sound;
    while (resume < sound + sizeof(DirectoryEntry) && !unread(resume, resume + 1)) ++resume;
    while (resume < block_size && unread(resume, resume + 1)) {
      resume = resume / sector_size * sector_size + sector_size;
    }
    while (resume < block_size && !chain_holds(resume)) resume += 4;
    note_lost(sound, resume);
    if (resume >= block_size) {
      const uint32_t at = static_cast<uint32_t>(sound / sector_size);
      lost_to_end = unread(size_t{at} * sector_size, size_t{at} * sector_size + 1) ? at : at + 1;
      sound = block_size;
      break;
    }
    sound = walk(resume);
  }
  if (past_volume > in_volume) {
    folders = 0;
    for (auto at = damage.lower_bound(base); at != damage.end() && at->first < base + block_size;) {
      at = damage.erase(at);
    }
    damage.emplace(base, PlaceDamage(base, texts::kFolderBlockWhollyDamaged));
    return 0;
  }
  for (const auto& [name, place, folder] : taken) {
    if (HoldsForbiddenByte(name)) {
      old_names.forbidden.push_back({std::string(name), place, folder});
    } else if (IsAscii(name) || IsUtf8(name)) {
      IndexOrNote(name, place, damage);
    } else {
      old_names.code_page.emplace_back(name, place);
    }
  }
  if (pieced) {
    for (const auto& [sector, cause] : pieced->failed) {
      const TextId reason = lost_to_end && sector >= *lost_to_end
                                ? texts::kFolderSectorUnreadToBlockEnd
                            : lost_sectors[sector] ? texts::kFolderSectorUnread
                                                   : texts::kFolderSectorUnreadHeldNone;
      // Only the first sector of a loss to the block's end names it.
      if (lost_to_end && sector > *lost_to_end && reason == texts::kFolderSectorUnreadToBlockEnd) {
        continue;
      }
      const uint32_t offset = base + sector * sector_size;
      damage.emplace(offset, SectorDamage(index, sector, reason, cause));
    }
  }
  if (sound == block_size) return bad_names || pieced ? 0 : RoomIn(bytes);
  for (const auto& [name, place, folder] : taken) NoteDoubtfulName(name, place, folder);
  // Nothing is put into a block that is partly damaged.
  damage.emplace(base + sound,
                 PlaceDamage(base + sound, sound == 0 ? texts::kFolderBlockWhollyDamaged
                                                      : texts::kFolderBlockDamaged));
  return 0;
}

// A sector of a block of the folder that could not be read, where its others could: named by its
// one line, as a block is. One that held no entry keeps the folder whole.
ext2InodeDirImpl::Damage ext2InodeDirImpl::SectorDamage(uint32_t index, uint32_t sector,
                                                        TextId reason,
                                                        const ErrorRef& cause) const {
  const uint64_t block = index + 1;
  const uint64_t blocks = ListedBlocks();
  const uint64_t number = sector + 1;
  const uint64_t sectors = super().sectors_per_block();
  const Processor::String text =
      Processor::format_message(CatalogueText(reason), block, blocks, number, sectors);
  const ErrorRef error =
      make_error_wtext(FileError::kRead, text, {{Processor::kCausesUntoldMark, int64_t{1}}})
          .CausedBy(cause);
  return Damage{
      .offset = index * super().block_size() + sector * super().driver().sector_size(),
      .name = std::u16string(Processor::format_message(CatalogueText(texts::kFolderSectorName),
                                                       block, blocks, number, sectors)
                                 .View()),
      .error = reason == texts::kFolderSectorUnreadHeldNone ? AsKept(error, Kept::kWhole)
                                                            : AsFolderPartLoss(error),
      .sector = true};
}

// An entry whose name cannot be read loses itself alone.
void ext2InodeDirImpl::IndexOrNote(std::string_view name, Place place,
                                   std::map<uint32_t, Damage>& damage) {
  try {
    IndexEntry(name, place);
  } catch (const Common::Error& error) {
    if (!error.Is(FileError::kDamaged)) throw;
    damage.emplace(place.offset, PlaceDamage(place.offset, texts::kFolderEntryDamaged));
  }
}

ext2InodeDirImpl::Damage ext2InodeDirImpl::CopyDamage(const ext2Super::CopyNote& note) {
  return Damage{
      .offset = kCopyNoteOffset,
      .name = std::u16string(CatalogueText(note.name)),
      // The line names the record and its copy; the read failure below it stays for the code
      // that handles the error, as the disk's own question told it already.
      .error = AsKept(make_error_wtext(
                          FileError::kDamaged,
                          Processor::format_message(CatalogueText(note.reason),
                                                    uint64_t{note.copy_block}, uint64_t{note.said}),
                          {{Processor::kCausesUntoldMark, int64_t{1}}})
                          .CausedBy(note.cause.Is(FileError::kRead) ? note.cause : NoError),
                      note.count_from_groups ? Kept::kMended : Kept::kThroughCopy)};
}

// The volume is read without the replay that its flag asks for, which has nothing to give, or as
// the replay of its committed transactions would leave it.
ext2InodeDirImpl::Damage ext2InodeDirImpl::JournalDamage() const {
  const uint64_t replayed = super().replayed_transactions();
  const Processor::String reason =
      replayed == 0 ? Processor::String(CatalogueText(texts::kExt3JournalNothingToReplay))
                    : Processor::format_message(CatalogueText(texts::kExt3ReadAsAfterReplay),
                                                static_cast<int64_t>(replayed));
  return Damage{.offset = kJournalNoteOffset,
                .name = std::u16string(CatalogueText(texts::kExt3JournalName)),
                .error = AsKept(make_error_wtext(FileError::kDamaged, reason), Kept::kMended)};
}

// Its entries are lost with it, as a block of them is; the search for the inodes that nothing
// reaches finds them.
ext2InodeDirImpl::Damage ext2InodeDirImpl::LostRootDamage(uint16_t mode) {
  // In octal, as ls and debugfs give it.
  char digits[8];
  const char* end = std::to_chars(digits, digits + sizeof(digits), mode, 8).ptr;
  std::u16string octal = u"0";
  if (mode != 0) octal.append(static_cast<const char*>(digits), end);
  // A folder's record is lost by its flags.
  const bool is_folder = FileType{static_cast<uint16_t>(mode & 0xF000)} == FileType::kDirectory;
  return Damage{.offset = 0,
                .name = std::u16string(CatalogueText(texts::kExt2RootRecordName)),
                .error = AsFolderPartLoss(make_error_wtext(
                    FileError::kDamaged,
                    is_folder ? Processor::String(CatalogueText(texts::kExt2RootOfForeignLayout))
                              : Processor::format_message(CatalogueText(texts::kExt2RootNotAFolder),
                                                          Processor::String(octal))))};
}

ext2InodeDirImpl::Damage ext2InodeDirImpl::SizeDamage(uint32_t offset) {
  const auto said = [](TextId text, auto... values) {
    return Processor::format_message(CatalogueText(text), values...);
  };
  const Processor::String reason =
      GetSize() == 0 ? said(texts::kFolderSizeZero, held_blocks_, super().block_size())
                     : said(texts::kFolderSizeDamaged, GetSize(), super().block_size());
  const ErrorRef error = make_error_wtext(FileError::kDamaged, reason);
  // Blocks that the map holds behind the size are not read: their entries are lost with them.
  // Otherwise every block that the map holds is read, and the folder is whole whatever its size
  // says, as e2fsck takes the size from the blocks.
  return Damage{.offset = offset,
                .name = std::u16string(said(texts::kFolderSizeName).View()),
                .error = FolderReadWhole(GetSize(), [&] { return HidesBlocks(); })
                             ? AsKept(error, Kept::kWhole)
                             : AsFolderPartLoss(error)};
}

ext2InodeDirImpl::Damage ext2InodeDirImpl::PlaceDamage(uint32_t offset, TextId reason,
                                                       const ErrorRef& cause) const {
  const uint32_t block_size = super().block_size();
  // Counted from 1, as people count them.
  const uint64_t block = offset / block_size + 1;
  const uint64_t blocks = ListedBlocks();
  const uint64_t within = offset % block_size;
  Damage damage{.offset = offset};
  damage.name = (within == 0 ? Processor::format_message(CatalogueText(texts::kFolderBlockName),
                                                         block, blocks)
                             : Processor::format_message(CatalogueText(texts::kFolderPlaceName),
                                                         block, blocks, within))
                    .View();
  const Processor::String text =
      Processor::format_message(CatalogueText(reason), block, blocks, within);
  if (reason == texts::kFolderBlockHealed) {
    damage.error = make_error_wtext(ListingError::kPlaceRead, text);
    return damage;
  }
  const FileError code = cause.Is(FileError::kRead) || reason == texts::kFolderBlockTableUnread
                             ? FileError::kRead
                             : FileError::kDamaged;
  // A place that could not be read is named by its one line: the read failure below it stays for
  // the code that handles the error, as the disk's own question told it already.
  damage.error = code == FileError::kRead
                     ? make_error_wtext(code, text, {{Processor::kCausesUntoldMark, int64_t{1}}})
                           .CausedBy(cause)
                     : make_error_wtext(code, text).CausedBy(cause);
  // A block, or its rest, stands for the entries that it held; a damaged entry is one entry.
  if (reason != texts::kFolderEntryDamaged) damage.error = AsFolderPartLoss(damage.error);
  damage.bad_block = code == FileError::kDamaged && (reason == texts::kFolderBlockWhollyDamaged ||
                                                     reason == texts::kFolderBlockDamaged);
  return damage;
}

void ext2InodeDirImpl::AddLateNote(uint32_t key, LateNoteKind kind, Processor::String place,
                                   Processor::String reason) {
  if (late_notes_.size() >= kMostLateNotes) return;
  const auto [at, added] = late_notes_.try_emplace(
      {key, kind}, kFirstLateNote + static_cast<uint32_t>(late_notes_.size()));
  if (!added) return;
  // Bytes that two maps claim, or a map read as data, are kept as read; bytes kept as zeros, or
  // a size cut, are named as such.
  const Kept kept = kind == kCutSize ? Kept::kCut
                    : kind == kBadPointers || kind == kUnreadTable || kind == kHolesPastTheCount
                        ? Kept::kWithZeros
                    : kind == kAttributes || kind == kSizeBelowMap || kind == kIndexFlag ||
                            kind == kRenamed || kind == kDoubtfulName || kind == kIndexDamaged ||
                            kind == kSpecialWithData
                        ? Kept::kWhole
                        : Kept::kAsRead;
  if (kind == kOnFreeBlocks) free_block_notes_.insert(at->second);
  damage_.emplace(at->second,
                  Damage{.offset = at->second,
                         .name = std::u16string(place.View()),
                         .error = AsKept(make_error_wtext(FileError::kDamaged, reason), kept)});
}

// Whether the block of attributes holds them: one that cannot be read, or that a Skip gave as
// zeros, is told where the attributes are read in their turn.
bool ext2InodeDirImpl::HoldsAttributeBlock(uint32_t block) {
  try {
    const BlockRef read = super().ReadBlock(block);
    return read.passed_over() || HoldsAttributes(read.bytes());
  } catch (const Common::Error& error) {
    if (!error.Is(FileError::kRead) && !error.Is(FileError::kDamaged) &&
        !error.Is(FileError::kSeek)) {
      throw;
    }
    return true;
  }
}

// A block of attributes that lies where none can, or that holds none, is left out, as e2fsck
// clears its pointer, and the file's data, or the folder's entries, are kept whole.
void ext2InodeDirImpl::NoteAttributeBlock(std::u16string_view name, uint32_t inode,
                                          const Inode& record) {
  const uint32_t attributes = record.attribute_block;
  if (attributes == 0) return;
  const bool past = !super().AreFileBlocks(attributes, 1);
  if (!past && HoldsAttributeBlock(attributes))
    return NoteSharedAttributes(name, inode, attributes);
  const auto said = [](TextId text, auto... values) {
    return Processor::format_message(CatalogueText(text), values...);
  };
  if (inode == number() && inode == kRootInodeNumber) {
    return AddLateNote(
        inode, kAttributes, said(texts::kRootAttributeBlockName),
        said(past ? texts::kRootAttributeBlockPastVolume : texts::kRootAttributeBlockOfGarbage,
             uint64_t{inode}, uint64_t{attributes}));
  }
  const Processor::String shown(name);
  const bool folder = record.type() == FileType::kDirectory;
  const TextId text =
      folder
          ? (past ? texts::kFolderAttributeBlockPastVolume : texts::kFolderAttributeBlockOfGarbage)
          : (past ? texts::kAttributeBlockPastVolume : texts::kAttributeBlockOfGarbage);
  AddLateNote(inode, kAttributes, said(texts::kAttributeBlockName, shown),
              said(text, shown, uint64_t{inode}, uint64_t{attributes}));
}

void ext2InodeDirImpl::NoteIndexFlag(std::u16string_view name, uint32_t inode,
                                     const Inode& record) {
  if (!record.HasIndexFlagOutOfPlace()) return;
  const Processor::String shown(name);
  AddLateNote(inode, kIndexFlag,
              Processor::format_message(CatalogueText(texts::kIndexFlagName), shown),
              Processor::format_message(CatalogueText(texts::kIndexFlagOutOfPlace), shown,
                                        uint64_t{inode}));
}

// A device, FIFO or socket whose record holds a size or blocks of data, as a regular file's
// record holds them, has the wrong kind: the checker keeps it as its record says, without the
// data, and so does the listing, which names it.
void ext2InodeDirImpl::NoteSpecialWithData(std::u16string_view name, uint32_t inode,
                                           const Inode& record) {
  const FileType kind = record.type();
  if (kind != FileType::kCharacterDevice && kind != FileType::kBlockDevice &&
      kind != FileType::kFifo && kind != FileType::kSocket) {
    return;
  }
  const uint32_t attribute_units =
      record.attribute_block != 0 ? super().block_size() / Inode::kCountUnit : 0;
  if (record.Size() == 0 && record.block_count <= attribute_units) return;
  const Processor::String shown(name);
  AddLateNote(inode, kSpecialWithData,
              Processor::format_message(CatalogueText(texts::kSpecialWithDataName), shown),
              Processor::format_message(CatalogueText(texts::kSpecialWithDataKept), shown,
                                        uint64_t{inode}, record.Size()));
}

// A block of attributes that more records name than its count of references says: each has the
// attributes of the others, as e2fsck leaves them setting the count right, and is named with them.
void ext2InodeDirImpl::NoteSharedAttributes(std::u16string_view name, uint32_t inode,
                                            uint32_t block) {
  if (late_notes_.size() >= kMostLateNotes) return;
  uint32_t references = 0;
  try {
    const BlockRef read = super().ReadBlock(block);
    if (read.passed_over()) return;
    references = LoadRecord<AttributeHeader>(read.bytes(), 0).references;
  } catch (const Common::Error& error) {
    if (!error.Is(FileError::kRead) && !error.Is(FileError::kDamaged) &&
        !error.Is(FileError::kSeek)) {
      throw;
    }
    return;
  }
  const std::vector<BlockClaims::Owner> others =
      super().block_claims().AttributeSharers(block, references, inode);
  if (others.empty()) return;
  const auto said = [](TextId text, auto... values) {
    return Processor::format_message(CatalogueText(text), values...);
  };
  Processor::String named;
  for (const BlockClaims::Owner& other : others) {
    if (!named.isEmpty()) named.append(u", ");
    const Processor::String shown =
        other.folder == 0 ? Processor::String(CatalogueText(texts::kSharedBlockOwnerUnnamed))
        : other.folder == number() ? Processor::String(other.name)
                                   : Processor::String(PathBelowRoot(other.folder, other.name));
    named.append(
        said(other.is_folder ? texts::kSharedBlockFolderItem : texts::kSharedBlockOwnerItem, shown,
             uint64_t{other.inode}));
  }
  const Processor::String shown(name);
  AddLateNote(
      inode, kSharedAttributes, said(texts::kSharedAttributesName, shown),
      said(texts::kSharedAttributesKept, shown, uint64_t{block}, uint64_t{references}, named));
}

void ext2InodeDirImpl::NoteClaims(std::u16string_view name, ext2InodeImpl& file) {
  if (late_notes_.size() + 2 > kMostLateNotes) return;
  constexpr BlockMap::BadPointers kAsHoles = BlockMap::BadPointers::kHoles;
  BlockClaims::Found found;
  BlockMap::LostRuns lost;
  BlockMap::Places holes;
  uint64_t size = 0;
  try {
    size = file.ReadableSize();
    const uint64_t blocks = DivideRoundingUp(size, uint64_t{super().block_size()});
    if (blocks != 0) {
      found = super().block_claims().Claim(file.blocks().DataRuns(blocks, kAsHoles),
                                           file.blocks().Tables(blocks, kAsHoles), file.number());
      lost = file.blocks().BadHoles(blocks);
      // Holes that bad pointers explain are named as theirs, and a map that gives its own table
      // as data counts what it reads so.
      if (lost.bad_pointers.empty() && lost.unread_tables.empty() && !found.own_table) {
        holes = file.blocks().HolesPastTheCount(blocks);
      }
    }
  } catch (const Common::Error& error) {
    // A map that cannot be read is named where the file is opened.
    if (!error.Is(FileError::kRead) && !error.Is(FileError::kDamaged) &&
        !error.Is(FileError::kSeek)) {
      throw;
    }
    return;
  }
  const auto said = [](TextId text, auto... values) {
    return Processor::format_message(CatalogueText(text), values...);
  };
  const Processor::String shown(name);
  if (file.SizePastMap()) {
    AddLateNote(file.number(), kCutSize, said(texts::kCutFileName, shown),
                said(texts::kSizePastMapKept, shown, size, uint64_t{file.number()}));
  } else if (size > file.GetSize()) {
    AddLateNote(
        file.number(), kSizeBelowMap, said(texts::kFileSizeName, shown),
        said(texts::kSizeBelowMapKept, shown, uint64_t{file.number()}, file.GetSize(), size));
  }
  if (!lost.bad_pointers.empty()) {
    AddLateNote(file.number(), kBadPointers, said(texts::kBadPointersName, shown),
                said(texts::kBadPointersKept, shown, ByteRanges(lost.bad_pointers, file, size)));
  }
  if (!holes.empty()) {
    AddLateNote(file.number(), kHolesPastTheCount, said(texts::kBadPointersName, shown),
                said(texts::kHolesPastTheCountKept, shown, uint64_t{file.record().block_count},
                     ByteRanges(holes, file, size)));
  }
  if (!lost.unread_tables.empty()) {
    AddLateNote(file.number(), kUnreadTable, said(texts::kBadPointersName, shown),
                said(texts::kUnreadTableKept, shown, ByteRanges(lost.unread_tables, file, size)));
  }
  if (found.own_table) {
    AddLateNote(file.number(), kOwnTable, said(texts::kOwnTableName, shown),
                said(texts::kOwnTableKept, shown, uint64_t{*found.own_table}));
  }
  if (found.named_twice) {
    AddLateNote(file.number(), kBlockNamedTwice, said(texts::kSharedBlocksName, shown),
                said(texts::kBlockNamedTwiceKept, shown, uint64_t{*found.named_twice}));
  }
  if (found.on_free) {
    AddLateNote(file.number(), kOnFreeBlocks, said(texts::kFreeBlocksName, shown),
                said(texts::kFreeBlocksKept, shown, uint64_t{*found.on_free}));
  }
  if (found.others.empty()) return;
  // Each other owner by its name where this folder names it, else by its path.
  const auto owner = [&](const BlockClaims::Owner& other) {
    if (other.folder == 0) return Processor::String(CatalogueText(texts::kSharedBlockOwnerUnnamed));
    if (other.folder == number()) return Processor::String(other.name);
    return Processor::String(PathBelowRoot(other.folder, other.name));
  };
  if (found.others.size() == 1 && !found.more_others) {
    const BlockClaims::Owner& other = found.others.front();
    AddLateNote(file.number(), kSharedBlocks, said(texts::kSharedBlocksName, shown),
                said(other.is_folder ? texts::kSharedFolderBlocksKept : texts::kSharedBlocksKept,
                     shown, owner(other), uint64_t{other.inode}));
    return;
  }
  Processor::String others;
  for (const BlockClaims::Owner& other : found.others) {
    if (!others.isEmpty()) others.append(u", ");
    others.append(
        said(other.is_folder ? texts::kSharedBlockFolderItem : texts::kSharedBlockOwnerItem,
             owner(other), uint64_t{other.inode}));
  }
  if (found.more_others) {
    others.append(u" ");
    others.append(CatalogueText(texts::kSharedBlockOwnersMore));
  }
  AddLateNote(file.number(), kSharedBlocks, said(texts::kSharedBlocksName, shown),
              said(texts::kSharedBlocksKeptBySeveral, shown, others));
}

// Up by each folder's "..", and the name by which its parent lists it. Where the way up cannot be
// read, loops or is longer than a tree may be, the name alone is given.
std::u16string ext2InodeDirImpl::PathBelowRoot(uint32_t folder, std::u16string_view name) {
  std::u16string path(name);
  std::set<uint32_t> passed;
  try {
    for (uint32_t at = folder; at != kRootInodeNumber;) {
      if (!passed.insert(at).second || passed.size() > kDeepestPath) return std::u16string(name);
      const std::shared_ptr<ext2InodeDirImpl> child = From(super().GetInode(at));
      child->LoadIndex();
      if (!child->parent_entry_) return std::u16string(name);
      const uint32_t up = child->parent_entry_->inode;
      const std::shared_ptr<ext2InodeDirImpl> parent = From(super().GetInode(up));
      Entry entry;
      NameIndex::Cursor cursor;
      bool found = parent->FirstEntry(entry, cursor);
      while (found && entry.inode != at) found = parent->NextEntry(entry, cursor);
      if (!found) return std::u16string(name);
      path = entry.name + u'\\' + path;
      at = up;
    }
  } catch (const Common::Error& error) {
    if (!error.Is(FileError::kRead) && !error.Is(FileError::kDamaged) &&
        !error.Is(FileError::kSeek)) {
      throw;
    }
    return std::u16string(name);
  }
  return path;
}

const ext2InodeDirImpl::Damage* ext2InodeDirImpl::DamageFrom(uint32_t offset) {
  LoadIndex();
  const auto found = damage_.lower_bound(offset);
  return found == damage_.end() ? nullptr : &found->second;
}

void ext2InodeDirImpl::ReadAgain(uint32_t offset) {
  LoadIndex();
  const uint32_t block_size = super().block_size();
  const uint32_t index = offset / block_size;
  if (index >= room_.size() || map_notes_.contains(index)) return;
  std::map<uint32_t, Damage> damage;
  CodePageNames old_names;
  // The names that it gave before are there already, and keep their places.
  uint16_t folders = 0;
  naming_again_ = true;
  uint16_t room = 0;
  try {
    room = TakeBlock(index, old_names, damage, folders);
    IndexLateNames(old_names, damage);
  } catch (...) {
    naming_again_ = false;
    throw;
  }
  naming_again_ = false;
  damage_.erase(damage_.lower_bound(index * block_size),
                damage_.lower_bound((index + 1) * block_size));
  damage_.merge(damage);
  room_[index] = room;
  folders_[index] = folders;
  CountLostFolders();
  super().NoteFolderRead(number(), CountLosses().unread_sectors);
}

void ext2InodeDirImpl::IndexEntry(std::string_view name, Place place) {
  if (name == "..") parent_entry_ = place;
  if (name == "." || name == "..") return;
  // Most names: their text is their bytes.
  if (!name.empty() && IsAscii(name)) {
    if (naming_again_) super().NoteNamedAgain(place.inode);
    names_.InsertAscii(name, place);
    return;
  }
  // A name that cannot be read names no inode: one found by the tables stays among the found.
  if (!LinuxNameToText(name, text_) || text_.empty()) ThrowDamagedData();
  if (naming_again_) super().NoteNamedAgain(place.inode);
  if (names_.Insert(text_, place) || IsUtf8(name)) return;
  // Bytes that are no UTF-8 may read, in the code page, as the text of a UTF-8 name of the folder.
  // Such a name keeps each of those bytes as a character of its own, as a host path does, so that
  // it is not hidden behind the other.
  names_.Insert(PathFromDos(name), place);
}

void ext2InodeDirImpl::IndexLateNames(const LateNames& names, std::map<uint32_t, Damage>& damage) {
  for (const auto& [name, place] : names.code_page) IndexOrNote(name, place, damage);
  for (const LateNames::Forbidden& entry : names.forbidden) IndexUnderWritableName(entry, damage);
}

void ext2InodeDirImpl::IndexUnderWritableName(const LateNames::Forbidden& entry,
                                              std::map<uint32_t, Damage>& damage) {
  std::string fixed = entry.name;
  std::ranges::replace_if(
      fixed, [](char byte) { return byte == '/' || byte == '\0'; }, '.');
  std::u16string kept;
  std::string stored;
  for (uint32_t number = 0; number <= kMostRenameTries; ++number) {
    const std::string candidate = number == 0 ? fixed : WithNumber(fixed, number);
    std::u16string text;
    // "." and ".." are the folder's own and its parent's, never another entry's.
    if (candidate == "." || candidate == ".." || !LinuxNameToText(candidate, text) ||
        !IsStorableName(text, stored)) {
      continue;
    }
    // A retry that reads the block again finds the name that it took before.
    const std::optional<Place> holder = names_.Find(text);
    if (holder && *holder != entry.place) continue;
    if (!holder) names_.Insert(text, entry.place);
    kept = std::move(text);
    break;
  }
  if (kept.empty()) {
    damage.emplace(entry.place.offset, PlaceDamage(entry.place.offset, texts::kFolderEntryDamaged));
    return;
  }
  if (naming_again_) super().NoteNamedAgain(entry.place.inode);
  std::u16string stored_text;
  if (!LinuxNameToText(entry.name, stored_text)) stored_text = PathFromDos(entry.name);
  const Processor::String shown(kept);
  AddLateNote(entry.place.offset, kRenamed,
              Processor::format_message(CatalogueText(texts::kRenamedEntryPlace), shown),
              Processor::format_message(
                  CatalogueText(entry.folder ? texts::kForbiddenNameFolderKept
                                             : texts::kForbiddenNameFileKept),
                  Processor::String(ShownName(stored_text)), Processor::String(u"ext2"),
                  Processor::String(ForbiddenCharactersOf(stored_text)), shown));
}

// A name that ext2 never writes is renamed and named as such already; "." and ".." are no files.
void ext2InodeDirImpl::NoteDoubtfulName(std::string_view name, Place place, bool folder) {
  const auto is_control = [](char byte) { return static_cast<uint8_t>(byte) < 0x20; };
  if (name == "." || name == ".." || HoldsForbiddenByte(name) ||
      std::ranges::none_of(name, is_control)) {
    return;
  }
  std::u16string text;
  if (!LinuxNameToText(name, text)) return;
  std::u16string controls;
  std::ranges::copy_if(text, std::back_inserter(controls),
                       [](char16_t unit) { return unit < u' '; });
  // The place holds the name as it stands: the path that names it is shown once, as a whole.
  const Processor::String shown(ShownName(text));
  AddLateNote(
      place.offset, kDoubtfulName,
      Processor::format_message(CatalogueText(texts::kDoubtfulNamePlace), Processor::String(text)),
      Processor::format_message(
          CatalogueText(folder ? texts::kDoubtfulNameFolderKept : texts::kDoubtfulNameFileKept),
          shown, Processor::String(ForbiddenCharactersOf(controls))));
}

ext2InodeDirImpl::Losses ext2InodeDirImpl::LostPlaces() {
  LoadIndex();
  return CountLosses();
}

ext2InodeDirImpl::Losses ext2InodeDirImpl::CountLosses() const {
  Losses losses;
  for (const auto& [offset, place] : damage_) {
    if (offset >= kCopyNoteOffset || KeptOf(place.error) == Kept::kWhole) continue;
    ++(place.error.Is(FileError::kRead) ? losses.unread : losses.damaged);
    if (place.error.Is(FileError::kRead)) {
      losses.unread_sectors += place.sector ? 1 : super().sectors_per_block();
    }
  }
  return losses;
}

Processor::String ext2InodeDirImpl::FoundNoteText(uint64_t count) {
  return Processor::format_message(CatalogueText(texts::kExt2FoundInodes), count,
                                   Processor::String(CatalogueText(texts::kExt2FoundFolderName)));
}

ErrorRef ext2InodeDirImpl::FoundNote(const ext2Super::Found& found, ErrorOrigin code) {
  ErrorRef note = make_error_wtext(code, FoundNoteText(found.count));
  // The user's answers at the disk's questions about the places passed over stand for the files
  // that those places cost: they are named with the run's other losses, not asked about again.
  if (found.behind_passed_over) note = PassedOverAtItsQuestion(note);
  return AsKept(note, Kept::kFound);
}

bool ext2InodeDirImpl::OffersFound() {
  if (number() != kRootInodeNumber) return false;
  super().DecideFound();
  const ext2Super::Found& found = super().FoundInodes(false);
  // The note tells of the last search, which a place read since may have made again.
  if (found_noted_ && found_search_ != super().found_searches()) {
    damage_.erase(kFoundNoteOffset);
    found_noted_ = false;
  }
  if (found.count == 0) return false;
  // A root that holds that name itself, as a restore of such a folder leaves it, keeps its own.
  LoadIndex();
  if (names_.Find(CatalogueText(texts::kExt2FoundFolderName))) return false;
  super().NoteFoundOffered();
  if (!found_noted_) {
    found_noted_ = true;
    found_search_ = super().found_searches();
    super().NoteFoundTold(found_search_);
    damage_.emplace(kFoundNoteOffset,
                    Damage{.offset = kFoundNoteOffset,
                           .name = std::u16string(CatalogueText(texts::kExt2FoundNoteName)),
                           .error = FoundNote(found, FileError::kDamaged)});
  }
  return true;
}

std::optional<uint32_t> ext2InodeDirImpl::FindEntry(std::u16string_view name) {
  LoadIndex();
  // Asked for by name, the folder of found inodes is looked for even where no walk came first.
  if (number() == kRootInodeNumber && name == CatalogueText(texts::kExt2FoundFolderName) &&
      !names_.Find(name)) {
    super().ThrowIfFoundWithdrawn();
    if (super().FoundInodes(true).count != 0) {
      OffersFound();
      return ext2Super::kFoundFolderNumber;
    }
  }
  const std::optional<Place> found = names_.Find(name);
  return found ? std::optional(found->inode) : std::nullopt;
}

std::optional<ext2InodeDirImpl::Entry> ext2InodeDirImpl::EntryAfter(
    std::optional<std::u16string_view> name) {
  LoadIndex();
  auto next = names_.After(name);
  if (!next) return std::nullopt;
  return Entry{std::move(next->first), next->second.inode};
}

bool ext2InodeDirImpl::FirstEntry(Entry& entry, NameIndex::Cursor& cursor) {
  LoadIndex();
  const std::optional<Place> place = names_.First(cursor, entry.name);
  if (place) entry.inode = place->inode;
  return place.has_value();
}

bool ext2InodeDirImpl::NextEntry(Entry& entry, NameIndex::Cursor& cursor) {
  LoadIndex();
  const std::optional<Place> place = names_.Next(cursor, entry.name);
  if (place) entry.inode = place->inode;
  return place.has_value();
}

void ext2InodeDirImpl::ReadDamagedAgain() {
  LoadIndex();
  const uint32_t block_size = super().block_size();
  // Each block once: a read again may change the places within it.
  std::optional<uint32_t> last;
  for (auto at = damage_.begin(); at != damage_.end();) {
    const uint32_t index = at->first / block_size;
    ++at;
    if (last == index) continue;
    last = index;
    ReadAgain(index * block_size);
    at = damage_.lower_bound((index + 1) * block_size);
  }
}

void ext2InodeDirImpl::Link(std::u16string_view name, ext2InodeImpl& inode) {
  inode.CheckRoomForLink();
  ext2InodeDirImpl* directory = AsDirectory(inode);
  if (directory) {
    CheckRoomForLink();
    directory->AddName(u".", *directory);
    directory->AddName(u"..", *this);
  }
  AddName(name, inode);
  inode.IncLinks();
  if (directory) {
    directory->IncLinks();
    IncLinks();
  }
  inode.Flush();
}

void ext2InodeDirImpl::Unlink(std::u16string_view name, ext2InodeImpl& inode) {
  if (inode.record().links == 0) ThrowDamagedData();
  RemoveName(name);
  inode.DecLinks();
  if (AsDirectory(inode)) {
    inode.DecLinks();
    DecLinks();
  }
}

void ext2InodeDirImpl::Move(std::u16string_view name, ext2InodeImpl& inode,
                            ext2InodeDirImpl& target, std::u16string_view new_name) {
  RefuseIfDamaged();
  target.RefuseIfDamaged();
  ext2InodeDirImpl* adopted = &target != this ? AsDirectory(inode) : nullptr;
  if (adopted) {
    target.CheckRoomForLink();
    adopted->LoadIndex();
    if (!adopted->parent_entry_) ThrowDamagedData();
  }
  target.AddName(new_name, inode);
  RemoveName(name);
  if (!adopted) return;

  const uint32_t offset = adopted->parent_entry_->offset;
  const BlockRef block = adopted->ChangeBlock(offset / super().block_size());
  RecordAt<DirectoryEntry>(block.Modify(), offset % super().block_size()).inode = target.number();
  target.IncLinks();
  DecLinks();
}

void ext2InodeDirImpl::AddName(std::u16string_view name, const ext2InodeImpl& inode) {
  std::string stored;
  if (!IsStorableName(name, stored)) throw Common::Error(FileError::kCreate);
  RefuseIfDamaged();
  IndexEntry(stored, {inode.number(), InsertEntry(stored, inode)});
}

uint32_t ext2InodeDirImpl::InsertEntry(std::string_view name, const ext2InodeImpl& inode) {
  const size_t needed = NeededSpace(name.size());
  const uint32_t index =
      std::ranges::find_if(room_, [&](size_t room) { return room >= needed; }) - room_.begin();
  const BlockRef block = ChangeBlock(index);
  const ByteSpan bytes = block.Modify();
  if (index == room_.size()) {
    SetSize(uint64_t{index + 1} * bytes.size());
    room_.emplace_back();
    folders_.emplace_back();
  }

  const size_t host_offset = FindRecord(bytes, [&](size_t, const DirectoryEntry& entry) {
    return entry.record_length - UsedSpace(entry) >= needed;
  });
  auto& host = RecordAt<DirectoryEntry>(bytes, host_offset);
  const size_t kept = UsedSpace(host);
  const ByteSpan record = bytes.subspan(host_offset + kept, host.record_length - kept);
  host.record_length = kept;

  // Without the feature, the type byte is the high half of the name's length.
  const bool typed = (super().superblock().incompatible_features & incompatible::kFileType) != 0;
  std::ranges::fill(record, 0);
  StoreRecord(record, 0,
              DirectoryEntry{.inode = inode.number(),
                             .record_length = static_cast<uint16_t>(record.size()),
                             .name_length = static_cast<uint8_t>(name.size()),
                             .file_type = typed ? EntryTypeOf(inode.record().type()) : uint8_t{0}});
  std::ranges::copy(TextBytes(name), record.begin() + sizeof(DirectoryEntry));
  room_[index] = RoomIn(bytes);
  return index * bytes.size() + host_offset + kept;
}

void ext2InodeDirImpl::RemoveName(std::u16string_view name) {
  RefuseIfDamaged();
  const std::optional<Place> found = names_.Find(name);
  if (!found) throw Common::Error(FileError::kNotFound);
  const uint32_t index = found->offset / super().block_size();
  const size_t offset = found->offset % super().block_size();
  const BlockRef block = ChangeBlock(index);
  const ByteSpan bytes = block.Modify();

  auto& removed = RecordAt<DirectoryEntry>(bytes, offset);
  if (offset != 0) {
    const size_t previous = FindRecord(bytes, [&](size_t start, const DirectoryEntry& entry) {
      return start + entry.record_length == offset;
    });
    RecordAt<DirectoryEntry>(bytes, previous).record_length += removed.record_length;
  }
  removed.inode = 0;
  room_[index] = RoomIn(bytes);
  names_.Erase(name);
}

// A block that is new, or was a hole, starts as one unused record.
BlockRef ext2InodeDirImpl::ChangeBlock(uint32_t index) {
  MarkDirty();
  const bool is_new = index >= GetBlockCount() || blocks().MapBlock(index) == 0;
  const BlockRef block = blocks().GetBlockForWrite(index);
  if (is_new) {
    StoreRecord(block.Modify(), 0,
                DirectoryEntry{.record_length = static_cast<uint16_t>(super().block_size())});
  }
  Touch();
  Change().flags &= ~Inode::kIndexed;
  return block;
}

}  // namespace parter_ext2
