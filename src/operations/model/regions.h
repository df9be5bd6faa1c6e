// The regions into which a disk of the model is divided.
#pragma once

#include "imaging/volume/fs_type.h"
#include "operations/model/holder.h"

namespace DaProcessor {

class DiskSpace : public Iface<DiskSpace, 0xA3289864, Holder> {
 public:
  virtual uint32_t GetDiskHandle() = 0;
  virtual uint32_t GetBegin() = 0;
  virtual uint32_t GetSectorCount() = 0;
  virtual uint32_t GetSectorSize() = 0;
  virtual double GetSizeBytes() = 0;
  // The partition type that makes the disk unsupported, or 0.
  virtual uint8_t GetUnsupportedType() = 0;
  virtual bool IsReadWrite() = 0;
};

class FreeSpace : public Iface<FreeSpace, 0xA3289064, DiskSpace> {};
class Table : public Iface<Table, 0x9C01D864, DiskSpace> {};
class MBR : public Iface<MBR, 0xA1003C64, DiskSpace> {};
class UnknownDiskSpace : public Iface<UnknownDiskSpace, 0xA2665C64, DiskSpace> {};

// A primary or logical partition, or a volume of a dynamic disk.
class Partition : public Iface<Partition, 0x99684864, DiskSpace> {
 public:
  // The engine's `id`, `current` and `number`.
  virtual uint32_t GetId() = 0;
  virtual uint32_t GetCurrent() = 0;
  virtual uint32_t GetNumber() = 0;

  virtual uint8_t GetType() = 0;
  virtual bool IsPrimary() = 0;
  virtual bool IsEasyVolume() = 0;
  virtual bool IsActive() = 0;
  virtual bool IsHidden() = 0;
  // Judged by the type alone.
  virtual bool IsKeepvault() = 0;

  // 'A' to 'Z', or 0. The last two are the letters under those values of `sort_letters`.
  virtual char GetLetter() = 0;
  virtual char GetMethod2Letter() = 0;
  virtual char GetMethod3Letter() = 0;
  virtual bool CanSetLetter() = 0;
  virtual bool CanMount() = 0;
  virtual const String& GetPath() = 0;

  virtual resizer::FsType GetFileSystem() = 0;
  virtual const String& GetLabel() = 0;
  // An error code, or 0.
  virtual uint32_t GetFsError() = 0;
  // An error other than a file system of a kind or version that is imaged sector by sector as it
  // is: such a volume may be perfectly sound.
  virtual bool IsDamaged() = 0;
  virtual bool GetFormatFlag() = 0;
  virtual bool IsFreeKnown() = 0;
  virtual uint32_t GetFreeSectors() = 0;
  virtual double GetFreeBytes() = 0;
  // It can hold files, has no error, and if it is FAT lies in a partition of that type.
  virtual bool IsFileSystemUsable() = 0;
  // The engine's `unusable_fs`.
  virtual bool IsFileSystemUnusable() = 0;

  // False unless the partition is selected.
  virtual bool CanBrowseFiles() = 0;
  // Selects the partition.
  virtual bool LockVolume() = 0;
};

}  // namespace DaProcessor
