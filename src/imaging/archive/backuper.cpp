#include "imaging/archive/backuper.h"

#include "files/layer/entry_backup.h"
#include "files/layer/file_time.h"
#include "imaging/archive/entry_kinds.h"
#include "imaging/archive/errors.h"
#include "imaging/archive/split_file.h"

namespace Archive {

namespace {

bool IsNewOrChanged(const Item& item) {
  return item.state == ItemState::kNew || item.state == ItemState::kChanged;
}

// The bytes that a backup of `source` over `base` will read. The walk changes the items that it
// passes, so it works on copies, made folder by folder as it goes.
uint64_t CountCapacity(const Slot& base, i_dir& source, const std::function<bool()>& must_stop) {
  uint64_t total = 0;
  Slot tree;
  CopyingLender copies(base, tree);
  TreeWalk walk(
      tree, source, [](auto&&...) { return Decision::kSkip; }, &copies);
  for (; !walk.AtEnd() && !must_stop(); walk.Advance()) {
    if (IsNewOrChanged(*walk.Current().item)) total += walk.Current().entry->size;
  }
  return total;
}

uint64_t CapacityBelow(const WalkElement& element, const Activity& activity) {
  if (!IsFolder(element.item->type)) return 0;
  const auto folder = element.folder->OpenDirById(element.entry->id.get());
  if (!folder) return 0;
  return CountCapacity(*element.item, *folder, [&] { return activity.IsCancelled(); });
}

}  // namespace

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
  // The count runs beside the backup, which changes the point's tree as it goes.
  const Slot no_base;
  const Slot& base = point_.base ? *point_.base : no_base;
  const auto counted_source = Required(source_.OpenDir(u"."), source_, FileError::kOpen);
  const BackgroundTotal total(slider, [&](const std::atomic<bool>& stop) {
    return CountCapacity(base, *counted_source, [&] { return stop.load(); });
  });

  Writer writer(archive_, point_.write_position, point_.record.compression);
  TreeWalk walk(point_.tree, source_, std::bind_front(&Backuper::AskOnError, this));
  while (!walk.AtEnd()) {
    ThrowIfCancelled();
    if (Process(walk, writer, slider)) {
      walk.Advance();
    } else {
      slider.AddDone(CapacityBelow(walk.Current(), *this));
      walk.Skip();
    }
  }
  ThrowIfCancelled();

  point_.record.time = CurrentTimeMs();
  WriteHeaderBlock(writer, point_.record, point_.earlier, point_.tree);
  writer.Close();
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
  if (first_link != links_.end()) item.link_target = first_link->second;

  if (item.state != ItemState::kUnchanged && !Store(walk, writer, slider)) {
    item.link_target = nullptr;
    return false;
  }
  // Only a file whose data is in the archive can lend it to its other links.
  if (identity) {
    links_.emplace(*identity, &item);
    item.link_id =
        item.link_target ? item.link_target->link_id : static_cast<uint32_t>(links_.size());
  }
  return true;
}

bool Backuper::Store(const TreeWalk& walk, Writer& writer, Slider& slider) {
  const std::u16string path = walk.CurrentPath();
  slider.ShowName(path);
  slider.BeginItem(walk.Current().entry->size);
  Decision decision = Decision::kRetry;
  while (decision == Decision::kRetry) {
    const ErrorRef error = ReturningErrors([&] { WriteElement(walk.Current(), writer, slider); });
    if (!error) break;
    ThrowIfError(writer.error());  // No answer can mend the archive.
    // A skip or a retry may drop items whose positions are still to come.
    writer.Drain();
    decision = AskOnError(path, error);
    if (decision == Decision::kAbort) throw Common::Error(error);
  }
  slider.EndItem();
  return decision != Decision::kSkip;
}

void Backuper::WriteElement(const WalkElement& element, Writer& writer, Slider& slider) {
  Item& item = *element.item;
  writer.AtPosition([&item, previous = last_written_](uint64_t position) {
    item.data_start = position;
    if (previous) previous->data_length = position - previous->data_start;
  });
  writer.WriteStream(StreamKind::kIdentifier, IdentifierRecord(item, element.depth));

  if (!item.link_target) {
    const auto data = item.state == ItemState::kSplit
                          ? std::make_unique<BackupDataSplitter>(writer, item, element.depth)
                          : std::make_unique<DataWriter>(writer);
    ThrowIfError(
        BackupEntry(element.folder, element.entry->id.get(), {data.get(), &slider, options_}));
    ThrowIfFailed(*data);
  }
  last_written_ = &item;
}

std::optional<Backuper::FileIdentity> Backuper::IdentityOf(const WalkElement& element) const {
  if (!element.entry->linked_file || element.item->state == ItemState::kSplit) return std::nullopt;
  return FileIdentity{volume_, *element.entry->linked_file};
}

Decision Backuper::AskOnError(std::u16string_view path, const ErrorRef& error) {
  ThrowIfCancelled();
  return callback_ ? callback_->OnError(path, error) : Decision::kAbort;
}

}  // namespace Archive
