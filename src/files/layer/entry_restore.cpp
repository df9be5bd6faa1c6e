#include "files/layer/entry_restore.h"

#include <optional>

#include "files/layer/backup_data.h"
#include "files/layer/backup_detail.h"
#include "files/layer/entry_limits.h"
#include "runtime/base/byte_reader.h"
#include "runtime/base/entry_name.h"
#include "runtime/base/unit_text.h"

using namespace backup_detail;

namespace {

// For the operations that a file system may lack: false then, while other failures throw.
bool WasSupported(file_object& object) {
  const ErrorRef error = stream_take_error(object);
  if (error.Is(FileError::kNotSupported)) return false;
  ThrowIfError(error);
  return true;
}

Bytes ReadPosixPayload(i_file& stream, uint32_t record_size) {
  if (record_size > kLargestPosixRecord) throw Common::Error(FileError::kDamaged);
  Bytes payload(record_size - std::min<size_t>(record_size, sizeof(BackupPosixHeader)));
  ReadWhole(stream, payload, FileError::kDamaged);
  return payload;
}

// Larger than the attributes of any file system.
constexpr size_t kLargestAttributeStream = 1 << 20;

Bytes ReadWholeStream(i_file& stream) {
  Bytes bytes;
  uint8_t piece[kPieceSize];
  while (const size_t count = ReadUpTo(stream, piece)) {
    if (bytes.size() + count > kLargestAttributeStream) throw Common::Error(FileError::kDamaged);
    bytes.insert(bytes.end(), piece, piece + count);
  }
  return bytes;
}

// The target holds no such entry: a refusal of this one, which a run without a user skips and
// lists, and no failure of the target as a whole.
[[noreturn]] void RefuseEntry() {
  throw Common::Error(
      make_error(FileError::kCreate).CausedBy(make_error(FileError::kNotSupported)));
}

FileTimes ReadTimes(i_file& stream) {
  BackupTimesRecord record{};
  const size_t size = ReadUpTo(stream, WritableBytesOf(record));  // Later fields are left aside.
  return TimesOfRecord(BytesOf(record).first(size));
}

std::u16string LinkTargetIn(ConstByteSpan payload) {
  ByteReader reader(payload);
  reader.Skip(sizeof(le16));  // Producers differ on the length; the terminator counts.
  std::u16string target;
  while (const uint16_t unit = reader.Read<le16>()) target.push_back(unit);
  return target;
}

class EntryConsumer {
 public:
  EntryConsumer(rio_dir& directory, std::u16string_view name, const RestoreContext& context)
      : directory_(directory), name_(name), context_(context) {}

  ErrorRef Run() {
    ErrorRef error = ReturningErrors([this] {
      if (!TakeNextStream()) throw Common::Error(FileError::kDamaged);
      while (TakeNextStream()) continue;
      Finish();
    });
    file_.reset();
    if (error && (state_ == State::kFile || state_ == State::kSpecial)) {
      directory_.DeleteFile(name_);
    }
    return error;
  }

 private:
  // What has been made so far.
  enum class State { kNothing, kFile, kDirectory, kSpecial };

  bool NeedsNoData() const { return state_ != State::kNothing && state_ != State::kFile; }

  bool TakeNextStream() {
    ThrowIfCancelled(context_.callback);
    BackupStreamKind kind{};
    const auto stream = context_.reader->NextStream(kind);
    ThrowIfFailed(*context_.reader);
    if (stream) Take(kind, *stream);
    return stream != nullptr;
  }

  void Take(BackupStreamKind kind, i_file& stream) {
    switch (kind) {
      case BackupStreamKind::kAttributes:
        attributes_ = ReadRecord<le32>(stream);
        if (*attributes_ & DosAttribute::kDirectory) MakeDirectory();
        break;
      case BackupStreamKind::kWindowsData:
      case BackupStreamKind::kData:
        TakeData(kind, stream);
        break;
      case BackupStreamKind::kEncryptedData:
        // This one file cannot be made here, as on NTFS.
        if (!NeedsNoData()) RefuseEntry();
        break;
      case BackupStreamKind::kTimes:
        if (!context_.options.omit_times) times_ = ReadTimes(stream);
        break;
      case BackupStreamKind::kPosix:
        TakePosixRecord(stream);
        break;
      case BackupStreamKind::kExtendedAttributes:
        extended_attributes_ = ReadWholeStream(stream);
        break;
      case BackupStreamKind::kInodeFlags:
        inode_flags_ = ReadRecord<le32>(stream);
        break;
      default:
        break;
    }
  }

