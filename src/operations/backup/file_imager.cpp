/*
 * Connects the program's numbered points, lists and reports with the archive library that stores
 * backups of files. A FileBackupReader opens an archive, is unlocked if need be, and then lists,
 * restores or verifies its points, which are numbered from 1 with the oldest first. A
 * FileBackupBuilder either adds to an existing archive or writes a new one, and whether it holds
 * an archiver decides which. Longer operations are created first and then run by the caller's
 * ArchProgress, so a failure to create one is returned before anything runs.
 */
#include "operations/backup/file_imager.h"

#include <algorithm>
#include <optional>

#include "framework/text/format_message.h"
#include "imaging/archive/entry_kinds.h"
#include "imaging/archive/errors.h"
#include "imaging/archive/pit.h"
#include "runtime/base/shown_name.h"
#include "texts/file_backup.h"

namespace DaProcessor {
namespace {

using ::Archive::BaseTree;
using ::Archive::Item;
using ::Archive::ItemState;
using ::Archive::PointKind;

// The state of an item of a point that has a base, as a listing tells it; nothing for one that
// the point neither stores nor has lost. A file in chunks is stored anew if any chunk is.
std::optional<ItemState> OwnState(const Item& item) {
  // A split file whose chunks are unchanged, new, unchanged gives kChanged, and so does one whose
  // chunks are all new; with every chunk unchanged it gives nothing. A loss that an earlier point
  // already had is not told again.
  switch (item.state) {
    case ItemState::kNew:
    case ItemState::kChanged:
    case ItemState::kDeleted:
      return item.state;
    case ItemState::kSplit:
      if (std::ranges::any_of(item.children, [](const auto& chunk) {
            return chunk->state == ItemState::kNew || chunk->state == ItemState::kChanged;
          })) {
        return ItemState::kChanged;
      }
      return std::nullopt;
    case ItemState::kUnchanged:
    case ItemState::kDeletedEarlier:
      break;
  }
  return std::nullopt;
}

// Walks a point's stored tree. Its depth is bounded by what reading the tree accepts.
class PitLister {
 public:
  // The visitor is held by reference and must outlive the lister.
  PitLister(const BaseTree& tree, bool full, const std::function<void(const PitEntry&)>& visit)
      : reader_(tree), full_(full), visit_(visit) {}

  void List(BaseTree::FolderId folder, const std::u16string& path) {
    if (folder == BaseTree::kNoFolder) return;
    reader_.ForEach(folder, [&](std::unique_ptr<Item> item, BaseTree::FolderId below) {
      std::optional<ItemState> state = item->state;
      if (full_) {
        // A full point has no base to compare with: what exists is listed as new, and the rest is
        // left out.
        if (!item->Exists()) return;
        state = ItemState::kNew;
      } else {
        state = OwnState(*item);
      }
      const bool is_folder = ::Archive::IsFolder(item->type) && item->state != ItemState::kSplit;
      const std::u16string item_path = JoinName(path, item->name);
      // An item without a state is not handed on, yet an unchanged folder is still walked, because
      // something below it may have changed.
      if (state) {
        visit_({.path = item_path, .is_folder = is_folder, .size = item->size, .state = *state});
      }
      // What a deleted folder held went with it; a split file's chunks are the file.
      if (is_folder && item->Exists()) List(below, item_path);
    });
  }

