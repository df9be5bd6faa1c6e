// Has the compute pool inflate the data of the items that a restore is about to write, while the
// restore writes the ones before them. A walk of its own goes through the restore's tree ahead of
// the restore, in the same order, and reads the data regions of the next items from the volumes at
// hand; the restore visits the same items in turn and takes their content instead of inflating it.
//
// What the restore meets stays what a restore in order meets: an item is read ahead only where the
// tree gives its region's length, and is taken only where all of its streams were found sound;
// anything else (damage, a read error, a missing volume, an item that the walks disagree on) leaves
// the item to the restore's own reader, which meets it in its place. A missing volume is asked for
// only by that reader: the walk waits until the restore has come to the item that needs it.
#pragma once

#include <deque>
#include <memory>
#include <unordered_set>

#include "imaging/archive/base_tree.h"
#include "imaging/archive/cached_file.h"
#include "imaging/archive/item_data.h"
#include "imaging/archive/region_inflate.h"
#include "platform/compute.h"

namespace Archive {

class DataAhead {
 public:
  DataAhead(ri_file& archive, const BaseTree& tree);
  ~DataAhead();

  // The restore visits every item of each folder that it enters, in the tree's order, and enters
  // the folder below an item right after visiting it. `record` is where the item's record starts
  // in the tree's bytes.
  void Visit(uint64_t record);
  // The restore does not enter the folder below the item that it visited last.
  void PassBelow();
  // The data of the item visited last, inflated ahead; null where the restore is to read it
  // itself. Its content is handed out once: a second attempt at the item reads it in order. Throws
  // the errors of the archive's reads that the reader meets in its place.
  std::unique_ptr<DataReader> TakeData(Reader& reader, const Item& item);

 private:
  static constexpr uint32_t kNoBatch = UINT32_MAX;

  // An item that the walk has come to.
  struct Entry {
    uint64_t record = 0;
    uint32_t depth = 0;
    uint32_t batch = kNoBatch;  // By number; kNoBatch where the restore reads it in order.
    uint32_t region = 0;        // In the batch.
    uint64_t data_start = 0;
    uint64_t data_length = 0;
    uint64_t sequence = 0;  // In the walk.
  };
  struct Batch {
    uint32_t number = 0;
    uint64_t first_sequence = 0;
    uint64_t last_sequence = 0;
    uint64_t bytes = 0;
    uint64_t reserved = 0;  // Of the budget, for its bytes and the content it may grow to.
    std::vector<RegionToInflate> regions;
    std::vector<uint64_t> starts;  // Of each region in the archive.
  };
  struct Inflated {
    uint32_t number = 0;
    uint64_t reserved = 0;
    // The bytes that were inflated, which the restore's own reads must find again: the budget
    // holds them with the content.
    Buffer bytes;
    std::vector<RegionToInflate> placed;
    InflatedRegions regions;
  };
  class InflatedData;

  void Fill();
  void WalkOne();
  void AddData(Entry& entry, const Item& item);
  void SubmitOpen();
  // The oldest of `batches_`, with its share of the budget; null where its job failed.
  std::shared_ptr<Inflated> TakeOldest();
  // The batch's bytes, read from the volumes at hand; nothing where one is missing. A region that
  // the archive cuts short is cut short in the batch.
  std::optional<Buffer> ReadBatch(Batch& batch);
  // What the walk holds is of no more use.
  void Stop();

  CachedFile file_;
  BaseTree::FolderReader folders_;
  std::vector<std::unique_ptr<BaseTree::FolderReader::Records>> walk_;  // A folder a level.
  bool walked_ = false;  // To the end of the tree, or no further.
  uint64_t next_sequence_ = 0;
  std::unordered_set<uint32_t> links_;  // Whose first item the walk has come to.

  std::deque<Entry> entries_;  // That the restore has not visited yet.
  std::optional<Entry> visited_;
  bool taken_ = false;  // The visited item's data.

  Batch open_;
  uint32_t next_batch_ = 0;
  uint64_t reserved_ = 0;
  // Since a read of the archive failed: the restore meets the error, and reads on alone.
  bool reading_ended_ = false;
  // Since the read of a batch found a volume missing: until the restore has come to its first
  // item, which has its reader ask for the volume, nothing more is read.
  std::optional<uint64_t> waiting_for_;

  const size_t depth_;
  platform::OrderedResults<std::shared_ptr<Inflated>> batches_;
  // What the walk keeps of each of `batches_`, in the same order.
  struct InFlight {
    uint32_t number = 0;
    uint64_t reserved = 0;
    uint64_t last_sequence = 0;  // Of its items.
  };
  std::deque<InFlight> numbers_;
  std::shared_ptr<Inflated> held_;  // The batch of the items being visited.
};

}  // namespace Archive
