#include "imaging/media/multi_file_writer.h"

#include "imaging/media/multi_file_reader.h"
#include "platform/random.h"
#include "runtime/base/byte_reader.h"
#include "runtime/base/byte_writer.h"
#include "runtime/scheduler/mutex.h"
#include "texts/imaging_errors.h"

namespace backupmedia {
namespace {

constexpr uint32_t kPlain = ArchiveNameGenerator::kPlain;
std::u16string Digits(uint64_t number) {
  const std::string text = std::to_string(number);
  return {text.begin(), text.end()};
}

// The file of the first volume of a whole new set that a failed run has left beside its name.
constexpr std::string_view kLeftInParameter = "NewArchiveFile";
// The size of the volumes that are too small for the archive.
constexpr std::string_view kTooSmallParameter = "VolumeSizeTooSmall";

ErrorRef NoRoomBesideNamesake() {
  return make_error_wtext(FileError::kDiskFull, texts::kErrorNoRoomBesideOldArchive);
}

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
    const bool named = appending_ && volume <= named_volumes_;
    space_->DeleteFile(named ? names_.GetName(NameIndex(volume)) : FileName(NameIndex(volume)));
    if (space_->failed()) break;
  }
  if (mounted_) space_->Dismount();
}

void MultiFileArchiveWriter::ContinueSet(uint32_t set_identifier,
                                         std::vector<uint64_t> volume_sizes, bool staged) {
  set_identifier_ = set_identifier;
  sizes_ = std::move(volume_sizes);
  kept_volumes_ = sizes_.size();
  appending_ = staged;
  if (staged) staged_names_.emplace(StagedNamesOf(names_));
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
    // No medium or answer changes that, so nothing is asked.
    if (ErrorRef refusal = RefuseTooManyVolumes()) {
      SetError(std::move(refusal));
      return Outcome::kStop;
    }
    const bool prompted = !std::exchange(no_prompt_, false) || failed();
    if (prompted && AskForMedium() == Outcome::kStop) return Outcome::kStop;
    if (ok()) CreateVolume(final);
    if (!volume_ && FolderFull()) {
      SetError(TooSmallError(texts::kVolumeSizeTooSmallForFolder,
                             {std::u16string(CurrentName()), Digits(CurrentHeader().number)}));
      return Outcome::kStop;
    }
    if (!volume_) return Outcome::kContinue;
  }
  return FillVolume(final);
}

// The pending error, if any, is that of the previous attempt.
MultiFileArchiveWriter::Outcome MultiFileArchiveWriter::AskForMedium() {
  const bool completed_some = sizes_.size() > kept_volumes_;
  const bool holds_our_data = std::exchange(mounted_, false) && completed_some;
  if (appending_ && holds_our_data) {
    const ErrorRef pending = stream_take_error(*this);
    NameAppendedVolumes();
    if (failed()) return Outcome::kStop;
    SetError(pending);
  }
  space_->Dismount();
  if (holds_our_data && space_->failed()) {
    TakeSpaceError();
    return Outcome::kStop;
  }
  // Beside its namesake the set has to fit on this medium.
  if (staged_names_ && !appending_ &&
      (failed_with(FileError::kDiskFull) || (ok() && completed_some))) {
    SetError(NoRoomBesideNamesake());
    if (completed_some) return Outcome::kStop;
  }

  if (callback_) SetError(callback_->RequestVolume(CurrentHeader().number, last_error()));
  if (!failed_with(kMediumChanged)) return ok() ? Outcome::kContinue : Outcome::kStop;
  mounted_ = true;
  space_->ChangeMedium();
  TakeSpaceError();
  return Outcome::kContinue;
}

// The last volume holds the size of every volume, so a set of more volumes than that list leaves
// room for in one can never be finished. Once the data needs this one, that is known.
ErrorRef MultiFileArchiveWriter::RefuseTooManyVolumes() const {
  const uint64_t limit = space_->GetSizeLimit();
  const uint64_t volumes = sizes_.size() + 1;
  if (limit == kNoSizeLimit || sizeof(VolumeHeader) + VolumeTrailerSize(volumes) <= limit) {
    return {};
  }
  const uint64_t most = limit < sizeof(VolumeHeader) + VolumeTrailerSize(1)
                            ? 0
                            : (limit - sizeof(VolumeHeader) - VolumeTrailerSize(0)) / sizeof(le64);
  return TooSmallError(texts::kVolumeSizeTooSmall, {Digits(most)});
}

