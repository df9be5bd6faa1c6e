// The md superblocks that mark the members of a Linux software-RAID array. Version 0.90 is 4096
// bytes near the end of the member:
//
//   word 0 magic | 1, 2 version 0.90 | 5, 13-15 array UUID | 7 level | 8 used size in KiB |
//   10 raid disks | 38 checksum | 39, 40 events | 64 layout | 65 chunk bytes |
//   128 + 32n descriptor of device n (27 of them) | 992 descriptor of this device
//
// A descriptor holds the device number (+0), its role (+12) and its state bits (+16). Version 1.x
// is a 256-byte head and a role of 2 bytes per device, at one of three places:
//
//   0 magic | 4 major 1 | 8 features | 16 UUID | 72 level | 76 layout | 80 used size |
//   88 chunk sectors | 92 raid disks | 128 data offset | 136 data size | 160 device number |
//   200 events | 216 checksum | 220 devices in the role table | 256 roles
//
// A role is the device's position in the layout, 0xFFFF for a spare or 0xFFFE for a faulty one.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "runtime/base/bytes.h"
#include "runtime/base/simple_disk.h"
#include "runtime/utilities/uuid.h"

namespace Fdisk::MD {

inline constexpr uint32_t kMagic = 0xA92B4EFC;
inline constexpr size_t kImageSize = 4096;
inline constexpr uint32_t kMaxDevices90 = 27;
inline constexpr uint32_t kMaxDevices1 = 1920;  // 256 + 2 * 1920 = 4096.
inline constexpr uint16_t kRoleSpare = 0xFFFF;
inline constexpr uint16_t kRoleFaulty = 0xFFFE;

uint32_t Super90Checksum(ConstByteSpan bytes, uint32_t initial);
uint16_t CsumFold(uint32_t sum);
bool Super90ChecksumValid(ConstByteSpan image);
uint32_t Super1Checksum(ConstByteSpan image);
bool Super1ChecksumValid(ConstByteSpan image);

class MDSuper90Wrapper;
class MDSuper1Wrapper;

// One superblock image, empty until Load accepts one.
class MDSuperWrapper {
 public:
  virtual ~MDSuperWrapper() = default;

  virtual bool Matches(const MDSuperWrapper& other) const = 0;
  virtual bool MatchWith90(const MDSuper90Wrapper&) const { return false; }
  virtual bool MatchWith1(const MDSuper1Wrapper&) const { return false; }
  virtual size_t GetImageSize() const = 0;
  virtual std::unique_ptr<MDSuperWrapper> Clone() const = 0;
  // Sectors of member data, from GetDataOffset on.
  virtual uint64_t GetSize() const = 0;
  virtual uint64_t GetDataOffset() const = 0;
  virtual Uuid GetUuid() const = 0;
  virtual int32_t GetLevel() const = 0;
  virtual uint32_t GetRaidDisks() const = 0;
  // The member's position in the layout; none for a spare, a faulty or a removed member.
  virtual std::optional<uint32_t> GetRaidDisk() const = 0;
  virtual uint32_t GetLayout() const = 0;
  virtual uint32_t GetNumber() const = 0;
  virtual uint32_t GetChunkSize() const = 0;  // Bytes.
  virtual uint64_t GetEvents() const = 0;
  virtual bool Load(ConstByteSpan buffer) = 0;
};

class MDSuper90Wrapper : public MDSuperWrapper {
 public:
  bool Matches(const MDSuperWrapper& other) const override { return other.MatchWith90(*this); }
  bool MatchWith90(const MDSuper90Wrapper& other) const override;
  size_t GetImageSize() const override { return kImageSize; }
  std::unique_ptr<MDSuperWrapper> Clone() const override;
  uint64_t GetSize() const override { return uint64_t{Word(8)} * 2; }
  uint64_t GetDataOffset() const override { return 0; }
  Uuid GetUuid() const override;
  int32_t GetLevel() const override { return static_cast<int32_t>(Word(7)); }
  uint32_t GetRaidDisks() const override { return Word(10); }
  std::optional<uint32_t> GetRaidDisk() const override;
  uint32_t GetLayout() const override { return Word(64); }
  uint32_t GetNumber() const override { return Word(992); }
  uint32_t GetState() const { return Word(992 + 4); }
  uint32_t GetChunkSize() const override { return Word(65); }
  uint64_t GetEvents() const override { return uint64_t{Word(40)} << 32 | Word(39); }
  bool Load(ConstByteSpan buffer) override;

 private:
  uint32_t Word(size_t index) const;

