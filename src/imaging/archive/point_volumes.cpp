// Which volume files a point of an archive of files needs: the one that holds its header block,
// and those that hold the data regions of its entries, which an unchanged entry shares with the
// point that stored it. Each point's tree is whole, so a point that needs none of a missing file
// is read without it. Damage that the check finds is named the same way: with the file, the entry
// and the points that need it.

#include <set>

#include "imaging/archive/archive.h"
#include "imaging/archive/errors.h"
#include "imaging/image/item_faults.h"
#include "imaging/media/volume_problems.h"
#include "texts/imaging_errors.h"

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

// Where the data region of `item`, or of what lies below it, that holds the byte at `offset`
// begins, or one that begins at `start`; nothing where none does.
std::optional<uint64_t> RegionHolding(const Item& item, uint64_t offset,
                                      std::optional<uint64_t> start) {
  // A region of unknown length, as a later point may keep it, is known by its first byte.
  if ((offset >= item.data_start &&
       offset - item.data_start < std::max<uint64_t>(item.data_length, 1)) ||
      item.data_start == start) {
    return item.data_start;
  }
  for (const std::unique_ptr<Item>& child : item.children) {
    if (!child->Exists()) continue;
    if (const auto found = RegionHolding(*child, offset, start)) return found;
  }
  return std::nullopt;
}

// The first entry of the point's tree whose data region holds the byte at `offset`, or begins at
// `start`: its path, whether it is a folder, and where the region begins.
struct EntryFound {
  std::u16string path;
  bool folder = false;
  uint64_t region = 0;
};
std::optional<EntryFound> EntryHolding(const BaseTree& tree, uint64_t offset,
                                       std::optional<uint64_t> start) {
  std::optional<EntryFound> found;
  BaseTree::FolderReader folders(tree);
  // Folder by folder, each once, however the tree names them.
  std::set<BaseTree::FolderId> entered;
  std::vector<std::pair<BaseTree::FolderId, std::u16string>> waiting = {{tree.root(), u""}};
  while (!waiting.empty() && !found) {
    const auto [folder, path] = std::move(waiting.back());
    waiting.pop_back();
    if (folder == BaseTree::kNoFolder || !entered.insert(folder).second) continue;
    folders.ForEach(folder, [&](std::unique_ptr<Item> item, BaseTree::FolderId below) {
      if (found || !item->Exists()) return;
      // The names at the top, such as a drive's, end in their separator.
      std::u16string item_path = path;
      if (!item_path.empty() && !item_path.ends_with(u'\\')) item_path += u'\\';
      item_path += item->name;
      if (const auto region = RegionHolding(*item, offset, start)) {
        found = {std::move(item_path), item->type == EntryKind::kDirectory, *region};
        return;
      }
      waiting.emplace_back(below, std::move(item_path));
    });
  }
  return found;
}

}  // namespace

ErrorRef Essence::NameDamage(uint64_t offset, uint64_t length, const ErrorRef& damage) {
  const std::vector<PitRecord> records = depository_.LoadedRecords();
  // The point whose part of the archive holds the stream stored it.
  const auto after = std::ranges::upper_bound(records, offset, {}, &PitRecord::data_start);
  if (after == records.begin()) return damage;
  const auto stored = static_cast<uint32_t>(after - records.begin() - 1);
  const bool in_header = offset >= records[stored].header_offset;

  // A point's header block and its list of entries are its own; the data of an entry is needed by
  // every later point that keeps the entry unchanged.
  // A later point that keeps the entry unchanged may not know where its region ends, but knows
  // where it begins.
  std::set<uint32_t> points = {stored};
  std::optional<EntryFound> entry;
  for (uint32_t index = stored; !in_header && index < records.size(); ++index) {
    // A point whose list cannot be read is the listing's and the restore's to name.
    std::ignore = ReturningErrors([&] {
      ThrowIfLocked();
      const std::optional<uint64_t> start = entry ? std::optional(entry->region) : std::nullopt;
      auto holding = EntryHolding(depository_.GetPoint(index).Packed(), offset, start);
      if (!holding) return;
      points.insert(index);
      if (!entry) entry = std::move(holding);
    });
  }

  Processor::String numbers;
  for (const uint32_t point : points) {
    if (!numbers.isEmpty()) numbers.append(u", ");
    numbers.append(resizer::Said(texts::kNumber, point + 1));
  }
  backupmedia::VolumeProblems volumes(backupmedia::QueryOf(depository_.archive()));
  const backupmedia::VolumeProblems::Place place = volumes.PlaceOf(offset);
  const Processor::String name(place.name);
  const uint32_t number = stored + 1;
  // A block that one check value covers is said with its length: the damage lies somewhere in it.
  const bool covered = length > 1;
  Processor::String said;
  if (entry) {
    Processor::String where;
    if (place.name.empty()) {
      where = covered ? resizer::Said(texts::kItemStreamDamagedAt, offset, length, points.size(),
                                      numbers)
                      : resizer::Said(texts::kItemChunkDamagedAt, offset, points.size(), numbers);
    } else {
      where = covered ? resizer::Said(texts::kItemStreamDamagedIn, name, place.position, length,
                                      points.size(), numbers)
                      : resizer::Said(texts::kItemChunkDamagedIn, name, place.position,
                                      points.size(), numbers);
    }
    said = resizer::Said(texts::kErrorArchiveEntryDamaged, entry->folder ? 1 : 0,
                         Processor::String(entry->path), number, where);
  } else if (place.name.empty()) {
    said = covered
               ? resizer::Said(texts::kPointStreamDamagedAt, number, offset, length, points.size(),
                               numbers)
               : resizer::Said(texts::kPointChunkDamagedAt, number, offset, points.size(), numbers);
  } else {
    said = covered ? resizer::Said(texts::kPointStreamDamagedIn, number, name, place.position,
                                   length, points.size(), numbers)
                   : resizer::Said(texts::kPointChunkDamagedIn, number, name, place.position,
                                   points.size(), numbers);
  }
  return resizer::ValueRefused(said, damage);
}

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