// A folder that takes no more names, as a FAT root folder or any FAT folder of 65,536 entries
// does, refuses the file without a cause; a name that is taken comes with one.
bool MultiFileArchiveWriter::FolderFull() const {
  return failed_with(FileError::kCreate) && !last_error().Cause() && sizes_.size() > 0 &&
         space_->GetSizeLimit() != kNoSizeLimit;
}

// `text` has the size as {0} and `more` from {1} on.
ErrorRef MultiFileArchiveWriter::TooSmallError(TextId text,
                                               const std::vector<std::u16string>& more) const {
  const std::u16string size = Digits(space_->GetSizeLimit());
  Processor::String said(text);
  said.findAndReplace(u"{0}", Processor::String(size));
  for (size_t index = 0; index < more.size(); ++index) {
    const std::string mark = "{" + std::to_string(index + 1) + "}";
    said.findAndReplace(Processor::String(std::u16string(mark.begin(), mark.end())),
                        Processor::String(more[index]));
  }
  return make_error_wtext(FileError::kNotSupported, said,
                          {{std::string(kTooSmallParameter), size}});
}

void MultiFileArchiveWriter::CreateVolume(bool final) {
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

  SetError(ClaimName(final && largest != kNoSizeLimit && maximum == final_length_));
  if (failed()) return;
  const std::u16string name = CurrentName();
  const bool new_name = made_names_->Add(name);
  volume_ = space_->CreateFile(name, minimum, maximum);
  if (volume_) return;
  if (new_name) made_names_->Remove(name);
  SetError(ReasonOf(*space_));
}

ErrorRef MultiFileArchiveWriter::ClaimName(bool whole_set) {
  const bool first = sizes_.empty();
  if (appending_ && sizes_.size() == kept_volumes_) {
    if (ErrorRef error = ClearAppendLeftovers()) return error;
  }
  if (kept_volumes_ == 0 && first) {
    if (ErrorRef error = StageBesideNamesake()) return error;
  }
  if (!first) return guard_.CheckNumberedName(CurrentHeader());
  // Readers accept the first volume under either name, so another archive's "1" is no obstacle.
  first_name_index_ = whole_set || guard_.CheckNumberedName(CurrentHeader()) ? kPlain : 1;
  return {};
}

ErrorRef MultiFileArchiveWriter::StageBesideNamesake() {
  ArchiveNameGenerator staged = StagedNamesOf(names_);
  if (ErrorRef error = FinishCutReplacement(staged)) return error;
  bool found = false;
  if (ErrorRef error = guard_.FindReplacedArchive(found)) return error;
  // What a run that failed or was cut off before its finish left there.
  if (ErrorRef error = ClearStagedNames(staged)) return error;
  staged_names_.reset();
  if (found) staged_names_.emplace(std::move(staged));
  return {};
}

// A whole set under those names is one whose run was cut off, or failed, while it replaced its
// namesake, which may be gone in part. It takes the name now, as it would have then.
ErrorRef MultiFileArchiveWriter::FinishCutReplacement(const ArchiveNameGenerator& staged) {
  if (ErrorRef error = ReuniteCutRenames(staged)) return error;
  ErrorRef unreadable;
  auto reader = MultiFileArchiveReader::Open(space_->GetDirectory(), staged.GetName(kPlain),
                                             nullptr, unreadable);
  if (!reader) return {};
  const size_t volume_count = reader->VolumeSizes().size();
  reader.reset();

  bool found = false;
  if (ErrorRef error = guard_.FindReplacedArchive(found)) return error;
  if (ErrorRef error = guard_.RemoveReplacedArchive()) return error;
  for (uint32_t index = kPlain; index <= volume_count; ++index) {
    RenameVolume(staged.GetName(index), names_.GetName(index));
    if (space_->failed_with(FileError::kNotFound)) space_->ClearError();
    if (ErrorRef error = stream_take_error(*space_)) return error;
  }
  return {};
}

