#include "imaging/archive/copier.h"

#include <optional>
#include <unordered_map>

#include "files/layer/entry_copy.h"
#include "imaging/archive/entry_kinds.h"
#include "imaging/archive/errors.h"
#include "imaging/archive/restore_context.h"
#include "runtime/base/folder_visits.h"

namespace Archive {

namespace {

// A folder's shown path as that of its parent and its name, without the separator at its end.
std::pair<std::u16string_view, std::u16string_view> SplitShown(std::u16string_view shown) {
  if (shown.size() > 1 && shown.ends_with(u'\\')) shown.remove_suffix(1);
  const size_t name = shown.rfind(u'\\') + 1;
  return {shown.substr(0, name), shown.substr(name)};
}

template <class Step>
void ThrowAsSource(const Step& step) {
  if (const ErrorRef error = ReturningErrors(step))
    throw Common::Error(MakeSourceEntryError(error));
}

// Calls `visit` with each entry below the folder, going into each folder once, as the copy goes
// through them, until `stop`.
template <class Visit>
void VisitEntries(i_dir& folder, const std::atomic<bool>& stop, FolderVisits& visits,
                  const Visit& visit, uint32_t depth = 0) {
  visits.Enter(folder);
  for (auto entry = folder.CreateIterator(); entry && entry->ok() && !stop; entry->Next()) {
    const EntryKind kind = entry->GetKind();
    if (entry->failed()) {
      // A damaged entry is one, and the entries after it are visited.
      visit(kind, 0);
      entry->ClearError();
    } else if (!IsFolder(kind) || IsFolderLink(kind)) {
      visit(kind, entry->GetSize());
      entry->ClearError();
    } else {
      visit(kind, 0);
      if (const auto child = folder.OpenDirAt(entry.get());
          child && depth < kDeepestNesting && !visits.Entered(*child)) {
        VisitEntries(*child, stop, visits, visit, depth + 1);
      }
    }
  }
}

uint64_t SizeOf(i_dir& folder, const std::atomic<bool>& stop) {
  FolderVisits visits;
  uint64_t total = 0;
  VisitEntries(folder, stop, visits, [&](EntryKind, uint64_t size) { total += size; });
  return total;
}

// The files, links and folders that the copy was to restore, those that it skipped among them.
uint64_t CountEntries(i_dir& folder) {
  const std::atomic<bool> never = false;
  FolderVisits visits;
  uint64_t count = 0;
  VisitEntries(folder, never, visits, [&](EntryKind, uint64_t) { ++count; });
  return count;
}

class Copier final : public Activity {
 public:
  Copier(i_dir& source, rio_dir& target, RestoreFlags flags, RestoreCallback* callback)
      : source_(source), target_(target), context_(*this, flags, callback) {}

 private:
  using Opener = std::function<std::unique_ptr<i_dir>()>;

  struct SourceEntry {
    EntryToRestore entry;
    std::unique_ptr<file_identifier> id;
    uint64_t size = 0;
    // Why the listing could not tell about the entry: it fails alone, and is named where it was to
    // be placed.
    ErrorRef failure = {};
    // A damaged place that a listing made again on a retry no longer gives: its entries follow.
    bool gone = false;
    // The notes that only a read of the file's data tells are asked for once it is copied.
    bool notes_after_copy = false;
  };

  void Execute() override {
    const Opener open = [this] {
      return Required(source_.OpenDir(u"."), source_, FileError::kOpen);
    };
    const auto measured = open();
    const BackgroundTotal total(context_, [&](auto& stop) { return SizeOf(*measured, stop); });
    context_.Run(
        target_, [&](const TargetFolder& target) { CopyTree(open, target, {}, 0); },
        [&] { return CountEntries(*open()); });
  }

  struct Listing {
    std::unique_ptr<i_dir> folder;
    std::vector<SourceEntry> entries;
    bool whole = false;  // Not skipped at its question.
  };

  // A listing that fails half-way and is skipped still gives the entries in front of the failure.
  // Its failure is the source's, and names the folder by the path that it was to have: `parent`
  // and `name` on the target.
  Listing ListTree(const Opener& open, std::u16string_view parent, std::u16string_view name,
                   uint32_t depth) {
    Listing listing;
    listing.whole = context_.Attempt(parent, name, [&] {
      listing.entries.clear();
      ThrowAsSource([&] {
        if (depth > kDeepestNesting) throw Common::Error(MakeTreeTooDeepError());
        listing.folder = open();
        List(*listing.folder, listing.entries);
      });
    });
    if (listing.folder) visits_.Enter(*listing.folder);
    return listing;
  }