  void MakeDirectory() {
    if (has_content_) throw Common::Error(FileError::kDamaged);
    directory_.CreateDirectory(name_);
    const ErrorRef error = stream_take_error(directory_);
    if (!error.Is(FileError::kAlreadyExists) || IsTakenByAFile()) ThrowIfError(error);
    state_ = State::kDirectory;
  }

  bool IsTakenByAFile() {
    const auto entry = directory_.Find(name_);
    return entry && !IsDirectory(entry->GetKind());
  }

  void TakeData(BackupStreamKind kind, i_file& stream) {
    if (std::exchange(has_content_, true)) throw Common::Error(FileError::kDamaged);
    // A folder has no data, but may have named streams, which go where a file's go.
    if (state_ == State::kDirectory && kind == BackupStreamKind::kWindowsData) {
      return ThrowIfError(ReadNamedStreams(stream, context_.callback, named_streams_));
    }
    if (NeedsNoData()) return;
    const VolumeLimitsRequest limits = LimitsOf(directory_);
    file_ =
        Required(directory_.CreateFile(name_, /*shared=*/false), directory_, FileError::kCreate);
    state_ = State::kFile;
    ThrowIfError(
        kind == BackupStreamKind::kData
            ? CopyStreamData(stream, *file_, context_.callback, limits)
            : RestoreNTBackupData(stream, *file_, context_.callback, limits, &named_streams_));
  }

  void TakePosixRecord(i_file& stream) {
    const auto header = ReadRecord<BackupPosixHeader>(stream);
    const Bytes payload = ReadPosixPayload(stream, header.record_size);
    if (const auto special = SpecialEntryIn(header, payload)) {
      MakeSpecialEntry(directory_, name_, *special);
      NoteSpecialEntry();
      if (special->kind == EntryKind::kSymlink) return;
    }
    if (context_.options.omit_security) return;
    directory_.SetOwner(name_, header.user, header.group);
    WasSupported(directory_);
    directory_.SetMode(name_, header.mode);
    WasSupported(directory_);
  }

  // Takes the outcome of making a link or a node. One that the target cannot hold is left out, and
  // named as any other entry that it refuses.
  void NoteSpecialEntry() {
    if (WasSupported(directory_)) {
      state_ = State::kSpecial;
    } else if (state_ == State::kNothing) {
      RefuseEntry();
    }
    has_content_ = true;
  }

  // The attributes come last: they may forbid writing, and writing may change them. Of those the
  // inode flags are the very last: an immutable or append-only file is whole before it is so.
  void Finish() {
    TakeNamedStreams();
    if (!extended_attributes_.empty() || !streams_left_out_.empty()) SetExtendedAttributes();
    const bool has_times = times_ != FileTimes{};
    if (has_times && state_ == State::kDirectory) {
      GiveFolderTimes();
    } else if (has_times && state_ == State::kSpecial) {
      SetEntryTimes();  // A link is not opened: that would reach what it names.
    } else if (has_times && !NeedsNoData()) {
      SetTimes();
    }
    if (file_) {
      if (context_.options.caller_flushes) {
        // What the caller stores later must not hold a failure of this file's data.
        WriteOutRequest request;
        file_->QueryExtension(request);
        WasSupported(*file_);
      } else {
        file_->Flush();
      }
      ThrowIfFailed(*file_);
      file_.reset();
    }
    if (attributes_) {
      directory_.SetAttributes(name_, *attributes_);
      WasSupported(directory_);
    }
    if (inode_flags_ && state_ == State::kDirectory && context_.options.report) {
      context_.options.report->folder_inode_flags = inode_flags_;
    } else if (inode_flags_) {
      SetInodeFlags(directory_, name_, *inode_flags_);
    }
  }

  // Named data streams, as Linux's own NTFS driver shows them: the stream "name" as the attribute
  // "user.name". One too large for any attribute, or whose name is, is left out, and named where
  // the volume keeps attributes.
  void TakeNamedStreams() {
    constexpr uint8_t kUserNameSpace = 1;
    constexpr size_t kLongestAttributeName = 255;
    for (const NamedStream& stream : named_streams_) {
      const std::string name = Utf16ToUtf8(stream.name);
      if (stream.too_large || name.size() > kLongestAttributeName) {
        streams_left_out_.push_back("user." + name);
        continue;
      }
      const BackupAttributeHeader header{.name_space = kUserNameSpace,
                                         .name_size = static_cast<uint8_t>(name.size()),
                                         .value_size = static_cast<uint32_t>(stream.data.size())};
      const ConstByteSpan bytes = BytesOf(header);
      extended_attributes_.insert(extended_attributes_.end(), bytes.begin(), bytes.end());
      extended_attributes_.insert(extended_attributes_.end(), name.begin(), name.end());
      extended_attributes_.insert(extended_attributes_.end(), stream.data.begin(),
                                  stream.data.end());
    }
  }

