// The file system of a storage-model volume, over the resizer: analyses what lies on the volume's
// device and formats a new file system from named, typed parameters.
#pragma once

#include <memory>
#include <string>

#include "disks/model/disk.h"
#include "disks/model/file_system.h"
#include "imaging/volume/format_parameters.h"

namespace Fdisk {

namespace fs_keys {

using NamedVars::VarKey;

// What Format reads, each with its default when absent.
inline constexpr VarKey<resizer::FsType> FS{"FS"};  // FAT16.
inline constexpr VarKey<uint8_t> BlockSize{"BlockSize"};
inline constexpr VarKey<uint16_t> ReservedSectors{"ReservedSectors"};
inline constexpr VarKey<uint8_t> FATCount{"FATCount"};
inline constexpr VarKey<uint16_t> RootSize{"RootSize"};
inline constexpr VarKey<bool> Enable64KClusters{"Enable64KClusters"};
inline constexpr VarKey<uint32_t> BytesPerInode{"BytesPerInode"};
inline constexpr VarKey<uint32_t> FSOptions{"FSOptions"};
inline constexpr VarKey<uint32_t> FSOptionsMask{"FSOptionsMask"};
inline constexpr VarKey<bool> DisableFitting{"DisableFitting"};
inline constexpr VarKey<bool> MinimizeSize{"MinimizeSize"};
inline constexpr VarKey<bool> NewSerialNumber{"NewSerialNumber"};
inline constexpr VarKey<bool> SetVolumeLabel{"SetVolumeLabel"};
inline constexpr VarKey<std::string> VolumeLabel{"VolumeLabel"};  // At most 63 characters are kept.
inline constexpr VarKey<uint32_t> ExtPartitionStart{"ExtPartitionStart"};
inline constexpr VarKey<bool> DoNotFixGeometry{"DoNotFixGeometry"};
inline constexpr VarKey<std::u16string> MergeDirName{"MergeDirName"};
inline constexpr VarKey<resizer::ProgressCallback> Callback{"Callback"};

// The vocabulary of what a state's views hold about a file system. Nothing fills them yet.
namespace info {
inline constexpr VarKey<resizer::FsType> FSType{"FSType"};
inline constexpr VarKey<uint64_t> FSSzie{"FSSzie"};
inline constexpr VarKey<uint32_t> Error{"Error"};
inline constexpr VarKey<uint32_t> BlockSize{"BlockSize"};
inline constexpr VarKey<uint32_t> BlockCount{"BlockCount"};
inline constexpr VarKey<uint32_t> FreeBlockCount{"FreeBlockCount"};
inline constexpr VarKey<uint32_t> ReservedSectors{"ReservedSectors"};
inline constexpr VarKey<uint32_t> FSOptions{"FSOptions"};
inline constexpr VarKey<uint32_t> FATSize{"FATSize"};
inline constexpr VarKey<uint32_t> RootSize{"RootSize"};
inline constexpr VarKey<uint32_t> UsedRootEntries{"UsedRootEntries"};
inline constexpr VarKey<uint32_t> InodeSize{"InodeSize"};
inline constexpr VarKey<uint32_t> InodeCount{"InodeCount"};
inline constexpr VarKey<uint32_t> BytesPerInode{"BytesPerInode"};
inline constexpr VarKey<uint8_t> FATCount{"FATCount"};
inline constexpr VarKey<uint8_t> SerialNumber{"SerialNumber"};
inline constexpr VarKey<std::string> VolumeLabel{"VolumeLabel"};
inline constexpr VarKey<uint64_t> WriteCounter{"WriteCounter"};
inline constexpr VarKey<bool> UsefulInformation{"UsefulInformation"};
inline constexpr VarKey<uint64_t> BadBlockCount{"BadBlockCount"};
inline constexpr VarKey<uint64_t> FreeInodeCount{"FreeInodeCount"};
inline constexpr VarKey<uint64_t> FilesCount{"FilesCount"};
inline constexpr VarKey<uint64_t> DirectoriesCount{"DirectoriesCount"};
inline constexpr VarKey<uint64_t> HardLinkCount{"HardLinkCount"};
inline constexpr VarKey<uint64_t> SymLinkCount{"SymLinkCount"};
inline constexpr VarKey<uint64_t> BlockDeviceCount{"BlockDeviceCount"};
inline constexpr VarKey<uint64_t> CharDeviceCount{"CharDeviceCount"};
inline constexpr VarKey<uint64_t> SocketCount{"SocketCount"};
inline constexpr VarKey<uint64_t> FifoCount{"FifoCount"};
inline constexpr VarKey<uint64_t> JournalSize{"JournalSize"};
inline constexpr VarKey<uint64_t> SafeShrinkSize{"SafeShrinkSize"};
}  // namespace info

}  // namespace fs_keys

// The code of a format refused because the volume's "Size" is 0 or beyond 32 bits of sectors.
inline constexpr uint32_t kFormatSizeOutOfRange = 0x101F40;

class VolumeFileSystem : public FileSystem {
 public:
  // The analysis sets of the resizer: the superblock; what is quick to read; everything.
  enum class Analysis { kInfo = 0x100, kQuick = 0x101, kFull = 0x300 };

