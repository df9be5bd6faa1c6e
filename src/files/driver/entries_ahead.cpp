#include "files/driver/entries_ahead.h"

#include <algorithm>
#include <array>
#include <optional>

#include "files/driver/driver_path.h"
#include "platform/disks.h"
#include "runtime/base/arithmetic.h"
#include "runtime/base/scope_exit.h"

namespace {

// Entries prepared, or passed by, in all folders: enough that every core has reads to make while
// the oldest are written, few enough that their objects hold little.
constexpr size_t kMostEntries = 1024;
// Of their data. A file with more than this goes in order anyway.
constexpr uint64_t kBudget = 8 * kMiB;
constexpr uint64_t kLargestFile = kMiB;
// A job's reads: large enough that handing them to another core costs little against making them,
// small enough that the first files are soon ready.
constexpr size_t kBatchBytes = 256 * kKiB;
constexpr size_t kBatchReads = 256;
// A file's streams and their pieces; a file with more goes in order.
constexpr size_t kMostPieces = 64;
// Times that the walks may disagree, as where the backup's selection leaves folders out, before
// this one gives up: a few, and one more for so many entries taken.
constexpr size_t kMostDisagreements = 16;
constexpr size_t kEntriesPerDisagreement = 64;
// How far into what is prepared the backup's entry is looked for, and how many entries in a row
// may be found nowhere there before the walks count as gone apart: a folder is not prepared.
constexpr size_t kFarthestMatch = 64;
constexpr size_t kMostMisses = 64;
// The steps that one filling takes, folders and all, and the folders that the walk goes down
// into, as deep as an archive's tree may be: a tree that loops, as a damaged volume's may, is met
// by the backup's own walk.
constexpr size_t kMostSteps = 2 * kMostEntries;
constexpr size_t kDeepestWalk = 4096;

bool SameId(const the_identifier& a, const the_identifier& b) {
  return a.name() == b.name() && std::ranges::equal(a.data(), b.data());
}

// The kind of the entry that `at` stands on; nothing where it cannot be told.
std::optional<EntryKind> KindOf(FileSystemDriver::IteratorObject& at) {
  try {
    ErrorRef error;
    const EntryKind kind = at.TryGetKind(error);
    if (error) return std::nullopt;
    return kind;
  } catch (const Common::Error&) {
    return std::nullopt;
  }
}

// Reads `room` from the start of the sector `lba` on: whole sectors straight into it, and the
// part of the last one through a sector of its own.
bool ReadFrom(const Fdisk::ConcurrentRead& from, ByteSpan room) {
  constexpr size_t kSector = platform::kDiskSectorSize;
  const size_t whole = room.size() / kSector * kSector;
  if (whole != 0 && !from.reader->ReadAt(from.lba, room.first(whole))) return false;
  if (whole == room.size()) return true;
  std::array<uint8_t, kSector> sector;
  if (!from.reader->ReadAt(from.lba + whole / kSector, sector)) return false;
  std::copy_n(sector.begin(), room.size() - whole, room.begin() + whole);
  return true;
}

}  // namespace

void CloseEntry(FileSystemDriver& driver, std::unique_ptr<OpenEntry>& entry) {
  MutexGuard guard(driver.mutex());
  entry.reset();
}

// The reads of a few files, which one job makes one after the other into one buffer, and then
// packs each file's streams, where all of its reads succeeded.
struct EntriesAhead::Prepared::Batch {
  using Read = FileSystemDriver::BackupObject::LaterRead;
  struct File {
    size_t first_piece;
    size_t pieces;
    size_t first_read;
    size_t reads;
    size_t made;  // Where its made bytes begin.
    size_t data;  // Where its data begins in the job's buffer.
  };
  // Filled here while the batch is open; the job only reads it.
  struct Input {
    std::shared_ptr<const backup_stream_packer> packer;
    std::vector<Read> reads;
    std::vector<Piece> pieces;
    Bytes made;
    std::vector<File> files;
    size_t bytes = 0;  // Of the reads.
  };
  // Where a file's packed streams lie; nowhere where a read of it failed.
  struct Packed {
    size_t offset = 0;
    size_t size = 0;
    bool done = false;
  };
  // Made here, filled by the job: the pool's threads allocate nothing that outlives a job.
  struct Result {
    std::unique_ptr<uint8_t[]> bytes;
    std::vector<uint8_t> failed;  // For each read.
    UninitializedBytes packed;
    std::vector<Packed> files;
  };

  std::shared_ptr<Input> input = std::make_shared<Input>();
  std::shared_ptr<Result> result;
  std::optional<platform::Future<void>> job;
  bool lost = false;  // The job failed as a whole.

