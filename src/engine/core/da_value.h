// What da_api_set takes and da_api_get gives. Most values are 32-bit numbers and convert both ways
// by themselves. The others keep their type, so that no number can ever be taken for a pointer:
//
//   UTF-16 text    strid, strid_*, path, merge_dir, file_delete, file_rename, fs_error_text,
//                  resizer_error_text, disk_sysname, vol_sysname, vol_devname
//   8-bit text     disk_model, disk_controller_desc, disk_hw_serial, archive_pit_desc
//   bytes          label (64), sernum (16), archive_pit_uuid (16), ldm_vol_guid (16), disk_bios_*
//   DaHolder       holder
//   DaLocations    vol_locations
//   file_object*   find_dir, vol_unsup_ps
//   SimpleDisk*    disk_object
//   a reader       open_archive, as a unique_ptr or a shared_ptr
//   a builder      backup_prelock (a plain pointer will do), backup_commit
//   Parameters     backup_params
//   anything       op_mark; marks are compared by value
//
// Texts and bytes are copies. Taken as a number, any of these is 1; an absent one is the number 0.
#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "imaging/image/image_builder.h"

class BackupImageReader;

namespace disks {
class EmulationSource;
}

// Names a holder by what it is and where it lies, so it stays good while the model is rebuilt.
// Once the holder is gone, it selects nothing.
struct DaHolder {
  enum class Kind { kFree, kTable, kPartition, kPlanned };

  Kind kind = Kind::kFree;
  uint32_t disk = 0;
  uint32_t id = 0;     // Partitions have one.
  uint32_t begin = 0;  // It tells the others apart.

  bool operator==(const DaHolder&) const = default;
};

// One piece of a volume.
struct DaLocation {
  uint32_t disk = 0;         // As `cur_disk`.
  uint32_t disk_number = 0;  // As `disk_num`.
  uint64_t begin = 0;
  uint64_t size = 0;

  bool operator==(const DaLocation&) const = default;
};
using DaLocations = std::vector<DaLocation>;

template <typename T>
concept DaNumber = std::is_integral_v<T> || std::is_enum_v<T>;

class DaValue {
  using Storage =
      std::variant<uint32_t, std::u16string, std::string, Bytes, DaHolder, DaLocations,
                   file_object*, Fdisk::SimpleDisk*, BackupImageBuilder*,
                   std::shared_ptr<BackupImageBuilder>, std::shared_ptr<BackupImageReader>,
                   std::shared_ptr<disks::EmulationSource>,
                   std::shared_ptr<const BackupImageBuilder::Parameters>>;

 public:
  DaValue() = default;
  template <DaNumber Number>
  DaValue(Number number) : storage_(static_cast<uint32_t>(number)) {}
  template <typename Object>
  requires(!DaNumber<std::remove_cvref_t<Object>> &&
           !std::same_as<std::remove_cvref_t<Object>, DaValue> &&
           std::constructible_from<Storage, Object>) DaValue(Object&& object)
      : storage_(std::forward<Object>(object)) {}
  template <size_t kSize>
  DaValue(const std::array<uint8_t, kSize>& bytes) : storage_(Bytes(bytes.begin(), bytes.end())) {}
  DaValue(std::u16string_view text) : storage_(std::u16string(text)) {}
  DaValue(const Processor::String& text) : DaValue(text.View()) {}
  DaValue(const BackupImageBuilder::Parameters& parameters)
      : storage_(std::make_shared<const BackupImageBuilder::Parameters>(parameters)) {}

  bool IsNumber() const { return Find<uint32_t>() != nullptr; }
  uint32_t Number() const { return IsNumber() ? *Find<uint32_t>() : 1; }
  operator uint32_t() const { return Number(); }
  // da_api_get(DaId::fs).As<resizer::FsType>(), da_api_get(DaId::archive_pit_cur).As<int32_t>()
  template <DaNumber To>
  To As() const {
    return static_cast<To>(Number());
  }

  // Empty or null when the value is of another kind.
  std::u16string Text() const { return Get<std::u16string>(); }
  std::string NarrowText() const { return Get<std::string>(); }
  Bytes Data() const { return Get<Bytes>(); }
  DaLocations Locations() const { return Get<DaLocations>(); }
  Fdisk::SimpleDisk* Device() const { return Get<Fdisk::SimpleDisk*>(); }
  // The bytes, cut or padded with zeros: Array<resizer::LabelBytes>(), Array<resizer::PointId>().
  template <typename ByteArray>
  ByteArray Array() const {
    ByteArray array{};
    const Bytes bytes = Data();
    std::copy_n(bytes.begin(), std::min(bytes.size(), array.size()), array.begin());
    return array;
  }
  template <typename T>
  T Get() const {
    return Find<T>() ? *Find<T>() : T{};
  }
  template <typename T>
  const T* Find() const {
    return std::get_if<T>(&storage_);
  }

  bool operator==(const DaValue& other) const { return storage_ == other.storage_; }
  template <DaNumber Number>
  bool operator==(Number number) const {
    return *this == DaValue(number);
  }

 private:
  Storage storage_;
};
