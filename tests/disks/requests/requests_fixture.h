// A local computer of the storage model over disk images, with the system's scheme drivers and the
// portion operations as the real stage's requests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string_view>
#include <vector>

#include "disks/model/locations.h"
#include "disks/model/master.h"
#include "support/command.h"
#include "support/errors.h"
#include "support/scratch.h"
#include "support/test_disk.h"

namespace requests_test {

using Fdisk::ObjectId;
using support::ErrorOf;
using support::FailedWith;
using support::Path;
using support::Succeeded;
namespace keys = Fdisk::keys;

// sfdisk, which takes the table's script on its input.
inline const support::Command kSfdisk = {"sfdisk", "-q"};
// Two primary partitions, of Linux and of NTFS.
inline constexpr std::string_view kTwoPrimaries =
    "label: dos\nstart=2048,size=20480,type=83\nstart=32768,size=20480,type=7\n";

// A disk over an image that counts how it is locked and told of changes.
class ImageDisk : public Fdisk::DiskMissing {
 public:
  ImageDisk(ObjectId id, const Path& image);
  Fdisk::SimpleDisk* GetSimpleDisk() override { return &device_; }
  ErrorRef Lock() override;
  ErrorRef Unlock() override;
  ErrorRef Invalidate() override {
    ++invalidated;
    return NoError;
  }

  support::FileDisk& device() { return device_; }

  int locks = 0;
  int unlocks = 0;
  int invalidated = 0;
  bool lock_fails = false;
  // Shared by the disks of a test: the order in which they were locked.
  std::vector<ObjectId>* lock_order = nullptr;

 private:
  support::FileDisk device_;
};

struct Piece {
  uint64_t start = 0;
  uint64_t size = 0;
  ObjectId portion{};
  bool reserved = false;
};

class RequestsTest : public testing::Test {
 protected:
  RequestsTest();
  ~RequestsTest() override;

  Fdisk::Computer& computer() const;
  // An image of `sectors`, made by `make` (which gets the path last), added as disk `id`.
  ImageDisk& AddImage(ObjectId id, uint64_t sectors, const support::Command& make = {},
                      std::string_view input = {});
  // The disks of the dynamic group that the group script makes, added as disks 10 on; their ids.
  std::vector<ObjectId> AddDynamicGroup();
  // Reads every scheme again and makes the volumes, as a refresh does.
  void Scan();
  Fdisk::NamedVars::VarContainer Request() const;
  // The request for a partition of type 0x83 on disk 1 at sector 64260, whole cylinders of 16065
  // sectors, through the driver of `portion`: `sectors` long, a primary or a logical one.
  Fdisk::NamedVars::VarContainer PartitionRequest(ObjectId portion, uint64_t sectors = 16065,
                                                  bool primary = true) const;

  // The top layer's partitions of a disk (MBR, GPT or Apple entries), by start.
  std::vector<Piece> PiecesOn(ObjectId disk) const;
  Piece PieceAt(ObjectId disk, uint64_t start) const;
  ObjectId VolumeOf(ObjectId portion) const;
  // Every image's checksum, in disk order.
  std::vector<uint64_t> Checksums() const;
  // No disk is left locked.
  testing::AssertionResult Balanced() const;

  support::ScratchDir scratch_;
  ObjectId stage_;
  ObjectId computer_;
  std::vector<ImageDisk*> disks_;
  std::vector<Path> images_;
};

}  // namespace requests_test