  void Submit() {
    result = std::make_shared<Result>();
    result->bytes = std::make_unique_for_overwrite<uint8_t[]>(input->bytes);
    result->failed.assign(input->reads.size(), 0);
    if (input->packer) {
      result->packed.reserve(
          backup_stream_packer::Room(input->pieces.size(), input->bytes + input->made.size()));
      result->files.resize(input->files.size());
    }
    job.emplace(platform::Compute([input = std::shared_ptr<const Input>(input), result = result] {
      size_t offset = 0;
      for (size_t index = 0; index < input->reads.size(); ++index) {
        const Read& read = input->reads[index];
        result->failed[index] = !ReadFrom(read.from, {result->bytes.get() + offset, read.size});
        offset += read.size;
      }
      if (!input->packer) return;
      for (size_t index = 0; index < input->files.size(); ++index) {
        Pack(*input, input->files[index], *result, result->files[index]);
      }
    }));
  }

  // Packs the file's streams as the writer would make them of its pieces.
  static void Pack(const Input& input, const File& file, Result& result, Packed& packed) {
    const auto failed = std::span(result.failed).subspan(file.first_read, file.reads);
    if (std::ranges::any_of(failed, [](uint8_t fails) { return fails != 0; })) return;
    // Where a stream is made of pieces from both sources.
    thread_local Bytes joined;
    const auto pieces = std::span(input.pieces).subspan(file.first_piece, file.pieces);
    ConstByteSpan made = ConstByteSpan(input.made).subspan(file.made);
    ConstByteSpan data(result.bytes.get() + file.data, input.bytes - file.data);
    packed.offset = result.packed.size();
    for (size_t next = 0; next < pieces.size();) {
      const BackupStreamKind kind = pieces[next].kind;
      ConstByteSpan content;
      size_t parts = 0;
      joined.clear();
      for (; next < pieces.size() && pieces[next].kind == kind; ++next) {
        ConstByteSpan& from = pieces[next].read ? data : made;
        const ConstByteSpan bytes = from.first(pieces[next].size);
        from = from.subspan(bytes.size());
        if (bytes.empty()) continue;
        if (++parts == 2) joined.assign(content.begin(), content.end());
        if (parts >= 2) joined.insert(joined.end(), bytes.begin(), bytes.end());
        content = bytes;
      }
      input.packer->Pack(kind, parts >= 2 ? ConstByteSpan(joined) : content, result.packed);
    }
    packed.size = result.packed.size() - packed.offset;
    packed.done = true;
  }

  // Null where the job could not run.
  const Result* Wait() {
    if (!job) Submit();
    if (job->valid()) {
      try {
        job->Get();
      } catch (...) {
        lost = true;
      }
    }
    return lost ? nullptr : result.get();
  }
};

std::span<const EntriesAhead::Piece> EntriesAhead::Prepared::pieces() const {
  const Batch::File& file = batch_->input->files[file_];
  return std::span(batch_->input->pieces).subspan(file.first_piece, file.pieces);
}

ConstByteSpan EntriesAhead::Prepared::made() const {
  const Batch::File& file = batch_->input->files[file_];
  return ConstByteSpan(batch_->input->made).subspan(file.made);
}

std::optional<ConstByteSpan> EntriesAhead::Prepared::Data(const BlockCache& cache) {
  if (cache.changes() != changes_) return std::nullopt;
  const Batch::Result* result = batch_->Wait();
  if (!result) return std::nullopt;
  const Batch::File& file = batch_->input->files[file_];
  const auto failed = std::span(result->failed).subspan(file.first_read, file.reads);
  if (std::ranges::any_of(failed, [](uint8_t fails) { return fails != 0; })) return std::nullopt;
  return ConstByteSpan(result->bytes.get() + file.data, data_size_);
}

std::optional<ConstByteSpan> EntriesAhead::Prepared::Packed(const BlockCache& cache,
                                                            const backup_stream_packer* packer) {
  if (cache.changes() != changes_) return std::nullopt;
  if (!packer || batch_->input->packer.get() != packer) return std::nullopt;
  const Batch::Result* result = batch_->Wait();
  if (!result || !result->files[file_].done) return std::nullopt;
  const Batch::Packed& packed = result->files[file_];
  return ConstByteSpan(result->packed).subspan(packed.offset, packed.size);
}

std::shared_ptr<const void> EntriesAhead::Prepared::Keep() const { return batch_->result; }

EntriesAhead::EntriesAhead(FileSystemDriver& driver, const BackupOptions& options)
    : driver_(driver.shared_from_this()), options_(options) {}

EntriesAhead::~EntriesAhead() {
  MutexGuard guard(driver_->mutex());
  entries_.clear();
  walk_.clear();
  open_.reset();
}

