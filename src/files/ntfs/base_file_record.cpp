#include "files/ntfs/base_file_record.h"

#include "files/ntfs/attribute.h"
#include "files/ntfs/damage.h"
#include "files/ntfs/ntfs_driver.h"
#include "framework/text/format_message.h"
#include "runtime/base/scope_exit.h"
#include "runtime/catalogue/text.h"
#include "texts/file_errors.h"

namespace ntfs {
namespace {

template <class Item, class More>
void AppendAll(std::vector<Item>& items, const More& more) {
  items.insert(items.end(), more.begin(), more.end());
}

bool Holds(const RecordSegment& segment, const AttributeListEntry& listed) {
  return std::ranges::any_of(segment.entries, [&](const AttributeEntry& entry) {
    return entry.type() == listed.type && entry.lowest_vcn() == listed.lowest_vcn;
  });
}

bool IsLossOfPart(const AttributeListEntry& listed) {
  return listed.type == AttributeType::kFileName ||
         (listed.type == AttributeType::kData && listed.name_length == 0 && listed.lowest_vcn != 0);
}

}  // namespace

void BaseFileRecord::KeepWithout(const AttributeListEntry& listed) {
  RequireSound(IsLossOfPart(listed));
  if (listed.type == AttributeType::kData) {
    lost_extents_.emplace(listed.lowest_vcn, listed.segment.record);
  }
}

namespace {

// An extension never holds the standard information, which NTFS keeps in the base record: a record
// of a user's file that holds it and a name is that file's base, whatever its reference says. The
// listings name such a file as they meet it; a folder is not read so, as they name no folder so.
bool HoldsOwnFile(const RecordSegment& segment) {
  if ((segment.header().flags & FileRecordHeader::kDirectory) != 0) return false;
  const auto holds = [&](AttributeType type) {
    return std::ranges::any_of(segment.entries, [&](const AttributeEntry& entry) {
      return entry.type() == type && entry.resident();
    });
  };
  return segment.number() >= kFirstUserRecord && holds(AttributeType::kStandardInformation) &&
         holds(AttributeType::kFileName);
}

}  // namespace

BaseFileRecord::BaseFileRecord(NTFSDriver& driver, RecordSegment base)
    : driver_(driver), number_(base.number()) {
  RequireSound(base.header().base.IsNull() || HoldsOwnFile(base));
  base_ = &segments_.emplace(number_, std::move(base)).first->second;
}

void BaseFileRecord::LoadExtensions() {
  // Most files have no list.
  if (!Find({AttributeType::kAttributeList})) return;
  const auto list = Attribute::Find(*this, {AttributeType::kAttributeList});
  RequireSound(list->GetDataSize() != 0);
  for (const AttributeListEntry& listed :
       ParseAttributeList(list->ReadAll(kLargestAttributeList))) {
    const uint32_t number = listed.segment.record;
    // A name of the file that its list places in a record which is not the file's costs that name
    // alone: its folder's index names the file too, and what the file holds lies elsewhere. So does
    // a further extent of its unnamed data, whose clusters then read as zeros (see MapOf). Any
    // other attribute there is the file's loss.
    if (lost_segments_.contains(number)) {
      KeepWithout(listed);
      continue;
    }
    if (!segments_.contains(number)) {
      try {
        LoadExtension(listed.segment);
      } catch (const Common::Error& error) {
        if (!error.Is(FileError::kDamaged) || !IsLossOfPart(listed)) throw;
        lost_segments_.insert(number);
        KeepWithout(listed);
        continue;
      }
    }
    RequireSound(Holds(segments_.at(number), listed));
  }
}

void BaseFileRecord::LoadExtension(const FileReference& reference) {
  RecordSegment segment = driver_.mft().ReadSegment(reference.record);
  RequireSound(segment.reference() == reference && segment.header().base == GetFileReference());
  ForgetPlaces();
  segments_.emplace(segment.number(), std::move(segment));
  maps_.clear();
  units_judged_ = {};
}

size_t BaseFileRecord::MaxAttributeSpace() const {
  return RecordSegment::MaxAttributeSpace(driver_.geometry().record_size);
}

void BaseFileRecord::NotePlaces() const {
  unnamed_ = {};
  // In the order of the search below, so that each keeps the entry that it would find.
  for (const auto& [number, segment] : segments_) {
    for (const AttributeEntry& entry : segment.entries) {
      const size_t slot = UnnamedSlot(entry.key());
      if (slot == kUnnamedSlots) continue;
      if (!unnamed_.first[slot] && entry.lowest_vcn() == 0) unnamed_.first[slot] = &entry;
      if (unnamed_.entries[slot] != UINT8_MAX) ++unnamed_.entries[slot];
    }
  }
  places_known_ = true;
}

const AttributeEntry* BaseFileRecord::FindNoted(const AttributeKey& key, size_t slot) const {
  if (slot < kUnnamedSlots) {
    NotePlaces();
    return unnamed_.first[slot];
  }
  for (const auto& [number, segment] : segments_) {
    for (const AttributeEntry& entry : segment.entries) {
      if (entry.type() == key.type && entry.lowest_vcn() == 0 && entry.key().name == key.name) {
        return &entry;
      }
    }
  }
  return nullptr;
}

size_t BaseFileRecord::CountEntries(const AttributeKey& key) const {
  // A lost extent counts, so that the value is read by its whole map.
  const size_t lost = key == AttributeKey{AttributeType::kData} ? lost_extents_.size() : 0;
  if (const size_t slot = UnnamedSlot(key); slot < kUnnamedSlots) {
    if (!places_known_) NotePlaces();
    if (unnamed_.entries[slot] != UINT8_MAX) return unnamed_.entries[slot] + lost;
  }
  size_t count = 0;
  ForEachEntry([&](const AttributeEntry& entry) { count += entry.key() == key ? 1 : 0; });
  return count + lost;
}

std::vector<const AttributeEntry*> BaseFileRecord::EntriesOf(const AttributeKey& key) const {
  std::vector<const AttributeEntry*> entries;
  for (const auto& [number, segment] : segments_) {
    for (const AttributeEntry& entry : segment.entries) {
      if (entry.key() == key) entries.push_back(&entry);
    }
  }
  std::ranges::stable_sort(entries, {}, &AttributeEntry::lowest_vcn);
  return entries;
}

std::vector<AttributeKey> BaseFileRecord::Keys() const {
  const auto precedes = [this](const AttributeKey& a, const AttributeKey& b) {
    return a.type != b.type ? a.type < b.type : driver_.upcase().Collate(a.name, b.name) < 0;
  };
  std::set<AttributeKey, decltype(precedes)> keys(precedes);
  for (const auto& [number, segment] : segments_) {
    for (const AttributeEntry& entry : segment.entries) keys.insert(entry.key());
  }
  return {keys.begin(), keys.end()};
}

std::vector<AttributeKey> BaseFileRecord::KeysOf(AttributeType type) const {
  std::vector<AttributeKey> keys;
  for (const auto& [number, segment] : segments_) {
    for (const AttributeEntry& entry : segment.entries) {
      if (entry.type() == type && std::ranges::find(keys, entry.key()) == keys.end()) {
        keys.push_back(entry.key());
      }
    }
  }
  std::ranges::sort(keys, [this](const AttributeKey& a, const AttributeKey& b) {
    return driver_.upcase().Collate(a.name, b.name) < 0;
  });
  return keys;
}

ClusterMap& BaseFileRecord::MapOf(const AttributeKey& key) {
  const auto [place, added] = maps_.try_emplace(key);
  if (!added) return place->second;
  ScopeExit forget([&] { maps_.erase(place); });
  ClusterMap& map = place->second;
  const uint32_t volume_clusters = driver_.geometry().cluster_count;
  const ClusterMap::PastVolume past =
      KeepsRestOfDamaged(key) ? ClusterMap::PastVolume::kAsZeros : ClusterMap::PastVolume::kRefuse;
  // Most values have one extent. An append that was cut short may leave a gap after the first: it
  // matters only if the sizes reach into it.
  if (CountEntries(key) == 1) {
    if (const AttributeEntry* only = Find(key)) map.AppendExtent(*only, volume_clusters, past);
  } else {
    for (const AttributeEntry* extent : EntriesOf(key)) {
      StandInForLost(key, map, extent->lowest_vcn());
      if (extent->lowest_vcn() > map.cluster_count()) break;
      RequireSound(extent->lowest_vcn() == map.cluster_count());
      map.AppendExtent(*extent, volume_clusters, past);
    }
    // The clusters that the sizes name past the last extent that is read, which no lost extent
    // may hold more of than the volume has.
    if (const AttributeEntry* first = Find(key); first && !first->resident()) {
      const uint64_t named = first->extent().allocated_size / driver_.geometry().cluster_size;
      StandInForLost(key, map, std::min(named, map.cluster_count() + volume_clusters));
    }
  }
  if (number_ != kMftRecord) RequireClearOfSystemFiles(key, map);
  forget.Dismiss();
  return map;
}

void BaseFileRecord::StandInForLost(const AttributeKey& key, ClusterMap& map, uint64_t end) const {
  if (lost_extents_.empty() || key != AttributeKey{AttributeType::kData}) return;
  // Only a user's file is read around what it lost; any other is refused whole.
  RequireSound(KeepsRestOfDamaged(key));
  for (auto lost = lost_extents_.find(map.cluster_count());
       lost != lost_extents_.end() && lost->first == map.cluster_count() && lost->first < end;
       lost = lost_extents_.find(map.cluster_count())) {
    const auto next = std::next(lost);
    const uint64_t until = next == lost_extents_.end() ? end : std::min(next->first, end);
    map.AppendLost(until - map.cluster_count(), lost->second);
  }
}

namespace {

bool IsUsersData(uint32_t number, const AttributeKey& key) {
  return number >= kFirstUserRecord && key.type == AttributeType::kData && key.name.empty();
}

}  // namespace

bool BaseFileRecord::KeepsRestOfDamaged(const AttributeKey& key) const {
  if (!IsUsersData(number_, key)) return false;
  const AttributeEntry* first = Find(key);
  return first && !first->resident() &&
         (first->header().flags & AttributeHeader::kCompressionMask) == 0;
}

bool BaseFileRecord::KeepsRestOfDamagedUnits(const AttributeKey& key) const {
  if (!IsUsersData(number_, key)) return false;
  const AttributeEntry* first = Find(key);
  return first && !first->resident() &&
         (first->header().flags & AttributeHeader::kCompressionMask) != 0;
}

void BaseFileRecord::RequireClearOfSystemFiles(const AttributeKey& key, const ClusterMap& map) {
  const std::shared_ptr<BaseFileRecord>& mft = driver_.mft().record();
  if (!mft || mft.get() == this) return;
  // A user's data there is kept as read: the listings name it with the MFT as the other owner of
  // those clusters (see ClusterClaims), and a change, which checks every run first, is refused.
  // Any other value would be taken apart as a structure of its own.
  if (!IsUsersData(number_, key) &&
      map.SharesClustersWith(mft->MapOf(AttributeKey{AttributeType::kData}))) {
    throw Common::Error(FileError::kDamaged, CatalogueText(texts::kRunsIntoMftRecords));
  }
  // The system files read these maps themselves as the driver opens them.
  if (number_ < kFirstUserRecord) return;
  if (const std::optional<std::u16string_view> owner = driver_.SystemFileSharing(map)) {
    throw Common::Error(
        FileError::kDamaged,
        Processor::format_message(CatalogueText(texts::kRunsIntoSystemFile), std::u16string(*owner))
            .View());
  }
}

ClusterRuns BaseFileRecord::AllRuns() const {
  // Those of a lost record are not known, and a file that names one is never deleted.
  RequireSound(lost_segments_.empty());
  ClusterRuns runs;
  for (const auto& [number, segment] : segments_) {
    for (const AttributeEntry& entry : segment.entries) {
      if (!entry.resident()) AppendAll(runs, entry.Runs(driver_.geometry().cluster_count));
    }
  }
  return runs;
}

const RecordSegment& BaseFileRecord::SegmentOf(const AttributeEntry& entry) const {
  for (const auto& [number, segment] : segments_) {
    for (const AttributeEntry& own : segment.entries) {
      if (&own == &entry) return segment;
    }
  }
  throw Common::Error(FileError::kDamaged);
}

void BaseFileRecord::Change(const std::function<void()>& action, Store store) {
  if (transaction_) return action();
  // Its list would be written without the names that it lost; a record that names another as its
  // base is damaged, and the walks that check a volume before its changes take it for an extension;
  // one whose header describes its update sequence wrongly would be stored by that header.
  RequireSound(lost_segments_.empty() && !NamesOtherBase() && !misplaced_sequence());
  driver_.PrepareWrite();
  units_judged_ = {};
  const NTFSDriver::ChangeScope scope(driver_);
  transaction_.emplace(Transaction{});
  ScopeExit roll_back([this] { RollBack(); });
  action();
  Settle();
  roll_back.Dismiss();
  transaction_->backlog.in_stages = store == Store::kAtWriteBack;
  backlog_.Add(std::move(transaction_->backlog));
  transaction_.reset();
  if (store == Store::kNow) WriteBack();
}

void BaseFileRecord::RollBack() noexcept {
  Transaction undone = std::move(*transaction_);
  transaction_.reset();
  ForgetPlaces();
  maps_.clear();
  units_judged_ = {};
  std::vector<uint32_t> new_records;
  for (auto& [number, original] : undone.originals) {
    if (original) {
      segments_.insert_or_assign(number, std::move(*original));
    } else {
      segments_.erase(number);
      new_records.push_back(number);
    }
  }
  driver_.KeepingErrors([&] {
    driver_.GiveBackClusters(undone.taken_clusters);
    for (const uint32_t number : new_records) {
      driver_.mft().FreeRecord(number, Mft::Freed::kNeverStored);
    }
  });
}

void BaseFileRecord::Backlog::Add(Backlog later) {
  for (const uint32_t number : later.segments) stored.erase(number);
  stored.merge(later.stored);
  segments.merge(later.segments);
  new_segments.merge(later.new_segments);
  in_stages |= later.in_stages;
  cuts_short |= later.cuts_short;
  list_moved |= later.list_moved;
  if (later.list) {
    list = std::move(later.list);
    list_stored = later.list_stored;
  }
  AppendAll(released_clusters, later.released_clusters);
  AppendAll(released_records, later.released_records);
}

bool BaseFileRecord::HasWaitingChanges() const {
  return !backlog_.segments.empty() || backlog_.list || !backlog_.released_clusters.empty() ||
         !backlog_.released_records.empty();
}

void BaseFileRecord::WriteBack() {
  driver_.WithoutWayBack([this] { StoreBacklog(std::exchange(backlog_, {})); });
}

// A new extension record reaches the medium ahead of the base record that lists it: within one
// order of the cache records go in the order of their sectors, so that a cut could leave the base
// naming a record not yet written, which other readers refuse. Until the base lists it, no reader
// takes it for a part of the file. A list that moved into clusters that no base on the medium
// names goes with them, for the same reason. They go in an order of the cache ahead of the records,
// which a later change of them in the same write-back keeps. A change of the file's names stores
// them in a write-back of their own before its index entries go into the cache; any other change
// stores them with the rest, for a flush in the middle of an index's change would store the root
// that names blocks which that change then rewrites in place. The MFT's records keep an order of
// their own.
bool BaseFileRecord::StoreAhead(Backlog& backlog, bool own_write_back) {
  const BlockCache::OrderScope ahead(driver_.cache(), StructureOrder::kRecordTable);
  bool written = false;
  if (backlog.list && backlog.list_moved && !backlog.list_stored) {
    driver_.io().Write(MapOf({AttributeType::kAttributeList}), 0, *backlog.list);
    backlog.list_stored = true;
    written = true;
  }
  for (const uint32_t number : backlog.new_segments) {
    const auto found = segments_.find(number);
    if (number == number_ || number_ == kMftRecord || backlog.stored.contains(number) ||
        found == segments_.end()) {
      continue;
    }
    driver_.mft().WriteSegment(found->second);
    backlog.stored.insert(number);
    written = true;
  }
  if (written && own_write_back) ThrowIfError(driver_.cache().Flush());
  return written;
}

// Nothing is named before it is stored: further extents come first, then the list, then the base
// record with the length of the list, and last the record that holds the size of the contents. A
// change that cuts extents short goes the other way round, each step written out before the next:
// new records first, then the size, then the list and the base record, which stop naming what was
// dropped, and only then the records that held it, so that no size reaches beyond the runs that
// are named. New records and a list that moved go ahead of all (see StoreAhead), and are not
// written again.
void BaseFileRecord::StoreSegments(Backlog& backlog) {
  bool stage_has_writes = StoreAhead(backlog, false);
  const auto end_stage = [&] {
    if (std::exchange(stage_has_writes, false) && (backlog.in_stages || backlog.cuts_short)) {
      ThrowIfError(driver_.cache().Flush());
    }
  };
  const auto write = [&](uint32_t number) {
    const auto found = segments_.find(number);
    if (found == segments_.end() || backlog.stored.contains(number)) return;
    driver_.mft().WriteSegment(found->second);
    stage_has_writes = true;
  };
  const auto write_list = [&] {
    if (!backlog.list || backlog.list_stored) return;
    end_stage();
    driver_.io().Write(MapOf({AttributeType::kAttributeList}), 0, *backlog.list);
    stage_has_writes = true;
  };
  const auto write_base = [&](uint32_t last) {
    if (last == number_ || !backlog.segments.contains(number_)) return;
    end_stage();
    write(number_);
  };

  const AttributeEntry* contents = Find({AttributeType::kData});
  uint32_t last = contents ? SegmentOf(*contents).number() : number_;
  if (backlog.new_segments.contains(last)) last = number_;
  if (backlog.cuts_short) {
    const auto dropping = [&](uint32_t number) {
      return number != number_ && number != last && !backlog.new_segments.contains(number);
    };
    for (const uint32_t number : backlog.new_segments) {
      if (number != number_) write(number);
    }
    if (backlog.segments.contains(last)) {
      end_stage();
      write(last);
    }
    write_list();
    write_base(last);
    if (!backlog.released_records.empty() || std::ranges::any_of(backlog.segments, dropping)) {
      end_stage();
    }
    for (const uint32_t number : backlog.segments) {
      if (dropping(number)) write(number);
    }
    return;
  }
  for (const uint32_t number : backlog.segments) {
    if (number != number_ && number != last) write(number);
  }
  write_list();
  write_base(last);
  if (backlog.segments.contains(last)) {
    end_stage();
    write(last);
  }
}

void BaseFileRecord::StoreBacklog(Backlog backlog) {
  StoreSegments(backlog);
  if (backlog.list_moved) driver_.NoteMovedList(*this);
  for (const uint32_t number : backlog.released_records) {
    driver_.mft().FreeRecord(number, Mft::Freed::kNamed);
  }
  driver_.FreeClusters(backlog.released_clusters);
}

// The index entries that named the file reach the medium first, then its records without names
// and marked free, and only then the bitmaps that give away the records and the clusters: a write
// that fails on the way leaves at worst space that nothing uses, never an entry or a record on free
// space, nor an entry of a record without names.
void BaseFileRecord::DeleteFile() {
  RequireSound(lost_segments_.empty());
  if (driver_.cache().Flush()) return;
  WriteBack();
  const ClusterRuns runs = AllRuns();
  for (const auto& [number, segment] : segments_) driver_.mft().RetireRecord(number);
  if (driver_.cache().Flush()) return;
  // The medium holds the records marked free, and nothing that names them.
  for (const auto& [number, segment] : segments_) {
    driver_.mft().ReleaseRecord(number, Mft::Freed::kNeverStored);
  }
  driver_.FreeClusters(runs);
}

RecordSegment& BaseFileRecord::EditSegment(uint32_t number) {
  RecordSegment& segment = segments_.at(number);
  ForgetPlaces();
  transaction_.value().originals.try_emplace(number, segment);
  transaction_->backlog.segments.insert(number);
  transaction_->backlog.stored.erase(number);
  return segment;
}

AttributeEntry& BaseFileRecord::Edit(const AttributeEntry& entry) {
  auto& entries = EditSegment(SegmentOf(entry).number()).entries;
  return entries[&entry - entries.data()];
}

void BaseFileRecord::Insert(AttributeEntry entry) {
  EditSegment(number_).Insert(std::move(entry), driver_.upcase());
  transaction_->list_is_stale = true;
}

void BaseFileRecord::Erase(const AttributeEntry& entry) {
  auto& entries = EditSegment(SegmentOf(entry).number()).entries;
  entries.erase(entries.begin() + (&entry - entries.data()));
  transaction_->list_is_stale = true;
}

ClusterRuns BaseFileRecord::TakeClusters(uint64_t count, uint64_t vcn,
                                         std::optional<uint64_t> after) {
  ClusterRuns runs = driver_.AllocateClusters(count, vcn, after);
  AppendAll(transaction_.value().taken_clusters, runs);
  return runs;
}

void BaseFileRecord::ReleaseClusters(std::span<const ClusterRun> runs) {
  GiveUpClusters(runs);
  transaction_->backlog.cuts_short = true;
}

void BaseFileRecord::GiveUpClusters(std::span<const ClusterRun> runs) {
  AppendAll(transaction_.value().backlog.released_clusters, runs);
}

}  // namespace ntfs