// A cut between the renames of two volumes leaves a set under both kinds of name, which readers
// piece together volume by volume. The volumes join the first one: if it has taken the name, the
// others take it too; if it still has its own, which a cut while the renamed ones went back leaves,
// they return to their own names, and the set then takes the name as a whole one would. Only the
// headers tell whose a file is.
ErrorRef MultiFileArchiveWriter::ReuniteCutRenames(const ArchiveNameGenerator& staged) {
  i_dir& directory = space_->GetDirectory();
  const auto find_first = [&](const ArchiveNameGenerator& names, VolumeFile& first) {
    for (const uint32_t index : {kPlain, 1u}) {
      if (!first.Open(directory, names.GetName(index)) && first.header.number == 1) return true;
    }
    return false;
  };
  VolumeFile first;
  const bool renamed = find_first(names_, first);
  if (!renamed && !find_first(staged, first)) return {};
  const ArchiveNameGenerator& from = renamed ? staged : names_;
  const ArchiveNameGenerator& to = renamed ? names_ : staged;
  for (uint32_t index = 2;; ++index) {
    if (VolumeFile joined;
        !joined.Open(directory, to.GetName(index)) && joined.Is(first.header, index)) {
      continue;
    }
    if (VolumeFile apart;
        apart.Open(directory, from.GetName(index)) || !apart.Is(first.header, index)) {
      return {};
    }
    RenameVolume(from.GetName(index), to.GetName(index));
    if (ErrorRef error = stream_take_error(*space_)) return error;
  }
}

// Such a run may have given its first volume the plain name, and so left no volume 1.
ErrorRef MultiFileArchiveWriter::ClearStagedNames(const ArchiveNameGenerator& staged) {
  for (uint32_t index = kPlain;; ++index) {
    space_->DeleteFile(staged.GetName(index));
    if (space_->failed_with(FileError::kNotFound)) {
      space_->ClearError();
      if (index > 1) return {};
    } else if (const ErrorRef error = stream_take_error(*space_)) {
      return make_error(FileError::kCreate).CausedBy(error);
    }
  }
}

// What an append cut off before its finish left under the staged names past the set's end.
ErrorRef MultiFileArchiveWriter::ClearAppendLeftovers() {
  for (uint32_t index = static_cast<uint32_t>(kept_volumes_) + 1;; ++index) {
    space_->DeleteFile(staged_names_->GetName(index));
    if (space_->failed_with(FileError::kNotFound)) {
      space_->ClearError();
      return {};
    }
    if (const ErrorRef error = stream_take_error(*space_)) {
      return make_error(FileError::kCreate).CausedBy(error);
    }
  }
}

// The appended volumes take their own names in order, the one with the set's new end last: a cut
// in between leaves the rest under the staged names, where readers find them too.
// Those on a medium that is given up take them before it goes, as the rename needs the medium.
void MultiFileArchiveWriter::NameAppendedVolumes() {
  for (named_volumes_ = std::max(named_volumes_, kept_volumes_);
       named_volumes_ < sizes_.size() && ok(); ++named_volumes_) {
    const auto number = static_cast<uint32_t>(named_volumes_ + 1);
    RenameVolume(staged_names_->GetName(number), names_.GetName(number));
    if (TakeSpaceError()) return;
  }
}

// The finish has made the set durable under its own names. Once a file of the namesake is gone,
// the set stays, under the names that it has reached, should this fail or be cut short.
void MultiFileArchiveWriter::ReplaceNamesake() {
  const ErrorRef error = guard_.RemoveReplacedArchive();
  if (error && guard_.removed_any()) {
    kept_volumes_ = sizes_.size();
    return SetError(LeftBesideName(texts::kErrorNewArchiveLeftBesideRemoval, error));
  }
  if (error) return SetError(error);
  kept_volumes_ = sizes_.size();
  for (uint32_t volume = 1; volume <= sizes_.size(); ++volume) {
    RenameVolume(FileName(NameIndex(volume)), names_.GetName(NameIndex(volume)));
    const ErrorRef rename_error = stream_take_error(*space_);
    if (!rename_error) continue;
    // The renamed volumes go back, so that the set lies under the names of one kind.
    while (--volume > 0) {
      RenameVolume(names_.GetName(NameIndex(volume)), FileName(NameIndex(volume)));
      space_->ClearError();
    }
    return SetError(LeftBesideName(texts::kErrorNewArchiveLeftBesideName, rename_error));
  }
  staged_names_.reset();
  space_->Dismount();
  TakeSpaceError();
}

