// The storage model's requests on portions: create a portion and its volume, delete a volume and
// its portion, change a volume's portion, clear a disk. Each locks the disks concerned for its
// span, lets the scheme manager and the owning driver do the work and commit it, and tells the
// disks that their content changed. No destructor throws: a release that fails there is traced.
//
// The one-step forms (namespace Operation) are what the real stage runs; the two-step forms
// (namespace Operations) lock at construction and act in Execute.
#pragma once

#include <memory>
#include <vector>

#include "disks/model/locations.h"
#include "disks/model/master.h"
#include "disks/requests/disk_locker.h"

namespace Fdisk::Operation {

// Tells each disk under a location that its content changed: the disk of a partition or a whole
// disk, the disk of every piece of a dynamic volume; nothing for md arrays.
class InvalidateDiskVisitor : public LocationVisitor {
 public:
  // `missing_place` tags the error of a disk that the table lacks.
  explicit InvalidateDiskVisitor(const DiskMap& disks,
                                 ErrorLocation missing_place = ErrorLocation(0xD7898D077E221728))
      : disks_(disks), missing_place_(missing_place) {}

  // Throws Fdisk::Error: kNoDisk for a disk that the table lacks, or the disk's failure.
  void InvalidateDisk(ObjectId disk);

  void Visit(MbrLocation& location) override { InvalidateDisk(location.GetDiskId()); }
  void Visit(GptLocation& location) override { InvalidateDisk(location.GetDiskId()); }
  void Visit(LdmLocation& location) override;
  void Visit(SFLocation& location) override { InvalidateDisk(location.GetDiskId()); }
  void Visit(RawLocation& location) override { InvalidateDisk(location.GetDiskId()); }
  void Visit(ApplePTLocation& location) override { InvalidateDisk(location.GetDiskId()); }
  void Visit(MDLocation& /*location*/) override {}

 private:
  const DiskMap& disks_;
  ErrorLocation missing_place_;
};

// Invalidates the disks under a portion of the top layer; throws as the visitor does, and
// kNoPortion for a portion that the layer lacks.
void InvalidatePortion(Computer& computer, ObjectId portion, ErrorLocation missing_place);

// Reads "StageID", "ComputerID" and "PortionID", the portion whose driver makes the new one; the
// rest of the request goes to the driver and, for the new volume's file system, to its format.
// Throws on failure, with the disks released. A portion committed before a later failure stays.
class Create {
 public:
  explicit Create(const NamedVars::VarContainer& request);
  virtual ~Create();
  Create(const Create&) = delete;
  Create& operator=(const Create&) = delete;

  // 0 when the model made no volume for the new portion: the next refresh makes it.
  ObjectId GetVolumeId() const { return volume_; }
  ObjectId GetPortionId() const { return portion_; }

 private:
  ObjectId stage_{};
  ObjectId computer_{};
  ObjectId portion_{};
  ObjectId volume_{};
  std::unique_ptr<Utility::DiskLocker> locker_;
};

// Construction checks "StageID", "ComputerID" and "VolumeID" and locks the disks of the volume's
// portion; Run removes the volume and has the manager delete its portion.
class Delete {
 public:
  explicit Delete(const NamedVars::VarContainer& request);
  virtual ~Delete();
  Delete(const Delete&) = delete;
  Delete& operator=(const Delete&) = delete;

  // The manager's failure is returned, with the volume already gone. Releases the disks.
  ErrorRef Run();

 private:
  NamedVars::VarContainer request_;
  std::unique_ptr<Utility::DiskLocker> locker_;
};

// Changes the portion of "VolumeID" from the rest of the request, then invalidates its disks.
// Throws on failure, with the disks released.
class Change {
 public:
  explicit Change(const NamedVars::VarContainer& request);
  virtual ~Change();
  Change(const Change&) = delete;
  Change& operator=(const Change&) = delete;

