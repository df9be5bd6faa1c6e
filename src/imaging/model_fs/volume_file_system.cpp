/*
 * Reads and formats the file system on a volume's device by filling one shared set of partition
 * parameters and handing it to the resizer. The constructor runs the kInfo analysis and picks the
 * state object by the type found, so the views of FAT volumes and of others differ. Done flags
 * record which analyses have succeeded, and FAT_State checks the first of them before it hands out
 * its properties.
 */
#include "imaging/model_fs/volume_file_system.h"

#include <algorithm>
#include <limits>

#include "disks/model/property_keys.h"
#include "imaging/resizer/operations.h"

namespace Fdisk {
namespace {

constexpr size_t kLabelLength = 63;

size_t DoneIndex(VolumeFileSystem::Analysis analysis) {
  switch (analysis) {
    case VolumeFileSystem::Analysis::kInfo:
      return 0;
    case VolumeFileSystem::Analysis::kQuick:
      return 1;
    case VolumeFileSystem::Analysis::kFull:
      break;
  }
  // The enum values are sparse, so they are mapped to the three slots of done_; kFull leaves the
  // switch and takes the last one.
  return 2;
}

}  // namespace

// The plain state is in place before anything is read, so GetState and the views have an object
// even when the analysis fails.
VolumeFileSystem::VolumeFileSystem(Volume& volume)
    : volume_(&volume), state_(std::make_unique<DummyState>(*this)) {
  device_ = volume.GetSimpleDisk();
  information_.device = device_;
  information_.sector_size = device_->sector_size();
  information_.start_sector = 0;
  information_.partition_sectors = static_cast<uint32_t>(device_->sector_count());
  // Detection may try every type.
  information_.candidate_types = resizer::kAllFsTypes;
  // Whether it succeeds shows in the done flag and the type.
  (void)Analyse(Analysis::kInfo);
  // FAT_State keeps a pointer to information_, so it sees what later calls of Analyse and Format
  // put there.
  if (resizer::IsFat(information_.type)) state_ = std::make_unique<FAT_State>(*this, information_);
}

VolumeFileSystem::~VolumeFileSystem() { state_.reset(); }

ErrorRef VolumeFileSystem::Analyse(Analysis analysis) {
  ErrorRef result;
  switch (analysis) {
    case Analysis::kInfo:
      result = resizer::ReadFileSystemInfo(information_);
      break;
    case Analysis::kQuick:
      result = resizer::ReadFileSystemStructuresMode1(information_);
      break;
    case Analysis::kFull:
      result = resizer::ReadFileSystemStructures(information_);
      break;
  }
  // Only the flag of the requested analysis is set: a full one does not mark the quick one as
  // done. A failure leaves a flag from an earlier success as it was.
  if (!result) done_[DoneIndex(analysis)] = true;
  return result;
}

bool VolumeFileSystem::IsDone(Analysis analysis) const { return done_[DoneIndex(analysis)]; }

// After this the next view of a FAT_State reads the superblock again.
void VolumeFileSystem::ClearDone() { std::fill(std::begin(done_), std::end(done_), false); }

ErrorRef VolumeFileSystem::Format(const NamedVars::VarContainer& parameters) {
  namespace k = fs_keys;
  resizer::FormatParameters format;
  format.FS = parameters.GetOr(k::FS, resizer::FsType::kFat16);
  format.BlockSize = parameters.GetOr(k::BlockSize, 0);
  format.ReservedSectors = parameters.GetOr(k::ReservedSectors, 0);
  format.FATCount = parameters.GetOr(k::FATCount, 0);
  format.RootSize = parameters.GetOr(k::RootSize, 0);
  format.Enable64KClusters = parameters.GetOr(k::Enable64KClusters, false);
  format.BytesPerInode = parameters.GetOr(k::BytesPerInode, 0);
  format.FSOptions = parameters.GetOr(k::FSOptions, 0);
  format.FSOptionsMask = parameters.GetOr(k::FSOptionsMask, 0);
  format.DisableFitting = parameters.GetOr(k::DisableFitting, false);
  format.MinimizeSize = parameters.GetOr(k::MinimizeSize, false);
  format.NewSerialNumber = parameters.GetOr(k::NewSerialNumber, false);
  format.SetVolumeLabel = parameters.GetOr(k::SetVolumeLabel, false);
  const std::string label = parameters.GetOr(k::VolumeLabel, std::string());
  // A label of 70 characters is cut to its first 63. No terminator is written here, and the rest
  // of the field keeps its initial content.
  std::copy_n(label.begin(), std::min(label.size(), kLabelLength), format.VolumeLabel.begin());
  format.ExtPartitionStart = parameters.GetOr(k::ExtPartitionStart, 0);
  format.DoNotFixGeometry = parameters.GetOr(k::DoNotFixGeometry, false);
  std::u16string merge = parameters.GetOr(k::MergeDirName, std::u16string());
  // An empty name counts as absent and leaves the field at its own default.
  if (!merge.empty()) format.MergeDirName = std::move(merge);
  format.Callback = parameters.GetOr(k::Callback, resizer::ProgressCallback());

  const uint64_t size = volume_->GetVars().GetRequired(keys::Size);
  // Checked before the cast below, which would turn 4294967296 sectors into 0. A refusal also
  // comes before information_ is touched, so it still describes what was there.
  if (size == 0 || size > std::numeric_limits<uint32_t>::max()) {
    return make_error(kFormatSizeOutOfRange);
  }
  information_.sector_size = device_->sector_size();
  information_.start_sector = 0;
  information_.partition_sectors = static_cast<uint32_t>(size);
  return resizer::FormatPartition(information_, format);
}

NamedVars::VarContainer& FAT_State::View() {
  if (!owner().IsDone(VolumeFileSystem::Analysis::kInfo)) {
    // The views return a reference and have no way to pass on an ErrorRef, hence the exception.
    // Success sets the done flag, so later views skip the read until ClearDone.
    if (ErrorRef error = owner().Analyse(VolumeFileSystem::Analysis::kInfo)) throw Error(error);
  }
  return vars_;
}

}  // namespace Fdisk