  void CopyTree(const Opener& open, const TargetFolder& target, std::u16string_view path,
                uint32_t depth) {
    const auto [parent, name] = SplitShown(*target.shown);
    Listing listing = ListTree(open, parent, name, depth);
    CopyEntries(listing, target, path, depth);
  }

  // A folder is listed before it is made: one whose listing is skipped with nothing listed is left
  // out whole, named once, where making it first would ask again about its own properties, which
  // the same damage keeps from being read.
  void CopyEntries(Listing& listing, const TargetFolder& target, std::u16string_view path,
                   uint32_t depth) {
    const std::unique_ptr<i_dir>& folder = listing.folder;
    std::vector<SourceEntry>& entries = listing.entries;
    const StoredNames beside = [&entries](const std::function<void(std::u16string_view)>& visit) {
      for (const SourceEntry& each : entries) visit(each.entry.name);
    };
    // By index: a retry may add the entries that a damaged place held.
    for (size_t index = 0; index < entries.size(); ++index) {
      if (entries[index].gone) continue;
      if (entries[index].failure && !ReadAgainOnRetry(*folder, target, entries, index)) continue;
      SourceEntry& source = entries[index];
      source.entry.beside = &beside;
      const std::u16string entry_path = JoinName(path, source.entry.name);
      context_.ShowName(entry_path);
      std::unique_ptr<i_dir> named;
      ErrorRef named_error;
      if (IsFolderLink(source.entry.kind)) {
        // Neither followed nor made again, as in an archive of files: named as left out.
        context_.Attempt(*target.shown, ShownName(source.entry.name),
                         [] { throw Common::Error(MakeFolderLinkError()); });
      } else if (!IsFolder(source.entry.kind)) {
        context_.BeginItem(source.size);
        context_.PlaceFile(target, source.entry);
        context_.EndItem();
        if (source.notes_after_copy) TakeNotesOfData(*folder, entries, index);
      } else if (EnteredBefore(*folder, source, named, named_error)) {
        // A damaged tree's second way to a folder already copied, or to one on the way to it:
        // named where it would have been made, and no folder is made.
        context_.Attempt(*target.shown, ShownName(source.entry.name),
                         [] { throw Common::Error(MakeFolderReachedTwiceError()); });
      } else {
        const Opener open_child = [&] {
          if (named) return std::exchange(named, nullptr);
          if (named_error) throw Common::Error(std::exchange(named_error, {}));
          return Required(folder->OpenDirById(source.id.get()), *folder, FileError::kOpen);
        };
        // A drive or a volume takes another name on the target as it is made, by which its
        // listing is named: it is listed once made.
        std::optional<Listing> inner;
        if (source.entry.kind == EntryKind::kDirectory) {
          inner = ListTree(open_child, *target.shown, ShownName(source.entry.name), depth + 1);
          if (!inner->whole && inner->entries.empty()) continue;
        }
        if (const auto inside = context_.PlaceFolder(target, source.entry)) {
          if (inner) {
            CopyEntries(*inner, *inside, entry_path, depth + 1);
          } else {
            CopyTree(open_child, *inside, entry_path, depth + 1);
          }
          context_.FinishFolder(*inside);
        }
      }
    }
  }

  // Asks about an entry that the listing could not tell about. A Retry lists the folder again, as
  // the user may have mended the disk: where the entry reads now, it is copied as any other, and a
  // damaged place whose entries read now is gone from the listing, which gives them after the
  // others. False where nothing is left to copy of the entry: it was skipped, or was such a place.
  bool ReadAgainOnRetry(i_dir& folder, const TargetFolder& target,
                        std::vector<SourceEntry>& entries, size_t index) {
    bool asked = false;
    const bool settled = context_.Attempt(*target.shown, ShownName(entries[index].entry.name), [&] {
      if (std::exchange(asked, true)) {
        std::vector<SourceEntry> again;
        ThrowAsSource([&] { List(folder, again); });
        TakeListedAgain(std::move(again), entries, index);
      }
      if (entries[index].failure && !entries[index].gone) {
        throw Common::Error(MakeSourceEntryError(entries[index].failure));
      }
    });
    return settled && !entries[index].gone;
  }