 private:
  ObjectId stage_{};
  ObjectId computer_{};
  ObjectId portion_{};
  std::unique_ptr<Utility::DiskLocker> locker_;
};

// Whether a portion lies on a disk, over a whole layer.
class LayerByDiskCuller : public LocationVisitor {
 public:
  // The ids of the table's portions that lie on the disk, in ascending order.
  std::vector<ObjectId> Cull(const PortionMap& table, ObjectId disk);

  void Visit(MbrLocation& location) override { match_ = location.GetDiskId() == disk_; }
  void Visit(GptLocation& location) override { match_ = location.GetDiskId() == disk_; }
  void Visit(LdmLocation& location) override;
  void Visit(SFLocation& location) override { match_ = location.GetDiskId() == disk_; }
  void Visit(RawLocation& location) override { match_ = location.GetDiskId() == disk_; }
  void Visit(ApplePTLocation& location) override { match_ = location.GetDiskId() == disk_; }
  void Visit(MDLocation& location) override;
  void Visit(MDLiveLocation& /*location*/) override {}
  void Visit(UnsupportedLocation& location) override;

 private:
  bool match_ = false;
  ObjectId disk_{};
  std::vector<ObjectId> found_;
};
std::vector<ObjectId> CullByDisk(const PortionMap& table, ObjectId disk);

// The whole-disk portion of a disk in the raw layer.
class RawPortionSearcher : public LocationVisitor {
 public:
  struct Found {
    bool found = false;
    ObjectId portion{};
  };
  // The first in ascending id.
  Found Search(const PortionMap& table, ObjectId disk);

  void Visit(RawLocation& location) override;

 private:
  bool found_ = false;
  ObjectId disk_{};
};
RawPortionSearcher::Found FindRawPortion(const PortionMap& table, ObjectId disk);

// Reads "StageID", "ComputerID" and "DiskID". Every layer's driver removes what it has on the
// disk and commits; then the manager is refreshed in full and the volumes are made again. Throws
// the first failure of a driver (other than a driver that has no removal), after that refresh.
class ClearDisk {
 public:
  explicit ClearDisk(const NamedVars::VarContainer& request);
  virtual ~ClearDisk();
  ClearDisk(const ClearDisk&) = delete;
  ClearDisk& operator=(const ClearDisk&) = delete;

 private:
  ErrorRef RemoveFromLayers(Computer& computer, ObjectId disk,
                            const std::vector<PSDriver*>& drivers,
                            const std::map<ObjectId, PortionMap>& to_remove);

  std::unique_ptr<Utility::DiskLocker> locker_;
};

// The one-step operations as the real stage's requests.
void InstallStageRequests();
void RemoveStageRequests();

}  // namespace Fdisk::Operation

namespace Fdisk::Operations {

using InvalidateDiskVisitor = Operation::InvalidateDiskVisitor;

// Construction checks the request and locks the disks of its "PortionID"; Execute does the work and
// returns the failures of the manager and of the format; destruction releases the disks.
class Operation {
 public:
  virtual ~Operation();
  virtual ErrorRef Execute() = 0;

 protected:
  Operation(const NamedVars::VarContainer& request, bool reserved_refused, bool portion_checked);

  NamedVars::VarContainer request_;
  std::unique_ptr<Utility::DiskLocker> locker_;
};

class Create : public Operation {
 public:
  explicit Create(const NamedVars::VarContainer& request) : Operation(request, false, false) {}
  // The stored request then names the new portion.
  ErrorRef Execute() override;
  // Throws Fdisk::Error(kNoVolume) before an Execute has succeeded.
  ObjectId GetPortionId() const;

 private:
  bool done_ = false;
  ObjectId portion_{};
};

class Delete : public Operation {
 public:
  explicit Delete(const NamedVars::VarContainer& request) : Operation(request, false, true) {}
  ErrorRef Execute() override;
};

// Refuses a reserved portion at construction.
class Change : public Operation {
 public:
  explicit Change(const NamedVars::VarContainer& request) : Operation(request, true, true) {}
  ErrorRef Execute() override;
};

}  // namespace Fdisk::Operations
