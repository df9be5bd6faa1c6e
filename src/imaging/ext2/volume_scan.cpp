#include "imaging/ext2/volume_scan.h"

#include <algorithm>
#include <map>
#include <set>

#include "files/ext2/folder_index.h"
#include "framework/text/format_message.h"
#include "imaging/ext2/directory.h"
#include "imaging/ext2/skipped_reads.h"
#include "imaging/ext2/tree_names.h"
#include "imaging/ext2/unread_records.h"
#include "imaging/volume/indexed_bit_view.h"
#include "imaging/volume/runs.h"
#include "imaging/volume/sharers_text.h"
#include "runtime/base/sharers.h"
#include "runtime/base/simple_disk.h"
#include "runtime/catalogue/text.h"
#include "texts/file_errors.h"
#include "texts/imaging_errors.h"

namespace resizer::ext2 {
namespace {

constexpr uint32_t kMaxLinks = 32000;
constexpr size_t kBatchBytes = 1 * kMiB;
// Checkers demand the large-file feature from this size on.
constexpr uint64_t kLargeFileBytes = 2 * kGiB;

[[noreturn]] void ThrowBadAttributes() { Throw(ErrorCode::kAttributeListCorrupted); }

void CheckAttributeBlock(ConstByteSpan block) {
  ByteReader reader(block, ThrowBadAttributes);
  const auto header = reader.Read<AttributeHeader>();
  if (header.magic != AttributeHeader::kMagic || header.blocks != 1) ThrowBadAttributes();
  while (reader.ReadAt<le32>(reader.position()) != 0) {
    const auto entry = reader.Read<AttributeEntry>();
    reader.Skip(RoundUp(entry.name_length, 4));
    if (entry.value_block != 0 || !RangeFits(entry.value_offset, entry.value_size, block.size())) {
      ThrowBadAttributes();
    }
  }
}

class Scanner {
 public:
  explicit Scanner(const Volume& volume)
      : volume_(volume),
        geometry_(volume.geometry()),
        reserved_inodes_(volume.superblock().ReservedInodes()),
        claimed_(volume.metadata()),
        first_directory_blocks_(geometry_.blocks) {
    scan_.data_blocks.Resize(geometry_.blocks);
    scan_.directory_blocks.Resize(geometry_.blocks);
    scan_.indirect_blocks.Resize(geometry_.blocks);
  }

  // Damage is named where it is found and the scan goes on, so that the error that ends it names
  // every damage, not only the first.
  VolumeScan Run() && {
    FindUsedInodes();
    bool inodes_whole = true;
    // Damage of an inode is named with it.
    volume_.ForEachInode(
        scan_.used_inodes,
        [&](uint32_t index, const Inode& inode) {
          Collecting([&] {
            try {
              // The root is a folder whatever its damaged record says.
              NamingDamage([&] { CheckInode(index, inode); },
                           [&] {
                             return Subject(index, index == kRootInode ||
                                                       inode.type() == FileType::kDirectory);
                           });
            } catch (const Error&) {
              inodes_whole = false;
              throw;
            }
          });
        },
        true,
        [&](uint64_t sector, std::span<const uint32_t> inodes) {
          unread_records_.emplace_back(sector, std::vector(inodes.begin(), inodes.end()));
        });
    if (!shared_.empty()) Collecting([&] { ThrowSharedBlocks(); });
    Collecting([&] { CheckAttributeBlocks(); });
    // Read a block at a time where they lie apart.
    std::vector<uint32_t> directories;
    ForEachSetBit(scan_.directory_blocks, [&](uint32_t block) { directories.push_back(block); });
    volume_.ExpectBlocks(directories);
    bool folders_whole = true;
    Collecting([&] {
      volume_.ForEachBlock(scan_.directory_blocks, kBatchBytes,
                           [&](uint32_t block, ConstByteSpan bytes) {
                             Collecting([&] {
                               try {
                                 NamingDamage([&] { CheckDirectory(block, bytes); },
                                              [&] { return FolderSubject(block); });
                               } catch (const Error&) {
                                 folders_whole = false;
                                 if (TookAsUnread(block)) return;
                                 throw;
                               }
                             });
                           });
    });
    if (folders_whole) Collecting([&] { CheckFolderIndexes(); });
    // Links that a damaged or lost inode has, or that a folder not read whole gives, cannot be
    // counted.
    if (inodes_whole && folders_whole && unread_records_.empty() &&
        std::ranges::any_of(link_balance_, [](int64_t balance) { return balance != 0; })) {
      Collecting([&] { CheckLinkCounts(); });
    }
    // An image trusts the bitmap, so a volume whose bitmap is wrong must not pass.
    Collecting([&] { CheckBlockBitmap(volume_.ReadBlockBitmap(), claimed_); });
    NameUnreadRecords();
    damage_.ThrowIfAny();
    scan_.free_blocks = geometry_.blocks - claimed_.Count();
    for (KeptByItsBlocks& kept : scan_.kept_by_blocks) {
      kept.subject = Subject(kept.index, kept.is_folder);
    }
    for (WrongCount& wrong : scan_.wrong_counts) {
      wrong.subject = Subject(wrong.index, wrong.is_folder);
      if (wrong.other) wrong.other_subject = Subject(wrong.other->first, wrong.other->second);
    }
    return std::move(scan_);
  }

