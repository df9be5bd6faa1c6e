#include "files/driver/entry_streams.h"

#include "files/driver/driver_path.h"
#include "files/driver/entries_ahead.h"
#include "files/driver/references.h"
#include "files/layer/entry_restore.h"
#include "runtime/base/arithmetic.h"
#include "runtime/base/byte_reader.h"
#include "runtime/base/scope_exit.h"

namespace {

constexpr size_t kRestorePieceSize = 256 * kKiB;

using LaterRead = FileSystemDriver::BackupObject::LaterRead;

void ThrowIfCancelled(backup_callback* callback) {
  if (callback && callback->IsCancelled()) throw Common::Error(FileError::kCancelled);
}

// False, having made nothing, for a folder that the driver leaves to the generic producer.
bool OpenProducer(FileSystemDriver& driver, std::u16string_view path, const file_identifier* id,
                  const BackupOptions& options, OpenEntry& entry) {
  MutexGuard guard(driver.mutex());
  if (!id && !driver.CanBackupFolders()) return false;
  entry.parent = driver.ResolvePath(path);
  if (!id) {
    entry.producer = entry.parent->CreateBackupObject(nullptr, options);
    return true;
  }
  const the_identifier* own_id = the_identifier::From(id);
  if (!own_id) throw Common::Error(FileError::kOpen);
  entry.iterator = entry.parent->FindIdentifier(*own_id);

  const EntryKind kind = entry.iterator->GetKind();
  if (kind == EntryKind::kFile) {
    entry.file = std::make_unique<FileSystemDriver::FileReference>(
        driver, entry.parent->OpenFileByIterator(*entry.iterator), FileAccess::kRead, false);
    entry.producer = entry.file->object().CreateBackupObject(options);
  } else if (IsDirectory(kind)) {
    if (!driver.CanBackupFolders()) return false;
    entry.directory = driver.GetDirectoryObject(entry.parent->GetDirId(entry.iterator->GetName()));
    entry.producer = entry.directory->CreateBackupObject(nullptr, options);
  } else {
    entry.producer = entry.parent->CreateBackupObject(entry.iterator.get(), options);
  }
  return true;
}

std::shared_ptr<file_backup_stream::raw_data> GetAlignedBuffer(file_backup_stream& stream,
                                                               size_t size, size_t alignment) {
  auto buffer = stream.GetBuffer(size + alignment - 1);
  if (!buffer) throw Common::Error(FileError::kOutOfMemory);
  const auto address = reinterpret_cast<uintptr_t>(buffer->whole().data());
  buffer->offset = RoundUp(address, alignment) - address;
  buffer->length = size;
  return buffer;
}

// Hands the reads of the producer's next piece over to the stream, where both can, and answers
// its size; 0 where the piece must be produced here. Each read that fails on the other thread is
// made again under the driver's mutex, before the stream is closed.
size_t HandOverPiece(FileSystemDriver& driver, FileSystemDriver::BackupObject& producer,
                     file_backup_stream& stream, std::vector<LaterRead>& reads) {
  if (!stream.TakesLaterReads()) return 0;
  uint64_t position = 0;
  reads.clear();
  {
    MutexGuard guard(driver.mutex());
    if (!producer.HandOver(reads, position)) return 0;
  }
  size_t size = 0;
  for (const LaterRead& read : reads) {
    stream.WriteLater(
        read.size, read.from,
        [&driver, &producer, start = position + size](uint64_t offset, ByteSpan room) {
          MutexGuard guard(driver.mutex());
          producer.ReadAgain(start + offset, room);
        });
    ThrowIfFailed(stream);
    size += read.size;
  }
  return size;
}

// Writes pieces for as long as the producer stays with its present kind of stream.
void ProduceStream(FileSystemDriver& driver, FileSystemDriver::BackupObject& producer,
                   const BackupContext& context, uint64_t& total) {
  const BackupStreamKind kind = producer.kind();
  ThrowIfCancelled(context.callback);
  const auto stream = context.writer->CreateStream(kind);
  ThrowIfFailed(*context.writer);
  if (!stream) throw Common::Error(FileError::kWrite);

  std::vector<LaterRead> reads;
  while (producer.kind() == kind) {
    ThrowIfCancelled(context.callback);
    if (const size_t handed_over = HandOverPiece(driver, producer, *stream, reads)) {
      total += handed_over;
      if (context.callback) context.callback->Progress(total);
      continue;
    }
    auto buffer = GetAlignedBuffer(*stream, producer.chunk_size(), producer.alignment());
    {
      MutexGuard guard(driver.mutex());
      buffer->length = producer.Produce(buffer->valid());
    }
    if (buffer->length == 0) continue;
    total += buffer->length;
    stream->WriteBuffer(std::move(buffer));
    ThrowIfFailed(*stream);
    if (context.callback) context.callback->Progress(total);
  }
}

// What the backup keeps ahead for this entry's folder; null where it keeps nothing.
EntriesAhead* AheadFor(FileSystemDriver& driver, const BackupContext& context) {
  if (!context.ahead) return nullptr;
  std::unique_ptr<BackupAhead>& held = *context.ahead;
  auto* ahead = dynamic_cast<EntriesAhead*>(held.get());
  if (!ahead || !ahead->Serves(driver, context.options)) {
    held.reset();
    held = std::make_unique<EntriesAhead>(driver, context.options);
    ahead = static_cast<EntriesAhead*>(held.get());
  }
  return ahead;
}

// Writes the streams of a prepared file as ProduceStream writes those of its producer: the same
// streams and pieces, the same questions whether to go on, and the same progress.
void WritePrepared(const EntriesAhead::Prepared& prepared, ConstByteSpan data,
                   const BackupContext& context) {
  const std::span<const EntriesAhead::Piece> pieces = prepared.pieces();
  ConstByteSpan made = prepared.made();
  uint64_t total = 0;
  for (size_t next = 0; next < pieces.size();) {
    const BackupStreamKind kind = pieces[next].kind;
    ThrowIfCancelled(context.callback);
    {
      const auto stream = context.writer->CreateStream(kind);
      ThrowIfFailed(*context.writer);
      if (!stream) throw Common::Error(FileError::kWrite);
      for (; next < pieces.size() && pieces[next].kind == kind; ++next) {
        ThrowIfCancelled(context.callback);
        ConstByteSpan& from = pieces[next].read ? data : made;
        const ConstByteSpan bytes = from.first(pieces[next].size);
        from = from.subspan(bytes.size());
        if (bytes.empty()) continue;
        total += bytes.size();
        stream->WriteBytes(bytes);
        ThrowIfFailed(*stream);
        if (context.callback) context.callback->Progress(total);
      }
    }
    ThrowIfFailed(*context.writer);
  }
}

// Places the streams that the pool packed of a prepared file, with the progress that writing
// them would end at: its pieces go in at once.
void PlacePrepared(const EntriesAhead::Prepared& prepared, ConstByteSpan packed,
                   const BackupContext& context) {
  ThrowIfCancelled(context.callback);
  context.writer->PlacePacked(packed, prepared.Keep());
  ThrowIfFailed(*context.writer);
  if (!context.callback) return;
  uint64_t total = 0;
  for (const EntriesAhead::Piece& piece : prepared.pieces()) total += piece.size;
  if (total != 0) context.callback->Progress(total);
}

// Saves the file from what was prepared of it; false where it must be saved in order.
bool SavePrepared(EntriesAhead& ahead, std::unique_ptr<EntriesAhead::Prepared> prepared,
                  const BackupContext& context) {
  FileSystemDriver& driver = ahead.driver();
  ScopeExit close([&] {
    MutexGuard guard(driver.mutex());
    ahead.Close(std::move(prepared));
  });
  const std::shared_ptr<const backup_stream_packer> packer = context.writer->Packer();
  std::optional<ConstByteSpan> packed;
  std::optional<ConstByteSpan> data;
  {
    MutexGuard guard(driver.mutex());
    packed = prepared->Packed(driver.cache(), packer.get());
    if (!packed) data = prepared->Data(driver.cache());
  }
  if (packed) {
    PlacePrepared(*prepared, *packed, context);
    return true;
  }
  if (!data) return false;
  WritePrepared(*prepared, *data, context);
  return true;
}

void CreateDirectoryIfMissing(FileSystemDriver::DirectoryObject& parent, std::u16string_view name) {
  try {
    parent.CreateDirectory(name);
  } catch (const Common::Error& error) {
    if (!error.Is(FileError::kAlreadyExists)) throw;
  }
}

// The first piece of a sequence tells a directory from a file.
void OpenConsumer(FileSystemDriver& driver, std::u16string_view path, BackupStreamKind kind,
                  ConstByteSpan piece, const RestoreOptions& options, OpenEntry& entry) {
  const uint32_t attributes =
      kind == BackupStreamKind::kAttributes ? LoadRecord<le32>(piece).value() : 0;
  const bool is_directory = (attributes & DosAttribute::kDirectory) != 0;
  // No driver can restore an encrypted file. Refusing it later would leave an empty one.
  if (!is_directory && (attributes & DosAttribute::kEncrypted) != 0) {
    throw Common::Error(FileError::kCreate);
  }
  const auto [parent_path, name] = SplitDriverPath(path);
  entry.parent = driver.ResolvePath(parent_path);
  if (is_directory) {
    CreateDirectoryIfMissing(*entry.parent, name);
    entry.directory = driver.ResolvePath(path);
    entry.consumer = entry.directory->CreateRestoreObject(options);
  } else {
    entry.file = std::make_unique<FileSystemDriver::FileReference>(
        driver, entry.parent->CreateFile(name), FileAccess::kWrite, false);
    entry.consumer = entry.file->object().CreateRestoreObject(options);
  }
}

// Until a piece shows what the entry is, its attributes, times and POSIX record wait: the record of
// a link or a node comes last, and a file made on the first of them would stay as an empty one.
class PendingEntry {
 public:
  PendingEntry(FileSystemDriver& driver, std::u16string_view path, const RestoreOptions& options,
               OpenEntry& entry)
      : driver_(driver), path_(path), options_(options), entry_(entry) {}

