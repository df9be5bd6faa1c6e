// The places of a volume where reads have failed, kept by its block cache for every reader of the
// volume: the cache's fetches and bulk reads, the reads ahead of a walk, and a driver that reads a
// record from its own sectors where the block around it failed.
//
// A failing disk degrades with each read, and a walk, a count beside it and the reads of single
// records would each read a bad sector again and again. So a place is read a bounded number of
// times: work done ahead of its turn never reads a place that has failed, and once the user has
// been asked about a place, reads that reach over all of it are made while each of its sectors has
// been read fewer than kMostReads times, and then fail at once. Reads are counted by sector, so one
// bad sector read in pieces of several sizes is read as often as one read in one size. The ring is
// forgotten where the volume changes and where an operation begins or the user answers Retry (see
// BlockCache::ForgetFailedReads): a mended disk is read again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

class FailedReads {
 public:
  // A device that fails at more places than this is failing all over.
  static constexpr size_t kKept = 64;
  // Reads of a place that has been asked about, the read that asked included.
  static constexpr uint32_t kMostReads = 3;

  // A read of the sectors failed, or gave zeros that the user chose in place of some of them.
  // `asked`: the user was asked about them; otherwise the read was work done ahead, which asks
  // nothing.
  void Note(uint64_t first_sector, uint64_t end_sector, bool asked);
  // The sectors were read whole: the places inside them are mended.
  void Mended(uint64_t first_sector, uint64_t end_sector);
  void Clear() {
    places_.clear();
    reads_.clear();
  }

  // Whether the sectors reach into a place that has failed.
  bool Meets(uint64_t first_sector, uint64_t end_sector) const;
  // Whether they reach into a place that the user was asked about.
  bool MeetsAsked(uint64_t first_sector, uint64_t end_sector) const;
  // Whether they hold the whole of a place that has failed, which a read of them would meet again.
  bool Holds(uint64_t first_sector, uint64_t end_sector) const;
  // Whether they hold the whole of a place that was asked about and holds a sector that has been
  // read kMostReads times.
  bool ReadEnough(uint64_t first_sector, uint64_t end_sector) const;

 private:
  struct Place {
    uint64_t first_sector;
    uint64_t end_sector;
    bool asked;
  };
  // Sectors that read alike since, from the first, by their end and the failed reads of each.
  struct Run {
    uint64_t end_sector;
    uint32_t reads;
  };
  // Makes a run begin at the sector where one goes over it.
  void SplitAt(uint64_t sector);
  // Forgets the reads of sectors that no place holds any more.
  void KeepReadsOfPlaces();

  std::vector<Place> places_;  // The oldest first.
  std::map<uint64_t, Run> reads_;
};