 private:
  template <typename Action>
  void Collecting(Action&& action) {
    resizer::Collecting(damage_, std::forward<Action>(action));
  }

  // A folder's block that a Skip left as zeros is no damage of the volume but a sector that was
  // not read: it is kept to be named so, and what its zeros made of the entries is not told.
  bool TookAsUnread(uint32_t block) {
    // A disk that fails all over is not read a sector at a time to its end.
    if (unread_folder_sectors_.size() >= Volume::kMostUnreadSectors) return false;
    const std::optional<uint64_t> sector = volume_.UnreadSectorOf(block);
    const std::optional<uint32_t> folder = sector ? Names().FolderHolding(block) : std::nullopt;
    if (!folder) return false;
    unread_folder_sectors_.emplace_back(*sector, *folder);
    return true;
  }

  // Each sector of the inode tables that could not be read, with the inodes that it held, and
  // each of a folder's block, with the folder, by their paths where the folders give them: the
  // read's damage, ahead of any other.
  void NameUnreadRecords() {
    FoundDamage unread;
    const auto add = [&](const Processor::String& place) {
      unread.Add(make_error_wtext(
          {ErrorCode::kRead},
          Processor::format_message(CatalogueText(texts::kErrorFoundIn),
                                    Processor::String(CatalogueText(texts::kErrorRead)), place)));
    };
    for (const auto& [sector, inodes] : unread_records_) {
      add(UnreadRecordsText(volume_, Names(), sector, inodes));
    }
    for (const auto& [sector, folder] : unread_folder_sectors_) {
      add(UnreadFolderBlockText(Names(), sector, folder));
    }
    // The other damage stands after the sectors.
    unread.ThrowIfAnyBefore(damage_);
  }

  // What a block map holds.
  struct Extent {
    uint64_t blocks = 0;       // indirect ones included
    uint64_t data_blocks = 0;  // without them
    uint64_t end = 0;          // the position after the last
  };

  void FindUsedInodes() {
    bool passed_over = false;
    try {
      scan_.used_inodes = WatchingSkips(passed_over, [&] { return volume_.ReadInodeBitmap(); });
    } catch (const Error& error) {
      if (!error.Is(ErrorCode::kRead)) throw;
      ThrowIfInodeBitmapUnread();
      throw;
    }
    if (passed_over) ThrowIfInodeBitmapUnread();
    scan_.used_inodes.SetRange(0, reserved_inodes_);
    scan_.dead_orphans.Resize(geometry_.Inodes());
    if (volume_.superblock().HasJournal()) CollectOrphans();
    inode_ranks_.Build(scan_.used_inodes);
    link_balance_.resize(inode_ranks_.Count());
    stored_links_.resize(inode_ranks_.Count());
    named_.resize(inode_ranks_.Count());
  }

  // Zeros that a Skip put in place of a bitmap's sectors would free the inodes that they stand for,
  // and the folders that name those would pass for the bitmap's damage: each such sector is named
  // as one that could not be read, which the volume is kept sector by sector for.
  void ThrowIfInodeBitmapUnread() {
    FoundDamage unread;
    for (uint32_t group = 0; group < geometry_.Groups(); ++group) {
      const std::optional<uint64_t> sector =
          volume_.UnreadSectorOf(volume_.Descriptor(group).inode_bitmap);
      if (!sector) continue;
      unread.Add(make_error_wtext(
          {ErrorCode::kRead},
          Processor::format_message(
              CatalogueText(texts::kErrorFoundIn),
              Processor::String(CatalogueText(texts::kErrorRead)),
              Processor::format_message(CatalogueText(texts::kInodeBitmapSectorUnread), *sector,
                                        uint64_t{group}))));
    }
    unread.ThrowIfAny();
  }

