#include "files/ntfs/extend_indexes.h"

#include "files/ntfs/name_index.h"
#include "files/ntfs/ntfs_driver.h"

namespace ntfs {
namespace {

struct ReparseKey {
  le32 tag;
  FileReference file;
};
static_assert(sizeof(ReparseKey) == 12);

template <StoredRecord Record>
std::optional<Record> StartOf(BaseFileRecord& file, AttributeType type) {
  const auto attribute = Attribute::Find(file, {type});
  Record record;
  if (!attribute || attribute->Read(0, WritableBytesOf(record)) != sizeof record) return {};
  return record;
}

void RemoveIfPresent(std::optional<Index>& index, ConstByteSpan key) {
  if (index && index->Find(key)) index->Remove(key);
}

}  // namespace

void ExtendIndexes::Open(NTFSDriver& driver, const ReadRecord& read_record) {
  RecordPtr extend;
  try {
    extend = driver.records().OpenRecord(kExtendRecord);
  } catch (const Common::Error& error) {
    if (error.Is(FileError::kDamaged)) return;
    throw;
  }
  NameIndex names(std::move(extend));
  // Each index only lists what the files' own records hold: a lost one costs no file.
  if (const auto entry = names.Find(u"$ObjId")) {
    read_record(entry->file.record, u"$ObjId", Without::kIndex, [&] {
      object_ids_.emplace(driver.records().OpenRecord(entry->file), u"$O", Collation::kNumbers);
    });
  }
  if (const auto entry = names.Find(u"$Reparse")) {
    read_record(entry->file.record, u"$Reparse", Without::kIndex, [&] {
      reparse_points_.emplace(driver.records().OpenRecord(entry->file), u"$R", Collation::kNumbers);
    });
  }
  if (const auto entry = names.Find(u"$Quota")) {
    read_record(entry->file.record, u"$Quota", Without::kQuotas,
                [&] { driver.records().OpenRecord(entry->file); });
  }
}

void ExtendIndexes::AddReparsePoint(uint32_t tag, const FileReference& file) {
  const ReparseKey key{tag, file};
  if (!reparse_points_ || reparse_points_->Find(BytesOf(key))) return;
  reparse_points_->Insert(IndexItem::ForData(BytesOf(key), {}));
}

void ExtendIndexes::RemoveReparsePoint(BaseFileRecord& file) {
  if (const auto tag = StartOf<le32>(file, AttributeType::kReparsePoint)) {
    RemoveIfPresent(reparse_points_, BytesOf(ReparseKey{*tag, file.GetFileReference()}));
  }
}

void ExtendIndexes::RemoveObjectId(BaseFileRecord& file) {
  if (const auto id = StartOf<ObjectId>(file, AttributeType::kObjectId)) {
    RemoveIfPresent(object_ids_, *id);
  }
}

void ExtendIndexes::RemoveFile(BaseFileRecord& file) {
  RemoveObjectId(file);
  RemoveReparsePoint(file);
}

}  // namespace ntfs
