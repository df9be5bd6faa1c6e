#include "imaging/media/multi_file_reader.h"

#include <set>
#include <utility>

#include "runtime/base/arithmetic.h"
#include "runtime/base/simple_disk.h"
#include "texts/file_errors.h"

namespace backupmedia {
namespace {

constexpr uint32_t kPlain = ArchiveNameGenerator::kPlain;

// Why the volume that `error` refused ends the set too early.
ErrorRef GapFailure(const ErrorRef& error, std::u16string_view name) {
  return VolumeFailure(
      FileError::kNotLastVolume,
      error.Is(FileError::kNotFound) ? texts::kArchiveVolumeMissing : texts::kArchiveVolumeForeign,
      name);
}

// The first volume has the plain name where the set was one volume when it was first finished,
// and the numbered one where it was split from the start: nothing left tells which, so both are
// named.
ErrorRef FirstVolumeMissing(FileError code, const ArchiveNameGenerator& names) {
  Processor::String text(texts::kArchiveFirstVolumeMissing);
  text.findAndReplace(u"{0}", Processor::String(names.GetName(kPlain)));
  text.findAndReplace(u"{1}", Processor::String(names.GetName(1)));
  return make_error_wtext(code, text);
}

// The one file that the user named has no end, and no volume follows it: much more likely a file
// cut short than the first of a set whose other volumes are all gone.
ErrorRef CutShortFailure(std::u16string_view name, std::u16string_view next) {
  Processor::String text(texts::kArchiveCutShort);
  text.findAndReplace(u"{0}", Processor::String(name));
  text.findAndReplace(u"{1}", Processor::String(next));
  return make_error_wtext(FileError::kDamaged, text);
}

}  // namespace

std::unique_ptr<MultiFileArchiveReader> MultiFileArchiveReader::Open(
    i_dir& root, std::u16string_view name, std::unique_ptr<MultiFileArchiveCallBack> callback,
    ErrorRef& error) {
  std::unique_ptr<i_dir> directory = root.OpenParentDir(name);
  if (!directory) {
    error = ReasonOf(root);
    return nullptr;
  }
  std::unique_ptr<MultiFileArchiveReader> reader(
      new MultiFileArchiveReader(std::move(directory), name, std::move(callback)));
  error = reader->LocateVolumes();
  return error ? nullptr : std::move(reader);
}

MultiFileArchiveReader::MultiFileArchiveReader(std::unique_ptr<i_dir> directory,
                                               std::u16string_view name,
                                               std::unique_ptr<MultiFileArchiveCallBack> callback)
    : directory_(std::move(directory)), names_(name), callback_(std::move(callback)) {}

// A whole set under the names that a new archive is written under is one whose run was cut off, or
// failed, while it took the name over. The old archive is then gone in part, and what is left of
// it may read as one of its earlier states, so the new one is read, as the next new archive of
// the name lets it take the name.
ErrorRef MultiFileArchiveReader::LocateVolumes() {
  const ArchiveNameGenerator given = names_;
  if (!LocateVolumesFrom(StagedNamesOf(given))) return {};
  names_ = given;
  open_.clear();
  volume_count_ = 0;
  offsets_ = {0};
  set_ = {};
  return LocateVolumesFrom(names_);
}

// `first_names` are those under which to look for the volume that the set is taken from.
ErrorRef MultiFileArchiveReader::LocateVolumesFrom(const ArchiveNameGenerator& first_names) {
  OpenVolume picked;
  ErrorRef error = picked.Open(*directory_, first_names.GetName(kPlain));
  const bool found_plain = !error.Is(FileError::kNotFound);
  // The user names no file under the other names, so there the set starts with its first volume.
  const bool picked_by_user = found_plain && &first_names == &names_;
  if (!found_plain) {
    error = picked.Open(*directory_, first_names.GetName(1));
    // Without its first volume, a set whose second one is there is no archive to start anew.
    VolumeFile second;
    if (error.Is(FileError::kNotFound) && !second.Open(*directory_, first_names.GetName(2)) &&
        second.header.magic == VolumeHeader::kFormatA && second.header.number == 2) {
      return FirstVolumeMissing(FileError::kNotLastVolume, first_names);
    }
  }
  if (!error && !picked_by_user &&
      (picked.header.magic != VolumeHeader::kFormatA || picked.header.number != 1)) {
    return GapFailure(make_error(FileError::kDamaged), picked.name);
  }
  if (error) return error;

  set_ = picked.header;
  open_.emplace(set_.number, std::move(picked));
  error = set_.magic == VolumeHeader::kFormatA ? FindLastOfFormatA(set_.number, picked_by_user)
                                               : FindLastOfFormatB(set_.number);
  return error ? error : ReadVolumeSizes();
}

// The highest volume with a trailer is the last; any above it are left from an unfinished append.
// Only a volume that is missing or belongs to no later state ends the search: one that cannot be
// read may be the last, and the set must not read as an earlier state.
ErrorRef MultiFileArchiveReader::FindLastOfFormatA(uint32_t picked, bool picked_by_user) {
  if (picked > 1 && !names_.MatchSuffix(picked)) return make_error(FileError::kDamaged);

  // Where no volume has a trailer, the first one missing or foreign is what the user must seek.
  ErrorRef gap;
  for (uint32_t volume = picked; open_.contains(volume); ++volume) {
    if (open_.at(volume).FindTrailer()) volume_count_ = volume;
    if (open_.at(volume).file->failed()) return open_.at(volume).file->last_error();
    if (volume == UINT32_MAX) break;
    ErrorRef next = EnsureOpen(volume + 1);
    // Only now does it show whether a final "1" is the volume's number or part of the name.
    if (next && volume == 1 && picked_by_user && names_.MatchSuffix(1)) next = EnsureOpen(2);
    if (next && !next.Is(FileError::kNotFound) && !next.Is(FileError::kDamaged)) return next;
    if (next) gap = GapFailure(next, names_.GetName(volume + 1));
  }
  // A volume missing in the middle cuts off no later state that is still there. Without an
  // earlier state that one is the set; otherwise the set reads as the earlier one until a reader
  // that can do without the missing volume takes the later state.
  if (gap) {
    if (ErrorRef error = FindLastPastGap(static_cast<uint32_t>(open_.rbegin()->first))) {
      return error;
    }
  }
  for (uint32_t volume = picked - 1; volume_count_ == 0 && volume > 0; --volume) {
    if (EnsureOpen(volume)) break;
    if (open_.at(volume).FindTrailer()) volume_count_ = volume;
    if (open_.at(volume).file->failed()) return open_.at(volume).file->last_error();
  }
  if (volume_count_ == 0 && picked_by_user && picked == 1 && open_.size() == 1) {
    VolumeFile second;
    if (second.Open(*directory_, names_.GetName(2)).Is(FileError::kNotFound)) {
      return CutShortFailure(open_.at(1).name, names_.GetName(2));
    }
  }
  if (volume_count_ == 0) return gap ? gap : make_error(FileError::kNotLastVolume);
  open_.erase(open_.upper_bound(volume_count_), open_.end());
  return {};
}

// The later volumes are found by their names, in one pass over the folder: their numbers may lie
// far past the gap. The highest one of the set with a trailer is the last, as without a gap.
ErrorRef MultiFileArchiveReader::FindLastPastGap(uint32_t before_gap) {
  const ArchiveNameGenerator staged = StagedNamesOf(names_);
  std::set<uint32_t, std::greater<>> numbers;
  for (auto entry = directory_->CreateIterator(); entry && entry->ok(); entry->Next()) {
    if (entry->GetKind() != EntryKind::kFile) continue;
    const std::u16string name = entry->GetName();
    for (const ArchiveNameGenerator* names : {&std::as_const(names_), &staged}) {
      const std::optional<uint32_t> number = names->IndexOf(name);
      if (number && *number > before_gap + 1) numbers.insert(*number);
    }
  }
  for (const uint32_t volume : numbers) {
    if (EnsureOpen(volume)) continue;
    const bool finished = open_.at(volume).FindTrailer().has_value();
    const ErrorRef unreadable =
        open_.at(volume).file->failed() ? open_.at(volume).file->last_error() : ErrorRef();
    if (!finished || volume_count_ != 0) open_.erase(volume);
    // One whose end cannot be read may be the last: the earlier state is then all there is.
    if (unreadable) return volume_count_ != 0 ? ErrorRef() : unreadable;
    if (!finished) continue;
    if (volume_count_ == 0) {
      volume_count_ = volume;
    } else {
      later_count_ = volume;
    }
    return {};
  }
  return {};
}

bool MultiFileArchiveReader::TakeLaterState() {
  if (later_count_ <= volume_count_) return false;
  const uint32_t earlier = std::exchange(volume_count_, later_count_);
  const std::vector<uint64_t> offsets = std::exchange(offsets_, {0});
  if (EnsureOpen(volume_count_) || ReadVolumeSizes()) {
    open_.erase(volume_count_);
    volume_count_ = earlier;
    offsets_ = offsets;
    return false;
  }
  return true;
}

std::u16string MultiFileArchiveReader::VolumeName(uint32_t volume) const {
  if (const auto open = open_.find(volume); open != open_.end()) return open->second.name;
  const bool format_b = set_.magic == VolumeHeader::kFormatB;
  return names_.GetName(format_b && volume == volume_count_ ? kPlain : volume);
}

ErrorRef MultiFileArchiveReader::VolumeProblem(uint32_t volume) {
  if (volume == 0 || volume > volume_count_) return make_error(FileError::kEndOfFile);
  const std::u16string name = VolumeName(volume);
  if (const ErrorRef error = EnsureOpen(volume)) {
    if (error.Is(FileError::kNotFound)) {
      return VolumeFailure(FileError::kNotFound, texts::kArchiveVolumeMissing, name);
    }
    if (error.Is(FileError::kDamaged)) {
      return VolumeFailure(FileError::kDamaged, texts::kArchiveVolumeForeign, name);
    }
    return error;
  }
  return ShortOfShare(volume);
}

ErrorRef MultiFileArchiveReader::ShortOfShare(uint32_t volume) {
  OpenVolume& found = open_.at(volume);
  const uint64_t length = found.file->GetSize();
  if (found.file->failed()) return found.file->last_error();
  // A volume that was the last before an append keeps its old trailer after its share.
  const uint64_t share = offsets_[volume] - offsets_[volume - 1];
  if (length < sizeof(VolumeHeader) || length - sizeof(VolumeHeader) < share) {
    return VolumeFailure(FileError::kDamaged, texts::kArchiveVolumeCut, found.name);
  }
  return {};
}

ErrorRef MultiFileArchiveReader::FindLastOfFormatB(uint32_t picked) {
  volume_count_ = picked;
  if (!open_.at(picked).FindTrailer()) {
    if (!names_.MatchSuffix(picked)) return make_error(FileError::kDamaged);
    OpenVolume last;
    if (ErrorRef error = last.Open(*directory_, names_.GetName(kPlain))) return error;
    if (!last.header.InSetOf(set_) || last.header.number <= picked) {
      return make_error(FileError::kDamaged);
    }
    volume_count_ = last.header.number;
    open_.emplace(volume_count_, std::move(last));
  }
  if (const auto entry = directory_->Find(names_.GetName(kPlain))) {
    time_stamp_ = entry->GetWriteTime();
  }
  return {};
}

ErrorRef MultiFileArchiveReader::ReadVolumeSizes() {
  OpenVolume& last = open_.at(volume_count_);
  const std::optional<uint64_t> body_length = last.FindTrailer();
  if (last.file->failed()) return last.file->last_error();
  const ErrorRef damaged =
      VolumeFailure(FileError::kDamaged, texts::kArchiveVolumeEndDamaged, last.name);
  if (!body_length) return damaged;

  // A piece at a time: the count is the file's own claim.
  constexpr size_t kSizesPerRead = 4096;
  last.file->SeekSet(sizeof(VolumeHeader) + *body_length);
  std::vector<le64> sizes;
  while (offsets_.size() <= volume_count_) {
    sizes.resize(std::min(kSizesPerRead, volume_count_ - (offsets_.size() - 1)));
    const ByteSpan bytes(reinterpret_cast<uint8_t*>(sizes.data()), sizes.size() * sizeof(le64));
    if (!stream_read_exact(*last.file, bytes)) return last.file->last_error();
    for (const uint64_t size : sizes) {
      if (!RangeFits(offsets_.back(), size, kNoSizeLimit)) return damaged;
      offsets_.push_back(offsets_.back() + size);
    }
  }
  return sizes.back() > *body_length ? damaged : ErrorRef();
}

ErrorRef MultiFileArchiveReader::OpenAs(uint32_t volume, const std::u16string& name) {
  OpenVolume opened;
  if (ErrorRef error = opened.Open(*directory_, name)) return error;
  if (!opened.Is(set_, volume)) return make_error(FileError::kDamaged);
  open_.emplace(volume, std::move(opened));
  return {};
}

ErrorRef MultiFileArchiveReader::OpenUnder(const ArchiveNameGenerator& names, uint32_t volume) {
  const ErrorRef error = OpenAs(volume, names.GetName(volume));
  if (!error || volume != 1) return error;
  // A set that began as one volume keeps the plain name for it.
  const ErrorRef plain_error = OpenAs(volume, names.GetName(kPlain));
  return plain_error.Is(FileError::kNotFound) ? error : plain_error;
}

ErrorRef MultiFileArchiveReader::EnsureOpen(uint32_t volume) {
  if (open_.contains(volume)) return {};
  if (set_.magic == VolumeHeader::kFormatB) {
    return OpenAs(volume, names_.GetName(volume == volume_count_ ? kPlain : volume));
  }
  const ErrorRef error = OpenUnder(names_, volume);
  if (!error.Is(FileError::kNotFound) && !error.Is(FileError::kDamaged)) return error;
  // A cut between the renames of a new set's volumes leaves some under the names that they were
  // written under. Only the header tells whether such a file is of this set.
  return OpenUnder(StagedNamesOf(names_), volume) ? error : ErrorRef();
}

ErrorRef MultiFileArchiveReader::LostLaterState() {
  const PastEnd past = ScanPastEnd();
  return past.later_state ? past.later_state : past.cut_end;
}

ErrorRef MultiFileArchiveReader::CutEnd() { return ScanPastEnd().cut_end; }

MultiFileArchiveReader::PastEnd MultiFileArchiveReader::ScanPastEnd() {
  constexpr uint32_t kWidestGap = 256;
  PastEnd past;
  ErrorRef first_gap;
  // An append writes its volumes under the staged names and gives them their own ones only once
  // the set is finished again, so one of them under its own name past the end is what is left of
  // a later state whose end was cut off or deleted.
  std::u16string last_unfinished;
  uint32_t last_unfinished_number = 0;
  for (uint32_t volume = volume_count_ + 1, gap = 0; gap < kWidestGap; ++volume) {
    if (const ErrorRef error = EnsureOpen(volume)) {
      if (!first_gap) first_gap = GapFailure(error, names_.GetName(volume));
      ++gap;
      continue;
    }
    gap = 0;
    VolumeFile& found = open_.at(volume);
    // One whose end cannot be read may be finished.
    const bool finished = found.FindTrailer().has_value();
    const ErrorRef unreadable = found.file->failed() ? found.file->last_error() : ErrorRef();
    if (!finished && !unreadable && found.name == names_.GetName(volume)) {
      last_unfinished = found.name;
      last_unfinished_number = volume;
    }
    open_.erase(volume);
    if (finished || unreadable) {
      past.later_state = first_gap ? first_gap : unreadable;
      return past;
    }
    if (volume == UINT32_MAX) break;
  }
  if (last_unfinished.empty()) return past;
  Processor::String text(texts::kArchiveEndCutOff);
  text.findAndReplace(u"{0}", Processor::String(last_unfinished));
  text.findAndReplace(u"{1}", Processor::String(names_.GetName(last_unfinished_number + 1)));
  past.cut_end = make_error_wtext(FileError::kDamaged, text);
  return past;
}

ErrorRef MultiFileArchiveReader::CheckEarlierVolumes(bool all_at_hand) {
  for (uint32_t volume = 1; volume < volume_count_; ++volume) {
    if (const ErrorRef error = EnsureOpen(volume)) {
      if (error.Is(FileError::kDamaged)) {
        return VolumeFailure(FileError::kDamaged, texts::kArchiveVolumeForeign,
                             names_.GetName(volume));
      }
      if (!error.Is(FileError::kNotFound)) return error;
      if (!callback_ && !all_at_hand) continue;
      // The user may have it on another medium; then the last one is wanted back.
      if (const ErrorRef refusal = EnsureOpenAsking(volume)) return refusal;
    }
    if (const ErrorRef short_of_share = ShortOfShare(volume)) return short_of_share;
  }
  return volume_count_ > 0 ? EnsureOpenAsking(volume_count_) : ErrorRef();
}

ErrorRef MultiFileArchiveReader::EnsureOpenAsking(uint32_t volume) {
  while (ErrorRef error = EnsureOpen(volume)) {
    // The code stays, for the question that it asks; the text names the file.
    const bool format_b = set_.magic == VolumeHeader::kFormatB;
    const std::u16string name =
        names_.GetName(format_b && volume == volume_count_ ? kPlain : volume);
    if (error.Is(FileError::kNotFound) && volume == 1 && !format_b) {
      error = FirstVolumeMissing(FileError::kNotFound, names_);
    } else if (error.Is(FileError::kNotFound)) {
      error = VolumeFailure(FileError::kNotFound, texts::kArchiveVolumeMissing, name);
    } else if (error.Is(FileError::kDamaged)) {
      error = VolumeFailure(FileError::kDamaged, texts::kArchiveVolumeForeign, name);
    }
    // A read that may ask nothing fails as the volume does, and keeps the others open for the
    // readers that need them.
    if (Fdisk::UnaskedReads::Active()) return error;
    CloseVolumes();
    if (callback_) error = callback_->RequestVolume(volume, error);
    if (error) return error;
  }
  return {};
}

std::vector<uint64_t> MultiFileArchiveReader::VolumeSizes() const {
  std::vector<uint64_t> sizes;
  for (size_t volume = 1; volume < offsets_.size(); ++volume) {
    sizes.push_back(offsets_[volume] - offsets_[volume - 1]);
  }
  return sizes;
}

uint32_t MultiFileArchiveReader::VolumeAt(uint64_t offset) const {
  return std::ranges::upper_bound(offsets_, offset) - offsets_.begin();
}

std::vector<MultiFileArchiveReader::Piece> MultiFileArchiveReader::SplitIntoPieces(
    ByteSpan buffer) const {
  std::vector<Piece> pieces;
  for (uint64_t offset = position_; !buffer.empty() && offset < offsets_.back();) {
    const uint32_t volume = VolumeAt(offset);
    const size_t length = std::min<uint64_t>(buffer.size(), offsets_[volume] - offset);
    pieces.push_back({volume, offset, buffer.first(length)});
    buffer = buffer.subspan(length);
    offset += length;
  }
  return pieces;
}

size_t MultiFileArchiveReader::ReadPiece(const Piece& piece) {
  OpenVolume& volume = open_.at(piece.volume);
  ri_file& file = *volume.file;
  if (volume.next_offset != piece.offset) {
    file.SeekSet(sizeof(VolumeHeader) + piece.offset - offsets_[piece.volume - 1]);
  }
  const size_t count = file.Read(piece.buffer);
  volume.next_offset = piece.offset + count;
  if (file.failed() || count != piece.buffer.size()) {
    const bool cut_short = file.ok() || file.failed_with(FileError::kEndOfFile);
    SetError(cut_short ? VolumeFailure(FileError::kDamaged, texts::kArchiveVolumeCut, volume.name)
                       : file.last_error());
    open_.erase(piece.volume);  // Its error would outlast ours.
  }
  return count;
}

size_t MultiFileArchiveReader::Read(ByteSpan buffer) {
  if (failed()) return 0;
  std::vector<Piece> pieces = SplitIntoPieces(buffer);
  const uint64_t start = position_;

  // What is at hand comes first: asking for a volume may take the others away.
  for (Piece& piece : pieces) {
    if (!open_.contains(piece.volume)) continue;
    const size_t count = ReadPiece(piece);
    if (piece.offset == position_) position_ += count;
    if (failed()) return position_ - start;
    piece.done = true;
  }
  for (const Piece& piece : pieces) {
    if (!piece.done) SetError(EnsureOpenAsking(piece.volume));
    if (ok()) position_ = piece.offset + (piece.done ? piece.buffer.size() : ReadPiece(piece));
    if (failed()) break;
  }
  return position_ - start;
}

void MultiFileArchiveReader::Answer(OpenRangeRequest& request) {
  if (position_ >= GetSize()) return SetError(FileError::kEndOfFile);
  uint32_t first = VolumeAt(position_);
  uint32_t last = first;
  while (open_.contains(first - 1)) --first;
  while (open_.contains(last + 1)) ++last;
  request.start = offsets_[first - 1];
  request.length = offsets_[last] - request.start;
}

void MultiFileArchiveReader::Answer(const PreloadRequest& request) {
  if (request.length == 0) return;
  if (!RangeFits(request.start, request.length, GetSize())) return SetError(FileError::kEndOfFile);
  const uint32_t last = VolumeAt(request.start + request.length - 1);
  for (uint32_t volume = VolumeAt(request.start); volume <= last && ok(); ++volume) {
    SetError(EnsureOpen(volume));
  }
}

void MultiFileArchiveReader::QueryExtension(FileRequest& request) {
  if (failed()) return;
  if (auto* range = request.As<OpenRangeRequest>()) {
    Answer(*range);
  } else if (const auto* preload = request.As<PreloadRequest>()) {
    Answer(*preload);
  } else if (auto* stamp = request.As<ArchiveStampRequest>()) {
    stamp->time = time_stamp_;
    stamp->set_identifier = set_.set_identifier;
    stamp->magic = set_.magic;
  } else if (auto* count = request.As<VolumeCountRequest>()) {
    count->count = volume_count_;
  } else if (auto* later = request.As<LaterStateRequest>()) {
    later->taken = TakeLaterState();
  } else if (auto* spans = request.As<VolumeSpansRequest>()) {
    spans->ends.assign(offsets_.begin() + 1, offsets_.end());
  } else if (auto* problem = request.As<VolumeProblemRequest>()) {
    problem->problem = VolumeProblem(problem->volume);
    problem->name = VolumeName(problem->volume);
  } else if (request.Is<DismountRequest>()) {
    CloseVolumes();
  } else if (request.Is<HolderKeyRequest>()) {
    directory_->QueryExtension(request);
    SetError(stream_take_error(*directory_));
  } else {
    ri_file::QueryExtension(request);
  }
}

}  // namespace backupmedia
