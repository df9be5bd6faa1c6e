// Puts entries into a target folder, for the restore out of an archive and for the copy out of an
// image alike. A file that goes into a folder which was there before is written under a temporary
// name; the copies take their places at the end, when all of them are on the medium. So a restore
// that fails or is cancelled leaves the old files as they were. Only a full disk makes it replace
// them as it goes.
#pragma once

#include <deque>
#include <map>
#include <set>
#include <vector>

#include "imaging/archive/slider.h"

namespace Archive {

// The copies under temporary names that a restore killed before its end has left in a folder that
// was there before, by the stem of the name that each stands for. Listed once, when the first entry
// of the folder is placed.
struct LeftCopies {
  bool listed = false;
  std::multimap<std::u16string, std::u16string> by_stem;
};

// The names of the entries that a folder of the archive holds, that the target keeps as they are
// stored, in upper case as FAT and NTFS compare them. Read once, where the target would give the
// name of one of them another form.
struct KeptNames {
  bool read = false;
  std::set<std::u16string> upper;
};

struct TargetFolder {
  // The times that a restored folder is given once its contents are written, and then its inode
  // flags, which may forbid any change.
  struct Times {
    std::shared_ptr<rio_dir> parent;
    std::shared_ptr<const std::u16string> shown_parent;
    std::u16string name;
    FileTimes times;  // None where all are 0.
    std::optional<uint32_t> inode_flags = {};
  };

  std::shared_ptr<rio_dir> dir;
  bool existed = true;
  // The folder's path as messages show it: that of its drive where `dir` is its volume's own.
  std::shared_ptr<const std::u16string> shown;
  bool own_rules = false;  // `dir` is the volume's own folder below a drive's.
  std::optional<Times> times = {};
  // Only in a folder that was there before.
  std::shared_ptr<LeftCopies> left = existed ? std::make_shared<LeftCopies>() : nullptr;
  std::shared_ptr<KeptNames> kept = std::make_shared<KeptNames>();
};

// The stored names of the entries that an entry's folder holds in the archive, itself among them,
// each handed to the visit.
using StoredNames = std::function<void(const std::function<void(std::u16string_view)>&)>;

struct EntryToRestore {
  std::u16string name;  // Not trusted.
  std::u16string display_name;
  EntryKind kind = EntryKind::kFile;
  // With kReplaceOlder, an existing entry stays if its time is this one or a later one.
  int64_t kept_from = 0;
  // Makes the entry under the given name. Throws.
  std::function<void(rio_dir& folder, std::u16string_view name)> write = {};
  // The entries beside it, none of whose names a form of its own that the target gives it takes.
  const StoredNames* beside = nullptr;
  // For a drive, whose own streams are not restored: the times that the archive holds for it, or
  // none. Throws.
  std::function<std::optional<FileTimes>()> stored_times = {};
};

// Throws the error at which the callback aborts, and kCancelled.
class RestoreContext final : public Slider {
 public:
  RestoreContext(const Activity& activity, RestoreFlags flags, RestoreCallback* callback);

  // Has `restore` fill the target, and then carries out or drops what it has registered. Where the
  // run fails for another reason than a cancel or a failed read, the callback hears how many of the
  // entries that `count_entries` counts, files and folders, it has not restored; a count that
  // fails says nothing.
  void Run(rio_dir& target, const std::function<void(const TargetFolder&)>& restore,
           const std::function<uint64_t()>& count_entries = {});

  // The path that the file will have; nothing if it was skipped or an existing one stays.
  std::optional<std::u16string> PlaceFile(const TargetFolder& folder, const EntryToRestore& entry);
  // Makes the entry, at the end, a hard link to the file that PlaceFile has answered.
  void LinkLater(const TargetFolder& folder, const EntryToRestore& entry, std::u16string existing);
  // The folder for the entry's children; nothing if they are to be skipped. FinishFolder follows
  // its contents.
  std::optional<TargetFolder> PlaceFolder(const TargetFolder& folder, const EntryToRestore& entry);
  // Gives the folder its times, which writing its contents would have changed: at once, or at the
  // end where copies take their places in it or links are made in it then.
  void FinishFolder(const TargetFolder& folder);
  // The folder that the callback has for a volume container, if any.
  std::optional<TargetFolder> OpenVolume(std::string_view descriptor, Version version);

  // Repeats the step for as long as the callback wants. False when it was skipped. `folder` is the
  // path of the entry's folder and `name` the rest of its path, both as they are shown.
  bool Attempt(std::u16string_view folder, std::u16string_view name,
               const std::function<void()>& step);

  // Their report is this context's.
  RestoreOptions options();

 private:
  // The name that an entry is to have.
  struct Place {
    std::shared_ptr<rio_dir> folder;
    std::u16string name;
    bool taken = false;
    bool occupant_stays = false;
    std::u16string occupant;  // The name of the entry that is there, as the folder has it.
    std::shared_ptr<const std::u16string> shown_folder;
    std::u16string stored;  // Where the target gives the stored name another form.
    // That form has kNameStandIn for characters that the target refuses in names.
    bool stand_ins = false;

