#include "imaging/media/multi_file_reader.h"

#include "runtime/base/arithmetic.h"

namespace backupmedia {
namespace {

constexpr uint32_t kPlain = ArchiveNameGenerator::kPlain;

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

ErrorRef MultiFileArchiveReader::LocateVolumes() {
  OpenVolume picked;
  ErrorRef error = picked.Open(*directory_, names_.GetName(kPlain));
  const bool picked_by_user = !error.Is(FileError::kNotFound);
  if (!picked_by_user) {
    error = picked.Open(*directory_, names_.GetName(1));
    if (!error && (picked.header.magic != VolumeHeader::kFormatA || picked.header.number != 1)) {
      return make_error(FileError::kNotLastVolume);
    }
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

  for (uint32_t volume = picked; open_.contains(volume); ++volume) {
    if (open_.at(volume).FindTrailer()) volume_count_ = volume;
    if (open_.at(volume).file->failed()) return open_.at(volume).file->last_error();
    if (volume == UINT32_MAX) break;
    ErrorRef next = EnsureOpen(volume + 1);
    // Only now does it show whether a final "1" is the volume's number or part of the name.
    if (next && volume == 1 && picked_by_user && names_.MatchSuffix(1)) next = EnsureOpen(2);
    if (next && !next.Is(FileError::kNotFound) && !next.Is(FileError::kDamaged)) return next;
  }
  for (uint32_t volume = picked - 1; volume_count_ == 0 && volume > 0; --volume) {
    if (EnsureOpen(volume)) break;
    if (open_.at(volume).FindTrailer()) volume_count_ = volume;
    if (open_.at(volume).file->failed()) return open_.at(volume).file->last_error();
  }
  if (volume_count_ == 0) return make_error(FileError::kNotLastVolume);
  open_.erase(open_.upper_bound(volume_count_), open_.end());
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
  if (!body_length) return make_error(FileError::kDamaged);

  // A piece at a time: the count is the file's own claim.
  constexpr size_t kSizesPerRead = 4096;
  last.file->SeekSet(sizeof(VolumeHeader) + *body_length);
  std::vector<le64> sizes;
  while (offsets_.size() <= volume_count_) {
    sizes.resize(std::min(kSizesPerRead, volume_count_ - (offsets_.size() - 1)));
    const ByteSpan bytes(reinterpret_cast<uint8_t*>(sizes.data()), sizes.size() * sizeof(le64));
    if (!stream_read_exact(*last.file, bytes)) return last.file->last_error();
    for (const uint64_t size : sizes) {
      if (!RangeFits(offsets_.back(), size, kNoSizeLimit)) return make_error(FileError::kDamaged);
      offsets_.push_back(offsets_.back() + size);
    }
  }
  return sizes.back() > *body_length ? make_error(FileError::kDamaged) : ErrorRef();
}

ErrorRef MultiFileArchiveReader::OpenAs(uint32_t volume, uint32_t name_index) {
  OpenVolume opened;
  if (ErrorRef error = opened.Open(*directory_, names_.GetName(name_index))) return error;
  if (!opened.Is(set_, volume)) return make_error(FileError::kDamaged);
  open_.emplace(volume, std::move(opened));
  return {};
}

ErrorRef MultiFileArchiveReader::EnsureOpen(uint32_t volume) {
  if (open_.contains(volume)) return {};
  if (set_.magic == VolumeHeader::kFormatB) {
    return OpenAs(volume, volume == volume_count_ ? kPlain : volume);
  }
  const ErrorRef error = OpenAs(volume, volume);
  if (!error || volume != 1) return error;
  // A set that began as one volume keeps the plain name for it.
  const ErrorRef plain_error = OpenAs(volume, kPlain);
  return plain_error.Is(FileError::kNotFound) ? error : plain_error;
}

bool MultiFileArchiveReader::HasLostLaterState() {
  constexpr uint32_t kWidestGap = 256;
  bool lost = false;
  for (uint32_t volume = volume_count_ + 1, gap = 0; gap < kWidestGap && !lost; ++volume) {
    gap = EnsureOpen(volume) ? gap + 1 : 0;
    // One whose end cannot be read may be finished.
    if (gap == 0) lost = open_.at(volume).FindTrailer() || open_.at(volume).file->failed();
    open_.erase(volume);
  }
  return lost;
}

ErrorRef MultiFileArchiveReader::EnsureOpenAsking(uint32_t volume) {
  while (ErrorRef error = EnsureOpen(volume)) {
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
    SetError(cut_short ? make_error(FileError::kDamaged) : file.last_error());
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