// The run fails, but the user must learn that the new set is whole, and which file to look for.
// The code stays that of the failure, for callers that look at it.
ErrorRef MultiFileArchiveWriter::LeftBesideName(TextId text, const ErrorRef& failure) const {
  const std::u16string lying_in = FileName(NameIndex(1));
  const Processor::String said =
      Processor::String(text).findAndReplace(u"{0}", Processor::String(lying_in));
  return make_error_wtext(failure.Code(), said, {{std::string(kLeftInParameter), lying_in}})
      .CausedBy(failure);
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

void MultiFileArchiveWriter::RenameVolume(std::u16string_view from, std::u16string_view to) {
  const bool new_name = made_names_->Add(to);
  space_->RenameFile(from, to);
  if (new_name && space_->failed()) made_names_->Remove(to);
}

// A set of one volume has the plain name, where the medium can rename; readers accept either.
void MultiFileArchiveWriter::GivePlainName(size_t volume_count) {
  if (volume_count != 1 || first_name_index_ == kPlain) return;
  RenameVolume(FileName(1), FileName(kPlain));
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

// What the repair of a medium left in use saved before the archive's first write, as the medium
// tells it once it is written out.
void MultiFileArchiveWriter::TellSavedChains() {
  SavedChainsRequest request;
  space_->GetDirectory().QueryExtension(request);
  space_->GetDirectory().ClearError();
  if ((!request.saved.empty() || request.left_taken != 0) && callback_) {
    callback_->OnChainsSaved(space_->GetDirectory().GetPath(), request);
  }
}

// Until the set takes its place, what it wrote is taken back as after any failure.
bool MultiFileArchiveWriter::StoppedBeforeCommit() {
  if (!callback_ || !callback_->StopsBeforeCommit()) return false;
  SetError(FileError::kCancelled);
  return true;
}

void MultiFileArchiveWriter::Flush() {
  if (ok() && finishing()) SetError(FileError::kNotSupported);
  const bool finished = kept_volumes_ != 0 && kept_volumes_ == sizes_.size() && !volume_;
  if (failed() || (finished && window_.Length() == 0) || StoppedBeforeCommit()) return;

  WriteLastVolume();
  if (ok() && !space_->KeepNumberedNames()) GivePlainName(sizes_.size());
  if (failed() || StoppedBeforeCommit()) return;
  space_->EndVolume();
  if (TakeSpaceError()) return;
  // Closing and renaming have changed the medium too, and the destructor could report nothing.
  mounted_ = false;
  space_->Dismount();
  if (TakeSpaceError() || StoppedBeforeCommit()) return;
  if (callback_) callback_->OnCommitted();
  TellSavedChains();
  if (appending_) {
    NameAppendedVolumes();
    if (failed()) return;
    kept_volumes_ = sizes_.size();
  } else if (staged_names_) {
    ReplaceNamesake();
  }
  if (failed()) return;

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
  if (auto* made = request.As<MadeNamesRequest>()) {
    made->names = made_names_;
    return;
  }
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

ErrorRef NewArchiveLeftBeside(const ErrorRef& error) {
  for (ErrorRef link = error; link; link = link.Cause()) {
    if (link.Record()->GetTextW(kLeftInParameter) != nullptr) return link;
  }
  return {};
}

ErrorRef VolumeSizeTooSmall(const ErrorRef& error) {
  for (ErrorRef link = error; link; link = link.Cause()) {
    if (link.Record()->GetTextW(kTooSmallParameter) != nullptr) return link;
  }
  return {};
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
