#include "files/layer/entry_backup.h"

#include "files/layer/backup_detail.h"
#include "runtime/base/byte_writer.h"

using namespace backup_detail;

namespace {

// A link that has data of its own, like a file.
constexpr EntryKind kLinkFile{6};
// Of a large file's data, what the stream's jobs read themselves at a time.
constexpr uint64_t kHandedOverPiece = kMiB;

// Has `fill` write one stream, and checks that the stream was closed well.
template <class Fill>
void WriteStream(file_backup_writer& writer, BackupStreamKind kind, Fill&& fill) {
  auto stream = Required(writer.CreateStream(kind), writer, FileError::kWrite);
  fill(*stream);
  ThrowIfFailed(*stream);
  stream.reset();
  ThrowIfFailed(writer);
}

void WriteRecord(file_backup_writer& writer, BackupStreamKind kind, ConstByteSpan record) {
  WriteStream(writer, kind, [&](file_backup_stream& stream) {
    stream.WriteBuffer(Required(GetFilledBuffer(stream, record), stream, FileError::kOutOfMemory));
  });
}

// Reads the file's bytes at `position` as WriteData would have, for a read that another thread
// could not make, and leaves the file where it stood.
void ReadAgain(ri_file& file, uint64_t position, ByteSpan room) {
  const uint64_t resume = file.SeekCur(0);
  file.SeekSet(position);
  if (ReadUpTo(file, room) != room.size()) throw Common::Error(FileError::kRead);
  file.SeekSet(resume);
}

// Hands the reads of the file's next bytes over to the stream, where both can, and answers how
// many bytes they are; 0 where they must be read here. `asks` is cleared for a file that hands no
// reads over at all. The file must stay open until the stream has ended, which makes again each
// read that failed on the other thread.
uint64_t HandOverData(i_file& data, uint64_t position, file_backup_stream& stream, bool& asks) {
  if (!asks || !stream.TakesLaterReads()) return 0;
  auto* seekable = dynamic_cast<ri_file*>(&data);
  HandOverReadsRequest request;
  request.position = position;
  request.size = kHandedOverPiece;
  if (seekable) seekable->QueryExtension(request);
  asks = seekable && seekable->ok();
  if (!asks) {
    data.ClearError();
    return 0;
  }
  ri_file& file = *seekable;
  uint64_t size = 0;
  for (const HandOverReadsRequest::Read& read : request.reads) {
    stream.WriteLater(read.size, read.from,
                      [&file, start = position + size](uint64_t offset, ByteSpan room) {
                        ReadAgain(file, start + offset, room);
                      });
    ThrowIfFailed(stream);
    size += read.size;
  }
  if (size != 0) file.SeekSet(position + size);
  return size;
}

void WriteData(i_file& file, file_backup_stream& stream, backup_callback* callback) {
  bool asks_to_hand_over = true;
  for (uint64_t total = 0;;) {
    ThrowIfCancelled(callback);
    if (const uint64_t handed_over = HandOverData(file, total, stream, asks_to_hand_over)) {
      total += handed_over;
      if (callback) callback->Progress(total);
      continue;
    }
    auto buffer = Required(stream.GetBuffer(kPieceSize), stream, FileError::kOutOfMemory);
    buffer->length = file.Read(buffer->valid());
    ThrowIfFailed(file);
    if (buffer->length == 0) return;

    total += buffer->length;
    ThrowIfCancelled(callback);
    stream.WriteBuffer(std::move(buffer));
    ThrowIfFailed(stream);
    if (callback) callback->Progress(total);
  }
}

uint32_t AttributesOf(i_dir::iterator& entry) {
  const uint32_t attributes = entry.GetAttributes();
  if (attributes != kNoEntryValue) return attributes;
  return IsDirectory(entry.GetKind()) ? DosAttribute::kDirectory : 0;
}

// Empty for an entry that has no POSIX properties.
Bytes PosixRecordOf(i_dir::iterator& entry) {
  const EntryKind kind = entry.GetKind();
  const uint32_t mode = entry.GetMode();
  if (mode == kNoEntryValue && !IsNode(kind) && kind != EntryKind::kSymlink) return {};

  ByteWriter payload;
  if (HasDeviceNumbers(kind)) {
    payload.Write(DeviceNumbers{entry.GetDeviceMajor(), entry.GetDeviceMinor()});
  } else if (kind == EntryKind::kSymlink) {
    const std::u16string target = entry.GetSymlinkTarget();
    ThrowIfFailed(entry);
    payload.Write<le16>(static_cast<uint16_t>(target.size()));
    payload.WriteUtf16(target);
    payload.Write<le16>(0);
  }

  ByteWriter record;
  record.Write(BackupPosixHeader{
      .record_size = static_cast<uint32_t>(sizeof(BackupPosixHeader) + payload.size()),
      .entry_kind = static_cast<uint32_t>(kind),
      .user = entry.GetUser(),
      .group = entry.GetGroup(),
      .mode = mode});
  record.WriteBytes(payload.bytes());
  return record.Take();
}

void WriteSequence(i_dir& directory, const file_identifier* id, const BackupContext& context) {
  const auto entry = Required(id ? directory.IteratorAt(id) : directory.GetIdentifier(), directory,
                              FileError::kOpen);
  const EntryKind kind = entry->GetKind();
  const le32 attributes = AttributesOf(*entry) | (id ? 0 : DosAttribute::kDirectory);
  // Where an entry has a POSIX mode its creation time may be a change time, as on ext.
  const int64_t creation = entry->GetCreationTime();
  const bool made = entry->GetMode() == kNoEntryValue;
  const BackupTimesRecord times = TimesRecordOf({.write = entry->GetWriteTime(),
                                                 .creation = creation,
                                                 .access = entry->GetAccessTime(),
                                                 .birth = made ? creation : 0});
  const Bytes posix_record = PosixRecordOf(*entry);
  ThrowIfFailed(*entry);

  file_backup_writer& writer = *context.writer;
  WriteRecord(writer, BackupStreamKind::kAttributes, BytesOf(attributes));
  if (kind == EntryKind::kFile || kind == kLinkFile) {
    const auto file =
        Required(directory.OpenFileAt(entry.get(), /*shared=*/true), directory, FileError::kOpen);
    WriteStream(writer, BackupStreamKind::kData,
                [&](file_backup_stream& stream) { WriteData(*file, stream, context.callback); });
  }
  // A folder's too: a restore gives them to it once its contents are written.
  if (!IsAllZero(BytesOf(times))) {
    WriteRecord(writer, BackupStreamKind::kTimes, BytesOf(times));
  }
  if (!posix_record.empty()) WriteRecord(writer, BackupStreamKind::kPosix, posix_record);
}

}  // namespace