  void CollectOrphans() {
    for (uint32_t number = volume_.superblock().last_orphan; number != 0;) {
      const uint32_t index = number - 1;
      if (index < reserved_inodes_ || index >= geometry_.Inodes()) {
        Throw(ErrorCode::kInodeCorrupted);
      }
      const Inode inode = volume_.ReadInode(index);
      // The list of orphans comes back to one that it holds already, or names a free inode.
      NamingDamage(
          [&] {
            if (!orphans_.insert(index).second) Throw(ErrorCode::kInodeCorrupted);
            if (!scan_.used_inodes.Test(index)) Throw(ErrorCode::kInodeBitmapCorrupted);
          },
          [&] { return Subject(index, inode.type() == FileType::kDirectory); });
      if (inode.links == 0) {
        scan_.used_inodes.SetBit(index, false);
        scan_.dead_orphans.SetBit(index);
      }
      number = inode.deletion_time;
    }
  }

  int64_t& LinkBalance(uint32_t index) { return link_balance_[inode_ranks_.Count(0, index)]; }

  // A file or folder that folders name, whose stored count of links is another number but 0, is
  // set right by e2fsck and kept as it is: it is named. One that no folder names, a folder named
  // by more than its one entry, or a count of 0, is cleared or moved by e2fsck: the first such is
  // the volume's damage.
  void CheckLinkCounts() {
    std::optional<uint32_t> unbalanced;
    ForEachSetBit(scan_.used_inodes, [&](uint32_t index) {
      const uint32_t rank = inode_ranks_.Count(0, index);
      const int64_t balance = link_balance_[rank];
      if (balance == 0 || unbalanced) return;
      const int64_t stored = stored_links_[rank];
      const int64_t names = stored - balance;
      const bool is_folder = volume_.ReadInode(index).type() == FileType::kDirectory;
      const uint32_t entries = index == kRootInode ? 0 : 1;
      if (stored == 0 || names <= 0 || (index != kRootInode && named_[rank] == 0) ||
          (is_folder && named_[rank] != entries)) {
        unbalanced = index;
        return;
      }
      NoteWrongCount({.index = index,
                      .kind = WrongCount::Kind::kLinks,
                      .stored = static_cast<uint64_t>(stored),
                      .counted = static_cast<uint64_t>(names),
                      .is_folder = is_folder,
                      .subject = {}});
    });
    if (unbalanced) ThrowUnbalancedLinks(*unbalanced);
  }

  [[noreturn]] void ThrowUnbalancedLinks(uint32_t unbalanced) {
    NamingDamage([] { Throw(ErrorCode::kInconsistentLinkCount); },
                 [&] {
                   return Subject(unbalanced,
                                  volume_.ReadInode(unbalanced).type() == FileType::kDirectory);
                 });
    Throw(ErrorCode::kInconsistentLinkCount);
  }

  // Only the first few are read for their paths and named.
  void NoteWrongCount(const WrongCount& wrong) {
    RecordMend& mend = scan_.mends[wrong.index];
    switch (wrong.kind) {
      case WrongCount::Kind::kLinks:
        mend.links = static_cast<uint16_t>(wrong.counted);
        break;
      case WrongCount::Kind::kBlocks:
        mend.block_count = static_cast<uint32_t>(wrong.counted);
        break;
      case WrongCount::Kind::kIndexFlag:
      case WrongCount::Kind::kFolderIndex:
        mend.clears_index = true;
        break;
      case WrongCount::Kind::kAttributeReferences:
        // The count lies in the block, which a copy writes anew.
        scan_.mends.erase(wrong.index);
        break;
    }
    ++scan_.wrong_count_count;
    if (scan_.wrong_counts.size() < kMostWrongCountsTold) scan_.wrong_counts.push_back(wrong);
  }

  // The folders are read again without a question: what the user passed over or what fails now
  // names nothing, and is asked about where the volume is read for its image.
  const TreeNames& Names() {
    if (!names_) {
      const Fdisk::UnaskedReads unasked;
      names_.emplace(volume_, scan_.used_inodes);
    }
    return *names_;
  }

  // A file or folder by its path and inode, or by its inode where no folder leads to it.
  Processor::String Subject(uint32_t index, bool is_folder) {
    if (const std::optional<std::u16string> path = Names().PathOf(index)) {
      return Processor::format_message(
          CatalogueText(is_folder ? texts::kSubjectPathInodeFolder : texts::kSubjectPathInodeFile),
          Processor::String(*path), uint64_t{index} + 1);
    }
    return Processor::format_message(
        CatalogueText(is_folder ? texts::kSubjectInodeFolder : texts::kSubjectInodeFile),
        uint64_t{index} + 1);
  }

