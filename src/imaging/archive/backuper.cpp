#include "imaging/archive/backuper.h"

#include <algorithm>

#include "disks/holders/failed_sectors.h"
#include "files/driver/block_cache.h"
#include "files/driver/record_reads.h"
#include "files/layer/entry_backup.h"
#include "files/layer/file_time.h"
#include "files/layer/volume_identity.h"
#include "framework/text/format_message.h"
#include "imaging/archive/capacity_count.h"
#include "imaging/archive/entry_kinds.h"
#include "imaging/archive/errors.h"
#include "imaging/archive/kept_record.h"
#include "imaging/archive/split_file.h"
#include "imaging/archive/zeroed_bytes.h"
#include "runtime/base/scope_exit.h"

namespace Archive {

namespace {

// Folders that the walk has finished wait for the writer to place their items. Past this many items
// the backup waits for the writer instead, so that a tree that is stored but seldom adds to the
// archive's data does not pile up in memory.
constexpr size_t kMostFinishedItems = 64 * 1024;

// The first line of `text` that says something, as the run's closing list keeps it.
std::u16string FirstLineOf(const Processor::String& text) {
  const std::u16string_view whole = text.View();
  for (size_t start = 0; start < whole.size();) {
    size_t end = whole.find(u'\n', start);
    if (end == std::u16string_view::npos) end = whole.size();
    Processor::String line(whole.substr(start, end - start));
    line.trim();
    if (!line.isEmpty()) return std::u16string(line.View());
    start = end + 1;
  }
  return {};
}

bool IsNewOrChanged(const Item& item) {
  return item.state == ItemState::kNew || item.state == ItemState::kChanged;
}

// The bytes that a backup of `source` over the base tree's `folder` will read. Without a base every
// entry is new, and a walk of its own counts them. Else the walk changes the items that it passes,
// so it works on copies, lent folder by folder as it goes.
uint64_t CountCapacity(const BaseTree* base, BaseTree::FolderId folder, i_dir& source,
                       const std::function<bool()>& must_stop) {
  if (!base) return CountFullCapacity(source, must_stop);
  uint64_t total = 0;
  Slot tree;
  BaseTree::Lender copies(base, folder, tree);
  TreeWalk walk(
      tree, source, [](auto&&...) { return Decision::kSkip; }, &copies);
  for (; !walk.AtEnd() && !must_stop(); walk.Advance()) {
    if (IsNewOrChanged(*walk.Current().item)) total += walk.Current().entry->size;
  }
  return total;
}

}  // namespace

// Lends the walk the base point's items folder by folder, and hands each folder that the walk
// leaves to the backup, to be stored.
class Backuper::Spooler final : public BaseTree::Lender {
 public:
  Spooler(Backuper& backuper, const BaseTree* base)
      : Lender(base, base ? base->root() : BaseTree::kNoFolder, backuper.tree_),
        backuper_(backuper) {}

  void TakeBack(Slot& folder) override {
    Forget(folder.children);
    backuper_.Finish(folder);
  }
  void TakeBackPassed(Slot& folder, std::vector<std::unique_ptr<Item>> passed) override {
    Forget(passed);
    backuper_.FinishRun(folder, std::move(passed));
  }
  // A new point keeps what it no longer finds, with all below it.
  bool LendsSettled() const override { return true; }