 private:
  BaseTree::FolderReader reader_;
  const bool full_;
  const std::function<void(const PitEntry&)>& visit_;
};

constexpr uint64_t kMillisecondsPerSecond = 1000;

// Reader and builder both turn the password's UTF-8 bytes into text here, so the same bytes open
// what they have protected.
std::u16string PasswordText(ConstByteSpan password) {
  return std::u16string(String::FromUtf8(BytesAsText(password)).View());
}

// The deflate level plus one; at level 1 a file archive takes the fast encoder of image backups.
uint32_t ArchiveCompression(Compression compression) {
  // Counted that way, 2 is level 1, 4 is level 3 and 10 is level 9, which leaves 0 free to mean no
  // compression. A setting that has no case of its own gets 2.
  switch (compression) {
    case Compression::kNone:
      return 0;
    case Compression::kHigh:
      return 4;
    case Compression::kMaximum:
      return 10;
    default:
      return 2;
  }
}

// A point as the browser and the lists see it. It holds its own record and id and never changes,
// so a clone is simply a second object made from the same values.
class PitImpl final
    : public Implements<ArchivePit, Processor::TextInterface, Processor::BrowserItem> {
 public:
  PitImpl(::Archive::PitRecord record, const Uuid& id) : record_(std::move(record)), id_(id) {}

  int32_t GetNumber() override { return static_cast<int32_t>(record_.index + 1); }
  String GetDescription() override { return record_.name; }
  // Whole seconds, with the rest dropped: 1999 milliseconds give 1.
  uint32_t GetTime() override { return record_.time / kMillisecondsPerSecond; }
  Uuid GetId() override { return id_; }
  PitType GetType() override {
    if (record_.kind == PointKind::kDifferential) return PitType::kDifferential;
    // Whatever is neither differential nor full is shown as incremental.
    return record_.kind == PointKind::kFull ? PitType::kFull : PitType::kIncremental;
  }

  bool GetText(int column, String& text, uint32_t flags) override {
    return GetPitText(*this, column, text, flags);
  }
  AutoRef<Processor::BrowserItem> Clone() override { return MakeRef<PitImpl>(record_, id_); }
  Processor::TreeRelation GetRelation(Processor::CompareTree* other) override {
    const AutoRef<ArchivePit> pit = Query<ArchivePit>(other);
    // The number alone would not do, as every archive with points has a number 1; the id must
    // match too. An item that is no archive point is unrelated.
    const bool same = pit && pit->GetNumber() == GetNumber() && pit->GetId() == id_;
    return same ? Processor::TreeRelation::kSame : Processor::TreeRelation::kUnrelated;
  }

 private:
  const ::Archive::PitRecord record_;
  const Uuid id_;
};

class FileArchivePitIterator final : public Processor::Browser::Iterator {
 public:
  explicit FileArchivePitIterator(std::vector<AutoRef<ArchivePit>> pits) : pits_(std::move(pits)) {}

  // Stepping back from the first item wraps the unsigned position to its largest value, which
  // IsValid rejects like any place past the end. A step forward from there returns to 0.
  void Prev() override { --position_; }
  void Next() override { ++position_; }
  bool IsValid() const override { return position_ < pits_.size(); }
  AutoRef<Processor::BrowserItem> GetCurrentItem() override {
    return IsValid() ? Query<Processor::BrowserItem>(pits_[position_]) : nullptr;
  }