  // The folder that holds a block of entries; nothing where no folder's map names it.
  Processor::String FolderSubject(uint32_t block) {
    const std::optional<uint32_t> folder = Names().FolderHolding(block);
    return folder ? Subject(*folder, true) : Processor::String();
  }

  void CheckInode(uint32_t index, const Inode& inode) {
    // A volume that is read here keeps no record's data in extents or in the record itself.
    // Nor a device, FIFO or socket whose pointers name more than its device numbers.
    if (inode.links > kMaxLinks || (inode.flags & (Inode::kHasExtents | Inode::kInlineData)) != 0 ||
        inode.IsSpecialOfGarbage()) {
      Throw(ErrorCode::kInodeCorrupted);
    }
    scan_.safe_end = std::max(scan_.safe_end, volume_.InodeBlock(index) + 1);
    if (index < reserved_inodes_ && index != kRootInode) return CheckReservedInode(index, inode);

    const bool is_sound_root = inode.type() == FileType::kDirectory && inode.links != 0;
    if ((index == kRootInode && !is_sound_root) || inode.fragment_block != 0 ||
        inode.fragment_place != 0 || (inode.deletion_time != 0 && !orphans_.contains(index))) {
      Throw(ErrorCode::kInodeCorrupted);
    }
    LinkBalance(index) += inode.links;
    stored_links_[inode_ranks_.Count(0, index)] = inode.links;
    CheckFile(index, inode);
  }

  void CheckReservedInode(uint32_t index, const Inode& inode) {
    const bool is_regular = inode.type() == FileType::kRegular;
    const bool is_expected = inode.mode == 0 || index == kBadBlocksInode ||
                             (index == kBootLoaderInode && inode.type() == FileType::kDirectory) ||
                             (index == kResizeInode && is_regular) ||
                             (index == volume_.JournalInode() && is_regular);
    if (!is_expected) Throw(ErrorCode::kInodeCorrupted);
    if (index != kBadBlocksInode && index != kResizeInode) {
      ClaimBlocks(index, inode);
      return;
    }
    volume_.ProcessInodeBlocks(inode, [&](uint32_t block, std::optional<uint64_t> position) {
      Claim(block);
      if (index == kBadBlocksInode && position) ++scan_.bad_blocks;
    });
  }

  // A block that a map names where another map, or the same, has named it already belongs to
  // both: its owners are told once every inode has been claimed. One of the volume's own
  // structures is another damage.
  void Claim(uint32_t block) {
    if (block >= geometry_.blocks || volume_.metadata().Test(block)) {
      Throw(ErrorCode::kInvalidBlockList);
    }
    if (claimed_.Test(block)) {
      if (shared_.size() < kMostSharedTold) shared_.insert(block);
      return;
    }
    claimed_.SetBit(block);
  }