  // What is known about the file system, as named properties.
  class State {
   public:
    explicit State(VolumeFileSystem& owner) : owner_(&owner) {}
    virtual ~State() = default;
    virtual NamedVars::VarContainer& FirstView() = 0;
    virtual NamedVars::VarContainer& SecondView() = 0;
    virtual NamedVars::VarContainer& ThirdView() = 0;

   protected:
    VolumeFileSystem& owner() { return *owner_; }

   private:
    VolumeFileSystem* owner_;
  };

  // The volume and its device must outlive the object. Recognises what lies there; an unknown
  // file system keeps the plain state.
  explicit VolumeFileSystem(Volume& volume);
  ~VolumeFileSystem() override;

  // Refuses a volume "Size" of 0 or beyond 2^32 - 1 sectors; throws the property errors of a
  // missing "Size" or a parameter of another type.
  ErrorRef Format(const NamedVars::VarContainer& parameters) override;

  ErrorRef Analyse(Analysis analysis);
  bool IsDone(Analysis analysis) const;
  void ClearDone();

  State& GetState() { return *state_; }
  NamedVars::VarContainer& FirstView() { return state_->FirstView(); }
  NamedVars::VarContainer& SecondView() { return state_->SecondView(); }
  NamedVars::VarContainer& ThirdView() { return state_->ThirdView(); }
  const resizer::PartitionParameters& GetInformation() const { return information_; }

 private:
  Volume* volume_;
  SimpleDisk* device_;
  bool done_[3] = {false, false, false};
  resizer::PartitionParameters information_;
  std::unique_ptr<State> state_;
};

// For FAT16 and FAT32: every view first makes sure that the superblock has been read, and throws
// Fdisk::Error when it cannot be.
class FAT_State : public VolumeFileSystem::State {
 public:
  FAT_State(VolumeFileSystem& owner, const resizer::PartitionParameters& information)
      : State(owner), information_(&information) {}
  NamedVars::VarContainer& FirstView() override { return View(); }
  NamedVars::VarContainer& SecondView() override { return View(); }
  NamedVars::VarContainer& ThirdView() override { return View(); }

 private:
  NamedVars::VarContainer& View();

  const resizer::PartitionParameters* information_;
  NamedVars::VarContainer vars_;
};

// For every other file system: the views are an empty container.
class DummyState : public VolumeFileSystem::State {
 public:
  using State::State;
  NamedVars::VarContainer& FirstView() override { return vars_; }
  NamedVars::VarContainer& SecondView() override { return vars_; }
  NamedVars::VarContainer& ThirdView() override { return vars_; }

 private:
  NamedVars::VarContainer vars_;
};

}  // namespace Fdisk