bool EntriesAhead::Serves(const FileSystemDriver& driver, const BackupOptions& options) const {
  return &driver == driver_.get() && options.omit_security == options_.omit_security &&
         options.decrypt == options_.decrypt;
}

std::unique_ptr<EntriesAhead::Prepared> EntriesAhead::Take(std::u16string_view folder,
                                                           const the_identifier& id) {
  const size_t looked_at = std::min(entries_.size(), kFarthestMatch);
  const auto end = entries_.begin() + static_cast<std::ptrdiff_t>(looked_at);
  const auto match = std::find_if(entries_.begin(), end, [&](const auto& entry) {
    return *entry->folder_ == folder && SameId(entry->id_, id);
  });
  if (match == end) {
    // A folder, which is not prepared, or an entry that the walks disagree on: once they have
    // disagreed for long, this one begins again where the backup is.
    if (!entries_.empty() && ++misses_ > kMostMisses) {
      StopWalk();
      if (++disagreements_ > kMostDisagreements + taken_ / kEntriesPerDisagreement) {
        disabled_ = true;
      }
    }
    return nullptr;
  }
  misses_ = 0;
  // Those before it were left out by the backup.
  for (auto passed = entries_.begin(); passed != match; ++passed) {
    bytes_ -= (*passed)->data_size_;
    Drop(std::move(*passed));
  }
  std::unique_ptr<Prepared> taken = std::move(*match);
  entries_.erase(entries_.begin(), match + 1);
  bytes_ -= taken->data_size_;
  ++taken_;
  if (!taken->ready_) return nullptr;
  if (taken->batch_ == open_) SubmitOpen();
  return taken;
}

void EntriesAhead::Fill(std::u16string_view folder, const the_identifier& id,
                        std::shared_ptr<const backup_stream_packer> packer) {
  if (disabled_) return;
  if (packer_ != packer) {
    SubmitOpen();
    packer_ = std::move(packer);
  }
  BlockCache& cache = driver_->cache();
  cache.SetQuiet(true);
  ScopeExit loud([&cache] { cache.SetQuiet(false); });
  try {
    if (entries_.empty() && walk_.empty()) {
      misses_ = 0;
      Start(folder, id);
    }
    // Refilled only once half of it is taken, so that the jobs get full batches.
    if (entries_.size() <= kMostEntries / 2 && bytes_ <= kBudget / 2) {
      for (size_t steps = 0; !walk_.empty() && !disabled_ && entries_.size() < kMostEntries &&
                             bytes_ < kBudget && steps < kMostSteps;
           ++steps) {
        PrepareNext();
      }
    }
    // Where nothing can be prepared, nothing more is listed either.
    if (disabled_) StopWalk();
  } catch (const Common::Error&) {
    // The backup's walk meets what stopped this one in its own turn.
    StopWalk();
  } catch (const std::bad_alloc&) {
    StopWalk();
  }
  SubmitOpen();
}

void EntriesAhead::Close(std::unique_ptr<Prepared> prepared) { Drop(std::move(prepared)); }

void EntriesAhead::Start(std::u16string_view folder, const the_identifier& id) {
  Listing listing{.path = std::make_shared<const std::u16string>(folder),
                  .folder = driver_->ResolvePath(folder)};
  listing.at = listing.folder->FindIdentifier(id);
  const bool is_directory = IsDirectory(listing.at->GetKind());
  entered_.clear();
  entered_.insert(listing.folder->id());
  walk_.push_back(std::move(listing));
  Pass(is_directory);
}

void EntriesAhead::Pass(bool is_directory) {
  Listing& listing = walk_.back();
  if (is_directory && walk_.size() == kDeepestWalk) {
    disabled_ = true;
    throw Common::Error(FileError::kDamaged);
  }
  std::optional<the_identifier> id;
  FileSystemDriver::DirectoryId below_id = 0;
  if (is_directory) {
    id = listing.at->GetIdentifier();
    below_id = listing.folder->GetDirId(id->name());
  }
  // A damaged tree's second entry for a folder already entered is left out, as by the backup.
  if (is_directory && entered_.insert(below_id).second) {
    Listing below{.path = std::make_shared<const std::u16string>(
                      AppendToDriverPath(*listing.path, id->name()))};
    below.folder = driver_->GetDirectoryObject(below_id);
    try {
      below.at = below.folder->CreateIterator();
    } catch (const Common::Error& error) {
      if (!error.Is(FileError::kEndOfFile)) throw;
    }
    // The backup's walk goes into the folder right after saving it.
    if (below.at) {
      walk_.push_back(std::move(below));
      return;
    }
  }
  // Up to the first listing that goes on.
  while (!walk_.empty()) {
    if (walk_.back().at->TryNext()) return;
    walk_.pop_back();
  }
}

