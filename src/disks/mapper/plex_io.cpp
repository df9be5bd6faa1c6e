/*
 * Turns requests on a plex into requests on its columns. The simple plex passes a request
 * unchanged to its first column, while the striped one cuts it at chunk borders and sends the
 * pieces out one by one. A failing column marks the plex failed and ends the request, since
 * neither kind has a second copy to turn to.
 */
#include "disks/mapper/plex_io.h"

namespace Fdisk::DM {

PlexIO::PlexIO(const NamedVars::VarContainer& properties)
    : status_(properties.GetOr(keys::PlexStatus, PlexStatus::kHealthy)) {}

const std::set<uint32_t>& PlexIO::StaleColumns() const {
  static const std::set<uint32_t> none;
  return none;
}

ErrorRef PlexIO::FlushMembers(const Members& members) {
  ErrorRef result;
  for (const auto& [column, member] : members) {
    // A failed flush does not stop the loop: the other columns still get theirs, and the first
    // error is returned.
    if (ErrorRef error = member->IoOp(IoCode::kFlush, 0, nullptr, 0); error && !result) {
      result = std::move(error);
    }
  }
  return result;
}

uint32_t ColumnCount(const Members& members) {
  // Columns 0, 1 and 3 give 4.
  return members.empty() ? 0 : members.rbegin()->first + 1;
}

ErrorRef SimplePlexIO::IoOp(IoCode code, uint64_t first_sector, void* buffer, uint64_t count) {
  if (code == IoCode::kFlush) return FlushMembers(*members_);
  if (members_->empty()) return make_error(ErrorCode::kPlexFailed);
  if (members_->begin()->second->IoOp(code, first_sector, buffer, count)) {
    SetStatus(PlexStatus::kFailed);
    return make_error(ErrorCode::kPlexFailed);
  }
  return NoError;
}

Raid0PlexIO::Raid0PlexIO(const NamedVars::VarContainer& properties, const Members& members)
    : PlexIO(properties),
      members_(&members),
      chunk_size_(properties.GetOr(keys::ChunkSize, kDefaultChunkSize)) {}

ErrorRef Raid0PlexIO::IoOp(IoCode code, uint64_t first_sector, void* buffer, uint64_t count) {
  if (code == IoCode::kFlush) return FlushMembers(*members_);
  const uint64_t columns = ColumnCount(*members_);
  // Both values are divisors below.
  if (count != 0 && (chunk_size_ == 0 || columns == 0)) return make_error(ErrorCode::kPlexFailed);

  auto* bytes = static_cast<uint8_t*>(buffer);
  while (count != 0) {
    // With 128-sector chunks on 3 columns, sector 1000 is offset 104 of chunk 7, which is column
    // 1, row 2, member sector 2 * 128 + 104 = 360; at most 24 sectors fit before the next chunk.
    const uint64_t offset = first_sector % chunk_size_;
    const uint64_t n = std::min(count, chunk_size_ - offset);
    const uint64_t chunk = first_sector / chunk_size_;
    const auto member = members_->find(static_cast<uint32_t>(chunk % columns));
    if (member == members_->end()) return make_error(ErrorCode::kPlexFailed);
    const uint64_t row = chunk / columns;
    if (member->second->IoOp(code, row * chunk_size_ + offset, bytes, n)) {
      SetStatus(PlexStatus::kFailed);
      return make_error(ErrorCode::kPlexFailed);
    }
    first_sector += n;
    count -= n;
    if (bytes) bytes += n * kSectorSize;
  }
  return NoError;
}

}  // namespace Fdisk::DM
