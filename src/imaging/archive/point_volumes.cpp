// Which volume files a point of an archive of files needs: the one that holds its header block,
// and those that hold the data regions of its entries, which an unchanged entry shares with the
// point that stored it. Each point's tree is whole, so a point that needs none of a missing file
// is read without it.

#include <set>

#include "imaging/archive/archive.h"
#include "imaging/archive/errors.h"
#include "imaging/media/volume_problems.h"

namespace Archive {

namespace {

// The first problem of the data regions of the slot's items and of all that lies below them.
ErrorRef ProblemBelow(const Slot& slot, backupmedia::VolumeProblems& volumes) {
  for (const std::unique_ptr<Item>& item : slot.children) {
    if (!item->Exists()) continue;
    // A region of unknown length ends at the next stream that is not the entry's: its first byte
    // tells where it lies.
    if (ErrorRef problem = volumes.In(item->data_start, std::max<uint64_t>(item->data_length, 1))) {
      return problem;
    }
    if (ErrorRef problem = ProblemBelow(*item, volumes)) return problem;
  }
  return {};
}

}  // namespace

ErrorRef Essence::PointVolumeProblem(uint32_t index) {
  ErrorRef problem;
  const ErrorRef error = ReturningErrors([&] {
    ThrowIfLocked();
    backupmedia::VolumeProblems volumes(backupmedia::QueryOf(depository_.archive()));
    // The tree is walked only where some file is missing.
    if (!volumes.split() || !volumes.AnyUpTo(depository_.size() - 1)) return;
    Pit& point = depository_.GetPoint(index);
    const uint64_t end = index + 1 < depository_.Count()
                             ? depository_.GetPoint(index + 1).record().data_start
                             : depository_.size();
    const uint64_t header = point.record().header_offset;
    if (header < end && (problem = volumes.In(header, end - header))) return;
    // Folder by folder, each once, however the tree names them.
    const BaseTree& tree = point.Packed();
    BaseTree::FolderReader folders(tree);
    std::set<BaseTree::FolderId> entered;
    std::vector<BaseTree::FolderId> waiting = {tree.root()};
    while (!waiting.empty() && !problem) {
      const BaseTree::FolderId folder = waiting.back();
      waiting.pop_back();
      if (folder == BaseTree::kNoFolder || !entered.insert(folder).second) continue;
      folders.ForEach(folder, [&](std::unique_ptr<Item> item, BaseTree::FolderId below) {
        if (problem || !item->Exists()) return;
        problem = volumes.In(item->data_start, std::max<uint64_t>(item->data_length, 1));
        if (!problem) problem = ProblemBelow(*item, volumes);
        waiting.push_back(below);
      });
    }
  });
  // A tree that cannot be read is the listing's and the restore's to name.
  return error ? ErrorRef() : problem;
}

}  // namespace Archive