  // Takes what a listing made again tells of the entries from `from` on that it could not tell
  // about before, and adds the entries that the first listing did not give. Such an entry that it
  // no longer gives was a damaged place, whose entries it gives now.
  static void TakeListedAgain(std::vector<SourceEntry> again, std::vector<SourceEntry>& entries,
                              size_t from) {
    std::unordered_map<std::u16string, size_t> listed;
    for (size_t at = 0; at < again.size(); ++at) listed.emplace(again[at].entry.name, at);
    for (size_t at = 0; at < entries.size(); ++at) {
      const auto found = listed.find(entries[at].entry.name);
      const bool refreshed = at >= from && entries[at].failure && !entries[at].gone;
      if (refreshed && found == listed.end()) entries[at].gone = true;
      if (found == listed.end()) continue;
      if (refreshed) entries[at] = std::move(again[found->second]);
      listed.erase(found);
    }
    for (const auto& [name, at] : listed) entries.push_back(std::move(again[at]));
  }

  // Places the notes that the copy's read of the file at `index` told just behind it.
  static void TakeNotesOfData(i_dir& folder, std::vector<SourceEntry>& entries, size_t index) {
    DataNotesRequest request;
    request.step = DataNotesRequest::Step::kTake;
    if (const auto at = folder.IteratorAt(entries[index].id.get())) {
      at->QueryExtension(request);
    }
    folder.ClearError();
    std::vector<SourceEntry> notes;
    for (DataNotesRequest::Note& note : request.notes) {
      notes.push_back({{std::move(note.place)}, {}, 0, std::move(note.reason)});
    }
    entries.insert(entries.begin() + static_cast<ptrdiff_t>(index) + 1,
                   std::make_move_iterator(notes.begin()), std::make_move_iterator(notes.end()));
  }

  // Opens the folder that the entry names into `named`, or tells in `error` why it did not open,
  // which the copy meets as it goes into it.
  bool EnteredBefore(i_dir& folder, const SourceEntry& source, std::unique_ptr<i_dir>& named,
                     ErrorRef& error) {
    error = ReturningErrors(
        [&] { named = Required(folder.OpenDirById(source.id.get()), folder, FileError::kOpen); });
    folder.ClearError();
    return named && visits_.Entered(*named);
  }

  // An entry that the listing cannot tell about is kept with its reason, and the listing goes on;
  // a listing that cannot go on fails the folder.
  void List(i_dir& folder, std::vector<SourceEntry>& entries) {
    const auto at = Required(folder.CreateIterator(), folder, FileError::kOpen);
    for (; at->ok(); at->Next()) {
      std::u16string name = at->GetName();
      if (at->failed() || name.empty()) ThrowIfFailed(*at);  // Nothing to name it by.
      auto id = at->GetIdentifier();
      const auto write = [this, &folder, id = id.get(), size = at->GetSize()](
                             rio_dir& to, std::u16string_view name) {
        bool unreadable = false;
        const ErrorRef error =
            CopyEntry(&folder, id, {&to, name}, &context_, context_.options(), &unreadable, size);
        ThrowIfError(unreadable ? MakeSourceEntryError(error) : error);
      };
      // Unlike a restore out of an archive, a copy also replaces a file that is equally old.
      SourceEntry source{{name, at->GetLongName(), at->GetKind(), at->GetWriteTime() + 1, write},
                         std::move(id),
                         at->GetSize()};
      if (at->failed()) {
        // A cancel is the copy's, not the entry's.
        if (at->failed_with(FileError::kCancelled)) ThrowIfFailed(*at);
        source = {{std::move(name)}, {}, 0, at->last_error()};
        at->ClearError();
      } else if (!IsFolder(source.entry.kind)) {
        // The whole folder is listed before anything of it is copied.
        DataNotesRequest request;
        at->QueryExtension(request);
        at->ClearError();
        source.notes_after_copy = request.deferred;
      }
      entries.push_back(std::move(source));
    }
    if (!at->at_end()) ThrowIfFailed(*at);
  }

  i_dir& source_;
  rio_dir& target_;
  RestoreContext context_;
  FolderVisits visits_;
};

}  // namespace

std::unique_ptr<Activity> MakeCopier(i_dir& source, rio_dir& target, RestoreFlags flags,
                                     RestoreCallback* callback) {
  return std::make_unique<Copier>(source, target, flags, callback);
}

}  // namespace Archive
