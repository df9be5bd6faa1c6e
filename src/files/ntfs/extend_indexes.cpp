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
  // The folder of the indexes names them: where its record cannot be read, or its own index of
  // names makes no sense, the volume is read without all of them, and named so.
  std::optional<DirectoryEntry> object_ids;
  std::optional<DirectoryEntry> reparse_points;
  std::optional<DirectoryEntry> quotas;
  read_record(kExtendRecord, u"$Extend", Without::kIndex, [&] {
    NameIndex names(driver.records().OpenRecord(kExtendRecord));
    object_ids = names.Find(u"$ObjId");
    reparse_points = names.Find(u"$Reparse");
    quotas = names.Find(u"$Quota");
  });
  // Each index only lists what the files' own records hold: a lost one costs no file.
  if (object_ids) {
    read_record(object_ids->file.record, u"$ObjId", Without::kIndex, [&] {
      object_ids_.emplace(driver.records().OpenRecord(object_ids->file), u"$O",
                          Collation::kNumbers);
    });
  }
  if (reparse_points) {
    read_record(reparse_points->file.record, u"$Reparse", Without::kIndex, [&] {
      reparse_points_.emplace(driver.records().OpenRecord(reparse_points->file), u"$R",
                              Collation::kNumbers);
    });
  }
  if (quotas) {
    read_record(quotas->file.record, u"$Quota", Without::kQuotas,
                [&] { driver.records().OpenRecord(quotas->file); });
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
