#include "files/ntfs/base_file_record.h"

#include "files/ntfs/attribute.h"
#include "files/ntfs/damage.h"
#include "files/ntfs/ntfs_driver.h"
#include "runtime/base/scope_exit.h"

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

}  // namespace

BaseFileRecord::BaseFileRecord(NTFSDriver& driver, RecordSegment base)
    : driver_(driver), number_(base.number()) {
  RequireSound(base.header().base.IsNull());
  segments_.emplace(number_, std::move(base));
}

void BaseFileRecord::LoadExtensions() {
  const auto list = Attribute::Find(*this, {AttributeType::kAttributeList});
  if (!list) return;
  RequireSound(list->GetDataSize() != 0);
  for (const AttributeListEntry& listed :
       ParseAttributeList(list->ReadAll(kLargestAttributeList))) {
    if (!segments_.contains(listed.segment.record)) LoadExtension(listed.segment);
    RequireSound(Holds(segments_.at(listed.segment.record), listed));
  }
}

void BaseFileRecord::LoadExtension(const FileReference& reference) {
  RecordSegment segment = driver_.mft().ReadSegment(reference.record);
  RequireSound(segment.reference() == reference && segment.header().base == GetFileReference());
  segments_.emplace(segment.number(), std::move(segment));
  maps_.clear();
}

size_t BaseFileRecord::MaxAttributeSpace() const {
  return RecordSegment::MaxAttributeSpace(driver_.geometry().record_size);
}

const AttributeEntry* BaseFileRecord::Find(const AttributeKey& key) const {
  for (const auto& [number, segment] : segments_) {
    for (const AttributeEntry& entry : segment.entries) {
      if (entry.key() == key && entry.lowest_vcn() == 0) return &entry;
    }
  }
  return nullptr;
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

ClusterMap& BaseFileRecord::MapOf(const AttributeKey& key) {
  if (const auto known = maps_.find(key); known != maps_.end()) return known->second;
  ClusterMap map;
  for (const AttributeEntry* extent : EntriesOf(key)) {
    RequireSound(extent->lowest_vcn() == map.cluster_count());
    map.Append(extent->Runs(driver_.geometry().cluster_count));
  }
  return maps_[key] = std::move(map);
}

ClusterRuns BaseFileRecord::AllRuns() const {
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
  driver_.PrepareWrite();
  transaction_.emplace();
  ScopeExit roll_back([this] { RollBack(); });
  action();
  Settle();
  roll_back.Dismiss();
  backlog_.Add(std::move(transaction_->backlog));
  transaction_.reset();
  if (store == Store::kNow) WriteBack();
}

void BaseFileRecord::RollBack() noexcept {
  Transaction undone = std::move(*transaction_);
  transaction_.reset();
  maps_.clear();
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
    driver_.FreeClusters(undone.taken_clusters);
    for (const uint32_t number : new_records) driver_.mft().FreeRecord(number);
  });
}

void BaseFileRecord::Backlog::Add(Backlog later) {
  segments.merge(later.segments);
  if (later.list) list = std::move(later.list);
  AppendAll(released_clusters, later.released_clusters);
  AppendAll(released_records, later.released_records);
}

void BaseFileRecord::WriteBack() {
  driver_.WithoutWayBack([this] { StoreBacklog(std::exchange(backlog_, {})); });
}

void BaseFileRecord::StoreBacklog(const Backlog& backlog) {
  for (const uint32_t number : backlog.segments) {
    const auto found = segments_.find(number);
    if (found != segments_.end()) driver_.mft().WriteSegment(found->second);
  }
  if (backlog.list) driver_.io().Write(MapOf({AttributeType::kAttributeList}), 0, *backlog.list);
  for (const uint32_t number : backlog.released_records) driver_.mft().FreeRecord(number);
  driver_.FreeClusters(backlog.released_clusters);
}

void BaseFileRecord::DeleteFile() {
  WriteBack();
  const ClusterRuns runs = AllRuns();
  for (const auto& [number, segment] : segments_) driver_.mft().FreeRecord(number);
  driver_.FreeClusters(runs);
}

RecordSegment& BaseFileRecord::EditSegment(uint32_t number) {
  RecordSegment& segment = segments_.at(number);
  transaction_.value().originals.try_emplace(number, segment);
  transaction_->backlog.segments.insert(number);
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

ClusterRuns BaseFileRecord::TakeClusters(uint64_t count) {
  ClusterRuns runs = driver_.AllocateClusters(count);
  AppendAll(transaction_.value().taken_clusters, runs);
  return runs;
}

void BaseFileRecord::ReleaseClusters(std::span<const ClusterRun> runs) {
  AppendAll(transaction_.value().backlog.released_clusters, runs);
}

}  // namespace ntfs
