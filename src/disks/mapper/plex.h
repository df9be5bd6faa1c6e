// A plex is one copy of a volume's data: columns of sub-disks and the I/O that maps the volume onto
// them. Its kind ("PlexTypeName") only chooses the I/O.
#pragma once

#include <memory>
#include <vector>

#include "disks/mapper/plex_io.h"

namespace Fdisk::DM {

class SimplePlex;

class PlexVisitor {
 public:
  virtual ~PlexVisitor() = default;
  virtual void VisitSimplePlex(SimplePlex& /*plex*/) {}
};

// Plexes and plex containers draw their ids from the storage model's counter.
uint32_t NextObjectId();

class Plex {
 public:
  virtual ~Plex() = default;
  Plex(const Plex&) = delete;
  Plex& operator=(const Plex&) = delete;

  virtual void Accept(PlexVisitor& visitor) = 0;

  uint32_t GetId() const { return id_; }
  // Null for a kind without I/O.
  PlexIO* GetIO() const { return io_.get(); }
  void SetIO(std::unique_ptr<PlexIO> io) { io_ = std::move(io); }
  bool HasMember(uint32_t column) const { return members_.contains(column); }
  // Does nothing when the column has a member already.
  void AddMember(uint32_t column, std::unique_ptr<SubIO> member) {
    members_.try_emplace(column, std::move(member));
  }
  const Members& GetMembers() const { return members_; }

 protected:
  Plex() : id_(NextObjectId()) {}

  Members members_;

 private:
  uint32_t id_;
  std::unique_ptr<PlexIO> io_;
};

class SimplePlex final : public Plex {
 public:
  // Reads "PlexTypeName", which must be there, and builds the I/O of that kind; the plex I/O reads
  // the rest. The member devices must outlive the plex.
  SimplePlex(const NamedVars::VarContainer& properties, const MemberDisks& disks);

  void Accept(PlexVisitor& visitor) override { visitor.VisitSimplePlex(*this); }

  // Goes behind the sub-disks already in its column; the column gets its I/O with the first one.
  void AddSubDisk(uint32_t column, uint64_t offset, uint64_t length, uint32_t member_key,
                  const MessageHub* hub, bool healthy);
  const std::vector<SubDiskDescriptor>& GetSubDisks() const { return sub_disks_; }

 private:
  std::vector<SubDiskDescriptor> sub_disks_;  // Sorted by column.
  const MemberDisks* disks_;
};

}  // namespace Fdisk::DM
