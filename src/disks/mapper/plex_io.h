// The I/O of a plex: it maps the volume's sectors onto the plex's columns.
#pragma once

#include <map>
#include <memory>
#include <set>

#include "disks/mapper/sub_disk_union.h"
#include "disks/model/named_vars.h"

namespace Fdisk::DM {

class Raid5PlexIO;
class Raid4PlexIO;
class Raid0PlexIO;
class SimplePlexIO;

// Column number → the column's I/O.
using Members = std::map<uint32_t, std::unique_ptr<SubIO>>;

class PlexIoVisitor {
 public:
  virtual ~PlexIoVisitor() = default;
  virtual void VisitRaid5(Raid5PlexIO& /*plex*/) {}
  virtual void VisitRaid4(Raid4PlexIO& /*plex*/) {}
  virtual void VisitRaid0(Raid0PlexIO& /*plex*/) {}
  virtual void VisitSimple(SimplePlexIO& /*plex*/) {}
};

class PlexIO : public DeviceMapperIO {
 public:
  virtual void Accept(PlexIoVisitor& visitor) = 0;

  PlexStatus GetStatus() const { return status_; }
  void SetStatus(PlexStatus status) { RaiseStatus(status_, status); }
  // The columns that missed a write which the plex took; only a parity plex goes on without one.
  virtual const std::set<uint32_t>& StaleColumns() const;

 protected:
  // Reads "PlexStatus".
  explicit PlexIO(const NamedVars::VarContainer& properties);

  // Hands a flush to every column.
  static ErrorRef FlushMembers(const Members& members);

 private:
  PlexStatus status_;
};

// The sub-disks of the first column, end to end.
class SimplePlexIO final : public PlexIO {
 public:
  SimplePlexIO(const NamedVars::VarContainer& properties, const Members& members)
      : PlexIO(properties), members_(&members) {}

  ErrorRef IoOp(IoCode code, uint64_t first_sector, void* buffer, uint64_t count) override;
  void Accept(PlexIoVisitor& visitor) override { visitor.VisitSimple(*this); }

 private:
  const Members* members_;
};

// Chunks dealt to the columns in turn.
class Raid0PlexIO final : public PlexIO {
 public:
  // Reads "ChunkSize".
  Raid0PlexIO(const NamedVars::VarContainer& properties, const Members& members);

  ErrorRef IoOp(IoCode code, uint64_t first_sector, void* buffer, uint64_t count) override;
  void Accept(PlexIoVisitor& visitor) override { visitor.VisitRaid0(*this); }

  uint64_t GetChunkSize() const { return chunk_size_; }

 private:
  const Members* members_;
  uint64_t chunk_size_;
};

// The number of columns: one more than the highest column that has a member, so that a column
// without one counts as absent rather than shifting the others.
uint32_t ColumnCount(const Members& members);

}  // namespace Fdisk::DM