  // Names the owners of the blocks claimed twice, as e2fsck names multiply-claimed blocks, by
  // inode and by the path that the folders give each, below the root: "d\\x.bin". Two files are
  // named with the first block that they share; more, each with every other file that it shares
  // blocks with; a file whose map gives its own table as data, with that block.
  [[noreturn]] void ThrowSharedBlocks() {
    // By block, each inode that claims it, as often as it does, and whether a claim is of a table
    // of pointers.
    std::map<uint32_t, std::vector<uint32_t>> claims;
    std::set<uint32_t> tables;
    volume_.ForEachInode(
        scan_.used_inodes,
        [&](uint32_t index, const Inode& inode) {
          if ((inode.flags & Inode::kHasExtents) != 0) return;
          try {
            volume_.ProcessInodeBlocks(inode,
                                       [&](uint32_t claimed, std::optional<uint64_t> position) {
                                         if (!shared_.contains(claimed)) return;
                                         claims[claimed].push_back(index);
                                         if (!position) tables.insert(claimed);
                                       });
          } catch (const Error&) {
            // Its map was read whole by the claims; a read that fails now names none of it.
          }
        },
        false, [](uint64_t, std::span<const uint32_t>) {});
    // Each file's others, the lowest inodes, and those files that have more.
    std::map<uint32_t, std::set<uint32_t>> others;
    std::set<uint32_t> crowded;
    std::optional<std::pair<uint32_t, uint32_t>> first_pair;  // The block and its first owner.
    // The block and its owner, where one file's map names a block twice: as one of its tables
    // and as data, or as data at two places.
    std::optional<std::pair<uint32_t, uint32_t>> own_table;
    std::optional<std::pair<uint32_t, uint32_t>> named_twice;
    for (const auto& [block, owners] : claims) {
      const std::set<uint32_t> distinct(owners.begin(), owners.end());
      if (distinct.size() == 1 && owners.size() > 1) {
        auto& first = tables.contains(block) ? own_table : named_twice;
        if (!first) first.emplace(block, owners.front());
      }
      if (distinct.size() > 1 && !first_pair) first_pair.emplace(block, *distinct.begin());
      if (distinct.size() < 2) continue;
      NoteSharers(distinct, kMostOthersTold, others, crowded);
    }
    const auto said = [](TextId text, auto... values) {
      return Processor::format_message(CatalogueText(text), values...);
    };
    const auto shown = [&](uint32_t index) {
      const std::optional<std::u16string> path = Names().PathOf(index);
      // The root, and a file or folder that no path leads to, by what it is.
      if (!path || path->size() < 2) {
        bool is_folder = false;
        try {
          is_folder = volume_.ReadInode(index).type() == FileType::kDirectory;
        } catch (const Error&) {
          // Named as a file, as where its record cannot be read.
        }
        if (is_folder && path) {
          return said(texts::kSubjectPathInodeFolder, Processor::String(*path),
                      uint64_t{index} + 1);
        }
        return said(is_folder ? texts::kSubjectInodeFolder : texts::kSubjectInodeFile,
                    uint64_t{index} + 1);
      }
      return said(texts::kSharedBlockOwnerItem,
                  Processor::String(std::u16string_view(*path).substr(1)), uint64_t{index} + 1);
    };
    Processor::String text;
    if (others.empty()) {
      if (own_table) {
        text = said(texts::kOwnTableAsData, shown(own_table->second), uint64_t{own_table->first});
      } else if (named_twice) {
        text = said(texts::kBlockNamedTwiceAsData, shown(named_twice->second),
                    uint64_t{named_twice->first});
      } else {
        Throw(ErrorCode::kInvalidBlockList);
      }
    } else if (others.size() == 2) {
      const uint32_t one = first_pair->second;
      text = said(texts::kBlockOfTwoFiles, uint64_t{first_pair->first}, shown(one),
                  shown(*others.at(one).begin()));
    } else {
      text = SeveralSharersText(others, crowded, kMostOthersTold, texts::kFileSharesBlocksWith,
                                texts::kBlocksOfSeveralFiles, shown);
    }
    throw Error(make_error_wtext({ErrorCode::kSharedBlocks}, text));
  }

  Extent ClaimBlocks(uint32_t index, const Inode& inode) {
    const bool holds_entries = inode.type() == FileType::kDirectory && index != kBootLoaderInode;
    const bool is_journal = index == volume_.JournalInode();
    Extent extent;
    volume_.ProcessInodeBlocks(inode, [&](uint32_t block, std::optional<uint64_t> position) {
      Claim(block);
      scan_.data_blocks.SetBit(block);
      ++extent.blocks;
      if (is_journal) scan_.safe_end = std::max(scan_.safe_end, block + 1);
      if (!position) return scan_.indirect_blocks.SetBit(block);
      ++extent.data_blocks;
      extent.end = *position + 1;
      if (holds_entries) scan_.directory_blocks.SetBit(block);
      if (holds_entries && *position == 0) first_directory_blocks_.SetBit(block);
      if (holds_entries && (inode.flags & Inode::kIndexed) != 0) {
        std::vector<uint32_t>& blocks = indexed_folders_[index];
        if (blocks.size() <= *position) blocks.resize(*position + 1);
        blocks[*position] = block;
      }
    });
    if (inode.attribute_block != 0) {
      ClaimAttributeBlock(index, inode.attribute_block, holds_entries);
      ++extent.blocks;
    }
    const uint64_t counted = extent.blocks * (geometry_.block_bytes / Inode::kCountUnit);
    if (inode.block_count != counted) {
      if (!MapOutweighsItsCount(index, inode, extent, counted)) {
        Throw(ErrorCode::kInvalidBlockList);
      }
      NoteWrongCount({.index = index,
                      .kind = WrongCount::Kind::kBlocks,
                      .stored = inode.block_count,
                      .counted = counted,
                      .is_folder = holds_entries,
                      .subject = {}});
    }
    return extent;
  }

