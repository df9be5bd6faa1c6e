#include "files/fat/entry_table.h"

#include <algorithm>
#include <array>
#include <bit>
#include <functional>
#include <map>
#include <ranges>
#include <tuple>
#include <unordered_map>

#include "files/driver/record_reads.h"
#include "files/fat/fat_names.h"
#include "files/fat/written_volume.h"
#include "files/layer/file_names.h"
#include "framework/text/error_format.h"
#include "framework/text/format_message.h"
#include "runtime/base/arithmetic.h"
#include "runtime/base/byte_reader.h"
#include "runtime/base/bytes.h"
#include "runtime/base/file_error.h"
#include "runtime/base/shown_name.h"
#include "runtime/base/simple_disk.h"
#include "runtime/catalogue/text.h"
#include "texts/file_errors.h"

namespace fat {
namespace {

// The most that other systems accept, and the most that is read: some systems overshoot, and a
// checker keeps the entries they write past it. A chain that runs on past the first and then holds
// no more entries is damage, read no further than its entries' end.
constexpr Slot kMaxSlots = 65536;
constexpr Slot kMaxSlotsRead = 8 * kMaxSlots;
// Where each of a long name slot's units lies in it.
constexpr std::array<uint8_t, LongNameSlot::kUnits> kLongNameUnitOffsets{1,  3,  5,  7,  9,  14, 16,
                                                                         18, 20, 22, 24, 28, 30};

template <class Key>
std::optional<Slot> FindIn(const std::set<std::pair<Key, Slot>>& index, const Key& key) {
  const auto found = index.lower_bound({key, 0});
  if (found == index.end() || found->first != key) return std::nullopt;
  return found->second;
}

}  // namespace

BlockRef StartDirectoryCluster(BlockCache& cache, const Geometry& geometry, Cluster cluster,
                               ConstByteSpan head) {
  Bytes bytes(geometry.cluster_size());
  std::ranges::copy(head, bytes.begin());
  const uint64_t sector = geometry.SectorOf(cluster);
  cache.WriteSectors(sector, bytes);
  return cache.FetchBlock(sector, geometry.sectors_per_cluster);
}

EntryTable::EntryTable(BlockCache& cache, const Geometry& geometry, Table& table,
                       Cluster first_cluster, const FileStartLookup& file_starting_at,
                       const FileJoinLookup& file_joined)
    : cache_(cache), geometry_(geometry), table_(table) {
  // The fixed root is held sector by sector, so that a sector that cannot be read loses its own
  // entries alone; the repair of the volume reads it so too, as blocks never overlap.
  const uint32_t block_sectors = first_cluster == 0 ? 1 : geometry.sectors_per_cluster;
  slots_per_block_ = block_sectors * geometry.sector_size / sizeof(DirEntry);
  std::map<size_t, std::pair<ErrorRef, uint64_t>> causes;
  const auto fetch = [&](uint64_t sector) {
    try {
      blocks_.push_back(FetchRead(sector, block_sectors));
    } catch (const Common::Error& error) {
      // What the medium gives; anything else, a cancel say, is the directory's. Work done ahead
      // of its turn leaves the failure to the listing made in its turn, which the table, kept
      // with the directory, would otherwise hand the block's loss on to unread.
      if (!error.Is(FileError::kRead) || cache.quiet()) throw;
      causes.emplace(blocks_.size(), std::pair(ErrorRef(error), sector));
      blocks_.emplace_back();
    }
  };
  if (first_cluster == 0) {
    const uint64_t root = geometry.first_data_sector - geometry.root_sectors;
    cache.ReadAhead(root, 1, geometry.root_sectors);
    for (uint32_t sector = 0; sector < geometry.root_sectors; ++sector) fetch(root + sector);
  }
  std::optional<Table::Loop> loop;
  ErrorRef lost;
  std::optional<FileStartMet> into_file;
  std::unordered_map<Cluster, Slot> own_starts;
  const std::vector<ClusterRun> chain = table.ReadChainCutAtLoss(first_cluster, loop, lost);
  for (const ClusterRun run : chain) chain_clusters_ += run.size();
  std::optional<std::pair<Cluster, std::u16string>> joined;
  if (file_joined && !loop && !lost && !chain.empty()) joined = file_joined(chain);
  for (const ClusterRun run : chain) {
    for (Cluster cluster = run.first; cluster < run.end; ++cluster) {
      if (cluster != first_cluster) into_file = FileStartAt(cluster, file_starting_at, own_starts);
      if (!into_file && joined && cluster == joined->first) {
        into_file = FileStartMet{.cluster = cluster, .name = joined->second, .later_cluster = true};
      }
      if (into_file) break;
      if (EntriesEndBefore()) break;
      fetch(geometry.SectorOf(cluster));
      NoteOwnStarts(blocks_.size() - 1, own_starts);
      last_cluster_ = cluster;
      if (!runs_.empty() && runs_.back().end == cluster) {
        ++runs_.back().end;
      } else {
        runs_.push_back({cluster, cluster + 1});
      }
    }
    if (into_file) break;
  }
  // What the table says of the chain past the file's cluster is no longer the folder's, nor past
  // where its entries end.
  if (into_file || too_long_) {
    loop.reset();
    lost = {};
  }
  // A first cluster that cannot be read loses its dot entries and the names after them alone:
  // the chain, which the table gives, still leads to the others.
  for (const auto& [block, cause_and_sector] : causes) {
    const auto& [cause, sector] = cause_and_sector;
    ReadInSectors(block, sector, cause);
  }
  if (loop) {
    loop_ = make_error_wtext(
        FileError::kDamaged,
        Processor::format_message(CatalogueText(texts::kFolderChainLoops), uint64_t{loop->from},
                                  uint64_t{loop->to}, uint64_t{blocks_.size()}));
    // Every entry up to the loop is read: the folder is kept, cut there.
    tail_.push_back(
        Unread{.name = CatalogueText(texts::kFolderChainName), .error = AsKept(loop_, Kept::kCut)});
  } else if (too_long_) {
    tail_.push_back(Unread{.name = CatalogueText(texts::kFolderChainName),
                           .error = AsKept(too_long_, Kept::kCut)});
  } else if (into_file) {
    NoteChainIntoFile(*into_file);
  } else if (!lost && last_cluster_ != 0) {
    NoteChainCut(first_cluster);
  }
  if (lost) {
    // A sector of the table that no copy gives hides where the chain goes on: the entries of the
    // clusters before it are kept, and the rest of the folder is named as a part of it lost.
    cut_ = AsFolderPartLoss(lost);
    tail_.push_back(Unread{.name = CatalogueText(texts::kFolderChainName), .error = cut_});
  }
  LoseZeroBlocks();
  BuildIndex();
  NoteHiddenEntries();
  NoteUnreadBehindTheEnd();
}

EntryTable::EntryTable(BlockCache& cache, const Geometry& geometry, Table& table,
                       std::span<const DirEntry> made)
    : cache_(cache), geometry_(geometry), table_(table), made_(true) {
  slots_per_block_ = geometry.cluster_size() / sizeof(DirEntry);
  // With room for an end mark behind the last.
  const size_t blocks = made.size() / slots_per_block_ + 1;
  for (size_t block = 0; block < blocks; ++block) {
    blocks_.emplace_back();
    pieced_.emplace(block, Pieced{0, Bytes(size_t{slots_per_block_} * sizeof(DirEntry))});
  }
  for (size_t slot = 0; slot < made.size(); ++slot) {
    std::ranges::copy(BytesOf(made[slot]),
                      pieced_.at(slot / slots_per_block_).bytes.begin() +
                          static_cast<ptrdiff_t>(OffsetOf(static_cast<Slot>(slot))));
  }
  BuildIndex();
}

// A writer puts a folder's entries one after another and marks the end with zeros: a whole block of
// zeros that live entries still follow is no end, but a block whose entries were lost.
void EntryTable::LoseZeroBlocks() {
  const EntriesEnd found = FindEntriesEnd(
      slot_count(), [this](size_t slot) { return (*this)[static_cast<Slot>(slot)]; });
  if (found.hidden == 0) return;
  const uint64_t blocks = blocks_.size();
  for (size_t block = found.mark / slots_per_block_; block * slots_per_block_ < found.end;
       ++block) {
    if (!blocks_[block] || !IsAllZero(blocks_[block].bytes())) continue;
    const uint64_t sector = blocks_[block].first_sector();
    const Processor::String damage =
        last_cluster_ == 0
            ? Processor::format_message(CatalogueText(texts::kRootSectorZeros), sector,
                                        uint64_t{block + 1}, blocks)
            : Processor::format_message(CatalogueText(texts::kFolderClusterZeros),
                                        uint64_t{ClusterAt(sector)}, uint64_t{block + 1}, blocks);
    LoseBlock(block, damage);
  }
}

bool EntryTable::LoseFirstBlock() {
  if (blocks_.size() < 2 || !blocks_[0] || UnreadAt(0)) return false;
  std::vector<DirEntry> rest;
  for (Slot slot = slots_per_block_; slot < slot_count(); ++slot) {
    if (!UnreadAt(slot)) rest.push_back((*this)[slot]);
  }
  if (!std::ranges::any_of(rest, &DirEntry::IsListed) || !IsMostlyWritten(rest)) return false;
  LoseBlock(0, Processor::format_message(CatalogueText(texts::kFolderFirstClusterNotEntries),
                                         uint64_t{ClusterAt(blocks_[0].first_sector())},
                                         uint64_t{blocks_.size() - 1}));
  BuildIndex();
  NoteHiddenEntries();
  return true;
}

// The slots of '.' and '..', which open every folder but the root.
constexpr Slot kDotSlots = 2;

bool EntryTable::StandInForDots() {
  if (made_ || last_cluster_ == 0 || blocks_.empty() || UnreadAt(0) || UnreadAt(1)) return false;
  std::vector<DirEntry> first;
  for (Slot slot = 0; slot < slots_per_block_; ++slot) first.push_back(StoredAt(slot));
  if (!ListsEntriesPastDots(first)) return false;
  dots_stood_in_ = true;
  tail_.push_back(Unread{
      .name = CatalogueText(texts::kDotEntriesName),
      .error = AsKept(
          make_error_wtext(FileError::kDamaged,
                           Processor::format_message(CatalogueText(texts::kFolderDotsLostKept),
                                                     uint64_t{ClusterAt(FirstSectorOf(0))})),
          Kept::kWhole)});
  BuildIndex();
  NoteHiddenEntries();
  return true;
}

void EntryTable::LoseBlock(size_t block, const Processor::String& damage) {
  const uint32_t sectors = block_sectors();
  Unread lost{
      .name =
          std::u16string(Processor::format_message(CatalogueText(texts::kFolderBlockName),
                                                   uint64_t{block + 1}, uint64_t{blocks_.size()})
                             .View()),
      // FAT keeps no count of a folder's entries: what the block held is not known.
      .error = AsFolderPartLoss(
          make_error_wtext(FileError::kDamaged, damage), std::nullopt,
          FolderPartLoss::Sectors{.first = blocks_[block].first_sector(), .count = sectors}),
      .sector = blocks_[block].first_sector(),
      .sector_count = sectors,
      .block = block,
      .first_slot = static_cast<Slot>(block) * slots_per_block_,
      .slot_count = slots_per_block_,
      .lost = true};
  blocks_[block] = {};
  unread_.emplace(lost.first_slot, std::move(lost));
}

Cluster EntryTable::ClusterAt(uint64_t sector) const {
  return kFirstCluster + static_cast<Cluster>((sector - geometry_.first_data_sector) /
                                              geometry_.sectors_per_cluster);
}

// Whether the cluster is the first of a file, which the file's entry names: among the files that
// the folders read so far hold, or among those of the blocks of this folder read before it.
std::optional<EntryTable::FileStartMet> EntryTable::FileStartAt(
    Cluster cluster, const FileStartLookup& file_starting_at,
    const std::unordered_map<Cluster, Slot>& own_starts) {
  if (const auto own = own_starts.find(cluster); own != own_starts.end()) {
    return FileStartMet{.cluster = cluster, .slot = own->second};
  }
  if (!file_starting_at) return std::nullopt;
  std::optional<std::u16string> name = file_starting_at(cluster);
  if (!name) return std::nullopt;
  return FileStartMet{.cluster = cluster, .name = std::move(*name)};
}

// Those of a block that read whole; the first entry that names a cluster keeps it.
void EntryTable::NoteOwnStarts(size_t block, std::unordered_map<Cluster, Slot>& own_starts) const {
  if (!blocks_[block]) return;
  const Slot first = static_cast<Slot>(block) * slots_per_block_;
  for (Slot slot = first; slot < first + slots_per_block_; ++slot) {
    const DirEntry entry = (*this)[slot];
    if (IsFileStart(entry, geometry_))
      own_starts.try_emplace(geometry_.FirstClusterOf(entry), slot);
  }
}

bool EntryTable::IsFileStart(const DirEntry& entry, const Geometry& geometry) {
  return entry.IsListed() && !entry.IsDirectory() &&
         entry.attributes != LongNameSlot::kAttributes && entry.size != 0 &&
         geometry.IsCluster(geometry.FirstClusterOf(entry));
}

// The folder is kept up to the file's cluster, and named with the file.
void EntryTable::NoteChainIntoFile(const FileStartMet& met) {
  const std::u16string name = met.slot ? NameOf(*met.slot) : met.name;
  const Processor::String damage = Processor::format_message(
      CatalogueText(met.later_cluster ? texts::kFolderChainIntoFileMiddle
                                      : texts::kFolderChainIntoFileStart),
      Processor::String(name), uint64_t{met.cluster}, uint64_t{blocks_.size()});
  tail_.push_back(
      Unread{.name = CatalogueText(texts::kFolderChainName),
             .error = AsKept(make_error_wtext(FileError::kDamaged, damage), Kept::kCut)});
}

// A chain that leads into a cluster that the table marks free or bad ends before it, and one whose
// link names no cluster ends there, as a checker cuts them: the folder is kept up to there. The
// first cluster, which the folder's entry or the boot sector names, is the folder's whatever the
// table marks it: its entries are kept, and the chain ends there.
void EntryTable::NoteChainCut(Cluster first_cluster) {
  Processor::String damage;
  if (table_.UnusableStart(first_cluster)) {
    const TextId text = table_.GetEntry(first_cluster) == table_.BadMark()
                            ? texts::kFolderStartBad
                            : texts::kFolderStartFree;
    damage = Processor::format_message(CatalogueText(text), uint64_t{first_cluster});
  } else if (const std::optional<Cluster> into = table_.UnusableAfter(last_cluster_)) {
    const TextId text = table_.GetEntry(*into) == table_.BadMark() ? texts::kFolderChainIntoBad
                                                                   : texts::kFolderChainIntoFree;
    damage =
        Processor::format_message(CatalogueText(text), uint64_t{*into}, uint64_t{blocks_.size()});
  } else if (table_.LinksNowhere(last_cluster_)) {
    damage = Processor::format_message(CatalogueText(texts::kFolderChainLinksNowhere),
                                       uint64_t{last_cluster_}, uint64_t{blocks_.size()});
  } else {
    return;
  }
  tail_.push_back(
      Unread{.name = CatalogueText(texts::kFolderChainName),
             .error = AsKept(make_error_wtext(FileError::kDamaged, damage), Kept::kCut)});
}

void EntryTable::NoteFile(std::set<Slot>& noted, Slot slot, const Processor::String& shown,
                          TextId name_text, const Processor::String& damage, Kept kept) {
  if (!noted.insert(slot).second) return;
  // A file with more than one fault is one note that tells each, kept as the worst of them keeps
  // it, so that it is neither counted twice nor said to be kept whole and not.
  if (const auto note = file_notes_.find(slot); note != file_notes_.end()) {
    FileNote& first = note->second;
    first.damage += u' ';
    first.damage += damage;
    if (first.kept == Kept::kWhole) first.kept = kept;
    tail_[first.at].error = AsKept(make_error_wtext(FileError::kDamaged, first.damage), first.kept);
  } else {
    file_notes_.emplace(slot, FileNote{.at = tail_.size(), .damage = damage, .kept = kept});
    tail_.push_back(
        {.name = std::u16string(Processor::format_message(CatalogueText(name_text), shown).View()),
         .error = AsKept(make_error_wtext(FileError::kDamaged, damage), kept)});
  }
  if (cut_files_.contains(slot)) FillCutNote(slot);
}

void EntryTable::NoteCutFile(Slot slot, const std::u16string& name, uint64_t kept, uint64_t size) {
  const Processor::String shown = Processor::String(name);
  NoteCut(slot, shown,
          Processor::format_message(CatalogueText(texts::kCutFileKept), shown, kept, size));
}

void EntryTable::NoteLoopedFile(Slot slot, const std::u16string& name, const Table::Loop& loop,
                                uint64_t kept, uint64_t size) {
  const Processor::String shown = Processor::String(name);
  NoteCut(slot, shown,
          Processor::format_message(CatalogueText(texts::kLoopedFileKept), shown,
                                    uint64_t{loop.from}, uint64_t{loop.to}, kept, size));
}

// A later look that knows more, as the folder that the chain runs into, says the one true thing
// in place of the earlier note, where a walk has not passed that note yet.
void EntryTable::NoteCut(Slot slot, const Processor::String& shown, const Processor::String& damage,
                         const ErrorRef& cause, bool until_opened) {
  const auto [noted, added] = cut_files_.try_emplace(slot, CutNote{.at = tail_.size()});
  if (added) tail_.emplace_back();
  noted->second.damage = damage;
  noted->second.cause = cause;
  tail_[noted->second.at] =
      Unread{.name = std::u16string(
                 Processor::format_message(CatalogueText(texts::kCutFileName), shown).View()),
             .until_opened = until_opened};
  FillCutNote(slot);
}

// A cut file whose entry is damaged where its bytes are not, as a broken long name, is named once,
// by the cut's note, which tells that too; a note that a walk may pass over keeps them apart, and
// so does one of bytes that may be another's.
void EntryTable::FillCutNote(Slot slot) {
  const CutNote& cut = cut_files_.at(slot);
  Unread& note = tail_[cut.at];
  Processor::String damage = cut.damage;
  if (const auto other = file_notes_.find(slot); other != file_notes_.end()) {
    const bool joined = !note.until_opened && other->second.kept == Kept::kWhole;
    if (joined) {
      damage += u' ';
      damage += other->second.damage;
    }
    tail_[other->second.at].withdrawn = joined;
  }
  ErrorRef error = make_error_wtext(FileError::kDamaged, damage);
  // The note's text tells the cause already.
  if (cut.cause) {
    error =
        make_error_wtext(FileError::kDamaged, damage, {{Processor::kCausesUntoldMark, int64_t{1}}})
            .CausedBy(cut.cause);
  }
  note.error = AsKept(error, Kept::kCut);
}

void EntryTable::NoteCutAtLostSector(Slot slot, const std::u16string& name, const ErrorRef& lost,
                                     uint64_t kept, uint64_t size, bool until_opened) {
  const Processor::String shown = Processor::String(name);
  NoteCut(slot, shown,
          Processor::String(lost.GetText()) + u' ' +
              Processor::format_message(CatalogueText(texts::kFileCutAtLostTableSector), shown,
                                        kept, size),
          lost, until_opened);
}

void EntryTable::WithdrawCutNote(Slot slot) {
  if (const auto noted = cut_files_.find(slot); noted != cut_files_.end()) {
    tail_[noted->second.at].withdrawn = true;
    // Its other faults stand on their own again.
    if (const auto other = file_notes_.find(slot); other != file_notes_.end()) {
      tail_[other->second.at].withdrawn = false;
    }
  }
}

namespace {

TextId CrossedTextOf(const EntryTable::CrossedOthers& others) {
  return others.several ? texts::kCrossedFileKeptBySeveral : texts::kCrossedFileKept;
}

// The text of a crossed file's note, `name` and all.
Processor::String CrossedDamage(const EntryTable::CrossedOthers& others,
                                const Processor::String& name) {
  if (others.around.empty()) {
    return Processor::format_message(CatalogueText(CrossedTextOf(others)), name, others.text);
  }
  // Of its length, so that no room is left over in each of many notes.
  size_t length = name.length() * (others.around.size() - 1);
  for (const Processor::String& piece : others.around) length += piece.length();
  Processor::String damage(icu::UnicodeString(static_cast<int32_t>(length), 0, 0));
  damage.append(others.around.front());
  for (size_t piece = 1; piece < others.around.size(); ++piece) {
    damage.append(name).append(others.around[piece]);
  }
  return damage;
}

}  // namespace

EntryTable::CrossedOthers EntryTable::JoinCrossedOthers(const std::vector<std::u16string>& others,
                                                        bool more_others) {
  CrossedOthers joined{.several = others.size() > 1 || more_others};
  for (const std::u16string& other : others) {
    if (!joined.text.isEmpty()) joined.text.append(u", ");
    joined.text.append(Processor::String(other));
  }
  if (joined.text.isEmpty()) return joined;
  if (more_others) joined.text.append(u" ").append(CatalogueText(texts::kSharedBlockOwnersMore));
  // The text around the crossing file's name is the same for each file told these others: made
  // once here, where a tail crossed by a hundred thousand files would format it for each. Where
  // the pieces do not give what the whole text gives, as they would not where the name stands in
  // a quotation, each note is formatted whole.
  const Processor::String pattern = CatalogueText(CrossedTextOf(joined));
  std::u16string_view rest = pattern.View();
  for (size_t at = rest.find(u"{0}");; at = rest.find(u"{0}")) {
    joined.around.push_back(Processor::format_message(Processor::String(rest.substr(0, at)),
                                                      Processor::String(), joined.text));
    if (at == std::u16string_view::npos) break;
    rest.remove_prefix(at + 3);
  }
  const Processor::String probe(u"F.TXT");
  if (joined.around.size() < 2 ||
      CrossedDamage(joined, probe) != Processor::format_message(pattern, probe, joined.text)) {
    joined.around.clear();
  }
  return joined;
}

void EntryTable::NoteCrossedFile(Slot slot, const std::u16string& name,
                                 const CrossedOthers& others) {
  if (others.text.isEmpty() || crossed_files_.contains(slot)) return;
  const Processor::String shown = Processor::String(name);
  // A file whose chain crosses another's is kept with the bytes that both claim.
  NoteFile(crossed_files_, slot, shown, texts::kCrossedFileName, CrossedDamage(others, shown));
}

// The file is whole at its size, as the checker keeps it: only clusters past its end are left.
void EntryTable::NoteChainPastSize(Slot slot, const std::u16string& name, uint64_t clusters,
                                   uint64_t size, uint64_t needed) {
  const Processor::String shown = Processor::String(name);
  NoteFile(chains_past_size_, slot, shown, texts::kChainPastSizeName,
           Processor::format_message(CatalogueText(texts::kChainPastSizeKept), shown, clusters,
                                     size, needed),
           Kept::kWhole);
}

// A deleted slot is no damage: the entry may have been renamed in place.
bool EntryTable::HasBrokenLongName(Slot slot) const {
  if (slot == 0 || UnreadAt(slot - 1)) return false;
  const LongNameSlot before = LongNameSlotAt(slot - 1);
  return before.attributes == LongNameSlot::kAttributes && before.order != DirEntry::kDeleted &&
         StartOfEntry(slot) == slot;
}

std::u16string EntryTable::BrokenLongNameUnits(Slot slot) const {
  std::u16string units;
  for (Slot part = 1; part <= std::min<Slot>(slot, LongNameSlot::kMaxSlots); ++part) {
    if (UnreadAt(slot - part)) break;
    const LongNameSlot record = LongNameSlotAt(slot - part);
    if (record.attributes != LongNameSlot::kAttributes || record.order == DirEntry::kDeleted) {
      break;
    }
    const ConstByteSpan bytes = RecordBytes(slot - part);
    for (const uint8_t offset : kLongNameUnitOffsets) {
      const auto unit = static_cast<char16_t>(bytes[offset] | bytes[offset + 1] << 8);
      if (unit == u'\0' || unit == 0xFFFF) break;
      units.push_back(unit);
    }
    if (record.order & LongNameSlot::kLastPart) break;
  }
  return units;
}

void EntryTable::NoteBrokenLongName(Slot slot, const std::u16string& short_name) {
  const Processor::String shown = Processor::String(short_name);
  const std::u16string units = BrokenLongNameUnits(slot);
  const DirEntry entry = (*this)[slot];
  const bool folder = entry.IsDirectory();
  const Processor::String damage =
      units.empty()
          ? Processor::format_message(
                CatalogueText(folder ? texts::kBrokenLongFolderName : texts::kBrokenLongFileName),
                shown)
          : Processor::format_message(CatalogueText(folder ? texts::kBrokenLongFolderNameReads
                                                           : texts::kBrokenLongFileNameReads),
                                      Processor::String(units), shown);
  NoteFile(broken_names_, slot, shown, texts::kBrokenLongNamePlace, damage, Kept::kWhole);
}

std::optional<std::u16string> EntryTable::SecondNameOf(Slot slot) const {
  FindSecondNames();
  const auto found = second_names_->by_slot.find(slot);
  if (found == second_names_->by_slot.end()) return std::nullopt;
  return found->second;
}

// Of the entries whose names share a hash, each that an earlier one's name is.
void EntryTable::FindSecondNames() const {
  if (second_names_) return;
  Index();
  second_names_.emplace();
  std::vector<Slot> seconds;
  for (auto group = by_folded_name_.begin(); group != by_folded_name_.end();) {
    auto next = std::next(group);
    if (next == by_folded_name_.end() || next->first != group->first) {
      group = next;
      continue;
    }
    std::vector<std::u16string> earlier;
    for (; group != by_folded_name_.end() && group->first == next->first; ++group) {
      std::u16string folded = FoldedNameOf(group->second);
      if (std::ranges::find(earlier, folded) != earlier.end()) {
        seconds.push_back(group->second);
      } else {
        earlier.push_back(std::move(folded));
      }
    }
  }
  // So is each entry whose name, as it would be listed, cannot be written: its long name, or its
  // short one where it has none, holds a character that no volume takes.
  for (const Slot slot : unwritable_) {
    seconds.push_back(slot);
    second_names_->renamed.insert(slot);
  }
  std::ranges::sort(seconds);
  seconds.erase(std::unique(seconds.begin(), seconds.end()), seconds.end());
  SecondNames& names = *second_names_;
  // The numbers of one width that were tried after one base and extension, as they fold: a number
  // once tried is taken, by a stored entry or by a second that took it, whichever entry tried it.
  // So the seconds of names that share their first letters go on from the number after the last
  // one tried, where each began again at 1: a folder of many such entries costs its entries, not
  // their square.
  std::map<std::tuple<size_t, std::u16string, std::u16string>, uint32_t> next_number;
  for (const Slot slot : seconds) {
    const auto taken = [&](std::u16string_view candidate) {
      const std::optional<Slot> user = FindStoredEntry(candidate);
      return (user && *user != slot) || names.by_folded.contains(FoldCase(candidate));
    };
    DirEntry entry = (*this)[slot];
    // Of the short name, each byte that cannot be written put right.
    entry.name = WritableShortName(entry.name);
    std::u16string second = ShortDisplayName(entry.name, entry.letter_case);
    if (!IsWritableName(second)) second = u"_";
    if (taken(second)) {
      // Else "A~1.BIN", "A~2.BIN" and on, of its own short name, as the same for every run. The
      // number is put into the name as it reads, so that each number gives another name even
      // where the stored bytes read as no text.
      ShortName base_only = entry.name;
      std::ranges::fill(std::span(base_only).subspan(kShortBaseLength), ' ');
      ShortName extension_only = entry.name;
      std::ranges::fill(std::span(extension_only).first(kShortBaseLength), ' ');
      const std::u16string base = ShortDisplayName(base_only, entry.letter_case);
      const std::u16string extension = ShortDisplayName(extension_only, entry.letter_case);
      for (uint32_t number = 1;;) {
        const size_t width = std::to_string(number).size();
        const size_t room = kShortBaseLength > width + 1 ? kShortBaseLength - width - 1 : 0;
        const std::u16string kept = base.substr(0, room);
        uint32_t& next = next_number[{width, FoldCase(kept), FoldCase(extension)}];
        number = std::max(number, next);
        // The numbers of this width are all taken: on with the next width.
        if (std::to_string(number).size() != width) continue;
        next = number + 1;
        const std::string digits = std::to_string(number);
        std::u16string candidate = kept + u'~';
        candidate.append(digits.begin(), digits.end());
        candidate += extension;
        if (!taken(candidate)) {
          second = std::move(candidate);
          break;
        }
        ++number;
      }
    }
    names.by_folded.emplace(FoldCase(second), slot);
    names.by_slot.emplace(slot, std::move(second));
  }
}

void EntryTable::NoteSecondOfName(Slot slot, const std::u16string& name,
                                  const std::u16string& second) {
  const bool folder = (*this)[slot].IsDirectory();
  NoteFile(seconds_noted_, slot, Processor::String(second), texts::kSecondOfNamePlace,
           Processor::format_message(CatalogueText(folder ? texts::kSecondFolderOfNameKept
                                                          : texts::kSecondFileOfNameKept),
                                     Processor::String(name), Processor::String(second)),
           Kept::kWhole);
}

bool EntryTable::OthersAreWritten(Slot slot) const {
  const Slot first = slot - slot % slots_per_block_;
  const Slot end = std::min<Slot>(first + slots_per_block_, end_);
  std::vector<DirEntry> others;
  for (Slot at = first; at < end; ++at) {
    if (at != slot && !UnreadAt(at)) others.push_back((*this)[at]);
  }
  return IsHalfWritten(others);
}

void EntryTable::NoteRenamed(Slot slot, const std::u16string& stored, const std::u16string& kept) {
  const bool folder = (*this)[slot].IsDirectory();
  const Processor::String shown(kept);
  std::u16string forbidden = ForbiddenCharactersOf(stored);
  // A short name that begins with a blank holds nothing else that no volume takes.
  if (forbidden.empty()) forbidden = u"U+0020";
  NoteFile(
      renamed_noted_, slot, shown, texts::kRenamedEntryPlace,
      Processor::format_message(
          CatalogueText(folder ? texts::kForbiddenNameFolderKept : texts::kForbiddenNameFileKept),
          Processor::String(ShownName(stored)), Processor::String(u"FAT"),
          Processor::String(forbidden), shown),
      Kept::kWhole);
}

bool EntryTable::EntriesEndBefore() {
  if (slot_count() < kMaxSlots) return false;
  // A block that could not be read may have held entries: the walk goes on past it.
  const bool ended = blocks_.back() &&
                     std::ranges::any_of(std::views::iota(Slot{0}, slots_per_block_), [&](Slot at) {
                       return (*this)[slot_count() - slots_per_block_ + at].IsEndMark();
                     });
  if (!ended && slot_count() < kMaxSlotsRead) return false;
  uint64_t clusters = 0;
  for (const ClusterRun run : runs_) clusters += run.size();
  too_long_ = make_error_wtext(
      FileError::kDamaged,
      Processor::format_message(CatalogueText(texts::kFolderChainTooLong), chain_clusters_,
                                uint64_t{last_cluster_}, clusters));
  return true;
}

uint32_t EntryTable::MostClusters(const Geometry& geometry) {
  return static_cast<uint32_t>(kMaxSlotsRead * sizeof(DirEntry) / geometry.cluster_size());
}

// Zeros of a Skip would read as the end of the folder, and lose the entries of the blocks after.
// The part of the folder lost so is what the user's answer at the disk's question cost.
BlockRef EntryTable::FetchRead(uint64_t first_sector, uint32_t sector_count) const {
  BlockRef block = cache_.FetchBlock(first_sector, sector_count);
  if (block.passed_over())
    throw Common::Error(PassedOverAtItsQuestion(make_error(FileError::kRead)));
  return block;
}

// The cache keeps where the block's read failed, so that the sectors that hold the bad place alone
// are read a bounded number of times, and the others without a question.
ErrorRef EntryTable::ReadSectorAlone(uint64_t sector, ByteSpan bytes) const {
  const uint64_t passed_over = cache_.passed_over();
  try {
    cache_.ReadSectors(sector, bytes);
  } catch (const Common::Error& error) {
    if (!error.Is(FileError::kRead)) throw;
    return error;
  }
  if (cache_.passed_over() != passed_over) {
    return PassedOverAtItsQuestion(make_error(FileError::kRead));
  }
  return NoError;
}

uint32_t EntryTable::block_sectors() const {
  return slots_per_block_ * sizeof(DirEntry) / geometry_.sector_size;
}

// One bad sector of a cluster of up to 128 loses its own entries alone.
void EntryTable::ReadInSectors(size_t block, uint64_t first_sector, const ErrorRef& cause) {
  const uint32_t sectors = block_sectors();
  const uint32_t sector_size = geometry_.sector_size;
  Pieced pieced{first_sector, Bytes(size_t{sectors} * sector_size)};
  std::vector<std::pair<uint32_t, ErrorRef>> failed;
  for (uint32_t sector = 0; sectors > 1 && sector < sectors; ++sector) {
    const ByteSpan bytes =
        ByteSpan(pieced.bytes).subspan(size_t{sector} * sector_size, sector_size);
    if (ErrorRef error = ReadSectorAlone(first_sector + sector, bytes)) {
      failed.emplace_back(sector, std::move(error));
    }
  }
  if (sectors == 1 || failed.size() == sectors) {
    return AddUnread(block, first_sector, 0, sectors, cause);
  }
  // Where each sector read, the cluster read whole failed, and nothing is lost.
  pieced_.emplace(block, std::move(pieced));
  for (const auto& [sector, error] : failed) AddUnread(block, first_sector, sector, 1, error);
}

void EntryTable::AddUnread(size_t block, uint64_t block_sector, uint32_t first, uint32_t count,
                           const ErrorRef& cause) const {
  Unread unread = MakeUnread(block, block_sector, first, count, cause);
  unread_.emplace(unread.first_slot, std::move(unread));
}

bool EntryTable::SplitUnread(Unread& whole) const {
  const uint32_t sectors = block_sectors();
  const uint32_t sector_size = geometry_.sector_size;
  if (sectors == 1) return false;
  const size_t block = whole.block;
  const uint64_t first_sector = whole.sector;
  Pieced pieced{first_sector, Bytes(size_t{sectors} * sector_size)};
  std::vector<std::pair<uint32_t, ErrorRef>> failed;
  for (uint32_t sector = 0; sector < sectors; ++sector) {
    const ByteSpan bytes =
        ByteSpan(pieced.bytes).subspan(size_t{sector} * sector_size, sector_size);
    if (ErrorRef error = ReadSectorAlone(first_sector + sector, bytes)) {
      failed.emplace_back(sector, std::move(error));
    }
  }
  if (failed.size() == sectors) return false;
  pieced_.insert_or_assign(block, std::move(pieced));
  // The block's own place stays where an iterator may stand on it: it becomes its first sector's,
  // or, where that reads, one that reads.
  if (!failed.empty() && failed.front().first == 0) {
    whole = MakeUnread(block, first_sector, 0, 1, failed.front().second);
  } else {
    whole.healed = true;
    whole.read_again = HealedError(whole);
  }
  for (const auto& [sector, error] : failed) {
    if (sector != 0) AddUnread(block, first_sector, sector, 1, error);
  }
  return true;
}

// Counted from 1, as people count them.
EntryTable::Unread EntryTable::MakeUnread(size_t block, uint64_t block_sector, uint32_t first,
                                          uint32_t count, const ErrorRef& cause) const {
  const uint64_t number = block + 1;
  const uint64_t blocks = blocks_.size();
  const uint64_t sector = first + 1;
  const uint64_t sectors = block_sectors();
  const bool whole = count == sectors;
  const auto said = [&](TextId text) {
    return whole ? Processor::format_message(CatalogueText(text), number, blocks)
                 : Processor::format_message(CatalogueText(text), number, blocks, sector, sectors);
  };
  const Slot slots_per_sector = geometry_.sector_size / sizeof(DirEntry);
  const Slot first_slot = static_cast<Slot>(block) * slots_per_block_ + first * slots_per_sector;
  return Unread{
      .name =
          std::u16string(said(whole ? texts::kFolderBlockName : texts::kFolderSectorName).View()),
      // FAT keeps no count of a folder's entries: what the place held is not known. The line
      // names the place; the read failure below it stays for the code that handles the error, as
      // the disk's own question told it already.
      // The place's sectors hold this folder's entries alone.
      .error = AsFolderPartLoss(
          make_error_wtext(FileError::kRead,
                           said(whole ? texts::kFolderBlockUnread : texts::kFolderSectorUnread),
                           {{Processor::kCausesUntoldMark, int64_t{1}}})
              .CausedBy(cause),
          std::nullopt, FolderPartLoss::Sectors{.first = block_sector + first, .count = count}),
      .sector = block_sector + first,
      .sector_count = count,
      .block = block,
      .first_slot = first_slot,
      .slot_count = count * slots_per_sector};
}

ErrorRef EntryTable::HealedError(const Unread& unread) const {
  const uint64_t number = unread.block + 1;
  const uint64_t blocks = blocks_.size();
  const uint32_t sectors = block_sectors();
  return make_error_wtext(
      ListingError::kPlaceRead,
      unread.sector_count == sectors
          ? Processor::format_message(CatalogueText(texts::kFolderBlockHealed), number, blocks)
          : Processor::format_message(CatalogueText(texts::kFolderSectorHealed), number, blocks,
                                      uint64_t{(unread.first_slot % slots_per_block_) /
                                               (geometry_.sector_size / sizeof(DirEntry))} +
                                          1,
                                      uint64_t{sectors}));
}

const EntryTable::Unread* EntryTable::UnreadAt(Slot slot) const {
  auto found = unread_.upper_bound(slot);
  if (found == unread_.begin()) return nullptr;
  const Unread& unread = (--found)->second;
  return slot - unread.first_slot >= unread.slot_count || unread.healed ? nullptr : &unread;
}

ConstByteSpan EntryTable::RecordBytes(Slot slot) const {
  const size_t index = slot / slots_per_block_;
  const ConstByteSpan bytes =
      blocks_[index] ? blocks_[index].bytes() : ConstByteSpan(pieced_.at(index).bytes);
  return bytes.subspan(OffsetOf(slot), sizeof(DirEntry));
}

const BlockRef& EntryTable::CachedBlock(size_t block) const {
  if (blocks_[block]) return blocks_[block];
  for (const auto& [first, unread] : unread_) {
    if (unread.block == block) ThrowIfError(unread.error);
  }
  throw Common::Error(FileError::kRead);
}

uint64_t EntryTable::FirstSectorOf(size_t block) const {
  if (blocks_[block]) return blocks_[block].first_sector();
  if (const auto pieced = pieced_.find(block); pieced != pieced_.end()) {
    return pieced->second.first_sector;
  }
  return CachedBlock(block).first_sector();
}

bool EntryTable::HasUnread() const {
  return std::ranges::any_of(unread_, [](const auto& block) { return !block.second.healed; });
}

bool EntryTable::ReadUnreadAgain() const {
  const uint32_t sectors = block_sectors();
  std::set<size_t> healed_blocks;
  std::vector<Unread*> failed_whole;
  for (auto& [first, unread] : unread_) {
    if (unread.healed || unread.lost) continue;
    if (unread.sector_count == sectors) {
      try {
        blocks_[unread.block] = FetchRead(unread.sector, sectors);
      } catch (const Common::Error& error) {
        if (!error.Is(FileError::kRead)) throw;
        failed_whole.push_back(&unread);
        continue;
      }
    } else {
      Pieced& pieced = pieced_.at(unread.block);
      const size_t offset = (unread.sector - pieced.first_sector) * geometry_.sector_size;
      Bytes bytes(size_t{unread.sector_count} * geometry_.sector_size);
      if (ReadSectorAlone(unread.sector, bytes)) continue;
      std::ranges::copy(bytes, pieced.bytes.begin() + static_cast<ptrdiff_t>(offset));
    }
    unread.healed = true;
    unread.read_again = HealedError(unread);
    healed_blocks.insert(unread.block);
  }
  // Split after the walk over the places, which would meet the new ones and read them again.
  for (Unread* whole : failed_whole) {
    if (SplitUnread(*whole)) healed_blocks.insert(whole->block);
  }
  // A block whose every sector reads now is taken into the cache, where a change can go.
  for (const size_t block : healed_blocks) {
    const auto pieced = pieced_.find(block);
    if (pieced == pieced_.end() || std::ranges::any_of(unread_, [&](const auto& place) {
          return place.second.block == block && !place.second.healed;
        })) {
      continue;
    }
    try {
      blocks_[block] = FetchRead(pieced->second.first_sector, sectors);
      pieced_.erase(pieced);
    } catch (const Common::Error& error) {
      if (!error.Is(FileError::kRead)) throw;
    }
  }
  if (!healed_blocks.empty()) BuildIndex();
  return !healed_blocks.empty();
}

DirEntry EntryTable::operator[](Slot slot) const {
  DirEntry entry = StoredAt(slot);
  if (entry.IsDirectory() && entry.size != 0 && flagged_files_.contains(slot)) {
    entry.attributes &= static_cast<uint8_t>(~DosAttribute::kDirectory);
  }
  return entry;
}

// The slots of a block that could not be read are none: neither the end nor room for an entry.
DirEntry EntryTable::StoredAt(Slot slot) const {
  if (dots_stood_in_ && slot < kDotSlots) {
    DirEntry dot{};
    dot.name.fill(' ');
    std::fill_n(dot.name.begin(), slot + 1, '.');
    dot.attributes = DosAttribute::kDirectory;
    // '.' names the folder's own first cluster; which folder '..' names the volume no longer says.
    if (slot == 0) geometry_.SetFirstCluster(dot, ClusterAt(FirstSectorOf(0)));
    return dot;
  }
  const size_t index = slot / slots_per_block_;
  const BlockRef& block = blocks_[index];
  if (!block) {
    if (const auto pieced = pieced_.find(index); pieced != pieced_.end() && !UnreadAt(slot)) {
      return LoadRecord<DirEntry>(pieced->second.bytes, OffsetOf(slot));
    }
    DirEntry none{};
    none.name[0] = DirEntry::kDeleted;
    return none;
  }
  return LoadRecord<DirEntry>(block.bytes(), OffsetOf(slot));
}

// A file flagged as a folder is written back as the file that it is read as.
DirEntry& EntryTable::Modify(Slot slot) {
  // What the slots of lost dot entries hold is none of the folder's.
  if (dots_stood_in_ && slot < kDotSlots) throw Common::Error(FileError::kDamaged);
  DirEntry& entry =
      RecordAt<DirEntry>(CachedBlock(slot / slots_per_block_).Modify(), OffsetOf(slot));
  if (flagged_files_.contains(slot))
    entry.attributes &= static_cast<uint8_t>(~DosAttribute::kDirectory);
  return entry;
}

void EntryTable::RefuseIfDamaged() const {
  if (made_) throw Common::Error(FileError::kDamaged);
  // A new cluster would be linked in where the chain leads back.
  ThrowIfError(loop_);
  // Nor after a cluster that is not the chain's last.
  ThrowIfError(too_long_);
  // Nor where it is cut by a sector of the table that cannot be read.
  ThrowIfError(cut_);
  // Nor behind an end mark that hides entries.
  if (hidden_ != 0) throw Common::Error(FileError::kDamaged);
  // Nor where its dot entries were lost: a checker writes them anew.
  if (dots_stood_in_) throw Common::Error(FileError::kDamaged);
  for (const auto& [block, unread] : unread_) {
    if (!unread.healed) ThrowIfError(unread.error);
  }
}

uint64_t EntryTable::VolumePositionOf(Slot slot) const {
  if (const Unread* unread = UnreadAt(slot)) ThrowIfError(unread->error);
  return FirstSectorOf(slot / slots_per_block_) * geometry_.sector_size + OffsetOf(slot);
}

LongNameSlot EntryTable::LongNameSlotAt(Slot slot) const {
  return std::bit_cast<LongNameSlot>((*this)[slot]);
}

Slot EntryTable::StartOfEntry(Slot slot) const {
  const uint8_t checksum = LongNameChecksum((*this)[slot].name);
  for (Slot part = 1; part <= std::min<Slot>(slot, LongNameSlot::kMaxSlots); ++part) {
    const LongNameSlot record = LongNameSlotAt(slot - part);
    const Slot order = record.order & ~LongNameSlot::kLastPart;
    if (record.attributes != LongNameSlot::kAttributes || record.cluster != 0 || order != part ||
        record.checksum != checksum) {
      break;
    }
    if (record.order & LongNameSlot::kLastPart) return slot - part;
  }
  return slot;
}

size_t EntryTable::LongNameUnits(Slot slot, std::span<char16_t, kLongestName> units) const {
  // Up to the first terminator, which may be followed by anything.
  size_t count = 0;
  for (const Slot start = StartOfEntry(slot); slot > start; --slot) {
    const ConstByteSpan record = RecordBytes(slot - 1);
    for (const uint8_t offset : kLongNameUnitOffsets) {
      const auto unit = static_cast<char16_t>(record[offset] | record[offset + 1] << 8);
      if (unit == u'\0') return count;
      units[count++] = unit;
    }
  }
  return count;
}

std::u16string EntryTable::ReadLongName(Slot slot) const {
  std::array<char16_t, kLongestName> units;
  return {units.data(), LongNameUnits(slot, units)};
}

void EntryTable::ReadName(Slot slot, std::u16string& name) const {
  std::array<char16_t, kLongestName> units;
  if (const size_t count = LongNameUnits(slot, units); count != 0) {
    name.assign(units.data(), count);
    return;
  }
  const DirEntry entry = (*this)[slot];
  name = ShortDisplayName(entry.name, entry.letter_case);
}

std::u16string EntryTable::NameOf(Slot slot) const {
  std::u16string name;
  ReadName(slot, name);
  return name;
}

std::optional<Slot> EntryTable::FindEntry(std::u16string_view name) const {
  return FindOrRefuse([&] { return FindListedEntry(name); });
}

std::optional<Slot> EntryTable::FindShortEntry(const ShortName& name) const {
  return FindOrRefuse([&] {
    Index();
    return FindIn(by_short_name_, name);
  });
}

std::optional<Slot> EntryTable::FindOrRefuse(
    const std::function<std::optional<Slot>()>& find) const {
  if (const std::optional<Slot> slot = find()) return slot;
  if (!HasUnread()) return std::nullopt;
  if (ReadUnreadAgain()) {
    if (const std::optional<Slot> slot = find()) return slot;
  }
  RefuseIfDamaged();
  return std::nullopt;
}

std::optional<Slot> EntryTable::FindListedEntry(std::u16string_view name) const {
  if (const std::optional<Slot> slot = FindStoredEntry(name)) return slot;
  FindSecondNames();
  const auto found = second_names_->by_folded.find(FoldCase(name));
  if (found == second_names_->by_folded.end()) return std::nullopt;
  return found->second;
}

std::optional<Slot> EntryTable::FindStoredEntry(std::u16string_view name) const {
  Index();
  if (const std::optional<ShortName> short_name = MakeShortName(name)) {
    if (const std::optional<Slot> slot = FindIn(by_short_name_, *short_name)) return slot;
  }
  const std::u16string folded = FoldCase(name);
  const uint64_t hash = std::hash<std::u16string_view>{}(folded);
  // Of the names that share the hash, the earliest that is this one.
  for (auto found = by_folded_name_.lower_bound({hash, 0});
       found != by_folded_name_.end() && found->first == hash; ++found) {
    if (FoldedNameOf(found->second) == folded) return found->second;
  }
  return std::nullopt;
}

ShortName EntryTable::MakeAlias(std::u16string_view long_name, std::optional<Slot> ignored) const {
  return MakeUniqueShortName(MakeBasisName(long_name), [&](const ShortName& candidate) {
    const std::optional<Slot> user = FindEntry(ShortDisplayName(candidate));
    return user && user != ignored;
  });
}

Slot EntryTable::CreateEntry(std::u16string_view name, DirEntry entry,
                             std::optional<Slot> ignored) {
  if (name.empty() || name.size() > kMaxNameLength) throw Common::Error(FileError::kCreate);
  RefuseIfDamaged();
  entry.name = MakeAlias(name, ignored);
  entry.letter_case = 0;
  std::vector<DirEntry> group;
  if (MakeBasisName(name).needs_long_name) {
    for (const LongNameSlot& part : MakeLongNameSlots(name, entry.name)) {
      group.push_back(std::bit_cast<DirEntry>(part));
    }
  }
  group.push_back(entry);

  Slot slot = FindRoom(static_cast<Slot>(group.size()));
  GrowTo(slot + static_cast<Slot>(group.size()));
  for (const DirEntry& record : group) {
    Modify(slot) = record;
    deleted_.erase(slot++);
  }
  if (slot > end_) {
    end_ = slot;
    // What lies behind an end mark may be anything.
    if (end_ < slot_count() && !(*this)[end_].IsEndMark()) Modify(end_) = DirEntry{};
  }
  AddToIndex(slot - 1);
  return slot - 1;
}

// The first `count` deleted slots in a row, or else the end with the deleted slots just before it.
Slot EntryTable::FindRoom(Slot count) const {
  Slot start = 0;
  Slot length = 0;
  for (const Slot slot : deleted_) {
    if (slot != start + length) {
      start = slot;
      length = 0;
    }
    if (++length == count) return start;
  }
  return start + length == end_ ? start : end_;
}

void EntryTable::GrowTo(Slot count) {
  while (slot_count() < count) {
    // A full folder is the volume's limit, and is named so: the fixed root holds what the volume
    // was made with, any other folder what other systems accept.
    if (last_cluster_ == 0 || count > kMaxSlots) {
      throw Common::Error(make_error_wtext(
          FileError::kCreate,
          Processor::format_message(CatalogueText(texts::kFatFolderFull),
                                    uint64_t{last_cluster_ == 0 ? slot_count() : kMaxSlots})));
    }
    if (cut_) throw Common::Error(FileError::kCreate);
    last_cluster_ = table_.AllocateRun(1, last_cluster_).first;
    blocks_.push_back(StartDirectoryCluster(cache_, geometry_, last_cluster_));
  }
}

void EntryTable::RemoveEntry(Slot slot) {
  cache_.PrepareBlockWrite(CachedBlock(slot / slots_per_block_).first_sector());
  RemoveFromIndex(slot);
  for (Slot part = StartOfEntry(slot); part <= slot; ++part) {
    Modify(part).name[0] = DirEntry::kDeleted;
    deleted_.insert(part);
  }
}

void EntryTable::SetShortNameBytes(Slot slot, const ShortName& name) {
  RefuseIfDamaged();
  cache_.PrepareBlockWrite(CachedBlock(0).first_sector());
  RemoveFromIndex(slot);
  for (Slot part = StartOfEntry(slot); part < slot; ++part) {
    LongNameSlot record = LongNameSlotAt(part);
    record.checksum = LongNameChecksum(name);
    Modify(part) = std::bit_cast<DirEntry>(record);
  }
  Modify(slot).name = name;
  AddToIndex(slot);
}

std::map<Slot, Slot> EntryTable::MoveToFront(std::span<const Slot> slots) {
  RefuseIfDamaged();
  std::vector<std::pair<Slot, DirEntry>> front;
  for (const Slot slot : slots) {
    DirEntry entry = (*this)[slot];
    if (const auto name = ReadLongName(slot); !name.empty()) entry.letter_case = LetterCaseOf(name);
    front.emplace_back(slot, entry);
    RemoveEntry(slot);
  }
  // The others move up until as many deleted slots have been squeezed out.
  size_t squeezed = 0;
  for (Slot slot = 0; squeezed < slots.size(); ++slot) {
    if (deleted_.contains(slot)) {
      ++squeezed;
    } else {
      front.emplace_back(slot, (*this)[slot]);
    }
  }

  std::map<Slot, Slot> moves;
  for (Slot slot = 0; slot < front.size(); ++slot) {
    Modify(slot) = front[slot].second;
    moves.emplace(front[slot].first, slot);
  }
  BuildIndex();
  return moves;
}

void EntryTable::BuildIndex() const {
  by_short_name_.clear();
  by_folded_name_.clear();
  unwritable_.clear();
  indexed_ = false;
  second_names_.reset();
  deleted_.clear();
  const EntriesEnd found = FindEntriesEnd(
      slot_count(), [this](size_t slot) { return (*this)[static_cast<Slot>(slot)]; });
  end_ = static_cast<Slot>(found.end);
  hidden_ = static_cast<Slot>(found.hidden);
  for (Slot slot = 0; slot < end_; ++slot) {
    if ((*this)[slot].IsDeleted() && !UnreadAt(slot)) deleted_.insert(slot);
  }
  FindFilesFlaggedAsFolders();
}

// The entries of a cluster's first sector of the smallest size, which both the drivers and the
// image's scan look at to tell a file flagged as a folder from a folder.
constexpr size_t kSlotsOfAFirstSector = 512 / sizeof(DirEntry);

// A sound folder counts no bytes in its entry, so that only damage costs these reads.
void EntryTable::FindFilesFlaggedAsFolders() const {
  flagged_files_.clear();
  if (made_) return;
  for (Slot slot = 0; slot < end_; ++slot) {
    if (!UnreadAt(slot) && HoldsFileFlaggedAsFolder(StoredAt(slot))) flagged_files_.insert(slot);
  }
}

// A folder's size is no part of it, and a damaged folder may have lost its dot entries: only a
// chain that holds the count of bytes to the cluster, and a first cluster without them, tell a
// file.
bool EntryTable::HoldsFileFlaggedAsFolder(const DirEntry& entry) const {
  if (!entry.IsListed() || !entry.IsDirectory() || entry.size == 0 ||
      entry.attributes == LongNameSlot::kAttributes) {
    return false;
  }
  const Cluster first = geometry_.FirstClusterOf(entry);
  if (!geometry_.IsCluster(first) || first == geometry_.root_cluster) return false;
  try {
    const Fdisk::UnaskedReads unasked;
    if (table_.UnusableStart(first)) return false;
    std::optional<Table::Loop> loop;
    ErrorRef lost;
    uint64_t clusters = 0;
    for (const ClusterRun run : table_.ReadChainCutAtLoss(first, loop, lost)) {
      clusters += run.size();
    }
    if (loop || lost ||
        clusters != DivideRoundingUp(uint64_t{entry.size}, geometry_.cluster_size())) {
      return false;
    }
    const BlockRef block =
        cache_.FetchBlock(geometry_.SectorOf(first), geometry_.sectors_per_cluster);
    if (block.passed_over()) return false;
    // Nor is one whose first sector opens a folder: a folder that lost its dot entries still lists
    // its entries, whose names a checker keeps.
    std::array<DirEntry, kSlotsOfAFirstSector> first_entries;
    for (size_t at = 0; at < first_entries.size(); ++at) {
      first_entries[at] = LoadRecord<DirEntry>(block.bytes(), at * sizeof(DirEntry));
    }
    return !OpensAsFolder(first_entries);
  } catch (const Common::Error& error) {
    // A chain or cluster that cannot be read is the folder's to fail when it is entered.
    if (!error.Is(FileError::kRead) && !error.Is(FileError::kDamaged)) throw;
    return false;
  }
}

void EntryTable::NoteFileFlaggedAsFolder(Slot slot, const std::u16string& name) {
  const DirEntry entry = StoredAt(slot);
  const Processor::String shown(name);
  NoteFile(
      flagged_noted_, slot, shown, texts::kIndexFlagName,
      Processor::format_message(CatalogueText(texts::kFolderFlagOnFileKept), shown,
                                uint64_t{geometry_.FirstClusterOf(entry)}, uint64_t{entry.size}),
      Kept::kWhole);
}

// Entries that stand behind an end mark are listed, as a checker reads them, and named once; the
// folder then takes no new ones, which other systems would not see behind the mark.
void EntryTable::NoteHiddenEntries() {
  if (hidden_note_) {
    // Told before a block was found lost: what stands behind the mark now says it anew.
    tail_[*hidden_note_].withdrawn = true;
    hidden_note_.reset();
  }
  if (hidden_ == 0) return;
  hidden_note_ = tail_.size();
  tail_.push_back(Unread{
      .name = CatalogueText(texts::kHiddenEntriesName),
      .error =
          AsKept(make_error_wtext(FileError::kDamaged,
                                  Processor::format_message(
                                      CatalogueText(texts::kHiddenEntriesKept), uint64_t{hidden_})),
                 Kept::kWhole)});
}

// A place behind the end mark that could not be read held no entry that stands before the mark,
// but what stood behind it, which a checker lists, is not known: the walk names the place once,
// behind the entries, where it would never meet it among them.
void EntryTable::NoteUnreadBehindTheEnd() {
  for (const auto& [first, place] : unread_) {
    if (first < end_ || place.lost || place.healed) continue;
    Unread behind = place;
    behind.behind_end = true;
    tail_.push_back(std::move(behind));
  }
}

// The names are indexed when they are first looked up, or when a listing asks which of them the
// folder holds twice.
void EntryTable::Index() const {
  if (indexed_) return;
  for (Slot slot = 0; slot < end_; ++slot) {
    if ((*this)[slot].IsListed()) AddNames(slot);
  }
  indexed_ = true;
}

// Short names are listed by their text too: one written in another code page may read as lower
// case here, and would never be found by its bytes.
void EntryTable::AddNames(Slot slot) const {
  by_short_name_.emplace((*this)[slot].name, slot);
  std::u16string name = NameOf(slot);
  if (!IsWritableName(name)) unwritable_.insert(slot);
  FoldCaseInPlace(name);
  by_folded_name_.emplace(std::hash<std::u16string_view>{}(name), slot);
}

// Until the names are indexed, the index is made of the entries as they stand.
void EntryTable::AddToIndex(Slot slot) {
  second_names_.reset();
  if (indexed_) AddNames(slot);
}

void EntryTable::RemoveFromIndex(Slot slot) {
  second_names_.reset();
  if (!indexed_) return;
  by_short_name_.erase({(*this)[slot].name, slot});
  by_folded_name_.erase({std::hash<std::u16string_view>{}(FoldedNameOf(slot)), slot});
  unwritable_.erase(slot);
}

std::u16string EntryTable::FoldedNameOf(Slot slot) const {
  std::u16string name = NameOf(slot);
  FoldCaseInPlace(name);
  return name;
}

}  // namespace fat