 private:
  Backuper& backuper_;
};

Backuper::Backuper(o_file& archive, NewPoint point, i_dir& source, BackupOptions options,
                   BackupCallback* callback)
    : archive_(archive),
      point_(std::move(point)),
      source_(source),
      options_(options),
      callback_(callback) {}

void Backuper::Execute() {
  const ErrorRef error = ReturningErrors([this] { WritePoint(); });
  if (error && point_.appended_to) CutBack(error);
  ThrowIfError(error);
}

void Backuper::WritePoint() {
  Slider slider(*this, callback_);
  // The count runs beside the backup, on a walk and copies of its own.
  const BaseTree* const base = point_.base.get();
  const auto counted_source = Required(source_.OpenDir(u"."), source_, FileError::kOpen);
  const BackgroundTotal total(slider, [&](const std::atomic<bool>& stop) {
    return CountCapacity(base, base ? base->root() : BaseTree::kNoFolder, *counted_source,
                         [&] { return stop.load(); });
  });

  Writer writer(archive_, point_.write_position, point_.record.compression);
  ScopeExit drop_ahead([this] { ahead_.reset(); });
  Spooler spooler(*this, base);
  // The walk in turn asks about a record of a volume that the volume is read without, as the
  // volume's image does; the count beside it asks nothing.
  const AskedRecordReads asked_records;
  TreeWalk walk(tree_, source_, std::bind_front(&Backuper::AskOnListing, this), &spooler);
  while (!walk.AtEnd()) {
    ThrowIfCancelled();
    if (Process(walk, writer, slider)) {
      walk.Advance();
    } else {
      slider.AddDone(CapacityBelow(walk.Current(), spooler.Below(*walk.Current().item)));
      walk.Skip();
    }
    StoreFinished(writer, finished_items_ > kMostFinishedItems);
  }
  ThrowIfCancelled();
  StoreFinished(writer, /*drain=*/true);

  point_.record.kept_offset = WriteKeptRecord(writer, kept_);
  point_.record.time = CurrentTimeMs();
  WriteHeaderBlock(writer, point_.record, point_.earlier,
                   [this](const auto& sink) { spool_.Emit(tree_, sink); });
  writer.Close();
}

uint64_t Backuper::CapacityBelow(const WalkElement& element, BaseTree::FolderId base) const {
  if (!IsFolder(element.item->type)) return 0;
  const auto folder = element.folder->OpenDirById(element.entry->id.get());
  if (!folder) return 0;
  return CountCapacity(point_.base.get(), base, *folder, [this] { return IsCancelled(); });
}

void Backuper::Finish(Slot& folder) {
  finished_.push_back({&folder, tickets_, folder.children.size()});
  finished_items_ += folder.children.size();
}

void Backuper::FinishRun(Slot& folder, std::vector<std::unique_ptr<Item>> run) {
  finished_items_ += run.size();
  finished_.push_back({&folder, tickets_, run.size(), std::move(run)});
}

void Backuper::StoreFinished(Writer& writer, bool drain) {
  if (drain) writer.Drain();
  while (!finished_.empty() && finished_.front().ticket <= settled_) {
    const Finished& folder = finished_.front();
    if (folder.run) {
      GiveLinksTheirData(*folder.run);
      spool_.StoreRun(*folder.folder, *folder.run);
    } else {
      GiveLinksTheirData(folder.folder->children);
      spool_.Store(*folder.folder);
    }
    finished_items_ -= folder.items;
    finished_.pop_front();
  }
}

// A later link's record tells where the first one's data lies.
void Backuper::GiveLinksTheirData(std::span<const std::unique_ptr<Item>> items) {
  for (const auto& child : items) {
    if (child->link_id == 0 || child->link_id > first_links_.size()) continue;
    FirstLink& first = first_links_[child->link_id - 1];
    if (child->is_later_link) {
      child->data_start = first.item ? first.item->data_start : first.data_start;
      child->data_length = first.item ? first.item->data_length : first.data_length;
    } else if (first.item == child.get()) {
      first = {.item = nullptr, .data_start = child->data_start, .data_length = child->data_length};
    }
  }
}

// Without a trailer at its very end an archive has no points at all. A set of volumes refuses the
// cut, and drops its new volumes when it is destroyed unfinished.
void Backuper::CutBack(const ErrorRef& reason) {
  ro_file& archive = *point_.appended_to;
  archive.ClearError();
  archive.SetSize(point_.record.data_start);
  if (archive.ok()) archive.Flush();
  if (archive.failed() && !archive.failed_with(FileError::kNotSupported)) {
    throw Common::Error(archive.last_error().CausedBy(reason));
  }
}

bool Backuper::Process(const TreeWalk& walk, Writer& writer, Slider& slider) {
  const WalkElement& element = walk.Current();
  Item& item = *element.item;
  if (IsRootLike(item.type)) volume_ = &item;

  const std::optional<FileIdentity> identity = IdentityOf(element);
  const auto first_link = identity ? links_.find(*identity) : links_.end();
  item.is_later_link = first_link != links_.end();

  if (item.state == ItemState::kUnchanged) KeepBaseZeros(walk.CurrentPath());
  if (item.state != ItemState::kUnchanged && !Store(walk, writer, slider)) {
    item.is_later_link = false;
    return false;
  }
  // Only a file whose data is in the archive can lend it to its other links.
  if (item.is_later_link) {
    item.link_id = first_link->second;
  } else if (identity) {
    first_links_.push_back({.item = &item});
    item.link_id = static_cast<uint32_t>(first_links_.size());
    links_.emplace(*identity, item.link_id);
  }
  return true;
}

bool Backuper::Store(const TreeWalk& walk, Writer& writer, Slider& slider) {
  slider.ShowName(walk.CurrentFolder(), walk.Current().item->display_name);
  slider.BeginItem(walk.Current().entry->size);
  Decision decision = Decision::kRetry;
  while (decision == Decision::kRetry) {
    // Zeros that an attempt given up put in place of bytes are no part of the archive.
    ZeroedBytes zeroed;
    const ErrorRef error =
        ReturningErrors([&] { WriteElement(walk.Current(), writer, slider, zeroed); });
    if (!error) {
      TellZeroedBytes(walk.CurrentPath(), zeroed);
      break;
    }
    ThrowIfError(writer.error());  // No answer can mend the archive.
    // A skip or a retry may drop items whose positions are still to come; a Cancel in the
    // question leaves the archive as it stands.
    writer.Settle();
    decision = AskOnError(walk.CurrentPath(), error);
    if (decision == Decision::kAbort) throw Common::Error(error);
    // A new entry is not in the point at all; a changed one keeps what its base point stored.
    if (decision == Decision::kSkip && walk.Current().item->state == ItemState::kNew) {
      KeepLeftOut(walk.CurrentPath(), error);
    }
    // The user may have mended the disk: the places that failed are read, and asked about, anew.
    if (decision == Decision::kRetry) {
      BlockCache::ForgetFailedReads();
      disks::FailedSectors::ForgetAll();
    }
  }
  slider.EndItem();
  return decision != Decision::kSkip;
}

void Backuper::TellZeroedBytes(std::u16string_view path, const ZeroedBytes& zeroed) {
  if (zeroed.ranges().empty() && zeroed.more() == 0) return;
  KeptRecord::Entry entry{.path = std::u16string(path), .more_ranges = zeroed.more()};
  for (const ZeroedBytes::Range& range : zeroed.ranges()) {
    entry.ranges.push_back({.stream = range.stream, .first = range.first, .last = range.last});
  }
  kept_.Add(std::move(entry));
  if (!callback_) return;
  for (const ZeroedBytes::Range& range : zeroed.ranges()) {
    callback_->OnZeroedBytes(path, range.stream, range.first, range.last);
  }
  if (zeroed.more() != 0) callback_->OnMoreZeroedBytes(path, zeroed.more());
}

// An entry kept as its base point stored it has the zeros that that point's backup put in it, and
// is kept in the ways in which that backup named it.
void Backuper::KeepBaseZeros(std::u16string_view path) {
  if (point_.base_kept.empty()) return;
  if (base_kept_index_.empty() && base_places_index_.empty()) {
    for (size_t at = 0; at < point_.base_kept.entries.size(); ++at) {
      base_kept_index_.emplace(point_.base_kept.entries[at].path, at);
    }
    for (size_t at = 0; at < point_.base_kept.places.size(); ++at) {
      base_places_index_.emplace(point_.base_kept.places[at].owner, at);
    }
  }
  const auto found = base_kept_index_.find(std::u16string(path));
  if (found != base_kept_index_.end()) kept_.Add(point_.base_kept.entries[found->second]);
  // Its bytes are those that the base's volume kept in its way, whether or not the volume still
  // names the place now.
  const auto [first, end] = base_places_index_.equal_range(std::u16string(path));
  for (auto at = first; at != end; ++at) KeepPlace(point_.base_kept.places[at->second]);
}

void Backuper::WriteElement(const WalkElement& element, Writer& writer, Slider& slider,
                            ZeroedBytes& zeroed) {
  Item& item = *element.item;
  writer.AtPosition([&item](uint64_t position) { item.data_start = position; });
  IdentifierRecord(item, element.depth, identifier_record_);
  writer.WriteStream(StreamKind::kIdentifier, identifier_record_);

  if (!item.is_later_link) {
    DataWriter plain(writer);
    const auto split = item.state == ItemState::kSplit
                           ? std::make_unique<BackupDataSplitter>(writer, item, element.depth)
                           : nullptr;
    DataWriter* const data = split ? split.get() : &plain;
    data->WatchZeros(&zeroed);
    // Without a base point every entry that a folder lists is saved, but for those that the
    // selection leaves out: what the source prepares of the next ones is rarely in vain. An
    // increment must not read the data of the files that it keeps.
    std::unique_ptr<BackupAhead>* const ahead = point_.base ? nullptr : &ahead_;
    ThrowIfError(
        BackupEntry(element.folder, element.entry->id.get(), {data, &slider, options_, ahead}));
    if (IsRootLike(item.type)) WriteVolumeIdentity(element, *data);
    ThrowIfFailed(*data);
  }
  // The item's data ends where the next stream begins. The writer runs its handlers in order,
  // each once, so this is the ticket's; the handler holds no more than fits the function itself.
  ++tickets_;
  writer.AtPosition([this, &item](uint64_t position) {
    item.data_length = position - item.data_start;
    ++settled_;
  });
}

// A drive's own sequence ends with what tells its volume from another, where the volume tells it.
void Backuper::WriteVolumeIdentity(const WalkElement& element, file_backup_writer& data) {
  const std::unique_ptr<i_dir> drive = element.folder->OpenDirById(element.entry->id.get());
  element.folder->ClearError();
  const std::optional<VolumeIdentity> identity = drive ? VolumeIdentityOf(*drive) : std::nullopt;
  if (!identity) return;
  ThrowIfError(
      BackupRecord(data, BackupStreamKind::kVolumeIdentity, VolumeIdentityRecord(*identity)));
}

std::optional<Backuper::FileIdentity> Backuper::IdentityOf(const WalkElement& element) const {
  if (!element.entry->linked_file || element.item->state == ItemState::kSplit) return std::nullopt;
  return FileIdentity{volume_, *element.entry->linked_file};
}

Decision Backuper::AskOnError(std::u16string_view path, const ErrorRef& error) {
  ThrowIfCancelled();
  return callback_ ? callback_->OnError(path, error) : Decision::kAbort;
}

// A place that the volume's listing names where it keeps what it holds in a way of its own is in
// the archive whatever the answer, and the point keeps the line that named it. A part of a folder
// that is skipped is not, and the point keeps the line that named it lost, so that a restore of
// that folder can tell what it lacks. So is an entry that is skipped, and the point keeps the line
// that named it left out, where the point has no base whose copy of it stands in for it: it has
// none, or its base left the entry out too.
Decision Backuper::AskOnListing(std::u16string_view path, const ErrorRef& error) {
  const Decision decision = AskOnError(path, error);
  if (const std::optional<Kept> how = KeptOf(error); how && decision != Decision::kAbort) {
    KeepPlace({.way = *how,
               .owner = OwnerOfPlace(path),
               .place = std::u16string(path),
               .reason = ReasonOf(error)});
  } else if (const std::optional<FolderPartLoss> part = FolderPartLossOf(error);
             part && decision == Decision::kSkip && kept_places_.emplace(path).second) {
    kept_.Add(KeptRecord::LostPart{.owner = OwnerOfPlace(path),
                                   .place = std::u16string(path),
                                   .reason = ReasonOf(error),
                                   .entries = part->entries});
  } else if (!part && decision == Decision::kSkip && (!point_.base || BaseLeftOut(path))) {
    KeepLeftOut(path, error);
  }
  return decision;
}

// A damaged place that a retry has read costs nothing: its entries follow.
void Backuper::KeepLeftOut(std::u16string_view path, const ErrorRef& error) {
  if (IsPlaceRead(error) || !kept_places_.emplace(path).second) return;
  kept_.Add(KeptRecord::LeftOut{.path = std::u16string(path), .reason = ReasonOf(error)});
}

bool Backuper::BaseLeftOut(std::u16string_view path) const {
  return std::ranges::any_of(point_.base_kept.left_out,
                             [&](const KeptRecord::LeftOut& left) { return left.path == path; });
}

std::u16string Backuper::ReasonOf(const ErrorRef& error) {
  return FirstLineOf(Processor::format_message("{0}", error));
}

void Backuper::KeepPlace(KeptRecord::Place place) {
  if (!kept_places_.insert(place.place).second) return;
  kept_.Add(std::move(place));
}

}  // namespace Archive
