// The file allocation table in memory: for each cluster, the next one of its file.
#pragma once

#include <array>
#include <optional>
#include <span>

#include "imaging/fat/layout.h"
#include "imaging/volume/fs_processor.h"

namespace resizer::fat {

class AllocationTable {
 public:
  static constexpr int32_t kEndOfChain = CompactArray::kEndOfChain;
  static constexpr int32_t kBad = CompactArray::kBad;
  // Of an allocated cluster: its entry names no cluster of the volume.
  static constexpr int32_t kNoLink = CompactArray::kFree;

  // All clusters are free.
  explicit AllocationTable(const Layout& layout);

  // Loads the active copy. Where a read of it fails and the copies are meant to be equal, each
  // other copy is read in its place without a question about the failure, and the first that
  // reads is loaded. Where every one fails, the table is put together piece by piece and then
  // sector by sector from the copies that read there, asking nothing; only a sector that fails in
  // every copy is read from the active one as usual, which asks about it. False when the two
  // leading entries of what it loaded hold unusual values. A copy whose leading entries are unusual
  // gives way to a mirror of it whose entries are usual, which is loaded in its place.
  bool Read(const FSProcessor& volume);
  // Counted from the table's start: the sectors that no copy read and that a Skip filled with
  // zeros, or whose read was declined, which are no entries. The entries in them are unknown and
  // stand as free.
  const std::vector<uint32_t>& lost_sectors() const { return lost_sectors_; }
  // How the first declined read of a lost sector failed; none where each was skipped.
  const ErrorRef& lost_cause() const { return lost_cause_; }
  // The lost sector in which the entry of `cluster` lies, whole or in part; none where it lies in
  // none.
  std::optional<uint32_t> LostSectorOf(uint32_t cluster) const;
  // A sector that the active copy could not read, and the copy that read it in its place: no copy
  // of the table reads whole then, and the table in memory is more than any one copy holds.
  struct SectorFromCopy {
    uint32_t sector = 0;  // from the table's start
    uint32_t copy = 0;
  };
  const std::vector<SectorFromCopy>& sectors_from_copies() const { return sectors_from_copies_; }
  // A lost sector, or one read from another copy, is given up: past this many, the read's failure
  // ends the reading, as a disk that fails all over would have each sector of the tables read
  // alone.
  static constexpr size_t kMostLostSectors = 16;
  // The copy that Read loaded.
  uint32_t loaded_copy() const { return loaded_copy_; }
  // Whether Read met a failure to read that copy.
  bool IsUnreadable(uint32_t copy) const { return copy < unreadable_.size() && unreadable_[copy]; }
  // Where the active copy could not be read and another was loaded in its place: the first sector
  // of the active copy, from the table's start, that fails read alone; none where each reads
  // alone, or the active copy was loaded.
  std::optional<uint32_t> unread_active_sector() const { return unread_active_sector_; }
  // The copy that the volume names as its active one.
  uint32_t active_copy() const { return layout_.active_fat; }
  // The first cluster whose entry in that copy is not what Read loaded; none where they agree.
  std::optional<uint32_t> FirstDifferenceFrom(const FSProcessor& volume, uint32_t index) const;
  void WriteAllCopies(FSProcessor& volume) const;
  void WriteCopy(FSProcessor& volume, uint32_t index) const;

  // Of the two entries before cluster 2's, 0 or 1: the value that Read loaded.
  uint32_t leading_entry(uint32_t index) const { return leading_[index]; }

  // Bad clusters are among these.
  const Bitmap& allocated() const { return allocated_; }
  int32_t Next(uint32_t cluster) const { return next_.Get(cluster); }
  // Also allocates the cluster.
  void SetNext(uint32_t cluster, int32_t next);

 private:
  // Calls `visit(index, value)` for each entry of that copy, the two leading ones included.
  template <typename Visitor>
  void ReadFatCopy(const FSProcessor& volume, uint32_t copy, Visitor&& visit) const;
  bool Load(const FSProcessor& volume, uint32_t copy);
  // The first sector of the piece of that copy that fails read alone, asking nothing.
  std::optional<uint32_t> FirstUnreadSector(const FSProcessor& volume, uint32_t copy,
                                            uint32_t sector, uint32_t sectors) const;
  // Loads the first of `others`, mirrors of the copy loaded, whose leading entries are usual;
  // false, with the copy loaded before loaded again, where none is.
  bool LoadUsualMirror(const FSProcessor& volume, std::span<const uint32_t> others);
  // Loads what `read_piece(first_sector, sectors)` gives for each piece of the table.
  template <typename PieceReader>
  bool LoadPieces(PieceReader&& read_piece);
  // Loads the table from those of `copies` that read each piece, and each sector of a piece that
  // none reads whole; `copies` starts with the active one.
  bool LoadAround(const FSProcessor& volume, std::span<const uint32_t> copies);
  AlignedBuffer ReadPieceAround(const FSProcessor& volume, std::span<const uint32_t> copies,
                                uint32_t sector, uint32_t sectors);
  int32_t Decode(uint32_t value) const;
  uint32_t Encode(uint32_t index) const;

  Layout layout_;
  uint32_t all_ones_;  // the largest value of an entry
  std::array<uint32_t, kFirstStoredCluster> leading_{};
  Bitmap allocated_;
  CompactArray next_;
  uint32_t loaded_copy_ = 0;
  std::vector<bool> unreadable_;
  std::vector<uint32_t> lost_sectors_;
  ErrorRef lost_cause_;
  std::vector<SectorFromCopy> sectors_from_copies_;
  // The piece whose read failed last in Load, by its first sector and count.
  std::optional<std::pair<uint32_t, uint32_t>> failed_piece_;
  std::optional<uint32_t> unread_active_sector_;
};

}  // namespace resizer::fat
