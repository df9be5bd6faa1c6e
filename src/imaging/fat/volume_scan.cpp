#include "imaging/fat/volume_scan.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "files/fat/fat_names.h"
#include "files/fat/found_chains.h"
#include "files/fat/written_volume.h"
#include "framework/text/format_message.h"
#include "imaging/fat/found_folder.h"
#include "imaging/volume/errors.h"
#include "imaging/volume/runs.h"
#include "imaging/volume/skipped_files.h"
#include "runtime/base/arithmetic.h"
#include "runtime/base/shown_name.h"
#include "runtime/base/simple_disk.h"
#include "runtime/catalogue/text.h"
#include "runtime/utilities/md5.h"
#include "texts/file_errors.h"
#include "texts/imaging_errors.h"

namespace resizer::fat {
namespace {

// What other systems accept of a folder, and eight times as much, the most that is read: some
// overshoot, and a checker keeps the entries they write. The file driver reads as far.
constexpr uint64_t kMaxFolderBytes = 65536 * sizeof(DirEntry);
constexpr uint64_t kMaxDirectoryBytes = 8 * kMaxFolderBytes;
constexpr uint32_t kMaxChainSectors = 0x7FFFFF;
constexpr std::string_view kConsoleFolder = "CMDCONS    ";
constexpr ShortName kDotName{'.', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
constexpr ShortName kDotDotName{'.', '.', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

void Append(std::vector<Extent>& extents, const Extent& extent) {
  if (!extents.empty() && extents.back().sector + extents.back().count == extent.sector) {
    extents.back().count += extent.count;
  } else {
    extents.push_back(extent);
  }
}

// The sector of the volume that holds byte `offset` of a file or directory.
uint32_t SectorAt(const std::vector<Extent>& extents, uint64_t offset) {
  uint64_t index = offset / kSectorSize;
  for (const Extent& extent : extents) {
    if (index < extent.count) return extent.sector + index;
    index -= extent.count;
  }
  Throw(ErrorCode::kDirectoryCorrupted);
}

class Scanner {
 public:
  Scanner(const FSProcessor& volume, const Layout& layout, const ScanOptions& options)
      : volume_(volume),
        layout_(layout),
        options_(options),
        scan_(layout),
        reached_(layout.clusters),
        unwanted_(layout.clusters),
        folder_clusters_(layout.clusters),
        chain_marks_(layout.clusters) {}

  VolumeScan Run() && {
    scan_.tree.metadata = {{&volume_, 0, layout_.GetFirstDataSector()}};
    ReadTable();
    FindBadClusters();
    WalkDirectories();
    NameCrossings();
    NameLostSectors();
    damage_.ThrowIfAny();
    if (options_.quick) {
      RecordUnreachedChains();
    } else if (reached_ != table().allocated()) {
      NoteRepair();
      KeepFoundChains();
    }
    // Clusters that the table holds taken but no entry reaches are kept too: a checker saves them
    // as files of their own, as it does the rest of a file whose chain was cut.
    scan_.used_clusters = table().allocated();
    ForEachSetBit(unwanted_, [&](uint32_t cluster) { scan_.used_clusters.SetBit(cluster, false); });
    return std::move(scan_);
  }

 private:
  struct Directory {
    uint32_t depth = 0;
    uint32_t first_cluster = 0;
    uint32_t node = Tree::kRoot;
    uint32_t parent_node = Tree::kRoot;
    uint32_t folder = kRootFolder;  // in folders_
    bool is_console_folder = false;
    std::vector<Extent> extents;
    std::u16string path = u"\\";  // by short names, for the user

    // A garbage name's control characters are shown as messages show them.
    std::u16string PathOf(const DirEntry& entry) const {
      return JoinName(path, DottedName(entry.name));
    }

    bool IsRoot() const { return depth == 0; }
  };

  // Of each folder whose chain was claimed, by its index among them: its parent's, its short name
  // and its first cluster. The root has no name, and on FAT12/16 no cluster either.
  struct FolderName {
    uint32_t parent = kRootFolder;
    ShortName name{};
    std::optional<uint32_t> first_cluster;
  };
  static constexpr uint32_t kRootFolder = 0;
  // Of each file that holds clusters: its folder, in folders_, its first cluster and short name.
  struct FileOwner {
    uint32_t folder = kRootFolder;
    uint32_t first_cluster = 0;
    ShortName name{};
  };
  // Of a file whose chain runs into another's: the file, and the other's cluster.
  struct Crossing {
    FileOwner file;
    uint32_t cluster = 0;
  };

  AllocationTable& table() { return scan_.table; }

  // A chain is cut in the table in memory, which a copy of the tree writes; the link that the cut
  // took is kept, as the search for chains that nothing reaches reads the table as it stands.
  void EndChainAt(int32_t cluster) {
    if (const int32_t next = table().Next(cluster); next >= 0) severed_.try_emplace(cluster, next);
    table().SetNext(cluster, AllocationTable::kEndOfChain);
  }
  void NoteRepair() { scan_.state_flags |= fs_state::kRepairedInMemory; }

  Extent ExtentOf(uint32_t cluster, uint32_t sectors) const {
    return {&volume_, layout_.ClusterSector(cluster), sectors};
  }

  void ReadTable() {
    if (!table().Read(volume_)) NoteRepair();
    if (!options_.compare_copies || !layout_.mirrored) return;
    for (uint32_t copy = 0; copy < layout_.fat_count; ++copy) {
      if (copy == table().loaded_copy() || table().IsUnreadable(copy)) continue;
      // A copy that cannot be read is only compared, and costs nothing.
      std::optional<uint32_t> differs;
      try {
        const ::Fdisk::UnaskedReads unasked;
        differs = table().FirstDifferenceFrom(volume_, copy);
      } catch (const Error& error) {
        if (!error.Is(ErrorCode::kRead)) throw;
        continue;
      }
      if (!differs) continue;
      scan_.state_flags |= fs_state::kFatCopiesDiffer;
      scan_.copies_differ = {.cluster = *differs + kFirstStoredCluster, .other_copy = copy};
      return;
    }
  }

  void FindBadClusters() {
    ForEachSetBit(table().allocated(), [&](uint32_t cluster) {
      if (table().Next(cluster) != AllocationTable::kBad) return;
      if (layout_.is_fat32 && cluster == layout_.root_cluster) return;
      reached_.SetBit(cluster);
      unwanted_.SetBit(cluster);
      ++scan_.bad_clusters;
      Append(scan_.tree.bad_sectors, ExtentOf(cluster, layout_.cluster_sectors));
    });
    if (!options_.touch_bad_clusters) return;
    for (const Extent& bad : scan_.tree.bad_sectors) volume_.TouchSectors(bad.sector, bad.count);
  }

  // Takes the next cluster of a chain, which must be allocated and belong to nothing else.
  void Claim(int32_t cluster) {
    if (cluster < 0 || !table().allocated().Test(cluster)) Throw(ErrorCode::kFatCorrupted);
    if (reached_.Test(cluster)) ThrowClaimedBefore(cluster);
    reached_.SetBit(cluster);
  }

  // Claims the next cluster of a chain. One whose entry lies in a lost sector of the table holds
  // the chain's bytes, but where the chain goes on from it is unknown: it is claimed as the chain's
  // last, and the chain, by `subject()`, is named with the sector. True for such a one.
  template <typename Subject>
  bool ClaimUnlessLost(int32_t cluster, Subject&& subject) {
    const std::optional<uint32_t> sector =
        cluster >= 0 && static_cast<uint32_t>(cluster) < layout_.clusters
            ? table().LostSectorOf(cluster)
            : std::nullopt;
    if (!sector) {
      Claim(cluster);
      return false;
    }
    if (reached_.Test(cluster)) ThrowClaimedBefore(cluster);
    reached_.SetBit(cluster);
    CutChains& cut = lost_chains_[*sector];
    if (cut.count++ < FoundDamage::kMostTold) cut.subjects.push_back(subject());
    return true;
  }

  // Each lost sector of the table, with the chains cut there, and each that only another copy
  // read: the reading's damage, ahead of any other. The used clusters cannot be told where a
  // sector's entries are unknown, and no copy that an image could keep by them reads whole, so
  // the volume is not copied by them.
  void NameLostSectors() {
    FoundDamage lost;
    for (const uint32_t sector : table().lost_sectors()) {
      const uint64_t place = uint64_t{layout_.FatSector(table().loaded_copy())} + sector;
      const auto cut = lost_chains_.find(sector);
      if (cut == lost_chains_.end()) {
        // A chain cut at another lost sector may go on into this one's clusters: the walk cannot
        // tell.
        const TextId text =
            lost_chains_.empty() ? texts::kFatSectorLostNoChain : texts::kFatSectorLostNoChainSeen;
        lost.Add(make_error_wtext({ErrorCode::kFatCorrupted},
                                  Processor::format_message(CatalogueText(text), place))
                     .CausedBy(table().lost_cause()));
        continue;
      }
      Processor::String chains;
      for (const Processor::String& subject : cut->second.subjects) {
        if (!chains.isEmpty()) chains.append(u", ");
        chains.append(subject);
      }
      if (cut->second.count > cut->second.subjects.size()) {
        chains.append(u", ").append(Processor::String(CatalogueText(texts::kSharedBlockFilesMore)));
      }
      lost.Add(make_error_wtext({ErrorCode::kFatCorrupted},
                                Processor::format_message(
                                    CatalogueText(texts::kFatSectorLostCutChains), place, chains))
                   .CausedBy(table().lost_cause()));
    }
    // The image copies one copy of the table as it reads, which no copy can give whole.
    for (const AllocationTable::SectorFromCopy& read : table().sectors_from_copies()) {
      lost.Add(
          make_error_wtext({ErrorCode::kFatCorrupted},
                           Processor::format_message(
                               CatalogueText(texts::kFatSectorReadFromCopy),
                               uint64_t{layout_.FatSector(table().loaded_copy())} + read.sector,
                               uint64_t{layout_.FatSector(read.copy)} + read.sector)));
    }
    // The other damage stands after the sectors.
    lost.ThrowIfAnyBefore(damage_);
  }

  // A cluster that a folder's chain claimed, or one that a folder's chain meets in a file's,
  // belongs to both, whose entries the copy cannot tell apart: the volume goes sector by sector,
  // and the error names the one met before, as a checker names both, so that the run does not end
  // as a plain success. Found by following the chains claimed so far once, which no two of them
  // share.
  [[noreturn]] void ThrowClaimedBefore(uint32_t cluster) {
    if (unwanted_.Test(cluster)) Throw(ErrorCode::kFatCorrupted);
    uint64_t steps = 0;
    const auto holds = [&](uint32_t first) {
      for (int32_t at = first;
           at >= 0 && static_cast<uint32_t>(at) < layout_.clusters && steps++ < layout_.clusters;
           at = table().Next(at)) {
        if (static_cast<uint32_t>(at) == cluster) return true;
      }
      return false;
    };
    const auto said = [&](TextId text, const std::u16string& path) {
      return Processor::format_message(CatalogueText(text), uint64_t{cluster} + kFirstStoredCluster,
                                       Processor::String(path));
    };
    for (uint32_t folder = 0; folder < folders_.size(); ++folder) {
      if (folders_[folder].first_cluster && holds(*folders_[folder].first_cluster)) {
        throw Error(make_error_wtext({ErrorCode::kSharedBlocks},
                                     said(texts::kFatClusterInFolderChain, FolderPath(folder))));
      }
    }
    for (const FileOwner& file : file_owners_) {
      if (holds(file.first_cluster)) {
        throw Error(make_error_wtext({ErrorCode::kSharedBlocks},
                                     said(texts::kFatClusterInFileChain, PathOf(file))));
      }
    }
    Throw(ErrorCode::kFatCorrupted);
  }

  // The clusters of the chain from `first` up to its end, or to a cluster marked free or bad; none
  // where it runs past `most` clusters or loops.
  std::optional<std::vector<uint32_t>> ChainFrom(uint32_t first, uint64_t most) const {
    std::vector<uint32_t> chain;
    for (int32_t at = first; at >= 0 && static_cast<uint32_t>(at) < layout_.clusters;
         at = scan_.table.Next(at)) {
      if (chain.size() >= most || (!chain.empty() && IsUnusable(at))) {
        if (chain.size() >= most) return std::nullopt;
        break;
      }
      chain.push_back(static_cast<uint32_t>(at));
    }
    return chain;
  }

  // Of a file's chain: its last cluster where the chain ends there on an end mark and holds just
  // the clusters of the file's bytes, none otherwise.
  std::optional<uint32_t> WholeChainEnd(uint32_t first, uint32_t size) const {
    const uint64_t clusters =
        DivideRoundingUp(uint64_t{size}, uint64_t{layout_.cluster_sectors} * kSectorSize);
    const std::optional<std::vector<uint32_t>> chain = ChainFrom(first, clusters + 1);
    if (!chain || chain->size() != clusters) return std::nullopt;
    if (scan_.table.Next(chain->back()) != AllocationTable::kEndOfChain) return std::nullopt;
    return chain->back();
  }

  // Where the chain of a folder, after its first cluster, runs into a later cluster of a file of
  // the folders read so far whose own chain is whole: that cluster and the file's path, as the
  // file driver finds it.
  std::optional<std::pair<uint32_t, std::u16string>> WholeFileJoinedBy(uint32_t first) {
    const std::optional<std::vector<uint32_t>> folder = ChainFrom(first, layout_.clusters);
    if (!folder || folder->size() < 2) return std::nullopt;
    for (const uint32_t start : std::exchange(unwalked_starts_, {})) {
      if (const std::optional<uint32_t> end = WholeChainEnd(start, file_start_sizes_.at(start))) {
        whole_files_by_last_[*end].push_back(start);
      }
    }
    const auto ending = whole_files_by_last_.find(folder->back());
    if (ending == whole_files_by_last_.end()) return std::nullopt;
    const std::set<uint32_t> folder_clusters(folder->begin(), folder->end());
    for (const uint32_t start : ending->second) {
      if (folder_clusters.contains(start)) continue;
      const std::optional<std::vector<uint32_t>> file = ChainFrom(start, layout_.clusters);
      if (!file) continue;
      const std::set<uint32_t> file_clusters(file->begin(), file->end());
      if (file_clusters.contains(first)) continue;
      for (const uint32_t cluster : *folder) {
        if (file_clusters.contains(cluster)) return std::pair(cluster, file_starts_.at(start));
      }
    }
    return std::nullopt;
  }

  uint32_t FirstClusterOf(const DirEntry& entry) const {
    const uint32_t cluster = GetEntryCluster(entry, layout_.is_fat32) - kFirstStoredCluster;
    if (cluster >= layout_.clusters) Throw(ErrorCode::kDirectoryCorrupted);
    return cluster;
  }

  std::vector<Extent> ClaimDirectoryChain(uint32_t first, const std::u16string& path) {
    KeepUnusableStart(first, path);
    if (!table().allocated().Test(first) && !table().LostSectorOf(first)) {
      Throw(ErrorCode::kDirectoryCorrupted);
    }
    std::vector<Extent> extents;
    // The chain's own clusters are marked in `chain_marks_` as it is walked, a bit a cluster of the
    // volume however long the chain, and cleared by its extents whatever ends the walk.
    uint64_t own = 0;
    const auto unmark = [&] {
      for (const Extent& extent : extents) {
        const uint64_t cluster =
            (extent.sector - layout_.ClusterSector(0)) / layout_.cluster_sectors;
        chain_marks_.SetRange(cluster, cluster + extent.count / layout_.cluster_sectors, false);
      }
    };
    try {
      WalkDirectoryChain(first, path, extents, own);
    } catch (...) {
      unmark();
      throw;
    }
    unmark();
    if (SectorsOf(extents) > kMaxChainSectors) Throw(ErrorCode::kFatCorrupted);
    return extents;
  }

  // Walks the chain of the folder at `first` into `extents`, counting its clusters in `own`, each
  // marked in `chain_marks_`.
  void WalkDirectoryChain(uint32_t first, const std::u16string& path, std::vector<Extent>& extents,
                          uint64_t& own) {
    const std::optional<std::pair<uint32_t, std::u16string>> joined = WholeFileJoinedBy(first);
    for (int32_t cluster = first, previous = -1; cluster != AllocationTable::kEndOfChain;
         previous = cluster, cluster = table().Next(cluster)) {
      // A chain that comes back to a cluster of its own ends before it, as a repair cuts it: the
      // file driver reads the folder so too, and names the loop.
      if (cluster >= 0 && static_cast<uint32_t>(cluster) < layout_.clusters &&
          chain_marks_.Test(cluster)) {
        EndChainAt(previous);
        NoteRepair();
        NoteCutChain(texts::kFatFolderLoopKept, Folder(path),
                     static_cast<uint64_t>(previous) + kFirstStoredCluster,
                     static_cast<uint64_t>(cluster) + kFirstStoredCluster, own);
        break;
      }
      // The first cluster of a file is the file's, which its entry names: the folder's chain has
      // run on into the file's clusters, and ends before them, as a checker cuts it. The file
      // driver reads the folder so too, and names it.
      if (const auto file = previous >= 0 ? file_starts_.find(cluster) : file_starts_.end();
          file != file_starts_.end()) {
        EndChainAt(previous);
        NoteRepair();
        NoteCutChain(texts::kFatFolderIntoFileKept, Folder(path), Processor::String(file->second),
                     static_cast<uint64_t>(cluster) + kFirstStoredCluster, own);
        break;
      }
      // So does a later cluster of a file whose own chain is whole and holds just its bytes.
      if (joined && static_cast<uint32_t>(cluster) == joined->first) {
        EndChainAt(previous);
        NoteRepair();
        NoteCutChain(texts::kFatFolderIntoFileMiddleKept, Folder(path),
                     Processor::String(joined->second),
                     static_cast<uint64_t>(cluster) + kFirstStoredCluster, own);
        break;
      }
      // One marked free or bad is no folder's: the folder ends before it, as a checker cuts it.
      if (previous >= 0 && IsUnusable(cluster)) {
        EndChainAt(previous);
        NoteRepair();
        NoteCutChain(table().Next(cluster) == AllocationTable::kBad ? texts::kFatFolderIntoBadKept
                                                                    : texts::kFatFolderIntoFreeKept,
                     Folder(path), static_cast<uint64_t>(cluster) + kFirstStoredCluster, own);
        break;
      }
      const bool lost = ClaimUnlessLost(cluster, [&] { return Folder(path); });
      folder_clusters_.SetBit(cluster);
      chain_marks_.SetBit(cluster);
      ++own;
      Append(extents, ExtentOf(cluster, layout_.cluster_sectors));
      if (lost) break;
      // A link that names no cluster ends the chain, as a checker ends it there.
      if (table().Next(cluster) == AllocationTable::kNoLink) {
        EndChainAt(cluster);
        NoteRepair();
        NoteCutChain(texts::kFatFolderLinksNowhereKept, Folder(path),
                     static_cast<uint64_t>(cluster) + kFirstStoredCluster, own);
        break;
      }
    }
  }

  // The boot sector names the FAT32 root's first cluster, which is the root's whatever the table
  // marks it: one marked free or bad holds its entries, and the root is that one cluster, as the
  // file driver reads it and names it. Bad clusters are set aside before the walk, that one but.
  // A folder whose entry names a cluster so marked stays damage: the entry may be garbage.
  void KeepUnusableStart(uint32_t first, const std::u16string& path) {
    if (!layout_.is_fat32 || first != layout_.root_cluster) return;
    if (!IsUnusable(static_cast<int32_t>(first))) return;
    const bool bad = table().Next(first) == AllocationTable::kBad;
    EndChainAt(first);
    NoteRepair();
    NoteCutChain(bad ? texts::kFatFolderStartBadKept : texts::kFatFolderStartFreeKept, Folder(path),
                 uint64_t{first} + kFirstStoredCluster);
  }

  // Sweeps over the disk in one direction, so that the heads and image streams seldom go back.
  void WalkDirectories() {
    Directory root{.first_cluster = layout_.root_cluster};
    if (layout_.is_fat32) {
      root.extents =
          NamingDamage([&] { return ClaimDirectoryChain(layout_.root_cluster, root.path); },
                       [&] { return Folder(root.path); });
      folders_[kRootFolder].first_cluster = layout_.root_cluster;
    } else {
      root.extents = {{&volume_, layout_.RootSector(), layout_.root_sectors}};
    }
    // Damage in one folder costs that folder: the walk goes on, and names all that it met. A read
    // that failed ends it at once, asking about no other sector.
    CollectingDamage(damage_, [&] { ReadNamedDirectory(root); });
    for (uint32_t position = root.first_cluster; !pending_.empty();) {
      const auto next = pending_.lower_bound(position);
      const auto item = pending_.extract(next != pending_.end() ? next : pending_.begin());
      position = item.key();
      CollectingDamage(damage_, [&] { ReadNamedDirectory(item.mapped()); });
    }
  }

  // Damage in a folder or in the entries that it holds is named with it, or with the entry.
  void ReadNamedDirectory(const Directory& directory) {
    NamingDamage([&] { ReadDirectory(directory); }, [&] { return Folder(directory.path); });
  }

  static Processor::String Folder(const std::u16string& path) {
    return Processor::format_message(CatalogueText(texts::kSubjectFolder), Processor::String(path));
  }
  static Processor::String File(const std::u16string& path) {
    return Processor::format_message(CatalogueText(texts::kSubjectFile), Processor::String(path));
  }

  // Of a folder's chain, the part that its entries may take, as the file driver reads it: all that
  // a folder may hold, and past that up to the cluster that holds the end mark of its entries, or
  // up to the most that is read. The rest of a longer chain holds no entries, and is named: the
  // image keeps it as it stands.
  std::vector<Extent> EntryExtents(const Directory& directory) {
    const uint64_t cluster_bytes = uint64_t{layout_.cluster_sectors} * kSectorSize;
    std::vector<Extent> kept;
    uint64_t bytes = 0;
    for (const Extent& extent : directory.extents) {
      for (uint32_t at = 0; at < extent.count; at += layout_.cluster_sectors) {
        if (bytes >= kMaxFolderBytes &&
            (bytes >= kMaxDirectoryBytes || ClusterHoldsEndMark(kept.back()))) {
          NoteChainPastEntries(directory, kept);
          return kept;
        }
        Append(kept, {&volume_, extent.sector + at,
                      std::min(layout_.cluster_sectors, extent.count - at)});
        bytes += cluster_bytes;
      }
    }
    return kept;
  }

  // Whether the last cluster of `extent` holds the end mark of a folder's entries. One that cannot
  // be read may have held entries, and the folder goes on past it.
  bool ClusterHoldsEndMark(const Extent& extent) const {
    const ::Fdisk::UnaskedReads unasked;
    AlignedBuffer bytes(uint64_t{layout_.cluster_sectors} * kSectorSize);
    try {
      volume_.ReadSectors(extent.sector + extent.count - layout_.cluster_sectors, bytes);
    } catch (const Error& error) {
      if (!error.Is(ErrorCode::kRead)) throw;
      return false;
    }
    const std::span entries(reinterpret_cast<const DirEntry*>(bytes.data()),
                            bytes.size() / sizeof(DirEntry));
    return std::ranges::any_of(entries, &DirEntry::IsEndMark);
  }

  void NoteChainPastEntries(const Directory& directory, const std::vector<Extent>& kept) {
    const uint64_t last_sector = kept.back().sector + kept.back().count - layout_.cluster_sectors;
    const uint64_t last_cluster =
        (last_sector - layout_.ClusterSector(0)) / layout_.cluster_sectors + kFirstStoredCluster;
    NoteRepair();
    NoteCutChain(texts::kFatFolderPastEntriesKept, Folder(directory.path),
                 uint64_t{SectorsOf(directory.extents) / layout_.cluster_sectors}, last_cluster,
                 uint64_t{SectorsOf(kept) / layout_.cluster_sectors});
  }

  AlignedBuffer LoadDirectory(std::span<const Extent> extents) {
    uint64_t size = 0;
    for (const Extent& extent : extents) size += uint64_t{extent.count} * kSectorSize;
    if (size > kMaxDirectoryBytes) throw NotEnoughMemory();
    AlignedBuffer bytes(size);
    try {
      ByteSpan rest = bytes;
      for (const Extent& extent : extents) {
        volume_.ReadSectors(extent.sector, rest.first(extent.count * kSectorSize));
        rest = rest.subspan(extent.count * kSectorSize);
      }
    } catch (const Error& error) {
      if (!error.Is(ErrorCode::kRead) || !LoadAroundPastTheEnd(extents, bytes)) throw;
    }
    return bytes;
  }

  // A folder that cannot be read whole is read again sector by sector, unasked, as its question
  // was asked: a sector that fails behind the end mark of the entries held none that a reader
  // lists before the mark, only what may stand behind it. It is taken as zeros, as the image holds
  // it and its list of zeros names it. One that fails before any mark held entries, and fails the
  // folder: false then, with no sector read after it.
  bool LoadAroundPastTheEnd(std::span<const Extent> extents, ByteSpan bytes) {
    const ::Fdisk::UnaskedReads unasked;
    const auto entries = [&](uint64_t sectors) {
      return std::span(reinterpret_cast<const DirEntry*>(bytes.data()),
                       sectors * kSectorSize / sizeof(DirEntry));
    };
    bool past_the_mark = false;
    uint64_t index = 0;
    for (const Extent& extent : extents) {
      for (uint32_t sector = 0; sector < extent.count; ++sector, ++index) {
        const ByteSpan one = bytes.subspan(index * kSectorSize, kSectorSize);
        try {
          volume_.ReadSectors(extent.sector + sector, one);
        } catch (const Error& error) {
          if (!error.Is(ErrorCode::kRead)) throw;
          past_the_mark =
              past_the_mark || std::ranges::any_of(entries(index), &DirEntry::IsEndMark);
          if (!past_the_mark) return false;
          std::ranges::fill(one, uint8_t{0});
        }
      }
    }
    return past_the_mark;
  }

  void ReadDirectory(const Directory& directory) {
    const std::vector<Extent> read = EntryExtents(directory);
    const AlignedBuffer bytes = LoadDirectory(read);
    std::span entries(reinterpret_cast<const DirEntry*>(bytes.data()),
                      bytes.size() / sizeof(DirEntry));
    // The folder's entries with '.' and '..' made anew, where its first cluster lost them alone.
    std::vector<DirEntry> with_dots;
    const bool dots_lost = LosesDotsAlone(directory, entries);
    const bool first_cluster_lost = !dots_lost && LosesFirstCluster(directory, entries);
    if (dots_lost) {
      NoteRepair();
      NoteCutChain(texts::kFatFolderDotsLostKept, Folder(directory.path),
                   uint64_t{directory.first_cluster + kFirstStoredCluster});
      with_dots.assign(entries.begin(), entries.end());
      with_dots[0] = MakeEntry(kDotName, DosAttribute::kDirectory);
      with_dots[1] = MakeEntry(kDotDotName, DosAttribute::kDirectory);
      entries = with_dots;
    } else if (first_cluster_lost) {
      NoteRepair();
      NoteCutChain(texts::kFatFolderFirstClusterLostKept, Folder(directory.path),
                   uint64_t{directory.first_cluster + kFirstStoredCluster},
                   uint64_t{SectorsOf(read) / layout_.cluster_sectors - 1});
      entries = entries.subspan(EntriesPerCluster());
    }
    // Entries behind an end mark are the folder's, as the file driver and a checker read them: the
    // tree that a resize copies holds them before any mark.
    const ::fat::EntriesEnd end =
        ::fat::FindEntriesEnd(entries.size(), [&](size_t slot) { return entries[slot]; });
    if (end.hidden != 0) {
      NoteRepair();
      NoteCutChain(texts::kFatHiddenEntriesKept, Folder(directory.path), uint64_t{end.hidden});
    }
    entries = entries.first(end.end);

    NoteFileStarts(directory, entries);
    std::vector<Tree::Entry> live = ParseEntries(directory, entries, first_cluster_lost);
    const uint32_t used_entries = live.size() + (directory.IsRoot() ? 1 : 0);
    if (directory.IsRoot()) scan_.needs.root_entries = used_entries;
    RecordDirectory(used_entries * sizeof(DirEntry));
    if (options_.make_digests && (layout_.is_fat32 || !directory.IsRoot())) {
      DigestDirectory(directory, bytes);
    }
    if (options_.keep_tree) {
      scan_.tree.nodes[directory.node] = {true, directory.extents, std::move(live)};
    } else if (directory.IsRoot()) {
      root_entries_ = std::move(live);
    }
  }

  uint32_t EntriesPerCluster() const { return layout_.cluster_sectors * kEntriesPerSector; }

  // As the file driver reads a folder: a first cluster that does not begin with '.' and '..' but
  // lists entries past their slots lost them alone, and its entries are the folder's. The image
  // keeps it as it was read, and the tree that a resize copies gives it new dots.
  bool LosesDotsAlone(const Directory& directory, std::span<const DirEntry> entries) const {
    return !directory.IsRoot() && !HasDotEntries(entries) &&
           ::fat::ListsEntriesPastDots(
               entries.first(std::min<size_t>(entries.size(), EntriesPerCluster())));
  }

  // One that lists no such entries costs its own alone where the folder has more clusters and
  // they list written entries. The image keeps the folder as it was read, and the tree that a
  // resize copies gives it new dots.
  bool LosesFirstCluster(const Directory& directory, std::span<const DirEntry> entries) const {
    if (directory.IsRoot() || entries.size() <= EntriesPerCluster() || HasDotEntries(entries)) {
      return false;
    }
    const std::span<const DirEntry> rest = entries.subspan(EntriesPerCluster());
    return std::ranges::any_of(rest, &DirEntry::IsListed) && ::fat::IsMostlyWritten(rest);
  }

  std::vector<Tree::Entry> ParseEntries(const Directory& directory,
                                        std::span<const DirEntry> entries,
                                        bool first_cluster_lost) {
    std::vector<Tree::Entry> live;
    size_t first_entry = 0;
    if (first_cluster_lost) {
      live = {{MakeEntry(kDotName, DosAttribute::kDirectory), directory.node, layout_.is_fat32},
              {MakeEntry(kDotDotName, DosAttribute::kDirectory), directory.parent_node,
               layout_.is_fat32}};
    } else if (!directory.IsRoot()) {
      if (!HasDotEntries(entries)) Throw(ErrorCode::kDirectoryCorrupted);
      live = {{entries[0], directory.node, layout_.is_fat32},
              {entries[1], directory.parent_node, layout_.is_fat32}};
      first_entry = 2;
    }
    size_t long_name_end = 0;
    size_t long_name_start = 0;
    // Whether the slot just before is one of a long name that makes none for its entry.
    bool broken_long_name = false;
    // The names of the entries met so far, as the file driver compares them.
    std::set<std::u16string> names;
    for (size_t index = first_entry; index < entries.size(); ++index) {
      const DirEntry& entry = entries[index];
      const bool after_broken_long_name = std::exchange(broken_long_name, false);
      if (entry.IsDeleted() || entry.IsEndMark()) continue;
      if (IsLabel(entry) && directory.IsRoot()) {
        std::ranges::copy(entry.name, scan_.label.begin());
        continue;
      }
      // Such an entry is kept under its short name, as the file driver lists it.
      if (after_broken_long_name && !IsLongName(entry) && !IsLabel(entry)) {
        const bool folder = IsSubdirectory(entry);
        NoteCutChain(
            folder ? texts::kFatFolderLongNameBrokenKept : texts::kFatFileLongNameBrokenKept,
            folder ? Folder(directory.PathOf(entry)) : File(directory.PathOf(entry)));
      }
      uint32_t node = Tree::kNoNode;
      if (!IsLongName(entry) && !IsLabel(entry)) {
        const bool named_long = index == long_name_end && long_name_end > long_name_start;
        const std::u16string name =
            named_long ? LongNameOf(entries.subspan(long_name_start), index - long_name_start)
                       : ::fat::ShortDisplayName(entry.name, entry.letter_case);
        NoteSecondOfName(names, name, directory, entry);
        NoteForbiddenName(name, directory, entry, OthersOfBlock(directory, entries, index));
      }
      if (IsLongName(entry)) {
        if (index >= long_name_end) {
          long_name_start = index;
          long_name_end = index + LongNameLength(entries.subspan(index));
        }
        if (index >= long_name_end) {
          scan_.state_flags |= fs_state::kBadLongName;
          broken_long_name = true;
        }
      } else if (IsFileFlaggedAsFolder(entry)) {
        NoteCutChain(texts::kFatFolderFlagOnFileKept, File(directory.PathOf(entry)));
        CollectingDamage(damage_, [&] {
          node = NamingDamage([&] { return AddFile(directory, entries, index); },
                              [&] { return File(directory.PathOf(entry)); });
        });
        // A copy of another size writes it as the file that it is.
        DirEntry file = entry;
        file.attributes &= static_cast<uint8_t>(~DosAttribute::kDirectory);
        live.push_back({file, node, layout_.is_fat32});
        continue;
      } else if (IsSubdirectory(entry)) {
        // Damage of an entry costs that entry alone.
        CollectingDamage(damage_, [&] {
          node = NamingDamage([&] { return AddSubdirectory(directory, entry); },
                              [&] { return Folder(directory.PathOf(entry)); });
        });
      } else if (!IsLabel(entry)) {
        CollectingDamage(damage_, [&] {
          node = NamingDamage([&] { return AddFile(directory, entries, index); },
                              [&] { return File(directory.PathOf(entry)); });
        });
      }
      live.push_back({entry, node, layout_.is_fat32});
    }
    return live;
  }

  // An entry whose name an earlier one of its folder has, apart from case, is kept as it stands;
  // the file driver lists it under another name, and names it so.
  void NoteSecondOfName(std::set<std::u16string>& names, std::u16string_view name,
                        const Directory& directory, const DirEntry& entry) {
    if (names.insert(::fat::FoldCase(name)).second) return;
    const bool folder = IsSubdirectory(entry);
    NoteCutChain(folder ? texts::kFatSecondFolderOfNameKept : texts::kFatSecondFileOfNameKept,
                 folder ? Folder(directory.PathOf(entry)) : File(directory.PathOf(entry)));
  }

  // An entry whose name, or whose short name, cannot be written is kept as it stands; the file
  // driver lists it under a name that can be, and names it so. Among garbage, as a block that
  // lists few written entries, its short name is part of that.
  void NoteForbiddenName(std::u16string_view name, const Directory& directory,
                         const DirEntry& entry, std::span<const DirEntry> others) {
    const bool short_written = ::fat::IsWrittenShortName(entry.name);
    if (!short_written && !(::fat::HasWrittenAttributes(entry) && TableBeginsAsWritten() &&
                            ::fat::IsHalfWritten(others))) {
      return;
    }
    if (short_written && ::fat::IsWritableName(name)) return;
    const bool folder = IsSubdirectory(entry);
    NoteCutChain(folder ? texts::kFatForbiddenNameFolderKept : texts::kFatForbiddenNameFileKept,
                 folder ? Folder(directory.PathOf(entry)) : File(directory.PathOf(entry)));
  }

  // The first clusters that the folder's files name, before the chains of its subfolders are
  // followed: of the folders read so far, as the file driver knows them.
  void NoteFileStarts(const Directory& directory, std::span<const DirEntry> entries) {
    for (const DirEntry& entry : entries) {
      if (entry.IsDeleted() || entry.IsEndMark() || IsLongName(entry) || IsLabel(entry) ||
          entry.size == 0 || (IsSubdirectory(entry) && !IsFileFlaggedAsFolder(entry))) {
        continue;
      }
      const uint32_t stored = GetEntryCluster(entry, layout_.is_fat32);
      if (stored < kFirstStoredCluster || stored - kFirstStoredCluster >= layout_.clusters)
        continue;
      if (file_starts_.try_emplace(stored - kFirstStoredCluster, directory.PathOf(entry)).second) {
        file_start_sizes_.emplace(stored - kFirstStoredCluster, entry.size);
        unwalked_starts_.push_back(stored - kFirstStoredCluster);
      }
    }
  }

  // As the file driver reads it: an entry flagged as a folder whose chain holds its count of bytes
  // to the cluster, and whose first cluster lacks the dot entries that open a folder, is a file. A
  // sound folder counts no bytes, and costs no read here.
  bool IsFileFlaggedAsFolder(const DirEntry& entry) {
    if (!IsSubdirectory(entry) || entry.size == 0) return false;
    const uint32_t stored = GetEntryCluster(entry, layout_.is_fat32);
    if (stored < kFirstStoredCluster || stored - kFirstStoredCluster >= layout_.clusters) {
      return false;
    }
    const uint32_t first = stored - kFirstStoredCluster;
    if ((layout_.is_fat32 && first == layout_.root_cluster) || IsUnusable(first)) return false;
    const uint64_t needed = DivideRoundingUp(uint64_t{entry.size.value()},
                                             uint64_t{layout_.cluster_sectors} * kSectorSize);
    // The chain ends before a cluster that the table marks free or bad, and where its link names
    // no cluster; one longer than the file, a loop among them, is no file's.
    uint64_t clusters = 0;
    for (int32_t cluster = first;;) {
      if (++clusters > needed || table().LostSectorOf(cluster)) return false;
      const int32_t next = table().Next(cluster);
      if (next < 0 || static_cast<uint32_t>(next) >= layout_.clusters || IsUnusable(next)) break;
      cluster = next;
    }
    if (clusters != needed) return false;
    AlignedBuffer first_sector(kSectorSize);
    try {
      const ::Fdisk::UnaskedReads unasked;
      volume_.ReadSectors(layout_.ClusterSector(first), first_sector);
    } catch (const Error& error) {
      if (!error.Is(ErrorCode::kRead)) throw;
      return false;
    }
    const std::span<const DirEntry> first_entries(
        reinterpret_cast<const DirEntry*>(first_sector.data()), kSectorSize / sizeof(DirEntry));
    // A folder that lost its dot entries still lists its entries as a folder's block does.
    return !::fat::OpensAsFolder(first_entries);
  }

  static bool HasDotEntries(std::span<const DirEntry> entries) {
    // As the file driver reads it: the cluster that '.' names is not looked at.
    return entries.size() >= 2 && ::fat::IsDotEntry(entries[0], 1) &&
           ::fat::IsDotEntry(entries[1], 2);
  }

  uint32_t AddNode(Tree::Node node) {
    if (!options_.keep_tree) return Tree::kNoNode;
    scan_.tree.nodes.push_back(std::move(node));
    return scan_.tree.nodes.size() - 1;
  }

  uint32_t AddSubdirectory(const Directory& parent, const DirEntry& entry) {
    // A size in a folder's entry is no size of the folder, which its chain gives: the file driver
    // reads past it too, and a repair clears it.
    const uint32_t first = FirstClusterOf(entry);
    std::vector<Extent> extents = ClaimDirectoryChain(first, parent.PathOf(entry));
    folders_.push_back({.parent = parent.folder, .name = entry.name, .first_cluster = first});
    // The folder of Windows 9x, which holds its swap file, lies just below the root.
    if (options_.quick && !(options_.skip_swap_files && parent.IsRoot())) {
      RecordDirectory(SectorsOf(extents) * kSectorSize);
      return Tree::kNoNode;
    }
    const uint32_t node = AddNode({.is_directory = true});
    pending_[first] = {.depth = parent.depth + 1,
                       .first_cluster = first,
                       .node = node,
                       .parent_node = parent.node,
                       .folder = static_cast<uint32_t>(folders_.size() - 1),
                       .is_console_folder = parent.IsRoot() && HasName(entry, kConsoleFolder),
                       .extents = std::move(extents),
                       .path = parent.PathOf(entry)};
    return node;
  }

  // The file at `index` of the folder's `entries`.
  uint32_t AddFile(const Directory& directory, std::span<const DirEntry> entries, size_t index) {
    const DirEntry& entry = entries[index];
    if (entry.size == 0) {
      if (GetEntryCluster(entry, layout_.is_fat32) != 0) {
        NoteRepair();
        NoteEmptyFileChain(entry, directory.PathOf(entry));
      }
      ++scan_.files;
      return Tree::kNoNode;
    }
    if (EmptiedAtStart(entry, BlockOf(directory, entries, index), directory.PathOf(entry))) {
      ++scan_.files;
      return Tree::kNoNode;
    }
    const uint32_t first = FirstClusterOf(entry);
    std::optional<uint32_t> crossing;
    std::vector<Extent> extents = ClaimFileChain(entry, first, directory.PathOf(entry), crossing);
    const FileOwner owner{.folder = directory.folder, .first_cluster = first, .name = entry.name};
    if (!extents.empty()) file_owners_.push_back(owner);
    if (crossing) crossings_.push_back({owner, *crossing});
    RecordFile(std::min<uint64_t>(entry.size, SectorsOf(extents) * kSectorSize));
    // Its entry leads to no cluster of its own, so that a copy gives it none.
    if (extents.empty()) return Tree::kNoNode;

    if (options_.skip_swap_files && IsSkippedFile(DottedName(entry.name), directory.IsRoot())) {
      for (int32_t c = first; c >= 0; c = table().Next(c)) unwanted_.SetBit(c);
    }
    if (entry.size == kSectorSize &&
        ((directory.IsRoot() && HasName(entry, "BOOTSECTDOS")) ||
         (directory.is_console_folder && HasName(entry, "BOOTSECTDAT")))) {
      scan_.boot_sector_files.push_back(extents.front().DeviceSector());
    }
    if (options_.make_digests && !IsOpen(directory, index)) DigestFile(entry, first);
    return AddNode({.extents = std::move(extents)});
  }

  // The entries of the folder's block, a cluster or a sector of the fixed root, that holds the
  // one at `index`.
  std::span<const DirEntry> BlockOf(const Directory& directory, std::span<const DirEntry> entries,
                                    size_t index) const {
    const size_t per_block = directory.IsRoot() && !layout_.is_fat32
                                 ? kEntriesPerSector
                                 : size_t{layout_.cluster_sectors} * kEntriesPerSector;
    const size_t first = index - index % per_block;
    return entries.subspan(first, std::min(per_block, entries.size() - first));
  }

  // The entries of the block of `index` but that one.
  std::vector<DirEntry> OthersOfBlock(const Directory& directory, std::span<const DirEntry> entries,
                                      size_t index) const {
    const std::span<const DirEntry> block = BlockOf(directory, entries, index);
    const size_t own = index - (block.data() - entries.data());
    std::vector<DirEntry> others(block.begin(), block.end());
    others.erase(others.begin() + static_cast<ptrdiff_t>(own));
    return others;
  }

  // Whether the table's two entries before cluster 2's are as a writer writes them.
  bool TableBeginsAsWritten() {
    return ::fat::LeadingEntriesAsWritten(layout_.EntryBits(), table().leading_entry(0),
                                          table().leading_entry(1), layout_.media);
  }

  // A file whose entry names no cluster of the volume as its first, or one that the table marks
  // free or bad, holds none of its bytes, as a checker empties it; the file driver reads it so,
  // and names it. Only where a writer wrote the table and the entry's `block`: on garbage the
  // entry is the garbage's, and the volume is damaged.
  bool EmptiedAtStart(const DirEntry& entry, std::span<const DirEntry> block,
                      const std::u16string& path) {
    const uint32_t stored = GetEntryCluster(entry, layout_.is_fat32);
    const uint64_t size = entry.size.value();
    const bool in_volume =
        stored >= kFirstStoredCluster && stored - kFirstStoredCluster < layout_.clusters;
    if (in_volume && !IsUnusable(static_cast<int32_t>(stored - kFirstStoredCluster))) return false;
    const uint64_t data_bytes = uint64_t{layout_.clusters} * layout_.cluster_sectors * kSectorSize;
    if (!::fat::MayBeEmptiedFile(entry, data_bytes) || !TableBeginsAsWritten() ||
        !::fat::IsMostlyWritten(block)) {
      return false;
    }
    NoteRepair();
    if (stored == 0) {
      NoteCutChain(texts::kFatFileCutKept, File(path), uint64_t{0}, size);
    } else if (!in_volume) {
      NoteCutChain(texts::kFatFileStartPastVolumeKept, File(path), uint64_t{stored}, size);
    } else {
      NoteCutChain(table().Next(stored - kFirstStoredCluster) == AllocationTable::kBad
                       ? texts::kFatFileStartBadKept
                       : texts::kFatFileStartFreeKept,
                   File(path), uint64_t{stored}, size);
    }
    return true;
  }

  // One that a file's chain claimed: reached, and neither bad nor a folder's. A chain of this file
  // that comes back to it was told before.
  bool IsAnotherFilesCluster(int32_t cluster) const {
    return cluster >= 0 && static_cast<uint32_t>(cluster) < layout_.clusters &&
           reached_.Test(cluster) && !folder_clusters_.Test(cluster) && !unwanted_.Test(cluster);
  }

  // Both files keep their bytes as they read in the image, whose sectors are the volume's; the
  // in-memory table that a resize copies from ends the later one before the crossing. Each such
  // file is named with the one whose cluster it meets, as a checker names both: that one is found
  // by following the chain of each file once more, now that no two of them share a cluster, so
  // that the whole costs no more than the first walk, however many chains cross.
  void NameCrossings() {
    if (crossings_.empty()) return;
    Bitmap met(layout_.clusters);
    for (const Crossing& crossing : crossings_) met.SetBit(crossing.cluster);
    std::unordered_map<uint32_t, uint32_t> owners;  // by the cluster met
    uint64_t steps = 0;
    for (uint32_t file = 0; file < file_owners_.size(); ++file) {
      for (int32_t cluster = file_owners_[file].first_cluster;
           cluster >= 0 && static_cast<uint32_t>(cluster) < layout_.clusters &&
           steps++ < layout_.clusters;
           cluster = table().Next(cluster)) {
        if (met.Test(cluster)) owners.try_emplace(cluster, file);
      }
    }
    for (const Crossing& crossing : crossings_) {
      const auto owner = owners.find(crossing.cluster);
      scan_.crossings.push_back(
          {.file = PathOf(crossing.file),
           .cluster = crossing.cluster + kFirstStoredCluster,
           .other = owner == owners.end() ? u"" : PathOf(file_owners_[owner->second])});
    }
  }

  // By short names from the root, as Directory::path gives them.
  std::u16string PathOf(const FileOwner& file) const {
    return PathBelow(file.folder) + u'\\' + ShownName(DottedName(file.name));
  }
  std::u16string FolderPath(uint32_t index) const {
    const std::u16string path = PathBelow(index);
    return path.empty() ? u"\\" : path;
  }
  // Each folder's name after a backslash, from the root's child down; empty for the root.
  std::u16string PathBelow(uint32_t index) const {
    std::vector<uint32_t> up;
    for (uint32_t folder = index; folder != kRootFolder && up.size() < folders_.size();
         folder = folders_[folder].parent) {
      up.push_back(folder);
    }
    std::u16string path;
    for (auto folder = up.rbegin(); folder != up.rend(); ++folder) {
      path += u'\\';
      path += ShownName(DottedName(folders_[*folder].name));
    }
    return path;
  }

  // A cluster of the volume that the table marks free, where its entry was read, or bad.
  bool IsUnusable(int32_t cluster) const {
    if (cluster < 0 || static_cast<uint32_t>(cluster) >= layout_.clusters) return false;
    if (scan_.table.LostSectorOf(cluster)) return false;
    return !scan_.table.allocated().Test(cluster) ||
           scan_.table.Next(cluster) == AllocationTable::kBad;
  }

  // Whether the cluster lies in those of `extents`.
  bool Holds(const std::vector<Extent>& extents, int32_t cluster) const {
    const uint32_t sector = layout_.ClusterSector(cluster);
    return std::ranges::any_of(extents, [&](const Extent& extent) {
      return sector >= extent.sector && sector - extent.sector < extent.count;
    });
  }

  // Afterwards the chain ends where the file does, or before the first cluster that the chain of a
  // file met before holds, as a checker cuts it: that cluster goes into `crossing`.
  std::vector<Extent> ClaimFileChain(const DirEntry& entry, uint32_t first,
                                     const std::u16string& path,
                                     std::optional<uint32_t>& crossing) {
    const uint64_t size = entry.size.value();
    std::vector<Extent> extents;
    uint32_t sectors_left = DivideRoundingUp(entry.size.value(), kSectorSize);
    for (int32_t cluster = first, previous = -1;;
         previous = cluster, cluster = table().Next(cluster)) {
      // A chain that comes back to a cluster of its own ends before it, as a checker cuts it: the
      // file holds what the chain held up to there, and the file driver reads and names it so.
      if (previous >= 0 && cluster >= 0 && static_cast<uint32_t>(cluster) < layout_.clusters &&
          reached_.Test(cluster) && Holds(extents, cluster)) {
        EndChainAt(previous);
        NoteRepair();
        NoteCutChain(texts::kFatFileLoopKept, File(path),
                     static_cast<uint64_t>(previous) + kFirstStoredCluster,
                     static_cast<uint64_t>(cluster) + kFirstStoredCluster,
                     std::min(size, SectorsOf(extents) * kSectorSize), size);
        return extents;
      }
      // One that begins there holds nothing of its own, as a checker cuts it to no bytes.
      if (IsAnotherFilesCluster(cluster)) {
        if (previous >= 0) EndChainAt(previous);
        NoteRepair();
        crossing = cluster;
        return extents;
      }
      // One marked free or bad is no file's: the file holds what its chain held before it. An
      // entry that leads to such a one holds nothing that the table knows of.
      if (previous >= 0 && IsUnusable(cluster)) {
        EndChainAt(previous);
        NoteRepair();
        if (sectors_left != 0) {
          NoteCutChain(table().Next(cluster) == AllocationTable::kBad ? texts::kFatFileIntoBadKept
                                                                      : texts::kFatFileIntoFreeKept,
                       File(path), static_cast<uint64_t>(cluster) + kFirstStoredCluster,
                       SectorsOf(extents) * kSectorSize, size);
        }
        return extents;
      }
      const bool lost = ClaimUnlessLost(cluster, [&] { return File(path); });
      const uint32_t sectors = std::min(sectors_left, layout_.cluster_sectors);
      Append(extents, ExtentOf(cluster, sectors));
      sectors_left -= sectors;
      if (lost) return extents;

      // A link that names no cluster ends the chain, as a checker ends it there.
      const int32_t next = table().Next(cluster);
      const bool chain_ends =
          next == AllocationTable::kEndOfChain || next == AllocationTable::kNoLink;
      if (!chain_ends && sectors_left != 0) continue;
      if (!chain_ends) NoteChainPastEnd(OwnClusters(extents), cluster, path, size);
      // A chain shorter than its entry holds what it holds, as a checker cuts the file; the file
      // driver reads it so, and names it.
      if (next != AllocationTable::kEndOfChain || sectors_left != 0) NoteRepair();
      if (sectors_left != 0) {
        NoteCutChain(texts::kFatFileCutKept, File(path), SectorsOf(extents) * kSectorSize, size);
      }
      EndChainAt(cluster);
      return extents;
    }
  }

  // The clusters that `extents` cover, each once.
  std::unordered_set<int32_t> OwnClusters(const std::vector<Extent>& extents) const {
    std::unordered_set<int32_t> own;
    for (const Extent& extent : extents) {
      const uint32_t first = (extent.sector - layout_.ClusterSector(0)) / layout_.cluster_sectors;
      const uint32_t count = DivideRoundingUp(extent.count, layout_.cluster_sectors);
      for (uint32_t c = 0; c < count; ++c) own.insert(static_cast<int32_t>(first + c));
    }
    return own;
  }

  // The chain of a file that holds all of its bytes in the clusters `own` and goes on past them
  // from `last` is named as the file driver names it, though no byte is lost: as a loop where it
  // comes back into a cluster of its own, else by the clusters that it holds, as a checker frees
  // those past the size. Followed once, as far as the volume's clusters go; one that goes on
  // through a lost sector of the table is not known to be longer, as the file driver reads it.
  void NoteChainPastEnd(std::unordered_set<int32_t> own, int32_t last, const std::u16string& path,
                        uint64_t size) {
    for (int32_t from = last, to = table().Next(last);
         to >= 0 && static_cast<uint32_t>(to) < layout_.clusters && own.size() <= layout_.clusters;
         from = to, to = table().Next(to)) {
      if (!own.insert(to).second) {
        NoteCutChain(texts::kFatFileLoopKept, File(path),
                     static_cast<uint64_t>(from) + kFirstStoredCluster,
                     static_cast<uint64_t>(to) + kFirstStoredCluster, size, size);
        return;
      }
      if (scan_.table.LostSectorOf(to)) return;
    }
    const uint64_t cluster_bytes = uint64_t{layout_.cluster_sectors} * kSectorSize;
    NoteCutChain(texts::kFatChainPastSizeKept, File(path), uint64_t{own.size()}, size,
                 DivideRoundingUp(size, cluster_bytes));
  }

  // An empty file whose entry names a cluster that the table holds taken: its chain is named as
  // one past a size of none, and it is the file's, so that the search for chains that no entry
  // names passes it over, as a checker frees it.
  void NoteEmptyFileChain(const DirEntry& entry, const std::u16string& path) {
    const uint32_t stored = GetEntryCluster(entry, layout_.is_fat32);
    if (stored < kFirstStoredCluster || stored - kFirstStoredCluster >= layout_.clusters) return;
    const auto first = static_cast<int32_t>(stored - kFirstStoredCluster);
    if (IsUnusable(first) || scan_.table.LostSectorOf(first)) return;
    empty_file_starts_.insert(first);
    NoteChainPastEnd({first}, first, path, 0);
  }

  // Named as the image keeps it, up to as many as any damage is named. A second fault of one file
  // or folder is told in the note that names it, after the first.
  template <typename... Arguments>
  void NoteCutChain(TextId text, const Processor::String& subject, Arguments... arguments) {
    const Processor::String note =
        Processor::format_message(CatalogueText(text), subject, arguments...);
    const std::u16string named(subject.View());
    const std::u16string lead = named + u": ";
    if (const auto told = cut_chain_notes_.find(named);
        told != cut_chain_notes_.end() && note.View().starts_with(lead)) {
      Processor::String& first = scan_.cut_chains[told->second];
      first.append(Processor::String(u"; "))
          .append(Processor::String(note.View().substr(lead.size())));
      return;
    }
    if (scan_.cut_chain_count++ >= FoundDamage::kMostTold) return;
    cut_chain_notes_.emplace(named, scan_.cut_chains.size());
    scan_.cut_chains.push_back(note);
  }

  // The chains that the table holds taken and no folder reaches, found as the file driver finds
  // them in the table as read, links cut by the walk included, go into the tree as found files in
  // a folder of their own: a copy of another size keeps them so, byte for byte as a checker saves
  // them, where the image keeps them by its used clusters.
  void KeepFoundChains() {
    // On garbage the table's taken clusters are garbage too, and the file roads offer none.
    if (!TableBeginsAsWritten()) return;
    const auto link_of = [&](::fat::Cluster stored) {
      const uint32_t cluster = stored - kFirstStoredCluster;
      if (!table().allocated().Test(cluster) || table().Next(cluster) == AllocationTable::kBad ||
          table().LostSectorOf(cluster)) {
        return ::fat::ChainLink{};
      }
      const auto severed = severed_.find(cluster);
      const int32_t next = severed != severed_.end() ? severed->second : table().Next(cluster);
      return ::fat::ChainLink{.taken = true,
                              .next = next >= 0 ? next + kFirstStoredCluster : ::fat::Cluster{0}};
    };
    const ::fat::LostChains found = ::fat::SearchLostChains(
        layout_.clusters + kFirstStoredCluster, link_of, [&](::fat::Cluster stored) {
          const uint32_t cluster = stored - kFirstStoredCluster;
          return reached_.Test(cluster) ||
                 empty_file_starts_.contains(static_cast<int32_t>(cluster));
        });
    if (found.chains.empty()) return;
    std::vector<FoundChain> chains;
    for (const ::fat::LostChain& lost : found.chains) {
      FoundChain chain{.clusters = lost.clusters};
      const uint64_t bytes = FoundChainBytes(chain, layout_.cluster_sectors);
      uint64_t sectors_left = bytes / kSectorSize;
      for (::fat::Cluster stored = lost.first; sectors_left != 0; stored = link_of(stored).next) {
        const auto sectors =
            static_cast<uint32_t>(std::min<uint64_t>(sectors_left, layout_.cluster_sectors));
        Append(chain.extents, ExtentOf(stored - kFirstStoredCluster, sectors));
        sectors_left -= sectors;
      }
      RecordFile(bytes);
      chains.push_back(std::move(chain));
    }
    std::vector<DirEntry> named = FoundFolderEntries(
        options_.keep_tree ? scan_.tree.nodes[Tree::kRoot].entries : root_entries_,
        scan_.found_folder);
    scan_.found_chains = static_cast<uint32_t>(chains.size());
    scan_.found_chains_beyond = found.more;
    scan_.needs.GrowRoot(named.size());
    RecordDirectory((2 + chains.size()) * sizeof(DirEntry));
    if (found.more != 0) {
      NoteCutChain(texts::kFatFoundChainsBeyondKept,
                   Folder(u"\\" + std::u16string(CatalogueText(texts::kExt2FoundFolderName))),
                   uint64_t{chains.size()}, found.more);
    }
    if (options_.keep_tree) {
      AddFoundFolder(scan_.tree, std::move(named), chains, layout_.cluster_sectors,
                     layout_.is_fat32);
    }
  }

  // What a quick scan did not reach is estimated: each chain is taken for a file.
  void RecordUnreachedChains() {
    const auto link_of = [&](::fat::Cluster stored) {
      const uint32_t cluster = stored - kFirstStoredCluster;
      if (!table().allocated().Test(cluster)) return ::fat::ChainLink{};
      const int32_t next = table().Next(cluster);
      return ::fat::ChainLink{.taken = true,
                              .next = next >= 0 ? next + kFirstStoredCluster : ::fat::Cluster{0}};
    };
    // As the full reading finds them, rings included.
    const ::fat::LostChains found = ::fat::SearchLostChains(
        layout_.clusters + kFirstStoredCluster, link_of,
        [&](::fat::Cluster stored) { return reached_.Test(stored - kFirstStoredCluster); });
    for (const ::fat::LostChain& chain : found.chains) {
      RecordFile(uint64_t{chain.clusters} * layout_.cluster_sectors * kSectorSize);
    }
  }

  void RecordFile(uint64_t size) {
    ++scan_.files;
    scan_.file_bytes += size;
    AddNeeds(size);
  }

  void RecordDirectory(uint64_t size) {
    ++scan_.directories;
    AddNeeds(size);
  }

  void AddNeeds(uint64_t size) {
    for (size_t k = 0; k < scan_.needs.clusters.size(); ++k) {
      scan_.needs.clusters[k] += DivideRoundingUp(size, kSectorSize << k);
    }
  }

  bool IsOpen(const Directory& directory, size_t index) const {
    if (options_.open_files.empty()) return false;
    const uint64_t offset = index * sizeof(DirEntry);
    const uint64_t sector = SectorAt(directory.extents, offset);
    return std::ranges::binary_search(options_.open_files,
                                      sector * kSectorSize + offset % kSectorSize);
  }

  void DigestDirectory(const Directory& directory, ConstByteSpan bytes) {
    MD5 md5;
    md5.Update(bytes);
    for (const Extent& extent : directory.extents) {
      for (uint32_t i = 0; i < extent.count; ++i) md5.Update(BytesOf(le32(extent.sector + i)));
    }
    scan_.digests.push_back({directory.first_cluster, md5.Final()});
  }

  void DigestFile(DirEntry entry, uint32_t first) {
    entry.access_date = 0;  // reading a file does not change it
    MD5 md5;
    md5.Update(BytesOf(entry));
    for (int32_t cluster = table().Next(first); cluster >= 0; cluster = table().Next(cluster)) {
      md5.Update(BytesOf(le32(cluster)));
    }
    scan_.digests.push_back({first, md5.Final()});
  }

  const FSProcessor& volume_;
  const Layout& layout_;
  const ScanOptions& options_;
  VolumeScan scan_;
  Bitmap reached_;
  Bitmap unwanted_;  // bad clusters and those of swap files
  Bitmap folder_clusters_;
  Bitmap chain_marks_;                     // see ClaimDirectoryChain
  std::map<uint32_t, Directory> pending_;  // by first cluster
  std::vector<FolderName> folders_{FolderName{}};
  std::vector<FileOwner> file_owners_;
  std::vector<Crossing> crossings_;
  std::unordered_map<uint32_t, std::u16string> file_starts_;  // Their paths, by first cluster.
  std::unordered_map<uint32_t, uint32_t> file_start_sizes_;   // Their sizes, by first cluster.
  std::vector<uint32_t> unwalked_starts_;
  // The first clusters of files whose chains are whole, by the last cluster of each.
  std::unordered_map<uint32_t, std::vector<uint32_t>> whole_files_by_last_;
  std::unordered_map<uint32_t, int32_t> severed_;  // The links that EndChainAt cut, by cluster.
  std::unordered_set<int32_t> empty_file_starts_;  // Clusters that empty files' entries name.
  std::vector<Tree::Entry> root_entries_;          // Where the tree is not kept.
  // The chains cut at each lost sector of the table: the first few, and how many.
  struct CutChains {
    std::vector<Processor::String> subjects;
    uint32_t count = 0;
  };
  std::map<uint32_t, CutChains> lost_chains_;
  // The place in `scan_.cut_chains` of the note of each file or folder, by its subject.
  std::map<std::u16string, size_t> cut_chain_notes_;
  FoundDamage damage_;
};

}  // namespace

VolumeScan ScanVolume(const FSProcessor& volume, const Layout& layout, const ScanOptions& options) {
  return Scanner(volume, layout, options).Run();
}

}  // namespace resizer::fat
