/*
 * Writes the contents of a backup into an existing file or directory, piece by piece. Consume
 * sorts the pieces by kind; Windows streams pass through header, name, content and end, with
 * header_ and stream_ holding the state between calls. Their data goes to packed_ while a packed
 * stream is open, and otherwise plainly to the file or a named attribute. Finish must come last:
 * it closes the packed stream, flushes the file and only then sets the times.
 */
#include "files/ntfs/restore_object.h"

#include "files/ntfs/backup_part.h"
#include "files/ntfs/damage.h"
#include "files/ntfs/file_link.h"
#include "files/ntfs/nonres_attribute.h"
#include "files/ntfs/ntfs_driver.h"
#include "files/ntfs/ntfs_time.h"
#include "runtime/base/byte_reader.h"

namespace ntfs {
namespace {

using Header = WindowsStreamHeader;

// In UTF-16 units: the leading colon, the name and the suffix.
constexpr size_t kLongestStreamName = 1 + kLongestName + kStreamNameSuffix.size();

// Moves bytes from the piece until `collected` has `size`; whether it has.
bool Collect(Bytes& collected, size_t size, ConstByteSpan& piece) {
  // `collected` must not be longer than `size`, or the subtraction would wrap. With 3 of 4 bytes
  // collected and a piece of 10, this takes 1 and leaves 9 to the caller. A size of 0 is complete
  // at once.
  const size_t count = std::min(size - collected.size(), piece.size());
  collected.insert(collected.end(), piece.begin(), piece.begin() + count);
  piece = piece.subspan(count);
  return collected.size() == size;
}

// The record, when this piece completes it.
template <StoredRecord Record>
std::optional<Record> Complete(Bytes& collected, ConstByteSpan piece) {
  // A record that is already complete gives nothing more, so it is applied once, and surplus bytes
  // are dropped.
  if (collected.size() == sizeof(Record) || !Collect(collected, sizeof(Record), piece)) return {};
  return LoadRecord<Record>(collected);
}

std::u16string AttributeNameOf(ConstByteSpan stream_name) {
  if (stream_name.empty()) return {};
  const std::u16string name =
      ByteReader(stream_name).ReadUtf16(stream_name.size() / sizeof(char16_t));
  // The search starts at 1 to pass the leading colon. For ":notes" and the suffix it finds 6,
  // which gives the 5 units of "notes"; with nothing between the colons the name is empty, which
  // means the unnamed data.
  const size_t suffix = name.find(u':', 1);
  RequireSound(name.starts_with(u':') && suffix != name.npos &&
               name.substr(suffix) == kStreamNameSuffix);
  return name.substr(1, suffix - 1);
}

}  // namespace

void RestoreObject::Consume(BackupStreamKind kind, ConstByteSpan piece) {
  switch (kind) {
    case BackupStreamKind::kAttributes:
      return RestoreAttributes(piece);
    case BackupStreamKind::kTimes:
      return CollectTimes(piece);
    case BackupStreamKind::kWindowsData:
      return RestoreWindowsStreams(piece);
    case BackupStreamKind::kEncryptedData:
      throw Common::Error(FileError::kCreate);
    case BackupStreamKind::kData:
      // Plain data carries no offsets, so its place is counted across the calls.
      WriteContents(plain_position_, piece);
      plain_position_ += piece.size();
      return;
    default:
      return;
  }
}

void RestoreObject::Finish() {
  // A partly collected header or a stream still open means that the backup ended too early.
  RequireSound(header_.empty() && !stream_);
  EndPacked();
  // Collect stops at 4 bytes, so this fails exactly when 1 to 3 of them arrived.
  RequireSound(attributes_.size() % sizeof(le32) == 0);
  if (file_) file_->Flush();
  RestoreTimes();
  // What the caller stores later must not hold a failure of this file's data.
  if (options_.caller_flushes) {
    BaseFileRecord& record = target_.record();
    ThrowIfError(record.driver().cache().WriteOutData(DataOwnerOf(record)));
  }
}

void RestoreObject::RestoreAttributes(ConstByteSpan piece) {
  if (const auto attributes = Complete<le32>(attributes_, piece)) {
    // Kept for BeginPacked, which decides on compression by it. Attributes that arrive after a
    // stream has begun do not change how that stream is packed.
    file_attributes_ = *attributes;
    target_.SetAttributes(*attributes);
  }
}

void RestoreObject::CollectTimes(ConstByteSpan piece) {
  // Fields that a later format may add are left aside.
  Collect(times_, sizeof(BackupTimesRecord), piece);
}

// After the data, which would change them.
void RestoreObject::RestoreTimes() {
  if (times_.empty() || options_.omit_times) return;
  const ::FileTimes times = TimesOfRecord(times_);
  if (!file_ && options_.report) {
    options_.report->folder_times = times;  // A folder's, once its contents are written.
    return;
  }
  bool moved = false;
  target_.Update(UpdateOfTimes(times, moved));
  if (moved && options_.report) options_.report->times_moved = true;
}

void RestoreObject::RestoreWindowsStreams(ConstByteSpan piece) {
  while (!piece.empty()) {
    if (!stream_) {
      if (!Collect(header_, sizeof(Header), piece)) return;
      // The exchange empties header_ for the next stream, and Finish relies on it being empty
      // between streams.
      stream_ = {LoadRecord<Header>(std::exchange(header_, {}))};
      RequireSound(stream_->header.name_size <= kLongestStreamName * sizeof(char16_t));
    }
    // This and the steps below also run when the piece is used up, so a stream without content
    // ends together with its name and is not left open for Finish to refuse.
    if (!Collect(stream_->name, stream_->header.name_size, piece)) return;
    // Content may come in many pieces, but the stream begins once, as soon as its name is whole.
    if (!std::exchange(stream_->begun, true)) BeginStream();

    // With 10 bytes of content still due and a piece of 30, 10 go to this stream and the other 20
    // start the next header.
    const size_t size = std::min<uint64_t>(piece.size(), stream_->header.size - stream_->position);
    TakeContent(piece.first(size));
    piece = piece.subspan(size);
    stream_->position += size;
    if (stream_->position == stream_->header.size) EndStream();
  }
}

void RestoreObject::BeginStream() {
  const Header& header = stream_->header;
  switch (header.id) {
    case Header::kData:
    case Header::kAlternateData:
      // A packed stream outlives the Windows stream that opened it, since sparse blocks follow as
      // streams of their own. It is closed here, by the next data stream, or by Finish.
      EndPacked();
      data_name_ = AttributeNameOf(stream_->name);
      data_written_ = false;
      // Nothing of an older stream may show behind the new one, or through its holes.
      if (!data_name_.empty()) {
        Attribute::FindOrCreate(target_.record(), {AttributeType::kData, data_name_}).SetSize(0);
      }
      BeginPacked((header.attributes & Header::kIsSparse) != 0);
      return;
    case Header::kSparseBlock:
      RequireSound(header.size >= sizeof(le64));
      // Windows gives a block no name: it belongs to the stream before it.
      if (!stream_->name.empty()) data_name_ = AttributeNameOf(stream_->name);
      return;
    case Header::kSecurity:
      // Checked before any content comes, as TakeContent collects all of it in memory.
      return RequireSound(header.size <= kLargestDescriptor);
    case Header::kReparseData:
      return RequireSound(header.size <= kLargestReparsePoint);
  }
}

void RestoreObject::TakeContent(ConstByteSpan content) {
  switch (stream_->header.id) {
    case Header::kData:
    case Header::kAlternateData:
      if (!content.empty()) WriteData(stream_->position, content);
      return;
    case Header::kSparseBlock: {
      const uint64_t end = stream_->position + content.size();
      // The content starts with the block's 8-byte offset, which may itself be cut between pieces.
      if (!Collect(stream_->collected, sizeof(le64), content)) return;
      const uint64_t block = LoadRecord<le64>(stream_->collected);
      RequireSound(RangeFits(block, stream_->header.size, INT64_MAX));
      // Blocks without the stream's header before them come from a file system with holes; an
      // empty block at 0 alone is an empty file.
      const bool holds_something = block > 0 || stream_->header.size > sizeof(le64);
      if (!packed_ && !data_written_ && holds_something) BeginPacked(true);
      // The bracket is the place within the block's data. For a block at 65536, a first piece of
      // 20 bytes writes 12 at 65536; the next has position 20 and writes at 65548.
      return WriteData(block + (end - content.size() - sizeof(le64)), content);
    }
    case Header::kSecurity:
    case Header::kReparseData:
      Collect(stream_->collected, stream_->header.size, content);
      return;
  }
}

void RestoreObject::EndStream() {
  const Stream stream = *std::exchange(stream_, std::nullopt);
  if (stream.header.id == Header::kSecurity && !options_.omit_security) {
    target_.SetSecurity(stream.collected);
  } else if (stream.header.id == Header::kReparseData && target_.driver().HasVersion3()) {
    target_.SetReparsePoint(stream.collected);
  }
}

void RestoreObject::BeginPacked(bool sparse) {
  // A directory has no file_, so its named streams are never compressed. Where a stream is both
  // sparse and to be compressed, compression wins.
  const bool compress = file_ && (file_attributes_ & file_attribute::kCompressed) != 0 &&
                        PackedStream::CanCompress(target_.record());
  if (!sparse && !compress) return;
  // Packed data goes to the record directly and not through file_, which therefore has to be told
  // of the change.
  if (file_) file_->NoteWrite(/*keeping_times=*/!options_.omit_times);
  packed_.emplace(target_.record(), AttributeKey{AttributeType::kData, data_name_},
                  compress ? PackedStream::Packing::kCompressed : PackedStream::Packing::kSparse);
}

void RestoreObject::EndPacked() {
  if (!packed_) return;
  packed_->Finish(packed_->end());
  packed_.reset();
}

void RestoreObject::WriteData(uint64_t offset, ConstByteSpan data) {
  if (packed_) return packed_->Write(offset, data);
  data_written_ |= !data.empty();
  if (data_name_.empty()) return WriteContents(offset, data);
  const NTFSDriver::ChangeScope scope(target_.driver(), offset + data.size());
  Attribute::FindOrCreate(target_.record(), {AttributeType::kData, data_name_})
      .WriteExact(offset, data);
}

void RestoreObject::WriteContents(uint64_t offset, ConstByteSpan data) {
  // An empty write at 0 is let through for a directory too; any other unnamed data needs a file.
  if (offset == 0 && data.empty()) return;
  RequireSound(file_ != nullptr);
  size_t done = 0;
  if (options_.omit_times) {
    file_->Write(data, offset, done);
  } else {
    done = file_->WriteKeepingTimes(offset, data);
  }
  if (done != data.size()) throw Common::Error(FileError::kDiskFull);
}

}  // namespace ntfs