// Prepares the entry that the walk stands on, where it is a file that the pool can read, and
// moves on.
void EntriesAhead::PrepareNext() {
  Listing& listing = walk_.back();
  FileSystemDriver::IteratorObject& at = *listing.at;
  auto prepared = std::make_unique<Prepared>();
  prepared->folder_ = listing.path;
  prepared->listed_in_ = listing.folder;
  prepared->id_ = at.GetIdentifier();
  // An entry whose kind cannot be told is the backup's to meet and name in its turn: the walk
  // passes it by as one that has nothing prepared, where ending there would make it begin again,
  // and list up to that entry again, for every file that stands before it.
  const std::optional<EntryKind> kind = KindOf(at);
  if (kind == EntryKind::kFile && at.GetSize() <= kLargestFile) {
    bool ready = false;
    try {
      ready = PrepareFile(*prepared, at, listing.folder);
    } catch (const Common::Error&) {
      // Met again when the backup comes to it.
    }
    if (!ready) {
      prepared->ready_ = false;
      prepared->data_size_ = 0;
    }
  }
  // A folder is saved as its own entry or as the folder that the backup enters: either way it
  // has nothing prepared.
  const bool is_directory = kind && IsDirectory(*kind);
  if (!is_directory) {
    bytes_ += prepared->data_size_;
    entries_.push_back(std::move(prepared));
  }
  Pass(is_directory);
}

bool EntriesAhead::PrepareFile(Prepared& prepared, FileSystemDriver::IteratorObject& at,
                               const std::shared_ptr<FileSystemDriver::DirectoryObject>& folder) {
  // What was prepared needs none of them: held open, the file would refuse a writer meanwhile.
  // The producer goes before its file.
  FileSystemDriver::FileReference file(*driver_, folder->OpenFileByIterator(at), FileAccess::kRead,
                                       false);
  const std::unique_ptr<FileSystemDriver::BackupObject> made_by =
      file.object().CreateBackupObject(options_);
  prepared.changes_ = driver_->cache().changes();

  FileSystemDriver::BackupObject& producer = *made_by;
  std::vector<FileSystemDriver::BackupObject::LaterRead>& reads = file_reads_;
  reads.clear();
  pieces_.clear();
  made_.clear();
  Bytes& head = head_;
  while (producer.kind() != BackupStreamKind::kNone) {
    if (pieces_.size() == kMostPieces) return false;
    const BackupStreamKind kind = producer.kind();
    head.clear();
    reads_.clear();
    if (!producer.Prepare(head, reads_) || (!head.empty() && !reads_.empty())) {
      // Its producer reads the data itself, as every producer of the driver may.
      if (!prepared_any_) disabled_ = true;
      return false;
    }
    size_t size = head.size();
    for (const FileSystemDriver::BackupObject::LaterRead& read : reads_) {
      reads.push_back(read);
      size += read.size;
    }
    pieces_.push_back({.kind = kind, .size = size, .read = !reads_.empty()});
    if (reads_.empty()) {
      made_.insert(made_.end(), head.begin(), head.end());
    } else {
      prepared.data_size_ += size;
    }
  }
  prepared_any_ = true;
  prepared.ready_ = true;

  if (open_) {
    const Prepared::Batch::Input& input = *open_->input;
    if (input.bytes + input.made.size() + prepared.data_size_ + made_.size() > kBatchBytes ||
        input.reads.size() + reads.size() > kBatchReads || input.files.size() == kBatchReads) {
      SubmitOpen();
    }
  }
  if (!open_) {
    open_ = std::make_shared<Prepared::Batch>();
    open_->input->packer = packer_;
  }
  Prepared::Batch::Input& input = *open_->input;
  prepared.batch_ = open_;
  prepared.file_ = input.files.size();
  input.files.push_back({.first_piece = input.pieces.size(),
                         .pieces = pieces_.size(),
                         .first_read = input.reads.size(),
                         .reads = reads.size(),
                         .made = input.made.size(),
                         .data = input.bytes});
  input.pieces.insert(input.pieces.end(), pieces_.begin(), pieces_.end());
  input.made.insert(input.made.end(), made_.begin(), made_.end());
  input.reads.insert(input.reads.end(), reads.begin(), reads.end());
  input.bytes += prepared.data_size_;
  return true;
}

void EntriesAhead::StopWalk() {
  walk_.clear();
  for (auto& entry : entries_) Drop(std::move(entry));
  entries_.clear();
  bytes_ = 0;
}

void EntriesAhead::SubmitOpen() {
  if (!open_) return;
  open_->Submit();
  open_.reset();
}

void EntriesAhead::Drop(std::unique_ptr<Prepared> prepared) { prepared.reset(); }