  // A file's or folder's map, read whole, tells its blocks where its count does not, and e2fsck
  // sets the count right. Not so where a table of the map was not read, nor where the count names
  // more blocks than a map without holes holds: a block that it lost may lie among the free ones.
  // The volume's own records and a link, which e2fsck tells from its count whether its target lies
  // in its record, have no other word for it.
  bool MapOutweighsItsCount(uint32_t index, const Inode& inode, const Extent& extent,
                            uint64_t counted) const {
    const bool is_own = index < reserved_inodes_ && index != kRootInode;
    const FileType type = inode.type();
    if (is_own || (type != FileType::kRegular && type != FileType::kDirectory)) return false;
    const uint64_t sized = DivideRoundingUp(inode.Size(), geometry_.block_bytes);
    if (inode.block_count > counted && (extent.data_blocks != extent.end || extent.end < sized)) {
      return false;
    }
    bool tables_read = true;
    volume_.ProcessInodeBlocks(inode, [&](uint32_t block, std::optional<uint64_t> position) {
      if (!position && tables_read) tables_read = !volume_.UnreadSectorOf(block).has_value();
    });
    return tables_read;
  }

  void ClaimAttributeBlock(uint32_t index, uint32_t block, bool is_folder) {
    if ((OptionsOf(volume_.superblock()) & fs_option::kExtendedAttributes) == 0) {
      Throw(ErrorCode::kInodeCorrupted);
    }
    if (const auto shared = scan_.attribute_blocks.find(block);
        shared != scan_.attribute_blocks.end()) {
      ++shared->second;
      AttributeOwners& owners = attribute_owners_.at(block);
      if (!owners.second) owners.second.emplace(index, is_folder);
      return;
    }
    // One past the volume, or among its structures, is the inode's damage and no block of it.
    Claim(block);
    scan_.attribute_blocks.emplace(block, 1);
    attribute_owners_.emplace(block, AttributeOwners{.first = {index, is_folder}, .second = {}});
    scan_.data_blocks.SetBit(block);
  }

  void CheckFile(uint32_t index, const Inode& inode) {
    if (EntryTypeOf(inode.type()) == 0) Throw(ErrorCode::kInodeCorrupted);
    if (inode.HasIndexFlagOutOfPlace()) {
      NoteWrongCount({.index = index, .kind = WrongCount::Kind::kIndexFlag, .subject = {}});
    }
    const Extent extent = ClaimBlocks(index, inode);
    switch (inode.type()) {
      case FileType::kRegular:
        return CheckRegularFile(index, inode, extent);
      case FileType::kDirectory:
        return CheckDirectorySize(index, inode, extent);
      case FileType::kSymbolicLink:
        return CheckSymbolicLink(inode, extent);
      case FileType::kBlockDevice:
        ++scan_.special.block_devices;
        return;
      case FileType::kCharacterDevice:
        ++scan_.special.character_devices;
        return;
      case FileType::kFifo:
        ++scan_.special.fifos;
        return;
      case FileType::kSocket:
        ++scan_.special.sockets;
        return;
      case FileType::kNone:
        return;
    }
  }

  // Holes are legal, so only a size that no block map can reach is wrong. One that falls short of
  // a block that the map names past it, by more than the block that a size on a block's boundary
  // may leave, is set by e2fsck to the end of the map: the file is kept whole by its blocks, and
  // named.
  void CheckRegularFile(uint32_t index, const Inode& inode, const Extent& extent) {
    const uint64_t p = geometry_.PointersPerBlock();
    const uint64_t block_bytes = geometry_.block_bytes;
    if (inode.Size() > (kDirectBlocks + p + p * p + p * p * p) * block_bytes) {
      Throw(ErrorCode::kInvalidFileSize);
    }
    if (extent.end > inode.Size() / block_bytes + 1) {
      NoteKeptByBlocks({.index = index,
                        .size = inode.Size(),
                        .blocks = extent.end,
                        .is_folder = false,
                        .subject = {}});
      ++scan_.whole_file_count;
    }
    ++scan_.files;
    scan_.file_bytes += inode.Size();
    scan_.large_files |= inode.Size() >= kLargeFileBytes;
    if (inode.links > 1) scan_.special.hard_links += inode.links - 1;
  }

