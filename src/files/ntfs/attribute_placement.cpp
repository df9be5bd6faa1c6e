// How the attributes of a file are fitted into its records. Room is made by the first of these that
// helps: a large value moves into clusters, a large extent moves into a record of its own, or the
// second half of the entries moves into a new record.

#include "files/ntfs/attribute.h"
#include "files/ntfs/base_file_record.h"
#include "files/ntfs/nonres_attribute.h"
#include "files/ntfs/ntfs_driver.h"
#include "runtime/base/arithmetic.h"

namespace ntfs {
namespace {

constexpr size_t kCandidatesForMoving = 3;

std::vector<const AttributeEntry*> LongestEntries(const RecordSegment& segment) {
  std::vector<const AttributeEntry*> entries;
  for (const AttributeEntry& entry : segment.entries) entries.push_back(&entry);
  std::ranges::stable_sort(entries, std::greater(), &AttributeEntry::size);
  entries.resize(std::min(entries.size(), kCandidatesForMoving));
  return entries;
}

// Whether a value of the same length differs from the stored one in one sector at most.
bool ChangesOneSector(ConstByteSpan stored, ConstByteSpan value, size_t sector_size) {
  if (stored.size() != value.size()) return false;
  const size_t first =
      std::mismatch(stored.begin(), stored.end(), value.begin()).first - stored.begin();
  if (first == stored.size()) return true;
  const size_t behind =
      std::mismatch(stored.rbegin(), stored.rend(), value.rbegin()).first - stored.rbegin();
  return first / sector_size == (stored.size() - 1 - behind) / sector_size;
}

}  // namespace

bool BaseFileRecord::IsMovable(const AttributeEntry& entry) const {
  return entry.size() >= driver_.geometry().record_size * 5 / 16 ||
         entry.type() == AttributeType::kAttributeList;
}

void BaseFileRecord::Settle() {
  for (;;) {
    if (SettleOneSegment()) continue;
    if (!transaction_->list_is_stale) return;
    UpdateList();
    transaction_->list_is_stale = false;
  }
}

bool BaseFileRecord::SettleOneSegment() {
  // What follows moves entries between records and drops empty ones.
  ForgetPlaces();
  for (const uint32_t number : transaction_.value().backlog.segments) {
    const auto found = segments_.find(number);
    if (found == segments_.end()) continue;
    if (found->second.room() < 0) {
      MakeRoom(found->second);
      return true;
    }
    if (found->second.entries.empty() && number != number_) {
      segments_.erase(found);
      transaction_->backlog.released_records.push_back(number);
      return true;
    }
  }
  return false;
}

void BaseFileRecord::MakeRoom(RecordSegment& segment) {
  for (const AttributeEntry* entry : LongestEntries(segment)) {
    if (!IsMovable(*entry)) continue;
    if (!entry->resident()) {
      if (MoveAttributeOut(segment, *entry)) return;
    } else if (driver_.definitions().MayBeNonResident(entry->type())) {
      return NonresAttribute::Convert(*this, entry->key());
    }
  }
  MoveTailOut(segment);
}

bool BaseFileRecord::MoveAttributeOut(RecordSegment& segment, const AttributeEntry& entry) {
  if (entry.type() == AttributeType::kAttributeList || segment.entries.size() == 1) return false;
  if (number_ == kMftRecord && entry.type() == AttributeType::kData) return SplitMftData(entry);
  MoveToNewRecord({entry});
  Erase(entry);
  return true;
}

// The MFT is read through its own runs. Those of the system records stay in the base record, and
// the others go into a system record, the only place that can be found without them. A later
// extent of the base record moves whole into the spare: a new record, which is stored ahead of
// the base record that names it, so that the two never disagree on the medium.
bool BaseFileRecord::SplitMftData(const AttributeEntry& entry) {
  if (entry.lowest_vcn() != 0) {
    MoveToNewRecord({entry});
    Erase(entry);
    return true;
  }
  if (segments_.contains(kMftExtensionRecord) || EntriesOf(entry.key()).size() != 1) return false;
  const VolumeGeometry& geometry = driver_.geometry();
  const uint64_t kept =
      DivideRoundingUp(kFirstUserRecord * geometry.record_size, geometry.cluster_size);
  const ClusterMap& map = MapOf(entry.key());
  if (map.cluster_count() <= kept) return false;

  AttributeEntry rest = AttributeEntry::MakeExtent(entry.key(), kept);
  rest.SetRuns(map.Slice(kept, map.cluster_count()));
  Edit(entry).SetRuns(map.Slice(0, kept));
  AddExtension(driver_.mft().ReuseSystemRecord(kMftExtensionRecord), {std::move(rest)});
  return true;
}

void BaseFileRecord::MoveTailOut(RecordSegment& segment) {
  auto& entries = segment.entries;
  const size_t target = segment.used() / 2;
  size_t end = segment.header().first_attribute;
  auto split = entries.begin();
  for (; split != entries.end(); ++split) {
    end += split->size();
    const bool may_move = split != entries.begin() && split->type() > AttributeType::kAttributeList;
    if (may_move && (end >= target || std::next(split) == entries.end())) break;
  }
  if (split == entries.end() || number_ == kMftRecord) throw Common::Error(FileError::kDiskFull);
  MoveToNewRecord({split, entries.end()});
  entries.erase(split, entries.end());
  ForgetPlaces();
}

void BaseFileRecord::MoveToNewRecord(std::vector<AttributeEntry> entries) {
  Mft& mft = driver_.mft();
  AddExtension(number_ == kMftRecord ? mft.TakeSpareRecord() : mft.AllocateRecord(),
               std::move(entries));
}

void BaseFileRecord::AddExtension(RecordSegment segment, std::vector<AttributeEntry> entries) {
  segment.header().base = GetFileReference();
  for (AttributeEntry& entry : entries) {
    entry.header().id = segment.header().next_attribute_id;
    ++segment.header().next_attribute_id;
  }
  segment.entries = std::move(entries);

  const uint32_t number = segment.number();
  transaction_.value().originals.emplace(number, std::nullopt);
  transaction_->backlog.segments.insert(number);
  transaction_->backlog.new_segments.insert(number);
  transaction_->list_is_stale = true;
  ForgetPlaces();
  segments_.emplace(number, std::move(segment));
}

// A list in clusters is not rewritten where a base record on the medium may name it: a cut between
// the two writes would leave that record a list of the other length, without the entries behind
// it or with parts of the old ones there. The new value goes into other clusters, which the base
// names only once they are stored (see StoreAhead), and the old ones wait behind it for the next
// change, so that a full volume keeps its lists too.
void BaseFileRecord::UpdateList() {
  const AttributeKey key{AttributeType::kAttributeList};
  if (segments_.size() == 1 && !Find(key)) return;
  Bytes list = MakeAttributeList(segments_, driver_.upcase());
  if (list.size() > kLargestAttributeList) throw Common::Error(FileError::kDiskFull);

  Backlog& backlog = transaction_.value().backlog;
  const Attribute attribute = Attribute::FindOrCreate(*this, key);
  if (attribute.IsResident()) {
    attribute.Replace(list);
    // Where it has just moved into clusters, nothing on the medium names them.
    backlog.list_moved |= !attribute.IsResident();
  } else {
    const ListPlace place = PlaceOfList(list);
    NonresAttribute clusters(*this, key);
    if (place == ListPlace::kBehind || place == ListPlace::kElsewhere) {
      clusters.MoveToOtherClusters(list.size(), place == ListPlace::kBehind);
    }
    clusters.SetSize(list.size(), NonresAttribute::Surplus::kKeep);
    backlog.list_moved |= place != ListPlace::kInPlace;
  }
  // Also when the value has just moved into clusters: it must replace an older one that waits.
  if (!attribute.IsResident()) backlog.list = std::move(list);
}

// kInPlace where the list keeps its length and changes in one sector, which the medium writes
// whole; kUnnamed where it moved in a change that is not stored yet, so that nothing on the medium
// names its clusters. The clusters behind the value held the one before, which a base record on
// the medium may name until the cache settles after the list moved (see NoteMovedList); where
// they may, the list goes elsewhere.
BaseFileRecord::ListPlace BaseFileRecord::PlaceOfList(ConstByteSpan list) {
  const NonresAttribute clusters(*this, {AttributeType::kAttributeList});
  if (backlog_.list_moved || transaction_.value().backlog.list_moved) {
    const uint64_t cluster_size = driver_.geometry().cluster_size;
    const bool fits = DivideRoundingUp(list.size(), cluster_size) <=
                      DivideRoundingUp(clusters.header().data_size.value(), cluster_size);
    return fits ? ListPlace::kUnnamed : ListPlace::kElsewhere;
  }
  Bytes stored(clusters.header().data_size);
  clusters.Read(0, stored);
  if (ChangesOneSector(stored, list, driver_.geometry().sector_size)) return ListPlace::kInPlace;
  return driver_.ListMovedUnsettled(*this) ? ListPlace::kElsewhere : ListPlace::kBehind;
}

}  // namespace ntfs
