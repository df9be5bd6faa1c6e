#include "framework/holders/file_copy.h"

#include <vector>

#include "framework/text/file_identifier.h"
#include "runtime/base/entry_name.h"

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
  explicit FolderCopy(CopyFlags flags) : flags_(flags) {}

  void CollectCopyPairs(rio_dir& destination, i_dir& source, int depth = 0) {
    too_deep_ = too_deep_ || depth > kDeepestNesting;
    const auto entry = source.CreateIterator();
    for (; entry && entry->ok() && !too_deep_; entry->Next()) {
      CollectEntry(destination, source, *entry, depth);
    }
    if (!entry || !entry->at_end()) complete_ = false;
  }

  bool CopyPairs(Progress* sink) {
    if (too_deep_) return false;
    CopyProgress progress(sink, total_size_);
    for (const CopyPair& pair : pairs_) {
      if (!Copy(pair, progress)) return false;
    }
    return complete_;
  }

 private:
  void CollectEntry(rio_dir& destination, i_dir& source, i_dir::iterator& entry, int depth) {
    const bool is_folder = entry.GetKind() == EntryKind::kDirectory;
    if (is_folder && !HasFlag(flags_, CopyFlags::kRecursive)) return;

    const std::u16string name = entry.GetName();
    if (!NamesOneEntry(destination, name)) {
      complete_ = false;
    } else if (!is_folder) {
      pairs_.push_back({FileIdentifier(&destination, name), FileIdentifier(&source, entry)});
      total_size_ += entry.GetSize();
    } else if (const auto to = destination.OpenDir(name); !to) {
      complete_ = false;
    } else if (const auto from = source.OpenDirAt(&entry)) {
      CollectCopyPairs(*to, *from, depth + 1);
    } else {
      complete_ = false;
    }
  }

  // False when the whole copy must stop.
  bool Copy(const CopyPair& pair, CopyProgress& progress) {
    rio_dir* folder = pair.destination.GetWritableFolder();
    if (!folder || !EnsureFolder(*folder)) return false;
    if (!HasFlag(flags_, CopyFlags::kReplace) && Exists(pair.destination)) return true;

    const auto source = pair.source.OpenRead();
    if (!source) {
      complete_ = false;
      return true;
    }
    auto destination = pair.destination.Create();
    if (!destination) return false;

    const String name = pair.destination.GetName();
    progress.SetText(name);
    if (CopyStreamData(*destination, *source, &progress) != CopyResult::kDone) {
      destination.reset();
      folder->DeleteFile(name.View());
      complete_ = false;
    }
    return true;
  }

  // Not every directory can look a name up.
  static bool Exists(const FileIdentifier& file) { return file.Locate() || file.OpenRead(); }

  const CopyFlags flags_;
  std::vector<CopyPair> pairs_;
  uint64_t total_size_ = 0;
  bool complete_ = true;
  bool too_deep_ = false;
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

bool CopyFolder(rio_dir& parent, const String& name, i_dir& source, CopyFlags flags,
                Progress* sink) {
  const auto destination = parent.OpenDir(name.isEmpty() ? u"." : name.View());
  if (!destination) return false;
  FolderCopy copy(flags);
  copy.CollectCopyPairs(*destination, source);
  return EnsureFolder(*destination) && copy.CopyPairs(sink);
}

bool EnsureFolder(rio_dir& directory) { return EnsureFolderWithin(directory, kDeepestNesting); }

}  // namespace Processor
