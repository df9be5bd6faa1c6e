// The shared objects through which driver enumeration, the operation and the user interface talk
// about drivers: drivers, lists of them, the folders their files come from, and driver storages.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/batch/operation.h"
#include "framework/object/interface.h"
#include "runtime/base/error.h"
#include "runtime/base/string.h"

class i_dir;

namespace ZazedadOzudedur {

class DriverSources;
class DriverList;
class PrivateDriverList;
class DriverCallback;

// A set of folders that a driver's or a list's files come from.
class Sources : public Processor::Iface<Sources, 0x8308d204> {
 public:
  virtual uint32_t GetCount() = 0;
  // Null unless `index` is below the count.
  virtual std::shared_ptr<i_dir> GetFolder(uint32_t index) = 0;
  // Asked by the folders for a file that is not where the driver's INF says.
  virtual void SetDriverCallback(DriverCallback* callback) = 0;
};

class Driver : public Processor::Iface<Driver, 0xa9035472> {
 public:
  virtual Processor::String GetManufacturer() = 0;
  virtual Processor::String GetModel() = 0;
  // The driver itself as a set of one folder: its source files, laid out as its INF says. The
  // callback is kept for them.
  virtual Processor::AutoRef<Sources> GetSources(DriverCallback* callback) = 0;
  // The driver's INF: the identifier by which the INF cache knows it (its checksum), 0 for none,
  // with its file name in `text`.
  virtual uint32_t GetResult(Processor::String& text) = 0;
};

class PrivateDriver : public Processor::Iface<PrivateDriver, 0xa9034aa1, Driver> {
 public:
  virtual DriverSources* GetDriverSources() = 0;
  // The folder that holds the driver's INF.
  virtual std::shared_ptr<i_dir> GetFolder() = 0;
  virtual Processor::String GetText() = 0;
  // The callback set last by GetSources.
  virtual Processor::AutoRef<DriverCallback> GetDriverCallback() = 0;
  // Records the INF, as GetResult gives it.
  virtual void SetResult(uint32_t code, const Processor::String& text) = 0;
};

class DriverList : public Processor::Iface<DriverList, 0xad175604> {
 public:
  virtual uint32_t GetCount() = 0;
  virtual Processor::AutoRef<Driver> GetItem(uint32_t index) = 0;
  // The folders of the drivers' INFs, each once; null when a driver has no folder. Built once and
  // kept, with the first callback, until the list changes.
  virtual Processor::AutoRef<Sources> GetSources(DriverCallback* callback) = 0;
  // Appends the other list's drivers; the list is unchanged when one is not a private driver.
  virtual bool Assign(DriverList* other) = 0;
  virtual bool Add(Driver* driver) = 0;
  virtual bool Remove(Driver* driver) = 0;
};

class PrivateDriverList : public Processor::Iface<PrivateDriverList, 0xad171ab2, DriverList> {
 public:
  virtual PrivateDriverList* AddPrivate(PrivateDriver* driver) = 0;
};

// The user interface's answers to a missing file or driver; null: none.
class DriverCallback : public Processor::Iface<DriverCallback, 0x80135472> {
 public:
  virtual std::shared_ptr<i_dir> LocateFile(const Processor::String& location, Driver* driver,
                                            Processor::String& found_path,
                                            const Processor::String& file_name) = 0;
  virtual std::shared_ptr<i_dir> LocateDriver(const Processor::String& location,
                                              const std::string& device_id) = 0;
};

// A place drivers are taken from: a network share with credentials, or a folder already open.
class DriverStorage : public Processor::Iface<DriverStorage, 0x8b68d204> {
 public:
  virtual bool SetPath(const Processor::String& path) = 0;
  virtual const Processor::String& GetPath() = 0;
  virtual bool SetUserName(const Processor::String& name) = 0;
  virtual const Processor::String& GetUserName() = 0;
  virtual bool SetPassword(const Processor::String& password) = 0;
  virtual const Processor::String& GetPassword() = 0;
  // Owned by the storage; null when it cannot be opened.
  virtual i_dir* Connect() = 0;
};

class InstallResult : public Processor::Iface<InstallResult, 0xa2784589> {
 public:
  // The error of the last install pass.
  virtual ErrorRef GetError() = 0;
};

// InstallDriversOp is declared in install_drivers_op.h.

}  // namespace ZazedadOzudedur
