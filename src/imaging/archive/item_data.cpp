#include "imaging/archive/item_data.h"

#include "files/layer/backup_data.h"
#include "imaging/archive/errors.h"
#include "imaging/archive/split_file.h"

namespace Archive {

namespace {

class BackupStreamData final : public i_file {
 public:
  BackupStreamData(ri_file& archive, const Item& item)
      : reader_(archive), records_(DataReader::Open(reader_, item)) {
    ErrorRef error;
    data_ = OpenBackedUpData(*records_, error);
    ThrowIfError(error);
  }

  size_t Read(ByteSpan buffer) override {
    const size_t count = data_->Read(buffer);
    SetError(data_->last_error());
    return count;
  }

 private:
  Reader reader_;
  const std::unique_ptr<DataReader> records_;
  std::unique_ptr<i_file> data_;
};

}  // namespace

void OpenDataRegion(Reader& reader, const Item& item) {
  reader.Seek(item.data_start, item.data_length);
  if (reader.OpenData() != StreamKind::kIdentifier) ThrowDamagedData();
  reader.Finish();
}

std::optional<BackupStreamKind> NextEntryStream(Reader& reader) {
  const std::optional<StreamKind> kind = reader.OpenData();
  if (kind && IsEntryStream(*kind)) return static_cast<BackupStreamKind>(*kind);
  // No check value covers a kind byte, and a wrong one here would cut the entry short unnoticed.
  // Where the tree gives the region's length, the entry ends only there; only a region without one
  // ends at the next point's or item's first stream.
  if (kind && (*kind > StreamKind::kIdentifier || reader.Bounded())) ThrowDamagedData();
  return std::nullopt;
}

// An error stays in the reader too, so that a consumer that passes over it cannot go on.
class DataReader::Stream final : public i_file {
 public:
  explicit Stream(DataReader& owner) : owner_(owner) {}

  size_t Read(ByteSpan buffer) override {
    size_t count = 0;
    if (owner_.ok()) owner_.SetError(ReturningErrors([&] { count = owner_.ReadStream(buffer); }));
    SetError(owner_.last_error());
    return count;
  }

 private:
  DataReader& owner_;
};

std::unique_ptr<DataReader> DataReader::Open(Reader& reader, const Item& item) {
  if (item.state == ItemState::kSplit) return std::make_unique<SplitFileReader>(reader, item);
  return std::unique_ptr<DataReader>(new DataReader(reader, item));
}

std::unique_ptr<i_file> DataReader::NextStream(BackupStreamKind& kind) {
  std::optional<BackupStreamKind> next;
  if (ok() && !ended_) SetError(ReturningErrors([&] { next = OpenStream(); }));
  ended_ = !next;
  if (ended_) return nullptr;
  kind = *next;
  return std::make_unique<Stream>(*this);
}

std::unique_ptr<i_file> OpenItemData(ri_file& archive, const Item& item, ErrorRef& error) {
  return ResultOr(error, [&] { return std::make_unique<BackupStreamData>(archive, item); });
}

}  // namespace Archive
