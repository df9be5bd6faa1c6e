// The plexes of one volume and the volume's I/O: a read is served by the first plex that can, a
// write goes to every plex. Requests whose ranges overlap run one after the other.
#pragma once

#include <map>
#include <memory>
#include <set>

#include "disks/mapper/plex.h"
#include "disks/mapper/region_lock.h"

namespace Fdisk::DM {

class RaidParityBase;

using Plexes = std::map<uint32_t, std::unique_ptr<Plex>>;  // By plex id.

class PlextorIO : public DeviceMapperIO {
 public:
  VolumeStatus GetStatus() const { return status_; }
  void SetStatus(VolumeStatus status) { RaiseStatus(status_, status); }

  // Copies `size` sectors of one plex onto the others, in steps between which other requests run.
  virtual ErrorRef SynchronizePlexes(uint32_t source, const std::set<uint32_t>& targets,
                                     uint64_t size) = 0;
  // Rewrites the parity of a parity plex stripe by stripe; other plexes are left as they are.
  virtual ErrorRef RecalculateParity(uint32_t plex_id, uint64_t size) = 0;

 protected:
  explicit PlextorIO(VolumeStatus status) : status_(status) {}

 private:
  VolumeStatus status_;
};

// Stores, where the volume's own format keeps it, that a plex or a column of a parity plex missed
// a write which the volume took, so that the next reading of the disks leaves it out as well. A
// write that makes a plex or column stale is reported done only once this has stored it.
class StaleMarkKeeper {
 public:
  virtual ~StaleMarkKeeper() = default;
  virtual ErrorRef KeepStalePlex(uint32_t plex_id) = 0;
  virtual ErrorRef KeepStaleColumn(uint32_t plex_id, uint32_t column) = 0;
  // Asked before every write reaches a member: a volume that already lacks a piece whose misses
  // its format cannot record refuses them all.
  virtual ErrorRef AdmitWrite() { return NoError; }
};

class FastPlextorIO final : public PlextorIO {
 public:
  static constexpr uint64_t kCopyStep = 0x10000;  // Sectors.

  FastPlextorIO(VolumeStatus status, const Plexes& plexes) : PlextorIO(status), plexes_(&plexes) {}

  // Reads and writes; a flush reaches every member; a read without a buffer transfers nothing;
  // other codes do nothing.
  ErrorRef IoOp(IoCode code, uint64_t first_sector, void* buffer, uint64_t count) override;
  ErrorRef SynchronizePlexes(uint32_t source, const std::set<uint32_t>& targets,
                             uint64_t size) override;
  ErrorRef RecalculateParity(uint32_t plex_id, uint64_t size) override;

  RegionLock& GetRegionLock() { return region_lock_; }
  // A plex that failed a write which another plex took: what it holds is no longer the volume's,
  // so it serves no more reads. It stays so while the objects live.
  bool IsStale(uint32_t plex_id) const { return stale_.contains(plex_id); }
  // Without a keeper the marks live only as long as the objects. The keeper must outlive them.
  void SetStaleMarkKeeper(StaleMarkKeeper* keeper) { keeper_ = keeper; }

 private:
  ErrorRef MirroredRead(uint64_t first_sector, void* buffer, uint64_t count);
  // Success, kPartialWrite when some plexes failed, kVolumeFailed when all did. Only a plex that
  // is not stale, or a target of a copy, counts as having taken the write; those that failed it
  // while another took it become stale.
  ErrorRef MirroredWrite(const std::vector<Plex*>& plexes, uint64_t first_sector, void* buffer,
                         uint64_t count, bool copy);
  // Hands the keeper the stale plexes and columns that it has not stored yet; its failure fails
  // the write, and the mark is asked for again before the next one reaches any member.
  ErrorRef KeepStaleMarks();

  const Plexes* plexes_;
  RegionLock region_lock_;
  std::set<uint32_t> stale_;
  StaleMarkKeeper* keeper_ = nullptr;
  // What the keeper stored: plexes, and columns by plex id.
  std::set<uint32_t> kept_plexes_;
  std::map<uint32_t, std::set<uint32_t>> kept_columns_;
};

class Plextor {
 public:
  // Reads "VolumeStatus".
  explicit Plextor(const NamedVars::VarContainer& properties);
  Plextor(const Plextor&) = delete;
  Plextor& operator=(const Plextor&) = delete;

  uint32_t GetId() const { return id_; }
  // A new SimplePlex over the member devices, which must outlive it.
  uint32_t AddPlex(const NamedVars::VarContainer& properties, const MemberDisks& disks);
  // Throws DM::Error kNoSuchPlex.
  Plex& GetPlex(uint32_t plex_id) const;
  const Plexes& GetPlexes() const { return plexes_; }
  FastPlextorIO& GetIO() { return *io_; }

 private:
  uint32_t id_;
  Plexes plexes_;
  std::unique_ptr<FastPlextorIO> io_;
};

// The step of the plex's maintenance: a data stripe on a parity plex, the whole size elsewhere.
class RecommendedGranularity final : public PlexIoVisitor {
 public:
  explicit RecommendedGranularity(uint64_t size) : size_(size), granularity_(size) {}
  void VisitRaid5(Raid5PlexIO& plex) override;
  void VisitRaid4(Raid4PlexIO& plex) override;

  uint64_t granularity() const { return granularity_; }
  bool found() const { return found_; }

 private:
  void VisitParity(const RaidParityBase& plex);

  uint64_t size_;
  uint64_t granularity_;
  bool found_ = false;
};

// Rewrites the parity of the stripe that holds `position` on a parity plex; does nothing elsewhere.
class RecalculaterParity final : public PlexIoVisitor {
 public:
  explicit RecalculaterParity(uint64_t position) : position_(position) {}
  void VisitRaid5(Raid5PlexIO& plex) override;
  void VisitRaid4(Raid4PlexIO& plex) override;

  const ErrorRef& error() const { return error_; }

 private:
  uint64_t position_;
  ErrorRef error_;
};

}  // namespace Fdisk::DM