ErrorRef BackupEntry(i_dir* directory, const file_identifier* id, const BackupContext& context) {
  if (!directory) return make_error(FileError::kOpen);
  if (!context.writer) return make_error(FileError::kWrite);

  BackupRequest request;
  request.context = context;
  request.entry = id;
  directory->ClearError();
  directory->QueryExtension(request);
  if (!directory->failed_with(FileError::kNotSupported)) return directory->last_error();

  directory->ClearError();
  return ReturningErrors([&] { WriteSequence(*directory, id, context); });
}

ErrorRef BackupRecord(file_backup_writer& writer, BackupStreamKind kind, ConstByteSpan record) {
  return ReturningErrors([&] { WriteRecord(writer, kind, record); });
}

void file_backup_stream::WriteLater(size_t size, const Fdisk::ConcurrentRead&, Reread reread) {
  if (failed()) return;
  std::shared_ptr<raw_data> buffer;
  SetError(ReturningErrors([&] {
    buffer = Required(GetBuffer(size), *this, FileError::kOutOfMemory);
    reread(0, buffer->valid());
  }));
  if (ok()) WriteBuffer(std::move(buffer));
}

void file_backup_writer::PlacePacked(ConstByteSpan, std::shared_ptr<const void>) {
  if (ok()) SetError(FileError::kNotSupported);
}

void file_backup_stream::WriteBytes(ConstByteSpan bytes) {
  if (failed()) return;
  auto buffer = GetFilledBuffer(*this, bytes);
  if (!buffer) return SetError(FileError::kOutOfMemory);
  WriteBuffer(std::move(buffer));
}

std::shared_ptr<file_backup_stream::raw_data> GetFilledBuffer(file_backup_stream& stream,
                                                              ConstByteSpan bytes) {
  auto buffer = stream.GetBuffer(bytes.size());
  if (buffer) std::ranges::copy(bytes, buffer->valid().begin());
  return buffer;
}
