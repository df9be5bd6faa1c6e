// The long jobs on a file archive, and the interfaces through which they talk to their caller.
#pragma once

#include <atomic>
#include <string_view>
#include <vector>

#include "imaging/archive/format.h"
#include "runtime/base/directory.h"
#include "runtime/base/flags.h"

namespace Archive {

// Is run once, on any thread. Another one may cancel it, also before it runs.
class Activity {
 public:
  virtual ~Activity() = default;

  // kCancelled if it was cut short by Cancel.
  ErrorRef Run();
  void Cancel() { cancelled_ = true; }
  bool IsCancelled() const { return cancelled_; }
  void ThrowIfCancelled() const;

 private:
  // Throws.
  virtual void Execute() = 0;

  std::atomic<bool> cancelled_ = false;
};

enum class Decision : uint32_t { kAbort = 0, kRetry = 1, kSkip = 2 };

// All callbacks are made on the thread that runs the activity. Without one, every failure aborts.
class Progress {
 public:
  virtual ~Progress() = default;
  // The folder or the file that is being worked on.
  virtual void SetText(std::u16string_view text) = 0;
  virtual void SetPercent(int percent) = 0;
};

class BackupCallback : public virtual Progress {
 public:
  // `path` is that of the source entry, and empty for a failed step of a clone.
  virtual Decision OnError(std::u16string_view path, const ErrorRef& error) = 0;
  // The entry at `path` went into the archive with zeros in place of the bytes `first` to `last`
  // of its data, or of its named `stream`, which reads passed over at the user's Skip could not
  // read. Once for each such range; `more` counts the ranges beyond those told.
  virtual void OnZeroedBytes(std::u16string_view /*path*/, std::u16string_view /*stream*/,
                             uint64_t /*first*/, uint64_t /*last*/) {}
  virtual void OnMoreZeroedBytes(std::u16string_view /*path*/, uint64_t /*more*/) {}
};

class RestoreCallback : public virtual Progress {
 public:
  // `folder` is the path of the folder where the named entry was to go, as it is shown, and may be
  // empty; `name` is shown as JoinName shows it.
  virtual Decision OnError(std::u16string_view folder, std::u16string_view name,
                           const ErrorRef& error) = 0;
  // The whole copy `from` cannot take the place of `to`. True leaves both to the receiver.
  virtual bool OnRenameFailed(i_dir& folder, std::u16string_view from, std::u16string_view to) = 0;
  // The folder that stands for a volume container. Null without an error restores it as a folder.
  virtual std::unique_ptr<i_dir> OpenVolume(std::string_view descriptor, Version version,
                                            ErrorRef& error) = 0;
  // Once at the end of a run that wrote the nearest time that the target holds in place of one or
  // more that it cannot hold.
  virtual void OnTimesMoved() {}
  // An entry that the target holds under another form of its name, as "a_b" for "a:b": the path of
  // the entry as it is stored, shown as JoinName shows it, and the name that the entry has now.
  struct ChangedName {
    std::u16string path;
    std::u16string given;
    // The given name has kNameStandIn for characters that the target refuses in names: the file
    // is not under the name that it had.
    bool stand_ins = false;
  };
  // Once at the end of a run that wrote one or more such entries.
  virtual void OnNamesChanged(const std::vector<ChangedName>& /*names*/) {}
  // An entry restored without the extended attributes that the target could not hold: its path,
  // as ChangedName's, and their full names ("user.note").
  struct LeftAttributes {
    std::u16string path;
    std::vector<std::string> names;
  };
  // Once at the end of a run that left out one or more.
  virtual void OnAttributesLeftOut(const std::vector<LeftAttributes>& /*entries*/) {}
  // An entry restored without its named data streams, which the target keeps in no form, as FAT
  // keeps none: its path, as ChangedName's, and the streams' names.
  struct LeftStreams {
    std::u16string path;
    std::vector<std::u16string> names;
  };
  // Once at the end of a run that left out one or more.
  virtual void OnStreamsLeftOut(const std::vector<LeftStreams>& /*entries*/) {}
  // A file that the repair of a target volume, which was left in use, made of a chain of clusters
  // that no entry named, as a checker makes it: its path as messages show it, and its size.
  struct SavedChain {
    std::u16string path;
    uint64_t bytes = 0;
  };
  // Once at the end of a run whose targets hold one or more, or whose repair found chains that it
  // left taken as they were, `left_taken` of them, where the root had no room for their files.
  virtual void OnLostChainsSaved(const std::vector<SavedChain>& /*files*/,
                                 uint64_t /*left_taken*/) {}
  // Once at the end of a run that failed: so many files and folders of those that it was to restore
  // are not on the target, those that were skipped among them.
  virtual void OnEntriesNotRestored(uint64_t /*count*/) {}
  // Once every entry has been written, before the first copy takes an old file's place: the last
  // point at which a Cancel stops the run, which it does as a Cancel earlier would. Past it the run
  // goes on to its end, the volumes' writing out among it.
  virtual void OnAllEntriesWritten() {}
  // Once at the end of a run that has filled its target: the files, links and nodes that now stand
  // there, and the bytes of their data. Skipped entries and files that were kept are not counted.
  virtual void OnFilesRestored(uint64_t /*files*/, uint64_t /*bytes*/) {}
  // Once at the end of a run that was cancelled: the files, links and nodes that stand whole on the
  // target, and the bytes of their data. The entry that was being written as the run stopped, whose
  // path `cut` gives where the cancel met one, is not among them, nor on the target; neither are
  // the copies that were to take old files' places.
  virtual void OnStoppedWith(uint64_t /*files*/, uint64_t /*bytes*/, std::u16string_view /*cut*/) {}
};

// With neither of the last two, existing files are always replaced.
enum class RestoreFlags : uint32_t {
  kNone = 0,
  kRecordedPaths = 0x01,  // Only a note: the target folder decides where the files go.
  kOmitSecurity = 0x02,
  kOmitTimes = 0x04,
  kReplaceOlder = 0x08,
  kKeepExisting = 0x10,
};
STELVARIN_FLAGS(RestoreFlags);

}  // namespace Archive