  // A folder whose size is wrong, 0 or past its blocks, is read by them whole, and kept by them as
  // they are: it is named. One whose size hides blocks that its map holds is damage.
  void CheckDirectorySize(uint32_t index, const Inode& inode, const Extent& extent) {
    const uint64_t size = inode.size;
    const uint64_t block_bytes = geometry_.block_bytes;
    const bool has_blocks = extent.end != 0 && extent.end == extent.data_blocks;
    if (inode.size_high == 0 && has_blocks && size != extent.end * block_bytes &&
        FolderReadWhole(size, [&] { return extent.end > size / block_bytes; })) {
      NoteKeptByBlocks({.index = index, .size = size, .blocks = extent.end, .subject = {}});
      ++scan_.whole_folder_count;
      ++scan_.directories;
      return;
    }
    if (size == 0 || size % block_bytes != 0 || inode.size_high != 0) {
      Throw(ErrorCode::kInodeCorrupted);
    }
    if (extent.end != extent.data_blocks || size != extent.end * block_bytes) {
      ThrowDirectoryCorrupted();
    }
    ++scan_.directories;
  }

  void NoteKeptByBlocks(KeptByItsBlocks kept) {
    scan_.mends[kept.index].size = kept.blocks * geometry_.block_bytes;
    if (scan_.kept_by_blocks.size() < kMostKeptByBlocksTold) {
      scan_.kept_by_blocks.push_back(std::move(kept));
    }
  }

  // A link whose target lies in a block has that one block alone, and a target shorter than it:
  // e2fsck clears any other, as a file's record whose mode was made a link's leaves it.
  void CheckSymbolicLink(const Inode& inode, const Extent& extent) {
    ++scan_.special.symbolic_links;
    if (extent.data_blocks != 0) {
      if (inode.size > extent.data_blocks * geometry_.block_bytes)
        Throw(ErrorCode::kInvalidFileSize);
      if (extent.blocks != 1 + (inode.attribute_block != 0 ? 1u : 0u) ||
          inode.size >= geometry_.block_bytes) {
        Throw(ErrorCode::kInodeCorrupted);
      }
    } else if (inode.size >= sizeof(inode.pointers) || inode.size == 0 || inode.size_high != 0 ||
               inode.FastLinkTargetEnd() != inode.size) {
      // A target in the record itself is shorter than the record and ends where the size says,
      // as e2fsck has it.
      Throw(ErrorCode::kInodeCorrupted);
    }
  }

  // A block that holds no attributes is named with the first file or folder that names it. One
  // whose count of references is not the number of records that name it is set right by e2fsck,
  // and named with the first two of them.
  void CheckAttributeBlocks() {
    Bitmap blocks(geometry_.blocks);
    for (const auto& [block, references] : scan_.attribute_blocks) blocks.SetBit(block);
    volume_.ForEachBlock(blocks, kBatchBytes, [&](uint32_t block, ConstByteSpan bytes) {
      const AttributeOwners& owners = attribute_owners_.at(block);
      NamingDamage([&] { CheckAttributeBlock(bytes); },
                   [&] { return Subject(owners.first.first, owners.first.second); });
      const uint32_t stored =
          ByteReader(bytes, ThrowBadAttributes).Read<AttributeHeader>().references;
      const uint32_t counted = scan_.attribute_blocks.at(block);
      if (stored == counted) return;
      NoteWrongCount({.index = owners.first.first,
                      .kind = WrongCount::Kind::kAttributeReferences,
                      .stored = stored,
                      .counted = counted,
                      .is_folder = owners.first.second,
                      .subject = {},
                      .block = block,
                      .other = owners.second,
                      .other_subject = {}});
    });
  }

  // An inode that a folder names and whose record is that of one in use, where the bitmap says
  // that it is free, is the bitmap's damage, as e2fsck counts inodes in use by their records: it is
  // named with that inode, not with the sound folder.
  void ThrowIfFreedInUse(uint32_t index) {
    if (index >= geometry_.Inodes()) return;
    std::optional<Inode> inode;
    try {
      const Fdisk::UnaskedReads unasked;
      inode = volume_.ReadInode(index);
    } catch (const Error& error) {
      // A record that fails to be read says nothing of the bitmap.
      if (!error.Is(ErrorCode::kRead)) throw;
      return;
    }
    if (inode->links == 0 || inode->mode == 0 || inode->deletion_time != 0) return;
    NamingDamage([] { Throw(ErrorCode::kInodeBitmapCorrupted); },
                 [&] { return Subject(index, inode->type() == FileType::kDirectory); });
  }

