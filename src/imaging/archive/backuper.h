// The activity that writes one new backup point.
#pragma once

#include <deque>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "imaging/archive/base_tree.h"
#include "imaging/archive/header.h"
#include "imaging/archive/kept_record.h"
#include "imaging/archive/slider.h"
#include "imaging/archive/tree_spool.h"
#include "imaging/archive/tree_walk.h"

namespace Archive {

class ZeroedBytes;

// Where a point goes and what it starts from.
struct NewPoint {
  PitRecord record;
  uint64_t write_position = 0;
  // The tree of the point that the new one is compared with; null for none.
  std::unique_ptr<const BaseTree> base = nullptr;
  // What the base point kept with zeros: the entries that the new point keeps unchanged keep it.
  KeptRecord base_kept = {};
  std::vector<PitRecord> earlier = {};
  // Set for an append: the archive, which a failure cuts back to the point's start.
  ro_file* appended_to = nullptr;
};

class Backuper final : public Activity {
 public:
  Backuper(o_file& archive, NewPoint point, i_dir& source, BackupOptions options,
           BackupCallback* callback);

 private:
  // The item of the file's volume, and the file's number there.
  using FileIdentity = std::pair<const Item*, uint64_t>;
  // Where the data of the files with one link id lies. The first of them lends it to the others
  // while it is in memory, and leaves it here once it is stored.
  struct FirstLink {
    const Item* item = nullptr;
    uint64_t data_start = 0;
    uint64_t data_length = 0;
  };
  // A folder that the walk has finished, or a run of the first children of one that it is still
  // in, which is stored once the writer has given its items their places: once the handler of
  // `ticket` has run.
  struct Finished {
    Slot* folder;
    uint64_t ticket;
    size_t items;
    std::optional<std::vector<std::unique_ptr<Item>>> run = std::nullopt;
  };
  class Spooler;

  void Execute() override;
  void WritePoint();
  void CutBack(const ErrorRef& reason);

  // Both answer false when the element was skipped.
  bool Process(const TreeWalk& walk, Writer& writer, Slider& slider);
  uint64_t CapacityBelow(const WalkElement& element, BaseTree::FolderId base) const;
  bool Store(const TreeWalk& walk, Writer& writer, Slider& slider);
  // `zeroed` learns the entry's bytes.
  void WriteElement(const WalkElement& element, Writer& writer, Slider& slider,
                    ZeroedBytes& zeroed);
  void TellZeroedBytes(std::u16string_view path, const ZeroedBytes& zeroed);
  void KeepBaseZeros(std::u16string_view path);
  void KeepPlace(KeptRecord::Place place);
  // An entry skipped whole, which the point lacks, with the line that named it.
  void KeepLeftOut(std::u16string_view path, const ErrorRef& error);
  // Whether the base point left out the entry at `path` too.
  bool BaseLeftOut(std::u16string_view path) const;
  static std::u16string ReasonOf(const ErrorRef& error);
  std::optional<FileIdentity> IdentityOf(const WalkElement& element) const;
  static void WriteVolumeIdentity(const WalkElement& element, file_backup_writer& data);
  Decision AskOnError(std::u16string_view path, const ErrorRef& error);
  Decision AskOnListing(std::u16string_view path, const ErrorRef& error);

  void Finish(Slot& folder);
  void FinishRun(Slot& folder, std::vector<std::unique_ptr<Item>> run);
  // Stores the finished folders that are ready; with `drain`, all of them.
  void StoreFinished(Writer& writer, bool drain);
  void GiveLinksTheirData(std::span<const std::unique_ptr<Item>> items);

  o_file& archive_;
  NewPoint point_;
  i_dir& source_;
  const BackupOptions options_;
  BackupCallback* const callback_;

  std::map<FileIdentity, uint32_t> links_;  // The link id of each file.
  std::vector<FirstLink> first_links_;      // By link id, from 1.
  const Item* volume_ = nullptr;

  Slot tree_;  // Of the new point, while the walk passes it.
  TreeSpool spool_;
  // The entries stored with zeros, kept with the point.
  KeptRecord kept_;
  // The base's entries by their paths, and its places by their owners, made at the first entry
  // kept unchanged.
  std::unordered_map<std::u16string, size_t> base_kept_index_;
  std::unordered_multimap<std::u16string, size_t> base_places_index_;
  // The places kept and the entries left out, by their paths: one that the walk meets again is
  // one.
  std::unordered_set<std::u16string> kept_places_;
  std::deque<Finished> finished_;
  size_t finished_items_ = 0;  // The children of the finished folders.
  uint64_t tickets_ = 0;       // Handed to the writer's handlers, in order.
  uint64_t settled_ = 0;       // The ticket of the last handler that has run.
  // What the source has prepared of the entries to come, while the walk runs.
  std::unique_ptr<BackupAhead> ahead_;
  Bytes identifier_record_;  // Of the item being written; its room serves the next.
};

}  // namespace Archive
