#include "files/fat/fat_file.h"

#include <algorithm>

#include "files/fat/fat_time.h"
#include "files/layer/file_time.h"
#include "framework/text/format_message.h"
#include "runtime/base/arithmetic.h"
#include "runtime/base/shown_name.h"
#include "runtime/catalogue/text.h"
#include "texts/file_errors.h"

namespace fat {
namespace {

// Smaller writes are gathered in the cache, which stores neighbours together.
constexpr size_t kDirectTransferSize = 32 * kKiB;
constexpr size_t kReadAheadSize = 128 * kKiB;
constexpr size_t kFillSize = kMiB;
// Of the data that a backup hands over at a time, and reads at a time: a piece read here ends
// soon, so that the reads of the next can go to other threads once the stream takes them, and
// sooner where they could not, as where the cache holds a change of the file's next clusters.
constexpr uint64_t kLargestBackupPiece = kMiB;
constexpr uint64_t kLargestReadPiece = 256 * kKiB;
constexpr uint64_t kReadPieceAfterMiss = 16 * kKiB;

// A file's sequence: its attributes, its data and, where it has any, its times, as the generic
// producer makes it of the entry. All but the data is taken when the object is made.
class FileBackupObject final : public FileSystemDriver::BackupObject {
 public:
  FileBackupObject(FATFile& file, const DirEntry& entry, const FileTimes& times)
      : file_(file),
        attributes_(entry.attributes),
        times_(TimesRecordOf(times)),
        has_times_(!IsAllZero(BytesOf(times_))),
        left_(file.GetSize()) {
    kind_ = BackupStreamKind::kAttributes;
    chunk_size_ = sizeof(attributes_);
  }

  size_t Produce(ByteSpan buffer) override {
    if (kind_ != BackupStreamKind::kData) {
      const ConstByteSpan head = Head();
      std::ranges::copy(head, buffer.begin());
      MoveOn();
      return head.size();
    }
    const size_t size = chunk_size_;
    size_t done = 0;
    if (size != 0) file_.Read(buffer.first(size), position_, done);
    if (done != size) throw Common::Error(FileError::kRead);
    Advance(size);
    return size;
  }

  bool HandOver(std::vector<LaterRead>& reads, uint64_t& position) override {
    if (kind_ != BackupStreamKind::kData || left_ == 0) return false;
    // What lies before a change in the cache goes all the same, in a shorter piece.
    uint64_t size = 0;
    for (uint64_t most = kLargestBackupPiece; size == 0 && most >= kReadPieceAfterMiss; most /= 2) {
      if (file_.HandOverRead(position_, std::min(left_, most), reads)) size = std::min(left_, most);
    }
    missed_ = size == 0;
    if (missed_) {
      chunk_size_ = std::min(left_, kReadPieceAfterMiss);
      return false;
    }
    position = position_;
    Advance(size);
    return true;
  }

  // A head, or all of the data where one piece holds it.
  bool Prepare(Bytes& head, std::vector<LaterRead>& reads) override {
    reads.clear();
    if (kind_ != BackupStreamKind::kData) {
      const ConstByteSpan ready = Head();
      head.assign(ready.begin(), ready.end());
      MoveOn();
      return true;
    }
    head.clear();
    if (left_ > kLargestBackupPiece ||
        (left_ != 0 && !file_.HandOverRead(position_, left_, reads))) {
      return false;
    }
    Advance(left_);
    return true;
  }

  void ReadAgain(uint64_t position, ByteSpan buffer) override {
    size_t done = 0;
    file_.Read(buffer, position, done);
    if (done != buffer.size()) throw Common::Error(FileError::kRead);
  }

 private:
  ConstByteSpan Head() const {
    return kind_ == BackupStreamKind::kAttributes ? BytesOf(attributes_) : BytesOf(times_);
  }

  void Advance(uint64_t size) {
    position_ += size;
    left_ -= size;
    if (left_ == 0) return MoveOn();
    chunk_size_ = std::min(left_, missed_ ? kReadPieceAfterMiss : kLargestReadPiece);
  }

