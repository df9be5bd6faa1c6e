/*
 * Runs a volume's requests against its mirrored plexes and keeps track of the copies that fell
 * behind. Reads try the plexes in turn, and writes go to all of them; a plex that misses a write
 * another one took is marked stale and passed over by reads. When a keeper is set, those marks are
 * stored before the write is reported done. Copying between plexes and recalculating parity take
 * the same region lock as ordinary requests, one step at a time, so they can run while the volume
 * is in use.
 */
#include "disks/mapper/plextor.h"

#include "disks/mapper/raid_parity.h"
#include "runtime/base/aligned_buffer.h"

namespace Fdisk::DM {

// The I/O is given the address of plexes_, which is declared before io_ and so is built first and
// destroyed last.
Plextor::Plextor(const NamedVars::VarContainer& properties)
    : id_(NextObjectId()),
      io_(std::make_unique<FastPlextorIO>(
          properties.GetOr(keys::VolumeStatus, VolumeStatus::kHealthy), plexes_)) {}

uint32_t Plextor::AddPlex(const NamedVars::VarContainer& properties, const MemberDisks& disks) {
  auto plex = std::make_unique<SimplePlex>(properties, disks);
  // The id is read here because the move below leaves the pointer empty.
  const uint32_t id = plex->GetId();
  plexes_.emplace(id, std::move(plex));
  return id;
}

Plex& Plextor::GetPlex(uint32_t plex_id) const {
  const auto plex = plexes_.find(plex_id);
  if (plex == plexes_.end()) throw Error(ErrorCode::kNoSuchPlex);
  return *plex->second;
}

ErrorRef FastPlextorIO::IoOp(IoCode code, uint64_t first_sector, void* buffer, uint64_t count) {
  if (code == IoCode::kFlush) {
    ErrorRef result;
    for (const auto& [id, plex] : *plexes_) {
      if (!plex->GetIO()) continue;
      // A failing plex does not keep the flush from the others; the first error is the one
      // returned.
      if (ErrorRef error = plex->GetIO()->IoOp(code, 0, nullptr, 0); error && !result) {
        result = std::move(error);
      }
    }
    return result;
  }
  if (code != IoCode::kRead && code != IoCode::kWrite) return NoError;
  if (buffer == nullptr) {
    return code == IoCode::kRead ? NoError : make_error(DeviceError::kUnsupportedRequest);
  }

  // Held until the function returns, so the stale marks of this write are settled before an
  // overlapping read can pick a plex.
  const RegionGuard region(region_lock_, first_sector, count);
  ErrorRef result;
  if (code == IoCode::kRead) {
    result = MirroredRead(first_sector, buffer, count);
  } else if (ErrorRef refused = keeper_ ? keeper_->AdmitWrite() : NoError) {
    result = std::move(refused);
  } else if (ErrorRef unkept = KeepStaleMarks()) {
    // A piece that missed an earlier write is not yet stored as stale: the rest would move on from
    // it unrecorded, so no member takes a write until it is.
    result = std::move(unkept);
  } else {
    std::vector<Plex*> all;
    for (const auto& [id, plex] : *plexes_) all.push_back(plex.get());
    result = MirroredWrite(all, first_sector, buffer, count, false);
  }
  // Only these two results touch the volume's status; a refusal or an error from the keeper goes
  // back to the caller as it is.
  if (result.Is(ErrorCode::kVolumeFailed)) SetStatus(VolumeStatus::kFailed);
  // One good copy took the write, so the caller sees success and the loss shows in the status
  // alone.
  if (result.Is(ErrorCode::kPartialWrite)) {
    SetStatus(VolumeStatus::kDegraded);
    result = NoError;
  }
  return result;
}

ErrorRef FastPlextorIO::MirroredRead(uint64_t first_sector, void* buffer, uint64_t count) {
  for (const auto& [id, plex] : *plexes_) {
    if (IsStale(id)) continue;
    // What a failed plex left in the buffer does no harm, since the next one is asked for the
    // whole range again.
    if (plex->GetIO() && !plex->GetIO()->IoOp(IoCode::kRead, first_sector, buffer, count)) {
      return NoError;
    }
  }
  return make_error(ErrorCode::kVolumeFailed);
}

ErrorRef FastPlextorIO::MirroredWrite(const std::vector<Plex*>& plexes, uint64_t first_sector,
                                      void* buffer, uint64_t count, bool copy) {
  ErrorRef result;
  bool any_success = false;
  std::vector<uint32_t> failed;
  for (Plex* plex : plexes) {
    if (plex->GetIO() && !plex->GetIO()->IoOp(IoCode::kWrite, first_sector, buffer, count)) {
      // A stale plex that takes the write still lacks what it missed before.
      if (copy || !IsStale(plex->GetId())) any_success = true;
    } else {
      failed.push_back(plex->GetId());
      result = make_error(ErrorCode::kPartialWrite);
    }
  }
  // When no plex counts as having taken the write, none is marked stale, because no better copy
  // exists to prefer. With plexes 5 and 6 where only 6 fails, 6 becomes stale and the result is
  // kPartialWrite; if 5 was stale already, the same failure gives kVolumeFailed.
  if (!any_success) return make_error(ErrorCode::kVolumeFailed);
  // Each failed plex may hold part of the write, or none, or only what came before it.
  stale_.insert(failed.begin(), failed.end());
  // A mark that could not be stored outweighs the partial success.
  if (ErrorRef error = KeepStaleMarks()) return error;
  return result;
}

ErrorRef FastPlextorIO::KeepStaleMarks() {
  if (!keeper_) return NoError;
  for (const uint32_t id : stale_) {
    if (kept_plexes_.contains(id)) continue;
    if (ErrorRef error = keeper_->KeepStalePlex(id)) return error;
    // Noted only after the keeper succeeded, so a failed attempt resumes with this mark and
    // earlier ones are not stored twice.
    kept_plexes_.insert(id);
  }
  for (const auto& [id, plex] : *plexes_) {
    // A stale plex is left out as a whole, so its columns need no marks of their own.
    if (!plex->GetIO() || stale_.contains(id)) continue;
    std::set<uint32_t>& kept = kept_columns_[id];
    for (const uint32_t column : plex->GetIO()->StaleColumns()) {
      if (kept.contains(column)) continue;
      if (ErrorRef error = keeper_->KeepStaleColumn(id, column)) return error;
      kept.insert(column);
    }
  }
  return NoError;
}

ErrorRef FastPlextorIO::SynchronizePlexes(uint32_t source, const std::set<uint32_t>& targets,
                                          uint64_t size) {
  const auto from = plexes_->find(source);
  if (from == plexes_->end() || targets.contains(source)) {
    return make_error(ErrorCode::kNoSuchPlex);
  }
  // All targets are looked up before the first sector is copied, so an unknown id leaves every
  // plex untouched.
  std::vector<Plex*> to;
  for (const uint32_t target : targets) {
    const auto plex = plexes_->find(target);
    if (plex == plexes_->end()) return make_error(ErrorCode::kNoSuchPlex);
    to.push_back(plex->second.get());
  }
  PlexIO* reader = from->second->GetIO();
  // A stale source would spread what it missed over the good copies.
  if (size != 0 && (!reader || IsStale(source))) return make_error(ErrorCode::kPlexFailed);

  AlignedBuffer buffer(std::min(size, kCopyStep) * kSectorSize);
  for (uint64_t position = 0; size != 0;) {
    // A size of 150000 sectors is copied in steps of 65536, 65536 and 18928.
    const uint64_t step = std::min(size, kCopyStep);
    // Covers both the read and the write of the step: a volume write in between would be
    // overwritten on the targets with older data.
    const RegionGuard region(region_lock_, position, kCopyStep);
    if (ErrorRef error = reader->IoOp(IoCode::kRead, position, buffer.data(), step)) {
      SetStatus(VolumeStatus::kFailed);
      return error;
    }
    if (ErrorRef error = MirroredWrite(to, position, buffer.data(), step, true)) {
      // Unlike an ordinary write, a copy ends at kPartialWrite too, since it must reach all its
      // targets.
      SetStatus(error.Is(ErrorCode::kVolumeFailed) ? VolumeStatus::kFailed
                                                   : VolumeStatus::kDegraded);
      return error;
    }
    position += step;
    size -= step;
  }
  return NoError;
}

ErrorRef FastPlextorIO::RecalculateParity(uint32_t plex_id, uint64_t size) {
  const auto plex = plexes_->find(plex_id);
  if (plex == plexes_->end()) return make_error(ErrorCode::kNoSuchPlex);
  PlexIO* io = plex->second->GetIO();
  if (!io) return NoError;
  // Starts out as the whole size; a parity plex replaces it with its stripe's data sectors, or
  // with 0 when it cannot serve.
  RecommendedGranularity granularity(size);
  io->Accept(granularity);
  const uint64_t step = granularity.granularity();
  // A plex without parity, or one that cannot serve, has nothing to recalculate.
  if (step == 0 || !granularity.found()) return NoError;
  // Only whole stripes are handled: for 1000 sectors and a step of 384 the positions are 0 and
  // 384, and the last 232 sectors are left out.
  for (uint64_t position = 0; size >= step; position += step, size -= step) {
    // Keeps volume writes off the stripe's data while its parity is worked out from it.
    const RegionGuard region(region_lock_, position, step);
    RecalculaterParity recalculation(position);
    io->Accept(recalculation);
    if (recalculation.error()) return recalculation.error();
  }
  return NoError;
}

void RecommendedGranularity::VisitParity(const RaidParityBase& plex) {
  granularity_ = plex.StripeDataSectors();
  found_ = true;
}

void RecommendedGranularity::VisitRaid5(Raid5PlexIO& plex) { VisitParity(plex); }
void RecommendedGranularity::VisitRaid4(Raid4PlexIO& plex) { VisitParity(plex); }

void RecalculaterParity::VisitRaid5(Raid5PlexIO& plex) {
  error_ = plex.RecalculateStripeParity(position_);
}
void RecalculaterParity::VisitRaid4(Raid4PlexIO& plex) {
  error_ = plex.RecalculateStripeParity(position_);
}

}  // namespace Fdisk::DM
