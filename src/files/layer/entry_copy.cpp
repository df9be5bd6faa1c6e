#include "files/layer/entry_copy.h"

#include <optional>

#include "files/layer/backup_callbacks.h"
#include "files/layer/backup_channel.h"
#include "files/layer/entry_backup.h"
#include "files/layer/entry_restore.h"
#include "files/layer/recorded_entry.h"
#include "runtime/base/entry_name.h"
#include "runtime/scheduler/thread.h"
#include "runtime/utilities/random_bytes.h"

namespace {

using Name = std::u16string_view;

bool IsMissing(i_dir& directory, Name name) {
  return !directory.Find(name) && directory.failed_with(FileError::kNotFound);
}

bool HoldsDirectory(i_dir& directory, Name name) {
  const auto entry = directory.Find(name);
  return entry && IsDirectory(entry->GetKind());
}

ErrorRef Rename(rio_dir& directory, Name from, Name to) {
  directory.MoveDirectory(from, to);
  return stream_take_error(directory);
}

// Removes a temporary entry, if it can.
void Discard(rio_dir& directory, Name name) {
  directory.SetAttributes(name, 0);
  directory.DeleteFile(name);
  if (directory.failed()) directory.RemoveDirectory(name);
  directory.ClearError();
}

ErrorRef ReplaceAtRestart(const RestoreTarget& target, Name restored) {
  PendingRenameRequest request;
  request.from = restored;
  request.to = target.name;
  target.directory->QueryExtension(request);
  ErrorRef refusal = stream_take_error(*target.directory);
  if (!refusal && target.needs_reboot) *target.needs_reboot = true;
  return refusal;
}

// The old entry is deleted last, so that one of the two exists whatever fails.
ErrorRef ReplaceExisting(const RestoreTarget& target, Name restored) {
  rio_dir& directory = *target.directory;
  const std::u16string aside = MakeTempName();
  if (Rename(directory, target.name, aside)) return ReplaceAtRestart(target, restored);
  if (const ErrorRef error = Rename(directory, restored, target.name)) {
    const ErrorRef not_moved_back = Rename(directory, aside, target.name);
    return not_moved_back ? not_moved_back.CausedBy(error) : error;
  }
  Discard(directory, aside);
  return NoError;
}

ErrorRef RestoreAndRename(const RestoreTarget& target, const RestoreContext& context) {
  rio_dir& directory = *target.directory;
  const std::u16string temporary = MakeTempName();
  ErrorRef error = RestoreEntry(&directory, temporary, context);
  if (!error) {
    // A link or a node that the file system cannot hold is left out.
    if (IsMissing(directory, temporary)) return NoError;
    error = Rename(directory, temporary, target.name);
    if (!error.Is(FileError::kAlreadyExists)) return error;
    error = ReplaceExisting(target, temporary);
  }
  if (error) Discard(directory, temporary);
  return error;
}

ErrorRef RestoreDirectly(rio_dir& directory, Name name, const RestoreContext& context) {
  const bool is_new = IsMissing(directory, name);
  ErrorRef error = RestoreEntry(&directory, name, context);
  // A driver leaves its partial file.
  if (error && is_new) directory.DeleteFile(name);
  return error;
}

bool OnlyLostTheReader(ErrorRef error) {
  while (error && !error.Is(kChannelClosedError)) error = error.Cause();
  return static_cast<bool>(error);
}

}  // namespace

ErrorRef RestoreInPlace(const RestoreTarget& target, const RestoreContext& context) {
  if (!target.directory || target.name.empty()) return make_error(FileError::kCreate);
  if (!context.reader) return make_error(FileError::kRead);
  rio_dir& directory = *target.directory;
  if (!NamesOneEntry(directory, target.name)) return make_error(FileError::kNotFound);

  // Moved aside, a directory would take all that is in it to a name that nobody knows.
  if (target.replace && !HoldsDirectory(directory, target.name)) {
    return RestoreAndRename(target, context);
  }
  return RestoreDirectly(directory, target.name, context);
}

namespace {

// Entries up to this size, by their listing, are read whole before they are written; the rest of
// what their streams carry (times, owners, attributes, security) is small beside it. One whose
// streams turn out larger than the limit, as a damaged listing may make it, is read again.
constexpr uint64_t kReadFirstSize = 1 << 20;
constexpr size_t kReadFirstLimit = 4 << 20;

struct CopyResult {
  ErrorRef producer_error;
  ErrorRef consumer_error;
};

std::optional<CopyResult> CopyReadFirst(i_dir* source, const file_identifier* id,
                                        const RestoreTarget& target, backup_callback* callback,
                                        backup_callback* cancel_only, RestoreOptions options) {
  RecordedEntry recorded(kReadFirstLimit);
  CopyResult result;
  result.producer_error = BackupEntry(source, id, {&recorded, cancel_only});
  if (recorded.overflowed()) return std::nullopt;
  recorded.Close(result.producer_error);
  RecordedEntry::Replay reader(recorded);
  result.consumer_error = RestoreInPlace(target, {&reader, callback, options});
  return result;
}

CopyResult CopyAlongside(i_dir* source, const file_identifier* id, const RestoreTarget& target,
                         backup_callback* callback, backup_callback* cancel_only,
                         RestoreOptions options) {
  BackupChannel channel;
  CopyResult result;
  Processor::ThreadDJ producer;
  producer.Start([&] {
    FileWriter writer(channel);
    result.producer_error = BackupEntry(source, id, {&writer, cancel_only});
    writer.Close(result.producer_error);
  });

  // Closing the reader releases a producer that still writes, so it must come before the join.
  FileReader reader(channel);
  result.consumer_error = RestoreInPlace(target, {&reader, callback, options});
  reader.Close();
  producer.Join();
  return result;
}

}  // namespace

ErrorRef CopyEntry(i_dir* source, const file_identifier* id, const RestoreTarget& target,
                   backup_callback* callback, RestoreOptions options, bool* source_failed,
                   std::optional<uint64_t> listed_size) {
  // An entry copied over itself is open for reading while it is written, and fails so.
  const bool same_folder = source && source == target.directory;
  // A directory keeps one last error, so the two threads must not share one.
  std::unique_ptr<i_dir> reopened;
  if (same_folder) {
    reopened = source->OpenDir(u".");
    source = reopened.get();
  }
  std::optional<NullBackupCallback> cancel_only;
  if (callback) cancel_only.emplace(*callback);
  backup_callback* const producer_callback = callback ? &*cancel_only : nullptr;

  std::optional<CopyResult> result;
  if (listed_size && *listed_size <= kReadFirstSize && !same_folder) {
    result = CopyReadFirst(source, id, target, callback, producer_callback, options);
  }
  if (!result) result = CopyAlongside(source, id, target, callback, producer_callback, options);
  const ErrorRef& producer_error = result->producer_error;
  const bool source_error = producer_error && !OnlyLostTheReader(producer_error);
  if (source_failed) *source_failed = source_error;
  return source_error ? producer_error : result->consumer_error;
}

std::u16string MakeTempName() {
  constexpr Name kAlphabet = u"0123456789ABCDEFGHIJKLMNOPQRSTUV";
  uint8_t random[8];
  RandomBytes(random);
  std::u16string name;
  for (const uint8_t byte : random) name += kAlphabet[byte % kAlphabet.size()];
  return name + u".TMP";
}
