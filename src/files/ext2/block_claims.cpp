#include "files/ext2/block_claims.h"

#include <algorithm>
#include <set>

#include "files/ext2/directory_inode.h"
#include "runtime/base/bitmap.h"
#include "runtime/base/byte_reader.h"
#include "runtime/base/scope_exit.h"
#include "runtime/base/sharers.h"
#include "runtime/base/simple_disk.h"

namespace parter_ext2 {
namespace {

// Reads from the device while it lasts, where the cache was quiet.
class Loud {
 public:
  explicit Loud(BlockCache& cache) : cache_(cache) { cache_.SetQuiet(false); }
  Loud(const Loud&) = delete;
  Loud& operator=(const Loud&) = delete;
  ~Loud() { cache_.SetQuiet(true); }

 private:
  BlockCache& cache_;
};

// Blocks of an inode table read with one request.
constexpr uint32_t kTableReadBlocks = 256;
// The owners of blocks claimed twice that the second pass keeps, each as the block's rank and the
// inode: beyond them, files that share only later blocks are not named.
constexpr size_t kMostSharedClaims = size_t{1} << 22;
// The other owners named for each file, the lowest inodes: where a damaged table gives thousands of
// files one block, naming each with all the others would take memory by their count squared.
constexpr size_t kMostOthersNamed = 16;

bool IsReadFailure(const Common::Error& error) {
  return error.Is(FileError::kRead) || error.Is(FileError::kDamaged) || error.Is(FileError::kSeek);
}

}  // namespace

// The first block, by its place on the volume, that two of these runs both hold.
std::optional<uint32_t> BlockClaims::BlockNamedTwice(std::vector<BlockMap::Run> data) {
  std::ranges::sort(data, {}, &BlockMap::Run::first);
  uint64_t end = 0;  // of the runs before, the furthest
  for (const BlockMap::Run& run : data) {
    if (run.first < end) return run.first;
    end = std::max(end, uint64_t{run.first} + run.count);
  }
  return std::nullopt;
}

// The first block of these runs that the block bitmaps give as free. Each group's bitmap is read
// once, where first wanted, and kept for the mount. One that cannot be read, or that offers the
// group's own tables, tells nothing here: the check of the volume names it.
std::optional<uint32_t> BlockClaims::FirstFree(const std::vector<BlockMap::Run>& data) {
  const Superblock& volume = super_.superblock();
  const uint64_t per_group = volume.blocks_per_group.value();
  std::optional<uint32_t> first_free;
  for (const BlockMap::Run& run : data) {
    const uint64_t end = std::min<uint64_t>(uint64_t{run.first} + run.count, volume.blocks);
    for (uint64_t block = std::max<uint64_t>(run.first, volume.first_data_block); block < end;) {
      const uint64_t index = (block - volume.first_data_block) / per_group;
      if (per_group == 0 || index >= super_.groups_.size()) break;
      ext2Group& group = super_.groups_[index];
      const uint64_t group_end = std::min<uint64_t>(end, group.end_block());
      if (group_end <= block) break;
      try {
        const auto first = static_cast<uint32_t>(block);
        if (!group.BlocksMarked(first, static_cast<uint32_t>(group_end - block))) {
          for (uint32_t at = first; at < group_end; ++at) {
            if (group.BlocksMarked(at, 1)) continue;
            if (!first_free || at < *first_free) first_free = at;
            break;
          }
        }
      } catch (const Common::Error& error) {
        if (!IsReadFailure(error)) throw;
      }
      block = group_end;
    }
  }
  return first_free;
}

BlockClaims::Found BlockClaims::Claim(const std::vector<BlockMap::Run>& data,
                                      const std::vector<uint32_t>& tables, uint32_t inode) {
  Found found;
  for (const uint32_t table : tables) {
    const bool as_data = std::ranges::any_of(data, [&](const BlockMap::Run& run) {
      return table >= run.first && table - run.first < run.count;
    });
    if (as_data) {
      found.own_table = table;
      break;
    }
  }
  if (!found.own_table) found.named_twice = BlockNamedTwice(data);
  // A volume that takes changes had every map checked before the first of them, and none named a
  // block that another named too; our own changes keep it so.
  if (super_.usage_ == ext2Super::Usage::kSound) return found;
  found.on_free = FirstFree(data);
  SurveyIfChanged();
  const auto sharing = sharers_.find(inode);
  if (sharing == sharers_.end()) return found;
  found.more_others = crowded_.contains(inode);
  for (const uint32_t other : sharing->second) found.others.push_back(OwnerOf(other));
  return found;
}

std::vector<BlockClaims::Owner> BlockClaims::AttributeSharers(uint32_t block, uint32_t references,
                                                              uint32_t inode) {
  if (super_.usage_ == ext2Super::Usage::kSound) return {};
  SurveyIfChanged();
  const auto sharing = attribute_owners_.find(block);
  if (sharing == attribute_owners_.end() || sharing->second.size() <= references) return {};
  std::vector<Owner> others;
  for (const uint32_t other : sharing->second) {
    if (other != inode && others.size() < kMostOthersNamed) others.push_back(OwnerOf(other));
  }
  return others;
}

void BlockClaims::SurveyIfChanged() {
  const uint64_t changes = super_.changes();
  if (surveyed_ == changes) return;
  Survey();
  surveyed_ = changes;
}

BlockClaims::Owner BlockClaims::OwnerOf(uint32_t inode) {
  if (!named_) {
    FindNames();
    named_ = true;
  }
  const auto name = names_.find(inode);
  return name != names_.end() ? name->second : Owner{.inode = inode, .is_folder = IsFolder(inode)};
}

template <typename ClaimRun, typename Folder, typename Attributes>
void BlockClaims::ForEachClaim(const ClaimRun& claim, const Folder& folder,
                               const Attributes& attributes) {
  const Superblock& volume = super_.superblock();
  const uint32_t block_size = super_.block_size();
  const uint64_t reachable = BlocksReachable(block_size);
  // The pass is work ahead of the listings' reads: where the device hands reads over it reads
  // through them alone, so that a failing sector is read from the device, and asked about, only
  // by the read that needs it in its turn.
  BlockCache& cache = super_.driver_.cache();
  const auto hands_over = [&] { return cache.HandOverRead(0, 1).has_value(); };
  const bool was_quiet = cache.quiet();
  if (hands_over()) cache.SetQuiet(true);
  const ScopeExit restore([&] { cache.SetQuiet(was_quiet); });
  const uint32_t per_block = block_size / volume.inode_size;
  const uint32_t table_blocks =
      DivideRoundingUp(uint64_t{volume.inodes_per_group} * volume.inode_size, uint64_t{block_size});
  const uint64_t held_blocks = super_.HeldBlocks();
  const auto take = [&](uint32_t number, const Inode& record) {
    if (record.links == 0) return;
    if (number != kRootInodeNumber && number < volume.first_inode) return;
    if (record.attribute_block != 0) attributes(number, record.attribute_block);
    // A folder's blocks are claimed as a file's are: a file whose map names one of them reads
    // the folder's entries as its bytes.
    const bool is_folder = record.type() == FileType::kDirectory;
    // A file's map that names blocks past its size gives them as its bytes.
    const bool past_size =
        !is_folder && record.type() == FileType::kRegular && MayMapPastSize(record, block_size);
    if (is_folder) {
      folder(number);
    } else if (record.type() != FileType::kRegular || (SizeOf(record) == 0 && !past_size)) {
      return;
    }
    // A folder whose size is 0 is read by the blocks that its own pointers hold.
    const uint64_t blocks =
        is_folder && SizeOf(record) == 0
            ? std::min<uint64_t>(record.block_count / (block_size / Inode::kCountUnit),
                                 kDirectBlocks)
            : std::min(DivideRoundingUp(SizeOf(record), uint64_t{block_size}), reachable);
    if (blocks <= kDirectBlocks && !past_size) {
      // Its own pointers name them all: a pointer that no file's data may lie behind is a hole.
      for (uint64_t pointer = 0; pointer < blocks; ++pointer) {
        const uint32_t block = record.pointers[pointer];
        if (block != 0 && super_.AreFileBlocks(block, 1)) claim(number, block, 1);
      }
      return;
    }
    // Through its tables, as its reads take them.
    const auto claim_map = [&] {
      const InodeRef file = super_.GetInode(number);
      constexpr BlockMap::BadPointers kAsHoles = BlockMap::BadPointers::kHoles;
      const uint64_t held =
          std::min(is_folder ? file->GetBlockCount()
                             : DivideRoundingUp(file->ReadableSize(), uint64_t{block_size}),
                   file->blocks().Capacity());
      for (const BlockMap::Run& run : file->blocks().DataRuns(held, kAsHoles)) {
        claim(number, run.first, run.count);
      }
      for (const uint32_t table : file->blocks().Tables(held, kAsHoles)) claim(number, table, 1);
    };
    try {
      try {
        claim_map();
      } catch (const Common::Error& error) {
        // Where the device has stopped handing reads over, the map is read from it.
        if (!IsReadFailure(error) || !cache.quiet() || hands_over()) throw;
        const Loud loud(cache);
        claim_map();
      }
    } catch (const Common::Error& error) {
      // A map that cannot be read is named where the file is opened.
      if (!IsReadFailure(error)) throw;
    }
  };

  for (uint32_t group = 0; group < super_.groups_.size(); ++group) {
    // As far as the bitmap marks an inode in use; where it cannot be read, the whole table.
    uint32_t slots = volume.inodes_per_group;
    try {
      ext2Group& marks = super_.groups_[group];
      while (slots > 0 && !marks.InodeMarked(slots - 1)) --slots;
    } catch (const Common::Error& error) {
      if (!IsReadFailure(error)) throw;
      slots = volume.inodes_per_group;
    }
    const uint32_t table = super_.groups_[group].descriptor().inode_table;
    // On a volume cut short, as far as the device holds the table: the inodes past its end are
    // named where a listing meets them.
    const uint64_t held = table < held_blocks ? held_blocks - table : 0;
    const auto used_blocks = static_cast<uint32_t>(std::min<uint64_t>(
        {DivideRoundingUp(uint64_t{slots}, uint64_t{per_block}), table_blocks, held}));
    for (uint32_t done = 0; done < used_blocks; done += kTableReadBlocks) {
      const uint32_t count = std::min(kTableReadBlocks, used_blocks - done);
      // Quiet, a read ahead reads nothing: the blocks are handed over one by one.
      super_.ReadAhead(table + done, count);
      for (uint32_t block = done; block < done + count; ++block) {
        // A block of the table whose read failed is not tried again for the pass: its inodes
        // that can be read are read alone where a listing meets them.
        const auto failed = [&] {
          return cache.ReadFailedAt(super_.SectorOfBlocks(table + block, 1),
                                    super_.sectors_per_block());
        };
        if (failed()) continue;
        BlockRef read;
        try {
          try {
            read = super_.ReadBlock(table + block);
          } catch (const Common::Error& error) {
            // A quiet read fails unnoted where the device hands nothing over: read from it.
            if (!IsReadFailure(error) || !cache.quiet() || failed()) throw;
            const Loud loud(cache);
            read = super_.ReadBlock(table + block);
          }
        } catch (const Common::Error& error) {
          // The inodes in it are asked about where a listing meets them.
          if (!IsReadFailure(error)) throw;
          continue;
        }
        if (read.passed_over()) continue;
        for (uint32_t slot = 0; slot < per_block; ++slot) {
          const uint64_t index = uint64_t{block} * per_block + slot;
          if (index >= slots) break;
          const uint32_t number =
              static_cast<uint32_t>(uint64_t{group} * volume.inodes_per_group + index + 1);
          if (super_.HoldsInode(number)) {
            // What the file holds now, which may not be stored yet.
            const InodeRef held = super_.GetInode(number);
            take(number, held->record());
          } else {
            take(number, LoadRecord<Inode>(read.bytes(), uint64_t{slot} * volume.inode_size));
          }
        }
      }
    }
  }
}

void BlockClaims::Survey() {
  const Fdisk::UnaskedReads unasked;
  sharers_.clear();
  crowded_.clear();
  attribute_owners_.clear();
  names_.clear();
  folders_.clear();
  named_ = false;
  const uint32_t volume_blocks = super_.superblock().blocks;
  Bitmap claimed(volume_blocks);
  Bitmap twice(volume_blocks);
  bool shared = false;
  std::map<uint32_t, std::vector<uint32_t>> attributes;
  ForEachClaim(
      [&](uint32_t, uint32_t first, uint64_t count) {
        const uint64_t end = std::min<uint64_t>(uint64_t{first} + count, volume_blocks);
        for (uint64_t block = first; block < end; ++block) {
          if (claimed.Test(block)) {
            twice.SetBit(block);
            shared = true;
          } else {
            claimed.SetBit(block);
          }
        }
      },
      [&](uint32_t folder) { folders_.push_back(folder); },
      [&](uint32_t inode, uint32_t block) {
        std::vector<uint32_t>& owners = attributes[block];
        if (owners.size() <= kMostOthersNamed) owners.push_back(inode);
      });
  for (auto& [block, owners] : attributes) {
    if (owners.size() > 1) attribute_owners_.emplace(block, std::move(owners));
  }
  if (!shared) return;

  // Again, for the owners of the blocks claimed twice: each block, by its rank among them, and
  // every inode that claims it.
  std::vector<std::pair<uint64_t, uint32_t>> owners;
  ForEachClaim(
      [&](uint32_t inode, uint32_t first, uint64_t count) {
        const uint64_t end = std::min<uint64_t>(uint64_t{first} + count, volume_blocks);
        for (uint64_t block = twice.NextSet(first);
             block < end && owners.size() < kMostSharedClaims; block = twice.NextSet(block + 1)) {
          owners.emplace_back(block, inode);
        }
      },
      [](uint32_t) {});
  std::map<uint32_t, std::set<uint32_t>> sharing;
  NoteSharersOfPlaces(std::move(owners), kMostOthersNamed, sharing, crowded_);
  for (auto& [inode, others] : sharing) sharers_[inode].assign(others.begin(), others.end());
}

bool BlockClaims::IsFolder(uint32_t inode) const {
  return std::ranges::binary_search(folders_, inode);
}

// Folder by folder, in the order of their inodes: the first name of each file that shares blocks.
// The folders of a sound volume hold no more blocks than it has: once those read reach as many, the
// rest are left, where a damaged inode table that gives thousands of inodes the kind of a folder
// and sizes of gigabytes had each of them read through a volume's worth of bad pointers.
void BlockClaims::FindNames() {
  const Fdisk::UnaskedReads unasked;
  const uint64_t volume_blocks = super_.superblock().blocks;
  uint64_t read = 0;
  attribute_sharers_.clear();
  for (const auto& [block, owners] : attribute_owners_) {
    attribute_sharers_.insert(owners.begin(), owners.end());
  }
  std::set<uint32_t> sought = attribute_sharers_;
  for (const auto& [inode, others] : sharers_) sought.insert(inode);
  const size_t wanted = sought.size();
  for (const uint32_t number : folders_) {
    if (names_.size() >= wanted || read >= volume_blocks) return;
    try {
      const std::shared_ptr<ext2InodeDirImpl> folder =
          ext2InodeDirImpl::From(super_.GetInode(number));
      ext2InodeDirImpl::Entry entry;
      NameIndex::Cursor cursor;
      bool more = folder->FirstEntry(entry, cursor);
      read += folder->ListedBlocks();
      for (; more; more = folder->NextEntry(entry, cursor)) {
        // A folder is named by its parent's entry, not by its own "." nor its children's "..".
        const bool wanted =
            sharers_.contains(entry.inode) || attribute_sharers_.contains(entry.inode);
        if (!wanted || entry.name == u"." || entry.name == u"..") continue;
        names_.try_emplace(entry.inode, Owner{.inode = entry.inode,
                                              .folder = number,
                                              .name = entry.name,
                                              .is_folder = IsFolder(entry.inode)});
      }
    } catch (const Common::Error& error) {
      // A folder that cannot be read names none of them.
      if (!IsReadFailure(error)) throw;
    }
  }
}

}  // namespace parter_ext2