 private:
  const std::vector<AutoRef<ArchivePit>> pits_;
  size_t position_ = 0;
};

}  // namespace

// The file is taken over only on success; after an error the caller still owns `input`. The
// essence is opened on the file object itself, which stays where it is when its owning pointer is
// moved.
std::unique_ptr<FileBackupReader> FileBackupReader::Create(std::unique_ptr<ri_file>& input,
                                                           ErrorRef& error) {
  std::unique_ptr<FileBackupReader> reader(new FileBackupReader);
  reader->essence_ = ::Archive::OpenEssence(*input, error);
  if (error) return nullptr;
  reader->input_ = std::move(input);
  return reader;
}

bool FileBackupReader::SetPassword(ConstByteSpan password) {
  return essence_->Unlock(PasswordText(password));
}

uint32_t FileBackupReader::GetPitCount() {
  ErrorRef locked;
  // The error is dropped here. A caller that must know why points are missing uses GetPits, which
  // passes on the error of the same call.
  return essence_->GetPointCount(locked);
}

AutoRef<ArchivePit> FileBackupReader::GetPit(uint32_t number, ErrorRef& error) {
  const ::Archive::Pit* point = essence_->GetPoint(IndexOf(number), error);
  return point ? MakeRef<PitImpl>(point->record(), point->Uuid()) : nullptr;
}

// Points are found from the newest backwards, so none lies behind the first that fails.
std::vector<AutoRef<ArchivePit>> FileBackupReader::GetPits(ErrorRef& error) {
  std::vector<AutoRef<ArchivePit>> pits;
  // An error ends the loop but keeps what was read. If point 2 of 5 fails, 5, 4 and 3 are already
  // in the list, and the caller gets 3, 4, 5 together with the error.
  for (uint32_t number = essence_->GetPointCount(error); number > 0 && !error; --number) {
    if (AutoRef<ArchivePit> pit = GetPit(number, error)) pits.push_back(std::move(pit));
  }
  std::ranges::reverse(pits);
  return pits;
}

std::unique_ptr<Processor::Browser::Iterator> FileBackupReader::CreatePitsIterator() {
  // Browsing shows the points that could be read and does not say that others failed.
  ErrorRef unreadable;
  return std::make_unique<FileArchivePitIterator>(GetPits(unreadable));
}

std::unique_ptr<i_dir> FileBackupReader::GetPitRoot(uint32_t number, ErrorRef& error) {
  ::Archive::Pit* point = essence_->GetPoint(IndexOf(number), error);
  return point ? point->OpenDir(error) : nullptr;
}

ErrorRef FileBackupReader::PointVolumeProblem(uint32_t number) {
  return essence_->PointVolumeProblem(IndexOf(number));
}

ErrorRef FileBackupReader::KeptOfPit(uint32_t number, ::Archive::KeptRecord& kept) {
  ErrorRef error;
  const ::Archive::Pit* point = essence_->GetPoint(IndexOf(number), error);
  if (!point) return error;
  // `kept` is assigned only when the record reads. A failure in reading it comes back as an
  // ErrorRef, like a failure to find the point, and CheckArchive looks at that error to tell
  // damage from other causes.
  return ::Archive::ReturningErrors([&] { kept = point->Kept(); });
}

// A file's zeroed ranges are listed one by one with their stream. Those beyond the listed ones are
// known only by their count, which is added once for the file.
void NameKeptZeros(const ::Archive::KeptRecord& kept, LeftOut& left_out) {
  for (const ::Archive::KeptRecord::Entry& entry : kept.entries) {
    for (const ::Archive::KeptRecord::Range& range : entry.ranges) {
      left_out.AddZeroed(entry.path, range.stream, range.first, range.last);
    }
    if (entry.more_ranges != 0) left_out.AddMoreZeroed(entry.path, entry.more_ranges);
  }
}

// `take` chooses the places that concern the caller, and is asked before any text is made. It must
// hold a function, since calling an empty std::function throws. The titles are worded for a
// restore here, unlike those of KeptPlaceLines.
void NameKeptPlaces(const ::Archive::KeptRecord& kept, LeftOut& left_out,
                    const std::function<bool(const ::Archive::KeptRecord::Place&)>& take) {
  for (const ::Archive::KeptRecord::Place& place : kept.places) {
    if (!take(place)) continue;
    left_out.AddKept(KeptPlaceTitle(place.way, String(place.place), /*restored=*/true),
                     String(place.reason), place.way);
  }
}

// The number of entries goes along with the part, so the report can count what is lost and not
// just name the folder.
void NameLostParts(const ::Archive::KeptRecord& kept, LeftOut& left_out,
                   const std::function<bool(const ::Archive::KeptRecord::LostPart&)>& take) {
  for (const ::Archive::KeptRecord::LostPart& part : kept.lost_parts) {
    if (!take(part)) continue;
    left_out.AddFolderPart(
        Processor::format_message(texts::kCannotRestoreFolderPart, String(part.place)),
        String(part.reason), part.entries, /*asked=*/false);
  }
}

// The choice is made by path alone, and each entry left out is reported with the reason recorded
// for it.
void NameLeftOutEntries(const ::Archive::KeptRecord& kept, LeftOut& left_out,
                        const std::function<bool(std::u16string_view path)>& take) {
  for (const ::Archive::KeptRecord::LeftOut& left : kept.left_out) {
    if (!take(left.path)) continue;
    left_out.AddEntry(Processor::format_message(texts::kCannotRestoreEntry, String(left.path)),
                      String(left.reason));
  }
}

// Gives one line for each named place, in the order of the record. Files that are only counted, as
// `Unnamed` has them, are not in the lines, so a caller that shows them must add them itself.
std::vector<String> KeptPlaceLines(const ::Archive::KeptRecord& kept) {
  std::vector<String> lines;
  for (const ::Archive::KeptRecord::Place& place : kept.places) {
    String line = KeptPlaceTitle(place.way, String(place.place), /*restored=*/false);
    // Without a reason the title stands alone, with no space behind it.
    if (!place.reason.empty()) line.append(String(u" ")).append(String(place.reason));
    lines.push_back(std::move(line));
  }
  return lines;
}

ErrorRef FileBackupReader::ListPit(uint32_t number,
                                   const std::function<void(const PitEntry&)>& visit) {
  ErrorRef error;
  ::Archive::Pit* point = essence_->GetPoint(IndexOf(number), error);
  if (!point) return error;
  // The whole tree is read and checked before the first entry is handed.
  const BaseTree* tree = ::Archive::ResultOr(error, [&] { return &point->Packed(); });
  if (!tree) return error;
  // The walk starts at the root with an empty path, so the visitor gets paths within the point. An
  // error on the way is returned, and the entries visited before it have already been handed over.
  return ::Archive::ReturningErrors(
      [&] { PitLister(*tree, point->Kind() == PointKind::kFull, visit).List(tree->root(), {}); });
}

ErrorRef FileBackupReader::RunRestore(uint32_t number, rio_dir& destination,
                                      ::Archive::RestoreFlags flags, i_dir* selection,
                                      ArchProgress& progress) {
  ErrorRef error;
  const auto restore =
      essence_->CreateRestorer(IndexOf(number), destination, flags, selection, &progress, error);
  // The progress is given to the restorer as well as running it, so both work with the same one.
  // Without a restorer, `error` says why.
  return restore ? progress.Run(*restore) : error;
}

ErrorRef FileBackupReader::Verify(ArchProgress& progress) {
  // The verifier is a temporary that lives until the end of this statement, and so for the whole
  // run.
  return progress.Run(*essence_->CreateVerifier(&progress));
}

std::unique_ptr<FileBackupBuilder> FileBackupBuilder::Create(std::unique_ptr<o_file>& output,
                                                             PointKind kind, ErrorRef& error) {
  std::unique_ptr<FileBackupBuilder> builder(new FileBackupBuilder);
  if (kind != PointKind::kFull) {
    // Adding a point needs to read the archive too, hence the cast: for any kind but kFull the
    // caller must pass a file that really is a rio_file. The archive is opened with an empty
    // password argument, and SetPassword unlocks it afterwards.
    builder->archiver_ = ::Archive::OpenArchiver(static_cast<rio_file&>(*output), {}, kind, error);
    if (error) return nullptr;
  }
  // As with the reader, the file changes hands only when nothing has failed; until then it is the
  // caller's.
  builder->output_ = std::move(output);
  return builder;
}

bool FileBackupBuilder::SetPassword(ConstByteSpan password) {
  // For a new archive the password is just stored and the answer is true, as there is nothing to
  // try it on. It must therefore be set before RunBackup or CloneFrom, which pass it to the
  // archive they create.
  password_ = PasswordText(password);
  return !archiver_ || archiver_->Unlock(password_);
}

ErrorRef FileBackupBuilder::RunBackup(i_dir& source, const FileBackupSettings& settings,
                                      ArchProgress& progress) {
  // Exactly one of the two exists: the archiver that Create opened, or a creator for a new archive
  // that lives for this call. The steps below are the same for both.
  const auto new_archive = archiver_ ? nullptr : ::Archive::CreateCreator(*output_, {password_});
  ::Archive::Creator& creator = archiver_ ? *archiver_ : *new_archive;
  creator.SetName(std::u16string(settings.comment.View()));
  creator.SetCompression(ArchiveCompression(settings.compression));
  ErrorRef error;
  const auto backup = creator.CreateBackup(source, settings.options, &progress, error);
  return backup ? progress.Run(*backup) : error;
}

ErrorRef FileBackupBuilder::CloneFrom(FileBackupReader& source,
                                      const std::vector<uint32_t>& numbers, Compression compression,
                                      ArchProgress& progress) {
  // Points are cloned only into a new archive; a builder that was opened to add to one refuses.
  if (archiver_) return make_error(FileError::kBackup);
  std::vector<uint32_t> indexes;
  // The numbers are translated by the source and keep the order in which they were given.
  for (const uint32_t number : numbers) indexes.push_back(source.IndexOf(number));
  ErrorRef error;
  // The source's essence makes the clone, while the password and compression are those of the new
  // archive and may differ from the source's.
  const auto clone = source.essence_->CreateCloner(
      *output_, {password_, ArchiveCompression(compression)}, indexes, &progress, error);
  return clone ? progress.Run(*clone) : error;
}

}  // namespace DaProcessor