  void Take(BackupStreamKind kind, ConstByteSpan piece) {
    if (made_alone_) return;
    if (!entry_.consumer && Waits(kind, piece)) {
      waiting_size_ += piece.size();
      if (waiting_size_ > kLargestPosixRecord) throw Common::Error(FileError::kDamaged);
      waiting_.push_back({kind, Bytes(piece.begin(), piece.end())});
      return;
    }
    if (!entry_.consumer) Settle(kind, piece);
    entry_.consumer->Consume(kind, piece);
  }

  void Finish() {
    if (made_alone_) return;
    if (!entry_.consumer) {
      if (waiting_.empty()) throw Common::Error(FileError::kDamaged);
      const Piece first = waiting_.front();
      Settle(first.kind, first.bytes);
      if (made_alone_) return;
    }
    entry_.consumer->Finish();
  }

 private:
  struct Piece {
    BackupStreamKind kind;
    Bytes bytes;
  };

  static bool Waits(BackupStreamKind kind, ConstByteSpan piece) {
    if (kind == BackupStreamKind::kAttributes) {
      return piece.size() != sizeof(le32) ||
             (LoadRecord<le32>(piece).value() & DosAttribute::kDirectory) == 0;
    }
    return kind == BackupStreamKind::kTimes || kind == BackupStreamKind::kPosix;
  }

