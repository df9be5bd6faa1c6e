// The stored data of one item, as backup streams or as a plain file.
#pragma once

#include "files/layer/backup_stream.h"
#include "imaging/archive/item.h"
#include "imaging/archive/reader.h"

namespace Archive {

// The steps through a data region; they throw. The first leaves the reader behind the identifier.
void OpenDataRegion(Reader& reader, const Item& item);
std::optional<BackupStreamKind> NextEntryStream(Reader& reader);

// Has the reader to itself for as long as it lives, and outlives its streams.
class DataReader : public file_backup_reader {
 public:
  // Throws when the item's data region does not open.
  static std::unique_ptr<DataReader> Open(Reader& reader, const Item& item);

  std::unique_ptr<i_file> NextStream(BackupStreamKind& kind) final;

 protected:
  DataReader(Reader& reader, const Item& item) : reader_(reader) { OpenDataRegion(reader, item); }
  // For streams that are read from elsewhere.
  struct Unopened {};
  static constexpr Unopened kUnopened{};
  DataReader(Reader& reader, Unopened) : reader_(reader) {}

  // They throw.
  virtual std::optional<BackupStreamKind> OpenStream() { return NextEntryStream(reader_); }
  virtual size_t ReadStream(ByteSpan buffer) { return reader_.Read(buffer); }

  Reader& reader_;

 private:
  class Stream;

  bool ended_ = false;
};

// The bytes of a file item. Null, with `error` set, on failure; kEndOfFile means that it has none.
std::unique_ptr<i_file> OpenItemData(ri_file& archive, const Item& item, ErrorRef& error);

}  // namespace Archive
