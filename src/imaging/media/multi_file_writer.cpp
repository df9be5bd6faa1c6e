#include "imaging/media/multi_file_writer.h"

#include "platform/random.h"
#include "runtime/base/byte_reader.h"
#include "runtime/base/byte_writer.h"
#include "runtime/scheduler/mutex.h"

namespace backupmedia {
namespace {

constexpr uint32_t kPlain = ArchiveNameGenerator::kPlain;

}  // namespace

MultiFileArchiveWriter::MultiFileArchiveWriter(std::unique_ptr<ExtendedFileSpace> space,
                                               ArchiveNameGenerator names,
                                               std::unique_ptr<MultiFileArchiveCallBack> callback,
                                               bool no_prompt)
    : space_(std::move(space)),
      names_(std::move(names)),
      callback_(std::move(callback)),
      window_(kWindowSize + sizeof(VolumeHeader) + space_->GetAlignment() - 1),
      no_prompt_(no_prompt) {
  platform::FillRandom(WritableBytesOf(set_identifier_));
}

MultiFileArchiveWriter::~MultiFileArchiveWriter() {
  if (volume_) DiscardVolume();
  for (size_t volume = sizes_.size(); volume > kept_volumes_; --volume) {
    space_->DeleteFile(names_.GetName(NameIndex(volume)));
    if (space_->failed()) break;
  }
  if (mounted_) space_->Dismount();
}

void MultiFileArchiveWriter::ContinueSet(uint32_t set_identifier,
                                         std::vector<uint64_t> volume_sizes) {
  set_identifier_ = set_identifier;
  sizes_ = std::move(volume_sizes);
  kept_volumes_ = sizes_.size();
}

VolumeHeader MultiFileArchiveWriter::CurrentHeader() const {
  return {VolumeHeader::kFormatA, set_identifier_, static_cast<uint32_t>(sizes_.size() + 1)};
}

uint64_t MultiFileArchiveWriter::WindowRoom() const {
  return std::min(window_capacity_ - std::min(window_.Length(), window_capacity_), kWindowSize);
}

bool MultiFileArchiveWriter::TakeSpaceError() {
  SetError(stream_take_error(*space_));
  return failed();
}

size_t MultiFileArchiveWriter::Write(ConstByteSpan data) {
  if (ok() && finishing()) SetError(FileError::kNotSupported);
  size_t count = 0;
  while (ok() && count < data.size() && MakeRoom(1)) {
    const size_t direct = WriteDirect(data.subspan(count));
    count += direct;
    if (direct != 0 || failed()) continue;
    const auto piece = data.subspan(count, std::min<uint64_t>(WindowRoom(), data.size() - count));
    if (window_.Append(piece)) {
      count += piece.size();
    } else {
      SetError(FileError::kOutOfMemory);
    }
  }
  return count;
}

// A volume that has taken bytes can no longer be given up for another, so what it takes need not
// wait in the window: runs of whole units go to it from `data` itself. The window is first filled
// up to the next unit and written, so that the volume meets only large aligned writes.
size_t MultiFileArchiveWriter::WriteDirect(ConstByteSpan data) {
  if (!volume_ || volume_bytes_ == 0 || block_size_ != 1 || space_->GetAlignment() != 1 ||
      window_capacity_ != kWindowSize) {
    return 0;
  }
  const uint64_t end = volume_bytes_ + window_.Length();
  const size_t top_up = RoundUp(end, kDirectUnit) - end;
  if (data.size() < top_up + kDirectUnit || top_up > WindowRoom()) return 0;
  if (!window_.Append(data.first(top_up))) {
    SetError(FileError::kOutOfMemory);
    return 0;
  }
  if (window_.Length() != 0 && FillVolume(false) == Outcome::kStop) return top_up;
  if (!volume_ || window_.Length() != 0) return top_up;

  const ConstByteSpan run = data.subspan(top_up, RoundDown(data.size() - top_up, kDirectUnit));
  const size_t written = WriteLocked(run);
  volume_bytes_ += written;
  if (ok() && written < run.size()) {
    StoreVolume(false);
    if (ok()) CompleteVolume(false);
  }
  return top_up + written;
}

bool MultiFileArchiveWriter::MakeRoom(uint64_t count) {
  while (WindowRoom() < count) {
    if (window_.Length() < block_size_) {
      SetError(FileError::kOutOfMemory);
      return false;
    }
    if (FlushToVolume(false) == Outcome::kStop) return false;
  }
  return true;
}

MultiFileArchiveWriter::Outcome MultiFileArchiveWriter::FlushToVolume(bool final) {
  if (!volume_) {
    const bool prompted = !std::exchange(no_prompt_, false) || failed();
    if (prompted && AskForMedium() == Outcome::kStop) return Outcome::kStop;
    if (ok()) CreateVolume(final, prompted);
    if (!volume_) return Outcome::kContinue;
  }
  return FillVolume(final);
}

// The pending error, if any, is that of the previous attempt.
MultiFileArchiveWriter::Outcome MultiFileArchiveWriter::AskForMedium() {
  const bool holds_our_data = std::exchange(mounted_, false) && sizes_.size() > kept_volumes_;
  space_->Dismount();
  if (holds_our_data && space_->failed()) {
    TakeSpaceError();
    return Outcome::kStop;
  }

  if (callback_) SetError(callback_->RequestVolume(CurrentHeader().number, last_error()));
  if (!failed_with(kMediumChanged)) return ok() ? Outcome::kContinue : Outcome::kStop;
  mounted_ = true;
  space_->ChangeMedium();
  TakeSpaceError();
  return Outcome::kContinue;
}

void MultiFileArchiveWriter::CreateVolume(bool final, bool prompted) {
  mounted_ = true;
  space_->BeginVolume();
  if (TakeSpaceError()) return;

  uint64_t minimum = min_volume_size_;
  uint64_t maximum = final_length_;
  const uint64_t largest = space_->GetMaxFileSize(names_.GetName(CurrentHeader().number), final);
  if (TakeSpaceError()) return;
  if (largest != kNoSizeLimit) {
    maximum = std::min(largest, final_length_);
    if (maximum < minimum) return SetError(FileError::kDiskFull);
    minimum = maximum;
    // Such a space must be given a volume whole, so first collect all that fits.
    const uint64_t wanted = block_size_ + maximum - sizeof(VolumeHeader);
    if (!final && window_.Length() < wanted) {
      window_capacity_ = wanted;
      no_prompt_ = true;
      return;
    }
  }

  SetError(ClaimName(final && largest != kNoSizeLimit && maximum == final_length_, prompted));
  if (failed()) return;
  volume_ = space_->CreateFile(CurrentName(), minimum, maximum);
  if (!volume_) SetError(ReasonOf(*space_));
}

ErrorRef MultiFileArchiveWriter::ClaimName(bool whole_set, bool prompted) {
  const bool first = sizes_.empty();
  if (kept_volumes_ == 0 && (first || prompted)) {
    if (ErrorRef error = guard_.RemoveReplacedArchive(first)) return error;
  }
  if (!first) return guard_.CheckNumberedName(CurrentHeader());
  // Readers accept the first volume under either name, so another archive's "1" is no obstacle.
  first_name_index_ = whole_set || guard_.CheckNumberedName(CurrentHeader()) ? kPlain : 1;
  return {};
}

MultiFileArchiveWriter::Outcome MultiFileArchiveWriter::FillVolume(bool final) {
  const bool fresh = volume_bytes_ == 0;
  const size_t header_size = fresh ? sizeof(VolumeHeader) : 0;
  const uint64_t due = RoundDown(header_size + window_.Length(), block_size_);
  const size_t written = WriteOut(header_size, due, final);

  const bool full = written < due;
  if (ok() && full && fresh && written < min_volume_size_) SetError(FileError::kDiskFull);
  if (ok() && final && !full && space_->PlainNameAtFlush()) GivePlainName(sizes_.size() + 1);
  // Should its flush fail, a fresh volume is tried again, so its entry is stored here.
  if (ok() && (full || final)) StoreVolume(final && !full && !fresh);
  if (failed() && fresh) {
    DiscardVolume();  // The window still holds everything, so the volume can be tried again.
    return Outcome::kContinue;
  }

  volume_bytes_ += written;
  window_.Consume(written - header_size);
  if (ok() && (full || final)) CompleteVolume(final);
  return ok() ? Outcome::kContinue : Outcome::kStop;
}

size_t MultiFileArchiveWriter::WriteOut(size_t header_size, size_t length, bool final) {
  if (length == 0) return 0;
  const ByteSpan bytes = window_.Map(0, header_size, space_->GetAlignment());
  if (bytes.size() < length) {
    SetError(FileError::kOutOfMemory);
    return 0;
  }
  if (header_size != 0) StoreRecord(bytes, 0, CurrentHeader());

  // The end mark makes this volume the archive's newest state, so it must not reach the medium
  // before the data does.
  const size_t held_back = final ? RoundUp(sizeof kVolumeEndMark, block_size_) : 0;
  const size_t body = length - std::min(held_back, length);
  const size_t written = WriteLocked(bytes.first(body));
  if (failed() || written < body || !final) return written;
  if (!space_->KeepContents(*volume_)) volume_->Flush();
  return written + WriteLocked(bytes.subspan(body, length - body));
}

// A volume's bytes reach the medium ahead of its entry, so that a power cut never leaves an entry
// that points at what is not there, which would make the whole set unreadable. The entry of the
// set's last volume may wait for the flush of the medium that follows its renaming, which the
// writer's Flush brings: nothing orders the two, as a reader opens the set by either name, and a
// volume whose entry still has its old size is one that has not ended.
void MultiFileArchiveWriter::StoreVolume(bool entry_may_wait) {
  if (!space_->KeepContents(*volume_) || !entry_may_wait) volume_->Flush();
  SetError(volume_->last_error());
}

size_t MultiFileArchiveWriter::WriteLocked(ConstByteSpan data) {
  std::optional<MutexGuard> guard;
  if (write_mutex_ != nullptr) guard.emplace(*write_mutex_);
  const size_t count = volume_->Write(data);
  SetError(volume_->last_error());
  return count;
}

void MultiFileArchiveWriter::CompleteVolume(bool final) {
  no_prompt_ = space_->CloseFile(std::move(volume_));
  sizes_.push_back(std::exchange(volume_bytes_, 0) - sizeof(VolumeHeader));
  window_capacity_ = kWindowSize;
  if (no_prompt_ || final) return;
  space_->EndVolume();
  TakeSpaceError();
}

void MultiFileArchiveWriter::DiscardVolume() {
  space_->CloseFile(std::move(volume_));
  space_->DeleteFile(CurrentName());
}

// A set of one volume has the plain name, where the medium can rename; readers accept either.
void MultiFileArchiveWriter::GivePlainName(size_t volume_count) {
  if (volume_count != 1 || first_name_index_ == kPlain) return;
  space_->RenameFile(names_.GetName(1), names_.GetName(kPlain));
  if (space_->ok()) first_name_index_ = kPlain;
  if (space_->failed_with(FileError::kDiskFull) || space_->failed_with(FileError::kNotSupported)) {
    space_->ClearError();
  }
  TakeSpaceError();
}

// The trailer that is right if the rest of the stream fits into the current volume.
Bytes MultiFileArchiveWriter::PlanTrailer() {
  const uint64_t length = (volume_ ? volume_bytes_ : sizeof(VolumeHeader)) + window_.Length();
  const uint64_t unpadded = length + VolumeTrailerSize(sizes_.size() + 1);
  final_length_ = RoundUp(unpadded, block_size_);
  if (volume_) final_length_ += space_->GetExtraSpace(volume_bytes_);
  min_volume_size_ = length < kMinVolumeSize ? final_length_ : kMinVolumeSize;

  ByteWriter trailer;
  trailer.WriteZeros(final_length_ - unpadded);
  for (const uint64_t size : sizes_) trailer.Write<le64>(size);
  trailer.Write<le64>(length - sizeof(VolumeHeader));
  trailer.Write<le32>(kVolumeEndMark);
  return trailer.Take();
}

// A volume that ends before its trailer does is an ordinary one, and the next attempt follows.
void MultiFileArchiveWriter::WriteLastVolume() {
  for (bool complete = false; !complete;) {
    const Bytes trailer = PlanTrailer();
    if (trailer.size() > WindowRoom()) {
      if (!MakeRoom(trailer.size())) return;
      continue;
    }
    if (!window_.Append(trailer)) return SetError(FileError::kOutOfMemory);

    const size_t volumes_before = sizes_.size();
    if (FlushToVolume(true) == Outcome::kStop) return;
    complete = window_.Length() == 0;
    const uint64_t unwritten = std::min<uint64_t>(window_.Length(), trailer.size());
    window_.Unwrite(unwritten);
    if (sizes_.size() > volumes_before) sizes_.back() -= trailer.size() - unwritten;
  }
}

void MultiFileArchiveWriter::Flush() {
  if (ok() && finishing()) SetError(FileError::kNotSupported);
  const bool finished = kept_volumes_ != 0 && kept_volumes_ == sizes_.size() && !volume_;
  if (failed() || (finished && window_.Length() == 0)) return;

  WriteLastVolume();
  if (ok() && !space_->KeepNumberedNames()) GivePlainName(sizes_.size());
  if (failed()) return;
  space_->EndVolume();
  if (TakeSpaceError()) return;
  // Closing and renaming have changed the medium too, and the destructor could report nothing.
  mounted_ = false;
  space_->Dismount();
  if (TakeSpaceError()) return;

  kept_volumes_ = sizes_.size();
  min_volume_size_ = kMinVolumeSize;
  final_length_ = kNoSizeLimit;
}

void MultiFileArchiveWriter::Pad(PaddingRequest& request) {
  if (!space_->SupportsPadding()) return SetError(FileError::kNotSupported);
  uint64_t appended = 0;
  const uint32_t wanted = space_->GetPaddingSize();
  while (ok() && !finishing() && volume_ && appended < wanted) {
    const size_t piece = std::min(wanted - appended, WindowRoom());
    if (!window_.AppendZeros(piece)) return SetError(FileError::kOutOfMemory);
    appended += piece;
    FlushToVolume(false);
  }
  const uint64_t unwritten = std::min(window_.Length(), appended);
  window_.Unwrite(unwritten);
  request.count = appended - unwritten;
}

void MultiFileArchiveWriter::QueryExtension(FileRequest& request) {
  if (failed()) return;
  if (const auto* lock = request.As<WriteLockRequest>()) {
    write_mutex_ = lock->mutex;
  } else if (auto* padding = request.As<PaddingRequest>()) {
    Pad(*padding);
  } else {
    if (const auto* split = request.As<SplitRequest>()) no_prompt_ = split->options.no_prompt;
    space_->QueryExtension(request);
    TakeSpaceError();
    if (request.Is<HolderKeyRequest>() && failed_with(FileError::kNotSupported)) {
      SetError(window_.QueryDirectory(request));
    }
  }
}

std::unique_ptr<MultiFileArchiveWriter> CreateMultiFileArchiveWriter(
    i_dir& root, std::u16string_view name, std::unique_ptr<MultiFileArchiveCallBack> callback,
    const VolumeOptions& options, ErrorRef& error) {
  std::unique_ptr<ExtendedFileSpace> space = CreateFileSpace(root, name, options, error);
  if (!space) return nullptr;
  return std::make_unique<MultiFileArchiveWriter>(std::move(space), ArchiveNameGenerator(name),
                                                  std::move(callback), options.no_prompt);
}

}  // namespace backupmedia