  // Makes a link or a node alone, as the record says, or else opens the consumer with the first
  // piece that came and hands it the rest of those that waited.
  void Settle(BackupStreamKind kind, ConstByteSpan piece) {
    if (MakeAlone()) return;
    const bool replays = !waiting_.empty();
    OpenConsumer(driver_, path_, replays ? waiting_.front().kind : kind,
                 replays ? ConstByteSpan(waiting_.front().bytes) : piece, options_, entry_);
    for (const Piece& waiting : std::exchange(waiting_, {})) {
      entry_.consumer->Consume(waiting.kind, waiting.bytes);
    }
  }

  // Where the driver makes neither a link nor a node, the entry is left out, as it is on any
  // other volume that cannot hold one.
  bool MakeAlone() {
    Bytes record;
    for (const Piece& waiting : waiting_) {
      if (waiting.kind == BackupStreamKind::kPosix) {
        record.insert(record.end(), waiting.bytes.begin(), waiting.bytes.end());
      }
    }
    if (record.empty()) return false;
    const auto header = LoadRecord<BackupPosixHeader>(record);
    if (header.record_size < sizeof(header) || header.record_size > record.size()) {
      throw Common::Error(FileError::kDamaged);
    }
    const auto special = SpecialEntryIn(
        header, ConstByteSpan(record).subspan(sizeof(header), header.record_size - sizeof(header)));
    if (!special) return false;

    const auto [parent_path, name] = SplitDriverPath(path_);
    entry_.parent = driver_.ResolvePath(parent_path);
    try {
      MakeSpecialEntry(*entry_.parent, name, *special);
    } catch (const Common::Error& error) {
      if (!error.Is(FileError::kNotSupported)) throw;
      // Left out, and named as any other entry that the target refuses.
      throw Common::Error(make_error(FileError::kCreate).CausedBy(error));
    }
    made_alone_ = true;
    return true;
  }