  void MoveOn() {
    if (kind_ == BackupStreamKind::kAttributes) {
      kind_ = BackupStreamKind::kData;
      chunk_size_ = std::min(left_, kLargestReadPiece);
    } else if (kind_ == BackupStreamKind::kData && has_times_) {
      kind_ = BackupStreamKind::kTimes;
      chunk_size_ = sizeof(times_);
    } else {
      kind_ = BackupStreamKind::kNone;
    }
  }

  FATFile& file_;
  const le32 attributes_;
  const BackupTimesRecord times_;
  const bool has_times_;  // Where any time is known.
  uint64_t position_ = 0;
  uint64_t left_;
  bool missed_ = false;  // The last piece could not be handed over.
};

// The first cluster of the file's chain: none where the file reads as emptied, as a checker
// empties one whose entry's first holds none of its bytes.
Cluster StartOf(FATDirectory& directory, Slot slot) {
  const DirEntry entry = directory.entries()[slot];
  return directory.driver().EmptiedAtStart(directory.entries(), slot, entry)
             ? 0
             : directory.driver().geometry().FirstClusterOf(entry);
}

}  // namespace

FATFile::FATFile(std::shared_ptr<FATDirectory> directory, Slot slot)
    : directory_(std::move(directory)),
      cache_(directory_->driver().cache()),
      geometry_(directory_->driver().geometry()),
      slot_(slot),
      size_(directory_->entries()[slot].size),
      chain_(directory_->driver().table(), StartOf(*directory_, slot), ClusterChain::CutAtLoss{}) {
  // An entry that counts bytes but names no cluster of the volume, on a volume that a writer did
  // not write so (see EmptiedAtStart), holds no file that can be read: taken as empty it would be
  // kept as a sound file of no bytes without a word.
  directory_->entries().NoteFileOpened();
  const DirEntry& entry = directory_->entries()[slot_];
  if (size_ != 0 && !geometry_.IsCluster(geometry_.FirstClusterOf(entry)) &&
      !directory_->driver().EmptiedAtStart(directory_->entries(), slot_, entry)) {
    throw Common::Error(FileError::kDamaged);
  }
  // One whose chain runs into a known folder's reads as the clusters before the folder's hold, and
  // says so in place of what its listing said where that folder was not known then; one that has
  // no cluster of its own is left out.
  const std::optional<FATDirectory::ChainIntoFolder> into = directory_->FolderRunInto(chain_);
  if (into && into->own == 0) {
    directory_->entries().WithdrawCutNote(slot_);
    RequireClearOfFolders();
  }
  // An entry that counts more bytes than the chain holds reads as what the chain holds, as a
  // checker cuts it, and so does one whose chain loops, up to the loop; its listing names it so.
  const uint64_t held = uint64_t{into ? into->own : chain_.size()} * geometry_.cluster_size();
  // So is one whose chain goes on from a cluster whose link lies in a sector of the table that no
  // copy gives back: its bytes up to there are its own, as a checker keeps them. Where the clusters
  // before hold all that its entry counts, nothing of it is lost, but the chain's end is unknown,
  // and it takes no change.
  cut_ = held < size_ || directory_->CutByLoop(chain_, size_) || into.has_value() || chain_.lost();
  // A listing that met the sector unread named the file as cut: read whole now, it is not.
  if (!cut_) directory_->entries().WithdrawCutNote(slot_);
  runs_into_folder_ = into.has_value();
  const std::u16string& name = directory_->entries().NameOf(slot_);
  if (into) {
    directory_->entries().NoteCutFileBecause(
        slot_, name, directory_->CutAtFolderText(*into, name, std::min(size_, held), size_));
  } else if (chain_.lost() && held < size_) {
    directory_->entries().NoteCutAtLostSector(slot_, name, chain_.lost(), held, size_);
  }
  size_ = std::min(size_, held);
}

// A chain that runs into a folder's ends where that folder's ends (see FolderTails).
void FATFile::RequireClearOfFolders() const {
  const Cluster last = chain_.last();
  if (last == 0) return;
  const FolderTails::Folder* folder = directory_->KnownFolderEndingAt(last);
  if (!folder) return;
  if (folder->id == FATDriver::kRootDirectoryId) {
    throw Common::Error(FileError::kDamaged, CatalogueText(texts::kChainIntoRoot));
  }
  if (folder->id == directory_->id()) {
    throw Common::Error(FileError::kDamaged, CatalogueText(texts::kChainIntoOwnFolder));
  }
  if (folder->name.empty()) {
    throw Common::Error(FileError::kDamaged, CatalogueText(texts::kChainIntoAnotherFolder));
  }
  throw Common::Error(make_error_wtext(
      FileError::kDamaged, Processor::format_message(CatalogueText(texts::kChainIntoFolderNamed),
                                                     ShownName(folder->name))));
}

// A cut file takes no change; one cut before a folder's clusters says which folder.
void FATFile::RefuseChange() const {
  if (runs_into_folder_) RequireClearOfFolders();
  throw Common::Error(FileError::kDamaged);
}

// The entry counts the bytes in 32 bits.
uint64_t FATFile::SizeLimit() const { return UINT32_MAX; }

uint32_t FATFile::ClustersFor(uint64_t size) const {
  return static_cast<uint32_t>(DivideRoundingUp(size, geometry_.cluster_size()));
}

// On a volume larger than its partition, a file whose data lie past the partition's end.
void FATFile::RequireInsidePartition(const ClusterRun& run) const {
  if (geometry_.InsidePartition(run.first, run.size())) return;
  throw Common::Error(make_error_wtext(
      FileError::kDamaged,
      Processor::format_message(CatalogueText(texts::kDataPastPartition),
                                uint64_t{geometry_.stated_sectors}, geometry_.partition_sectors)));
}

FATFile::Piece FATFile::PieceAt(uint64_t position, size_t most) const {
  const size_t cluster_size = geometry_.cluster_size();
  const ClusterRun run = chain_.RunAt(static_cast<uint32_t>(position / cluster_size));
  RequireInsidePartition(run);
  const uint64_t sector = geometry_.SectorOf(run.first);
  const size_t offset = position % cluster_size;
  const size_t whole_clusters = std::min(RoundDown(most, cluster_size), run.size() * cluster_size);
  if (offset == 0 && whole_clusters >= kDirectTransferSize) {
    return {sector, 0, whole_clusters, /*direct=*/true};
  }
  return {sector, offset, std::min(most, cluster_size - offset), /*direct=*/false};
}

uint64_t FATFile::GetSectorOf(uint64_t position) {
  if (position >= size_ || position % geometry_.sector_size != 0) {
    throw Common::Error(FileError::kEndOfFile);
  }
  const Piece piece = PieceAt(position, 1);
  return piece.first_sector + piece.offset / geometry_.sector_size;
}

void FATFile::Read(ByteSpan buffer, uint64_t position, size_t& done) {
  if (position >= size_) return;
  buffer = buffer.first(std::min<uint64_t>(buffer.size(), size_ - position));
  const bool reads_on_in_small_steps = position == read_end_ && buffer.size() < kReadAheadSize;
  read_end_ = position + buffer.size();
  while (done < buffer.size()) {
    if (reads_on_in_small_steps) ReadAhead(position + done);
    const Piece piece = PieceAt(position + done, buffer.size() - done);
    const ByteSpan target = buffer.subspan(done, piece.size);
    if (piece.direct) {
      cache_.ReadSectors(piece.first_sector, target);
    } else {
      const BlockRef block = cache_.FetchBlock(piece.first_sector, geometry_.sectors_per_cluster);
      const ConstByteSpan cached = block.bytes().subspan(piece.offset, piece.size);
      std::copy(cached.begin(), cached.end(), target.begin());
    }
    done += piece.size;
  }
}

bool FATFile::HandOverRead(uint64_t position, uint64_t size,
                           std::vector<FileSystemDriver::BackupObject::LaterRead>& reads) {
  if (position >= size_ || position % geometry_.sector_size != 0) return false;
  const uint64_t end = position + std::min(size, size_ - position);
  if (ClustersFor(end) > chain_.size()) return false;

  const size_t first = reads.size();
  const uint64_t cluster_size = geometry_.cluster_size();
  for (uint64_t at = position; at < end;) {
    const ClusterRun run = chain_.RunAt(static_cast<uint32_t>(at / cluster_size));
    // Read names such a file.
    if (!geometry_.InsidePartition(run.first, run.size())) {
      reads.resize(first);
      return false;
    }
    const uint64_t offset = at % cluster_size;
    const uint64_t part = std::min(end - at, run.size() * cluster_size - offset);
    const auto read =
        cache_.HandOverRead(geometry_.SectorOf(run.first) + offset / geometry_.sector_size,
                            DivideRoundingUp(part, uint64_t{geometry_.sector_size}));
    if (!read) {
      reads.resize(first);
      return false;
    }
    reads.push_back({.from = *read, .size = static_cast<size_t>(part)});
    at += part;
  }
  return true;
}

void FATFile::HandOverReads(HandOverReadsRequest& request) {
  request.reads.clear();
  std::vector<FileSystemDriver::BackupObject::LaterRead> reads;
  if (!HandOverRead(request.position, request.size, reads)) return;
  for (const auto& read : reads) request.reads.push_back({.from = read.from, .size = read.size});
}

std::unique_ptr<FileSystemDriver::BackupObject> FATFile::CreateBackupObject(const BackupOptions&) {
  const DirEntry own = entry();
  return std::make_unique<FileBackupObject>(*this, own, directory_->driver().stamps().TimesOf(own));
}

void FATFile::ReadAhead(uint64_t position) {
  const auto index = static_cast<uint32_t>(position / geometry_.cluster_size());
  const ClusterRun run = chain_.RunAt(index);
  const uint32_t wanted = ClustersFor(std::min(size_, position + kReadAheadSize)) - index;
  cache_.ReadAhead(geometry_.SectorOf(run.first), geometry_.sectors_per_cluster,
                   std::min(wanted, run.size()));
}

// Fails now if the volume is protected, not at closing, when nobody would hear of it. A folder
// listed since the file was opened may show now that its chain runs into that folder's, which a
// write past its size or a cut would destroy.
void FATFile::BeginChange() {
  cache_.PrepareBlockWrite(directory_->entries().VolumePositionOf(slot_) / geometry_.sector_size);
  if (!modified_) RequireClearOfFolders();
  modified_ = true;
}

void FATFile::Write(ConstByteSpan data, uint64_t position, size_t& done) {
  if (data.empty()) return;
  if (position > size_) SetSize(position);
  if (cut_ || chain_.size() < ClustersFor(size_)) RefuseChange();
  data = data.first(std::min<uint64_t>(data.size(), std::max(size_, SizeLimit()) - position));
  const uint32_t needed = ClustersFor(position + data.size());

  while (done < data.size()) {
    BeginChange();
    if (position / geometry_.cluster_size() == chain_.size()) GrowChain(needed - chain_.size());
    const Piece piece = PieceAt(position, data.size() - done);
    WritePiece(piece, data.subspan(done, piece.size), position == size_);
    done += piece.size;
    position += piece.size;
    size_ = std::max(size_, position);
  }
}

void FATFile::WritePiece(const Piece& piece, ConstByteSpan data, bool at_end) {
  if (piece.direct) return cache_.WriteSectors(piece.first_sector, data);
  const bool keeps_nothing =
      piece.size == geometry_.cluster_size() || (piece.offset == 0 && at_end);
  const uint32_t sectors = geometry_.sectors_per_cluster;
  const BlockRef block = keeps_nothing ? cache_.FetchZeroedBlock(piece.first_sector, sectors)
                                       : cache_.FetchBlock(piece.first_sector, sectors);
  std::copy(data.begin(), data.end(), block.ModifyData(data_owner()).begin() + piece.offset);
}

void FATFile::SetSize(uint64_t size) {
  if (cut_) RefuseChange();
  if (size > size_) return Extend(size);
  if (size == size_) return;
  BeginChange();
  size_ = size;
}

void FATFile::Replace() {
  BeginChange();
  size_ = 0;
  cut_ = false;
  if (replaced_.empty()) {
    replaced_ = chain_.Release();
  } else {
    chain_.CutTo(0);
  }
}

void FATFile::GrowChain(uint32_t most) {
  try {
    chain_.Grow(most);
  } catch (const Common::Error& error) {
    if (!error.Is(FileError::kDiskFull) || replaced_.empty()) throw;
    GiveUpReplaced();
    chain_.Grow(most);
  }
}

// The entry stops naming the old clusters before they are freed, which a flush then writes ahead
// of the table that frees them.
void FATFile::GiveUpReplaced() {
  DirEntry& entry = directory_->entries().Modify(slot_);
  entry.size = 0;
  geometry_.SetFirstCluster(entry, 0);
  Table& table = directory_->driver().table();
  for (const ClusterRun run : std::exchange(replaced_, {})) table.FreeRun(run);
}

void FATFile::Extend(uint64_t size) {
  if (size > SizeLimit()) throw Common::Error(FileError::kWrite);
  if (cut_ || chain_.size() < ClustersFor(size_)) RefuseChange();
  BeginChange();
  // All clusters come first, so that a full volume leaves the file as it was.
  const uint32_t old_clusters = chain_.size();
  try {
    while (chain_.size() < ClustersFor(size)) GrowChain(ClustersFor(size) - chain_.size());
  } catch (const Common::Error&) {
    chain_.CutTo(old_clusters);
    throw;
  }
  const Bytes zeros(std::min<uint64_t>(size - size_, kFillSize));
  while (size_ < size) {
    size_t done = 0;
    Write(ConstByteSpan(zeros).first(std::min<uint64_t>(zeros.size(), size - size_)), size_, done);
  }
}

void FATFile::Flush() {
  if (!modified_) return;
  const auto now = static_cast<int64_t>(CurrentTimeMs());
  if (chain_.size() > ClustersFor(size_)) RequireClearOfFolders();
  chain_.CutTo(ClustersFor(size_));
  DirEntry& entry = directory_->entries().Modify(slot_);
  entry.size = static_cast<uint32_t>(size_);
  geometry_.SetFirstCluster(entry, chain_.first());
  SetEntryTimes(entry, {.write = now, .access = now});
  Table& table = directory_->driver().table();
  for (const ClusterRun run : std::exchange(replaced_, {})) table.FreeRun(run);
  modified_ = false;
}

bool FATFile::SetTimes(const FileTimes& times) {
  Flush();
  return SetEntryTimes(directory_->entries().Modify(slot_), times);
}

void FATFile::QueryExtension(FileRequest& request) {
  if (auto* defragment = request.As<DefragmentRequest>()) {
    MakeContiguous(defragment->length);
  } else if (auto* hand_over = request.As<HandOverReadsRequest>()) {
    HandOverReads(*hand_over);
  } else {
    FileObject::QueryExtension(request);
  }
}

// The data is copied before anything points to its new place.
void FATFile::MakeContiguous(uint64_t length) {
  const uint32_t count = ClustersFor(std::min(length, size_));
  if (count == 0 || chain_.RunAt(0).size() >= count) return;
  if (chain_.size() < count) throw Common::Error(FileError::kDamaged);
  RequireClearOfFolders();

  Table& table = directory_->driver().table();
  const ClusterRun target = table.AllocateContiguous(count);
  try {
    Bytes cluster(geometry_.cluster_size());
    for (uint32_t index = 0; index < count; ++index) {
      cache_.ReadSectors(geometry_.SectorOf(chain_.RunAt(index).first), cluster);
      cache_.WriteSectors(geometry_.SectorOf(target.first + index), cluster);
    }
  } catch (const Common::Error&) {
    table.FreeRun(target);
    throw;
  }
  chain_.ReplaceHead(target);
  geometry_.SetFirstCluster(directory_->entries().Modify(slot_), target.first);
}

}  // namespace fat