  // A volume that keeps none leaves them out, and the named streams that would have become
  // attributes with them, which are told to the report; so are the attributes that a volume which
  // keeps them cannot hold.
  void SetExtendedAttributes() {
    SetExtendedAttributesRequest request;
    request.name = name_;
    request.attributes = extended_attributes_;
    directory_.QueryExtension(request);
    const bool kept = WasSupported(directory_);
    RestoreReport* report = context_.options.report;
    if (!report) return;
    if (!kept) {
      for (const NamedStream& stream : named_streams_) {
        report->streams_left_out.push_back(stream.name);
      }
      return;
    }
    std::vector<std::string>& told = report->attributes_left_out;
    std::ranges::move(request.left_out, std::back_inserter(told));
    std::ranges::move(streams_left_out_, std::back_inserter(told));
  }

  void SetTimes() {
    if (!file_) {
      file_ =
          Required(directory_.OpenFileWrite(name_, /*shared=*/false), directory_, FileError::kOpen);
    }
    SetTimesRequest request;
    request.times = times_;
    file_->QueryExtension(request);
    if (WasSupported(*file_) && request.moved) NoteMovedTimes();
  }

  // Writing its contents would change them again, so a caller that can gives them afterwards.
  void GiveFolderTimes() {
    if (RestoreReport* report = context_.options.report) {
      report->folder_times = times_;
      return;
    }
    SetEntryTimes();
  }

  void SetEntryTimes() {
    SetEntryTimesRequest request;
    request.name = name_;
    request.times = times_;
    directory_.QueryExtension(request);
    if (WasSupported(directory_) && request.moved) NoteMovedTimes();
  }

  void NoteMovedTimes() {
    if (context_.options.report) context_.options.report->times_moved = true;
  }

  rio_dir& directory_;
  const std::u16string_view name_;
  const RestoreContext& context_;

  State state_ = State::kNothing;
  bool has_content_ = false;  // A data stream, a link or a node has come.
  std::unique_ptr<ro_file> file_;
  std::optional<uint32_t> attributes_;
  std::optional<uint32_t> inode_flags_;
  FileTimes times_;
  Bytes extended_attributes_;
  std::vector<NamedStream> named_streams_;
  std::vector<std::string> streams_left_out_;
};

}  // namespace

bool SetInodeFlags(rio_dir& folder, std::u16string_view name, uint32_t flags) {
  InodeFlagsRequest request;
  request.name = name;
  request.set = true;
  request.flags = flags;
  folder.QueryExtension(request);
  return WasSupported(folder);
}

std::optional<SpecialEntry> SpecialEntryIn(const BackupPosixHeader& header, ConstByteSpan payload) {
  const EntryKind kind{header.entry_kind.value()};
  if (kind == EntryKind::kSymlink) {
    return SpecialEntry{.kind = kind, .mode = header.mode, .target = LinkTargetIn(payload)};
  }
  if (!IsNode(kind)) return {};
  const auto device = HasDeviceNumbers(kind) ? LoadRecord<DeviceNumbers>(payload) : DeviceNumbers{};
  return SpecialEntry{
      .kind = kind, .mode = header.mode, .major = device.major, .minor = device.minor};
}

ErrorRef RestoreEntry(rio_dir* directory, std::u16string_view name, const RestoreContext& context) {
  if (!directory) return make_error(FileError::kCreate);
  if (!context.reader) return make_error(FileError::kRead);

  // Each call on a drive's directory would find the volume's directory again.
  EntryDirectoryRequest place;
  place.asked = directory;
  place.name = name;
  directory->QueryExtension(place);
  rio_dir& target = place.directory ? *place.directory : *directory;

  RestoreRequest request;
  request.context = context;
  request.name = name;
  target.ClearError();
  target.QueryExtension(request);
  if (!target.failed_with(FileError::kNotSupported)) return target.last_error();

  // By the rules of the directory that the caller named it in.
  if (!NamesOneEntry(*directory, name)) return make_error(FileError::kNotFound);
  target.ClearError();
  return EntryConsumer(target, name, context).Run();
}