  FileSystemDriver& driver_;
  const std::u16string_view path_;
  const RestoreOptions& options_;
  OpenEntry& entry_;
  std::vector<Piece> waiting_;
  size_t waiting_size_ = 0;
  bool made_alone_ = false;  // A link or a node, made or left out.
};

// Calls `consume(kind, piece)` for every piece of every stream, and at least once for each stream.
template <class Consume>
void ReadPieces(const RestoreContext& context, Consume&& consume) {
  file_backup_stream::raw_data buffer(kRestorePieceSize);
  uint64_t total = 0;
  for (;;) {
    ThrowIfCancelled(context.callback);
    BackupStreamKind kind = BackupStreamKind::kNone;
    const auto stream = context.reader->NextStream(kind);
    if (!stream) return ThrowIfFailed(*context.reader);

    for (bool first = true;; first = false) {
      const size_t size = stream->Read(buffer.whole());
      ThrowIfFailed(*stream);
      if (size > 0 || first) consume(kind, buffer.whole().first(size));
      if (size == 0) break;
      total += size;
      if (context.callback) context.callback->Progress(total);
      ThrowIfCancelled(context.callback);
    }
  }
}

}  // namespace

bool BackupEntryToStream(FileSystemDriver& driver, std::u16string_view path,
                         const file_identifier* id, const BackupContext& context) {
  if (!driver.CanBackup()) return false;
  if (!context.writer) throw Common::Error(FileError::kWrite);
  std::unique_ptr<EntriesAhead::Prepared> prepared;
  EntriesAhead* const ahead = id ? AheadFor(driver, context) : nullptr;
  if (const the_identifier* own_id = the_identifier::From(id); ahead && own_id) {
    MutexGuard guard(driver.mutex());
    prepared = ahead->Take(path, *own_id);
    ahead->Fill(path, *own_id, context.writer->Packer());
  }

  std::unique_ptr<OpenEntry> entry;
  ScopeExit close([&] { CloseEntry(driver, entry); });
  uint64_t total = 0;
  try {
    if (prepared && SavePrepared(*ahead, std::move(prepared), context)) return true;
    entry = std::make_unique<OpenEntry>();
    if (!OpenProducer(driver, path, id, context.options, *entry)) CloseEntry(driver, entry);
    while (entry && entry->producer->kind() != BackupStreamKind::kNone) {
      ProduceStream(driver, *entry->producer, context, total);
      ThrowIfFailed(*context.writer);
    }
  } catch (const Common::Error& error) {
    // The caller would answer kNotSupported by writing a second sequence behind the half one.
    if (!error.Is(FileError::kNotSupported)) throw;
    throw Common::Error(make_error(FileError::kBackup).CausedBy(error));
  }
  return entry != nullptr;
}

void RestoreEntryFromStream(FileSystemDriver& driver, std::u16string_view path,
                            const RestoreContext& context) {
  if (!driver.CanRestore()) throw Common::Error(FileError::kNotSupported);
  if (!context.reader) throw Common::Error(FileError::kRead);
  auto entry = std::make_unique<OpenEntry>();
  ScopeExit close([&] { CloseEntry(driver, entry); });

  try {
    PendingEntry pending(driver, path, context.options, *entry);
    ReadPieces(context, [&](BackupStreamKind kind, ConstByteSpan piece) {
      MutexGuard guard(driver.mutex());
      ThrowIfError(driver.cache().write_error());
      pending.Take(kind, piece);
    });
    MutexGuard guard(driver.mutex());
    pending.Finish();
    entry.reset();
    ThrowIfError(driver.cache().write_error());
  } catch (const Common::Error& error) {
    // The caller would answer kNotSupported by restoring from what is left of the sequence.
    if (!error.Is(FileError::kNotSupported)) throw;
    throw Common::Error(make_error(FileError::kRestore).CausedBy(error));
  }
}