  // Each folder's index is read once its blocks are known to hold sound entries; a damaged one
  // costs none of them, and is named.
  void CheckFolderIndexes() {
    AlignedBuffer buffer(geometry_.block_bytes);
    for (const auto& [index, blocks] : indexed_folders_) {
      const auto read = [&](uint64_t position) -> std::optional<Bytes> {
        if (position >= blocks.size() || blocks[position] == 0) return std::nullopt;
        const uint32_t block = blocks[position];
        try {
          volume_.ReadBlockListJ(std::span(&block, 1), buffer.span());
        } catch (const Error& error) {
          // A block that no longer reads is named where the folders are read.
          if (!error.Is(ErrorCode::kRead)) throw;
          return std::nullopt;
        }
        return Bytes(buffer.begin(), buffer.end());
      };
      const std::optional<Bytes> root = read(0);
      if (!root) continue;
      const std::optional<IndexDamage> damage =
          FindIndexDamage(*root, blocks.size(), volume_.superblock(), read);
      if (!damage) continue;
      NoteWrongCount({.index = index,
                      .kind = WrongCount::Kind::kFolderIndex,
                      .is_folder = true,
                      .subject = {},
                      .index_damage = parter_ext2::IndexDamageReason(*damage)});
    }
  }

  void CheckDirectory(uint32_t block, ConstByteSpan bytes) {
    constexpr std::string_view kLeadingNames[] = {".", ".."};
    constexpr std::string_view kForbidden("/\0", 2);
    std::span<const std::string_view> expected;
    if (first_directory_blocks_.Test(block)) expected = kLeadingNames;

    ForEachEntry(bytes, [&](size_t, const DirectoryEntry& entry, std::string_view name) {
      const bool is_dot = !expected.empty();
      if (is_dot) {
        if (entry.inode == 0 || name != expected.front()) ThrowDirectoryCorrupted();
        expected = expected.subspan(1);
      }
      if (entry.inode == 0) return;
      if (name.empty() || name.find_first_of(kForbidden) != name.npos) ThrowDirectoryCorrupted();
      if (!scan_.used_inodes.Test(entry.inode - 1)) {
        ThrowIfFreedInUse(entry.inode - 1);
        ThrowDirectoryCorrupted();
      }
      const uint32_t rank = inode_ranks_.Count(0, entry.inode - 1);
      --link_balance_[rank];
      if (!is_dot) ++named_[rank];
    });
    if (!expected.empty()) ThrowDirectoryCorrupted();
  }

  const Volume& volume_;
  const Geometry& geometry_;
  const uint32_t reserved_inodes_;
  VolumeScan scan_;
  Bitmap claimed_;
  Bitmap first_directory_blocks_;
  std::set<uint32_t> orphans_;
  // The blocks of each folder flagged as indexed, by their place in it; 0 for a hole.
  std::map<uint32_t, std::vector<uint32_t>> indexed_folders_;
  IndexedBitView inode_ranks_;
  std::vector<int64_t> link_balance_;   // by rank: the stored link count less the names found
  std::vector<uint16_t> stored_links_;  // by rank
  std::vector<uint32_t> named_;         // by rank: the entries that name it, "." and ".." aside
  static constexpr size_t kMostWrongCountsTold = 8;
  // Blocks that two maps claim, as far as they are counted.
  static constexpr size_t kMostSharedTold = 1000;
  // The files named, and the others named for each: the lowest inodes, where a damaged table may
  // give thousands of files one block.
  static constexpr size_t kMostOthersTold = 16;
  std::set<uint32_t> shared_;
  // The first two inodes that name each block of attributes, and whether each is a folder.
  struct AttributeOwners {
    std::pair<uint32_t, bool> first;
    std::optional<std::pair<uint32_t, bool>> second;
  };
  std::map<uint32_t, AttributeOwners> attribute_owners_;
  // Folders and files kept whole whatever their size says, as far as they are named.
  static constexpr size_t kMostKeptByBlocksTold = 8;
  // Read once there is damage to name.
  std::optional<TreeNames> names_;
  FoundDamage damage_;
  // Sectors of the inode tables that could not be read, with the used inodes in each.
  std::vector<std::pair<uint64_t, std::vector<uint32_t>>> unread_records_;
  // Sectors of folders' blocks that could not be read, with the folders that they belong to.
  std::vector<std::pair<uint64_t, uint32_t>> unread_folder_sectors_;
};

}  // namespace

VolumeScan ScanVolume(const Volume& volume) { return Scanner(volume).Run(); }

void CheckBlockBitmap(const Bitmap& used, const Bitmap& claimed) {
  Bitmap both = used;
  both |= claimed;
  if (both != used) Throw(ErrorCode::kBlockBitmapCorrupted);
}

}  // namespace resizer::ext2
