#include "files/ntfs/file_record_cache.h"

#include "files/driver/record_reads.h"
#include "files/ntfs/damage.h"
#include "files/ntfs/ntfs_driver.h"
#include "framework/text/format_message.h"
#include "runtime/catalogue/text.h"
#include "texts/file_errors.h"

namespace ntfs {

RecordPtr FileRecordCache::OpenRecord(uint32_t number) {
  if (number == kMftRecord) return driver_.mft().record();
  if (std::weak_ptr<BaseFileRecord>* known = open_.Find(number)) return known->lock();
  auto open = std::make_shared<Open>(driver_, driver_.mft().ReadSegment(number));
  open->record.LoadExtensions();
  const BaseFileRecord& record = open->record;
  // A file whose list places its names in a record that is lost is still named by its folders.
  RequireSound(record.header().link_count != 0 &&
               (record.Find({AttributeType::kFileName}) || record.LostNames()));
  RecordPtr shared = Share(std::move(open));
  if (keeps_) {
    if (kept_.size() < kKeptRecords) {
      kept_.push_back(shared);
    } else {
      // The one let go may end here, which needs the ring as it is.
      RecordPtr dropped = std::exchange(kept_[next_kept_], shared);
      next_kept_ = (next_kept_ + 1) % kKeptRecords;
    }
  }
  return shared;
}

void FileRecordCache::StopKeeping() {
  keeps_ = false;
  // Their ends may open records, which are then not kept.
  std::vector<RecordPtr> dropped = std::exchange(kept_, {});
  next_kept_ = 0;
}

RecordPtr FileRecordCache::OpenRecord(const FileReference& reference) {
  RecordPtr record = OpenRecord(reference.record);
  // Old systems left the sequence number of some references 0.
  RequireSound(reference.record_high == 0 &&
               (reference.sequence == 0 || reference == record->GetFileReference()));
  return record;
}

namespace {

template <class Open>
RecordPtr NamingFailure(NTFSDriver& driver, uint32_t number, const Open& open) {
  try {
    return open();
  } catch (const Common::Error& error) {
    // A read that failed keeps the disk's failure as its cause.
    const bool read = error.Is(FileError::kRead);
    if (!(read || error.Is(FileError::kDamaged)) || !error.GetText().isEmpty() ||
        (error.Cause() && !read)) {
      throw;
    }
    const bool unread = read || driver.mft().ReadFailed(number);
    const ErrorRef reason =
        make_error_wtext(
            read ? FileError::kRead : FileError::kDamaged,
            Processor::format_message(
                CatalogueText(unread ? texts::kFileRecordUnread : texts::kFileRecordDamaged),
                uint64_t{number}))
            .CausedBy(error.Cause());
    // Where the user passed its sectors over at the disk's question, that answer stands for the
    // record.
    throw Common::Error(unread && driver.mft().PassedOver(number) ? PassedOverAtItsQuestion(reason)
                                                                  : reason);
  }
}

}  // namespace

RecordPtr FileRecordCache::OpenNamed(uint32_t number) {
  return NamingFailure(driver_, number, [&] { return OpenRecord(number); });
}

RecordPtr FileRecordCache::OpenNamed(const FileReference& reference) {
  return NamingFailure(driver_, reference.record, [&] { return OpenRecord(reference); });
}

RecordPtr FileRecordCache::CreateRecord() {
  driver_.PrepareWrite();
  return Share(std::make_shared<Open>(driver_, driver_.mft().AllocateRecord()));
}

bool FileRecordCache::StoreWaitingChanges() {
  std::vector<RecordPtr> waiting;
  open_.ForEach([&](uint32_t /*number*/, const std::weak_ptr<BaseFileRecord>& open) {
    if (RecordPtr record = open.lock(); record && record->HasWaitingChanges()) {
      waiting.push_back(std::move(record));
    }
  });
  // In the order of their numbers, as they have always gone.
  std::ranges::sort(waiting, {}, &BaseFileRecord::number);
  if (const RecordPtr mft = driver_.mft().record(); mft && mft->HasWaitingChanges()) {
    waiting.push_back(mft);
  }
  if (std::ranges::any_of(waiting, &BaseFileRecord::InChange)) return false;
  for (const RecordPtr& record : waiting) record->WriteBack();
  return true;
}

FileRecordCache::Open::~Open() {
  if (!cache) return;
  cache->open_.Erase(record.number());
  cache->driver_.KeepingErrors([&] { cache->CloseRecord(record); });
}

RecordPtr FileRecordCache::Share(std::shared_ptr<Open> open) {
  open->cache = this;
  BaseFileRecord* record = &open->record;
  RecordPtr shared(std::move(open), record);
  open_.Put(shared->number(), shared);
  return shared;
}

void FileRecordCache::CloseRecord(BaseFileRecord& record) {
  // Such a record is never changed, nor taken for one whose last name went.
  if (record.Find({AttributeType::kFileName}) || record.LostNames()) {
    // Most records were only read.
    if (record.HasWaitingChanges()) record.WriteBack();
    return;
  }
  driver_.extend_indexes().RemoveFile(record);
  record.DeleteFile();
}

}  // namespace ntfs
