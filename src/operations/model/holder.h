// The disk model: computers, their disks, and the regions of those, as counted objects over the
// engine. An object remembers only the handles that name it. It reads its values once, when they
// are first needed, and never again: a new object or a clone sees changes.
//
// Every object also answers Processor's TextInterface, IconInterface and ColorInterface, with the
// numbers of view_numbers.h. Like the engine, the model is used by one thread at a time.
#pragma once

#include <cstdint>
#include <set>

#include "framework/object/browser.h"
#include "framework/text/size_format.h"
#include "operations/model/framework_names.h"
#include "operations/model/view_numbers.h"

namespace DaProcessor {

class Holder : public Iface<Holder, 0xA0672864> {
 public:
  // Makes the object the engine's selection. False for a region that is no longer there.
  virtual bool Select() = 0;
  virtual bool IsSelected() = 0;
  // Names the object across runs, in scripts. Empty when it has none.
  virtual String GetStrId() = 0;
  virtual bool IsTypeInSet(const std::set<HolderType>& types) = 0;

  // What the engine's `computer_value` reads: 1 on the local computer, and 3 for a computer that
  // uses Linux device names.
  virtual bool IsKind1() = 0;
  virtual bool IsKind2() = 0;
  virtual bool IsKind3() = 0;
};

// A model object as DaBrowser hands it out.
class BrowserItem : public Iface<BrowserItem, 0x9F658064, Processor::BrowserItem> {
 public:
  virtual bool Select() = 0;
  virtual bool IsSelected() = 0;
  virtual String GetStrId() = 0;
  virtual bool HasChildren() = 0;
  virtual HolderType GetTypeCode() = 0;
};

class Computer : public Iface<Computer, 0xA1278464, Holder> {
 public:
  virtual uint32_t GetHandle() = 0;
};

// The computer in an opened image, at one of its points in time.
class Archive : public Iface<Archive, 0xA8A0C064, Computer> {
 public:
  virtual int32_t GetPitHandle() = 0;
};

class Disk : public Iface<Disk, 0x93159864, Holder> {
 public:
  virtual uint32_t GetHandle() = 0;
  virtual uint32_t GetComputerHandle() = 0;
  // As the user counts, from 1.
  virtual uint32_t GetNumber() = 0;

  virtual uint64_t GetSectorCount() = 0;
  virtual uint32_t GetSectorSize() = 0;
  virtual double GetSizeBytes() = 0;
  virtual SizeUnit GetSizeUnit() = 0;
  // "C:, D:"
  virtual String GetLetters() = 0;

  virtual bool IsArchived() = 0;
  virtual bool IsDynamic() = 0;
  virtual bool IsEasyVolumeDisk() = 0;
  // The disk of easy volumes, where each of them fills a disk without a table.
  virtual bool HoldsOnlyWholeDiskVolumes() = 0;
  // One volume fills it from sector 0, without a table: the disk of easy volumes shows that volume.
  virtual bool IsFilledByOneVolume() = 0;
  virtual bool IsGpt() = 0;
  // Dynamic, or partitioned in a way that is not known at all.
  virtual bool IsNotSupported() = 0;

  // These select the disk and give the engine's answer.
  virtual bool Lock() = 0;
  virtual bool LockPartitionStructure() = 0;
  virtual bool UnlockPartitionStructure() = 0;
  virtual bool FindInterior(uint32_t sector) = 0;
};

// The string id as the engine gives it now; empty when there is none.
String DaGetStrId(Holder& holder);

}  // namespace DaProcessor