  Bytes image_ = Bytes(kImageSize);
};

class MDSuper1Wrapper : public MDSuperWrapper {
 public:
  bool Matches(const MDSuperWrapper& other) const override { return other.MatchWith1(*this); }
  bool MatchWith1(const MDSuper1Wrapper& other) const override;
  size_t GetImageSize() const override { return 256; }
  std::unique_ptr<MDSuperWrapper> Clone() const override;
  uint64_t GetSize() const override { return Field<le64>(80); }
  uint64_t GetDataOffset() const override { return Field<le64>(128); }
  uint64_t GetDataSize() const { return Field<le64>(136); }
  Uuid GetUuid() const override;
  int32_t GetLevel() const override { return static_cast<int32_t>(Field<le32>(72).value()); }
  uint32_t GetRaidDisks() const override { return Field<le32>(92); }
  std::optional<uint32_t> GetRaidDisk() const override;
  uint32_t GetLayout() const override { return Field<le32>(76); }
  uint32_t GetNumber() const override { return Field<le32>(160); }
  uint32_t GetChunkSize() const override { return Field<le32>(88) * 512; }
  uint64_t GetEvents() const override { return Field<le64>(200); }
  bool Load(ConstByteSpan buffer) override;

 private:
  template <typename T>
  T Field(size_t offset) const;

  Bytes image_ = Bytes(256);
};

// Where a version keeps its superblock on a member; none when the member is too small for it.
class MDSuperPlaceWrapper {
 public:
  virtual ~MDSuperPlaceWrapper() = default;
  virtual std::optional<uint64_t> GetPlace(const SimpleDisk& member) const = 0;
  virtual std::unique_ptr<MDSuperPlaceWrapper> Clone() const = 0;
};

template <int kVersion>
class MDSuperPlaceWrapperOf : public MDSuperPlaceWrapper {
 public:
  std::optional<uint64_t> GetPlace(const SimpleDisk& member) const override;
  std::unique_ptr<MDSuperPlaceWrapper> Clone() const override {
    return std::make_unique<MDSuperPlaceWrapperOf>();
  }
};
using MDSuperPlace90Wrapper = MDSuperPlaceWrapperOf<90>;
using MDSuperPlace100Wrapper = MDSuperPlaceWrapperOf<100>;
using MDSuperPlace110Wrapper = MDSuperPlaceWrapperOf<110>;
using MDSuperPlace120Wrapper = MDSuperPlaceWrapperOf<120>;

// One partition of type 0xFD as a possible member.
struct MemberPortion {
  uint32_t portion_id = 0;
  uint32_t disk_id = 0;
  uint64_t start = 0;
  uint64_t size = 0;
  SimpleDisk* disk = nullptr;  // The partition's device; not owned.
};

// A member read as one superblock version.
class MDCandidateDisk {
 public:
  MDCandidateDisk(std::unique_ptr<MDSuperWrapper> super, std::unique_ptr<MDSuperPlaceWrapper> place,
                  const MemberPortion& member)
      : super_(std::move(super)), place_(std::move(place)), member_(member) {}
  MDCandidateDisk(const MDCandidateDisk& other)
      : super_(other.super_->Clone()), place_(other.place_->Clone()), member_(other.member_) {}
  MDCandidateDisk& operator=(const MDCandidateDisk& other) {
    if (this != &other) *this = MDCandidateDisk(other);
    return *this;
  }
  MDCandidateDisk(MDCandidateDisk&&) = default;
  MDCandidateDisk& operator=(MDCandidateDisk&&) = default;

  const MDSuperWrapper& super() const { return *super_; }
  MDSuperWrapper& super() { return *super_; }
  const MDSuperPlaceWrapper& place() const { return *place_; }
  const MemberPortion& member() const { return member_; }

 private:
  std::unique_ptr<MDSuperWrapper> super_;
  std::unique_ptr<MDSuperPlaceWrapper> place_;
  MemberPortion member_;
};

class MDCandidateDiskFactory {
 public:
  virtual ~MDCandidateDiskFactory() = default;
  virtual MDCandidateDisk Create(const MemberPortion& member) const = 0;
};

template <typename Super, typename Place>
class MDCandidateDiskFactoryTemplate : public MDCandidateDiskFactory {
 public:
  MDCandidateDisk Create(const MemberPortion& member) const override {
    return MDCandidateDisk(std::make_unique<Super>(), std::make_unique<Place>(), member);
  }
};

// The four versions in the order they are tried: 0.90, 1.0, 1.1, 1.2.
const std::array<const MDCandidateDiskFactory*, 4>& CandidateFactories();

// Reads the candidate's superblock at its place and loads it.
bool Probe(MDCandidateDisk& candidate);

}  // namespace Fdisk::MD
