#include "framework/holders/file_copy.h"

#include <vector>

#include "framework/text/file_identifier.h"
#include "runtime/base/entry_name.h"
#include "runtime/base/folder_visits.h"
#include "runtime/base/shown_name.h"

namespace Processor {
namespace {

constexpr size_t kBlockSize = 100 * kKiB;
// Only directories that contain each other, or that never reach a root, nest this deep.
constexpr int kDeepestNesting = 256;

bool MakeIn(rio_dir& parent, rio_dir& directory) {
  parent.CreateDirectory(directory.GetPath());
  return parent.ok() || parent.failed_with(FileError::kAlreadyExists);
}

bool EnsureFolderWithin(rio_dir& directory, int levels) {
  if (directory.GetIdentifier()) return true;
  const auto parent = levels > 0 ? directory.OpenDir(u"..") : nullptr;
  if (!parent) return false;

  const auto parent_entry = parent->GetIdentifier();
  const bool is_drive = parent_entry && parent_entry->GetKind() == EntryKind::kNameSpaceRoot;
  if (is_drive || parent->Compare(&directory) == DirRelation::kSame) return true;
  // The first try also serves directories that cannot tell whether they exist.
  return MakeIn(*parent, directory) ||
         (EnsureFolderWithin(*parent, levels - 1) && MakeIn(*parent, directory));
}

struct CopyPair {
  FileIdentifier destination;
  FileIdentifier source;
};

// All files are listed before the first is written, so the destination may lie in the source.
class FolderCopy {
 public:
  FolderCopy(CopyFlags flags, const LeftOutHandler& left_out)
      : flags_(flags), left_out_(left_out) {}

  void CollectCopyPairs(rio_dir& destination, i_dir& source, int depth = 0) {
    too_deep_ = too_deep_ || depth > kDeepestNesting;
    visits_.Enter(source);
    const auto entry = source.CreateIterator();
    for (; entry && entry->ok() && !too_deep_ && !stopped_; entry->Next()) {
      CollectEntry(destination, source, *entry, depth);
      // A damaged entry fails its own questions: it alone is left out, and the listing goes on.
      if (entry->failed()) entry->ClearError();
    }
    if (!stopped_ && (!entry || !entry->at_end())) {
      LeaveOut(ShownFolderPath(source.GetPath()), LeftOut::kNotRead);
    }
  }

  bool CopyPairs(Progress* sink) {
    if (too_deep_ || stopped_) return false;
    CopyProgress progress(sink, total_size_);
    for (const CopyPair& pair : pairs_) {
      if (!Copy(pair, progress) || stopped_) return false;
    }
    return complete_;
  }

 private:
  void CollectEntry(rio_dir& destination, i_dir& source, i_dir::iterator& entry, int depth) {
    const std::u16string name = entry.GetName();
    const bool is_folder = entry.GetKind() == EntryKind::kDirectory;
    if (entry.failed()) {
      LeaveOut(PathIn(source, name), LeftOut::kNotRead);
      return;
    }
    if (is_folder && !HasFlag(flags_, CopyFlags::kRecursive)) return;

    if (!NamesOneEntry(destination, name)) {
      LeaveOut(PathIn(source, name), LeftOut::kNameActsAsPath);
    } else if (!is_folder) {
      pairs_.push_back({FileIdentifier(&destination, name), FileIdentifier(&source, entry)});
      total_size_ += entry.GetSize();
    } else if (const auto to = destination.OpenDir(name); !to) {
      LeaveOut(PathIn(source, name), LeftOut::kNotWritten);
    } else if (const auto from = source.OpenDirAt(&entry); from && !visits_.Entered(*from)) {
      CollectCopyPairs(*to, *from, depth + 1);
    } else {
      // One that cannot be opened, or that a damaged tree names a second time.
      LeaveOut(PathIn(source, name), LeftOut::kNotRead);
    }
  }

  // As messages show it: a name cannot pass for two, nor move the terminal, neither the entry's
  // own nor those of its folders.
  static std::u16string PathIn(i_dir& folder, std::u16string_view name) {
    std::u16string path = ShownFolderPath(folder.GetPath());
    if (!path.empty() && !folder.IsSeparator(path.back())) path += folder.GetSeparator();
    return path.append(ShownName(name));
  }

  // The handler may accept what is left out, or stop the copy.
  void LeaveOut(const std::u16string& path, LeftOut why) {
    if (left_out_ && left_out_(String(path), why)) return;
    complete_ = false;
    if (left_out_) stopped_ = true;
  }

  // False when the whole copy must stop.
  bool Copy(const CopyPair& pair, CopyProgress& progress) {
    rio_dir* folder = pair.destination.GetWritableFolder();
    if (!folder || !EnsureFolder(*folder)) return false;
    if (!HasFlag(flags_, CopyFlags::kReplace) && Exists(pair.destination)) return true;

    const auto source = pair.source.OpenRead();
    if (!source) {
      LeaveOut(SourcePath(pair), LeftOut::kNotRead);
      return true;
    }
    auto destination = pair.destination.Create();
    if (!destination) return false;

    const String name = pair.destination.GetName();
    progress.SetText(String(ShownName(name.View())));
    if (const CopyResult copied = CopyStreamData(*destination, *source, &progress);
        copied != CopyResult::kDone) {
      destination.reset();
      folder->DeleteFile(name.View());
      LeaveOut(SourcePath(pair),
               copied == CopyResult::kReadError ? LeftOut::kNotRead : LeftOut::kNotWritten);
    }
    return true;
  }

  static std::u16string SourcePath(const CopyPair& pair) {
    i_dir* folder = pair.source.GetFolder();
    return folder ? PathIn(*folder, pair.source.GetName().View())
                  : std::u16string(pair.source.GetName().View());
  }

  // Not every directory can look a name up.
  static bool Exists(const FileIdentifier& file) { return file.Locate() || file.OpenRead(); }

  const CopyFlags flags_;
  const LeftOutHandler& left_out_;
  std::vector<CopyPair> pairs_;
  uint64_t total_size_ = 0;
  bool complete_ = true;
  bool too_deep_ = false;
  FolderVisits visits_;
  bool stopped_ = false;
};

}  // namespace

CopyResult CopyStreamData(o_file& destination, i_file& source, CopyProgress* progress) {
  Bytes block(kBlockSize);
  for (;;) {
    const size_t count = source.Read(block);
    if (source.failed()) return CopyResult::kReadError;
    if (count == 0) break;
    if (!stream_write_exact(destination, {block.data(), count})) return CopyResult::kWriteError;
    if (progress) {
      progress->Add(count);
      progress->Report();
    }
  }
  destination.Flush();
  return destination.ok() ? CopyResult::kDone : CopyResult::kWriteError;
}

bool CopyFile(o_file& destination, i_file& source, Progress* sink) {
  auto* sized = sink ? dynamic_cast<sized_file*>(&source) : nullptr;
  CopyProgress progress(sink, sized ? sized->GetSize() : 0);
  return CopyStreamData(destination, source, &progress) == CopyResult::kDone;
}

bool CopyFolder(rio_dir& parent, const String& name, i_dir& source, CopyFlags flags, Progress* sink,
                const LeftOutHandler& left_out) {
  const auto destination = parent.OpenDir(name.isEmpty() ? u"." : name.View());
  if (!destination) return false;
  FolderCopy copy(flags, left_out);
  copy.CollectCopyPairs(*destination, source);
  return EnsureFolder(*destination) && copy.CopyPairs(sink);
}

bool EnsureFolder(rio_dir& directory) { return EnsureFolderWithin(directory, kDeepestNesting); }

}  // namespace Processor