    std::u16string Path() const { return folder->GetPath() + name; }
  };
  struct Replacement {
    std::u16string copy;
    Place place;
    // The old file has lost its name: the copy, named to the user, is the one that is left.
    bool alone = false;
    // What a killed run left for the name, removed once the copy has taken its place.
    std::vector<std::u16string> left = {};
    uint64_t size = 0;  // The file's length, as it was counted as restored.
  };
  struct Link {
    std::u16string existing;
    Place place;
    std::vector<std::u16string> left = {};
  };

  Place FindPlace(const TargetFolder& folder, std::u16string_view name,
                  const EntryToRestore& entry);
  // The first of `given` and its forms with a number that no other entry of the folder has, in
  // the archive or as this run wrote it, for the entry stored as `stored`.
  std::u16string FreeGivenName(const TargetFolder& folder, std::u16string_view given,
                               std::u16string_view stored, const EntryToRestore& entry);
  bool GivenNameTaken(const TargetFolder& folder, std::u16string_view given,
                      std::u16string_view stored, const EntryToRestore& entry) const;
  // Whether the name, a form that the target gives another, is one that an entry beside it keeps.
  bool KeptBeside(const TargetFolder& folder, std::u16string_view given,
                  const EntryToRestore& entry) const;
  // The place's entry is written under another form of its name, which the end of the run names.
  void NoteChanged(const Place& place);
  // Takes the extended attributes and named streams that the entry just written went without, for
  // the end of the run.
  void NoteLeftAttributes(std::u16string_view shown_folder, std::u16string_view stored);
  std::optional<TargetFolder> PlaceDrive(TargetFolder folder, const EntryToRestore& entry);
  // The drive's stored times, unless the flags leave times out.
  std::optional<FileTimes> DriveTimes(const EntryToRestore& entry) const;
  std::optional<TargetFolder> MakeFolder(const TargetFolder& folder, const EntryToRestore& entry);
  TargetFolder AddVolume(std::unique_ptr<rio_dir> folder);
  Decision AskOnError(std::u16string_view folder, std::u16string_view name, const ErrorRef& error);
  // Attempt for the entry of that stored name in the folder.
  bool AttemptEntry(std::u16string_view folder, std::u16string_view stored,
                    const std::function<void()>& step);
  template <class Ask>
  bool AttemptAsking(const std::function<void()>& step, const Ask& ask);

  // This run takes the place of the occupant: no other entry of it may.
  void Claim(const Place& place);
  // The folder has been placed for the entry of that name: no folder of another name goes into it.
  void Register(rio_dir& parent, const Place& place);
  // The copies that a killed run left for the place's name: removed at once where the name is
  // there, else answered, to be removed once the entry has taken it. Throws where one of them is
  // the file at the name itself under a second name that its volume does not count.
  std::vector<std::u16string> TakeLeftCopies(const TargetFolder& folder, const Place& place);
  void ReplaceLater(Replacement replacement);
  void CommitReplacements();
  void ExecuteReplacement(Replacement& replacement);
  void CreateLink(const Link& link);
  void DropReplacements();
  void FlushVolumes();
  void NoteSavedChains(rio_dir& volume);
  void GiveTimes(const TargetFolder::Times& times);
  void ReportNotRestored(const std::function<uint64_t()>& count_entries) const;
  // To the callback, after a cancel: what stands whole on the target.
  void ReportKeptAtStop() const;

  const Activity& activity_;
  const RestoreFlags flags_;
  RestoreCallback* const callback_;
  bool immediate_ = false;
  // The entries that are in place, or that stay as they were where the flags keep them: files,
  // folders, drives and links.
  uint64_t restored_ = 0;
  RestoreReport report_;
  std::vector<std::shared_ptr<rio_dir>> volumes_;
  std::deque<Replacement> replacements_;
  std::vector<Link> links_;
  // The folders whose entries change at the end, and the times that they are to get then.
  std::set<const rio_dir*> changed_at_end_;
  std::vector<TargetFolder::Times> times_at_end_;
  std::set<std::u16string> not_replaced_;  // Paths at which the old file still is.
  std::vector<RestoreCallback::ChangedName> changed_names_;
  std::vector<RestoreCallback::LeftAttributes> left_attributes_;
  std::vector<RestoreCallback::LeftStreams> left_streams_;
  std::vector<RestoreCallback::SavedChain> saved_chains_;
  // By drive: the chains that a repair found and left taken, the root having no room for them.
  std::map<std::u16string, uint64_t> chains_left_;
  // What stands on the target: files, links and nodes, and the files' lengths there. The archive
  // keeps only the room that a file took on its source, which is not its length.
  uint64_t files_restored_ = 0;
  uint64_t bytes_restored_ = 0;
  // The file whose writing failed as the run was being cancelled, which the cancel cut short.
  std::u16string stopped_at_;
  // The folders' paths and names of the entries that this run replaces.
  std::set<std::pair<std::u16string, std::u16string>> claimed_;
  // The folders that this run has placed, by their folders' paths and their names as the target has
  // them: the stored names that they were placed for.
  std::map<std::pair<std::u16string, std::u16string>, std::u16string> folders_;
  // The names, in upper case, that this run gave entries in place of their stored ones, by their
  // folders' paths: the stored names that they were given for.
  std::map<std::pair<std::u16string, std::u16string>, std::u16string> given_names_;
};

}  // namespace Archive
