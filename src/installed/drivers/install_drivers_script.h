// The script of a driver-injection run: the drivers to force, the driver storages and the search
// options, so that a run can be prepared, stored and carried out later.
//
//   <drivers>
//     <device>                      one package a device, rebuilt from its files when read
//       <folder file_name="drivers">
//         <file file_name="x.inf">BASE64</file>
//         <folder file_name="sub"> ... </folder>
//   <storage_list>
//     <storage_list_entry drv_dir_path="D:\drivers" username="PROTECTED" passwd="PROTECTED"/>
//   <options search_ms_drivers="true" search_removable="true"/>
//
// User names and passwords stand in the framework's protected form, never in clear text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/script/vocabulary.h"
#include "framework/script/xml_script.h"
#include "installed/drivers/driver_model.h"
#include "installed/drivers/driver_storage.h"
#include "installed/drivers/listed_folder.h"
#include "installed/drivers/setup_op.h"

class i_dir;
class rio_dir;

namespace ZazedadOzudedur {

// A folder of the host's temporary folder that only this user can open, removed with everything
// in it when the last holder lets go. Each device of a script is rebuilt in a subfolder of its own.
class ScriptFolder {
 public:
  // Null when no such folder could be made.
  static std::shared_ptr<ScriptFolder> Create();
  ~ScriptFolder();

  rio_dir& Get() { return *folder_; }
  // Records an entry made below, to be removed with the folder.
  void Note(rio_dir& parent, std::u16string_view name, bool folder);

 private:
  ScriptFolder(std::unique_ptr<rio_dir> parent, std::u16string name,
               std::unique_ptr<rio_dir> folder);

  std::unique_ptr<rio_dir> parent_;
  std::u16string name_;
  std::unique_ptr<rio_dir> folder_;
  std::vector<std::pair<std::u16string, bool>> made_;
};

// Rebuilds a "folder" element, with its files and folders, inside `parent`. Null when a name is
// empty, is not a single plain component, or a file or folder cannot be made. What is made is
// noted in `record` when one is given, and the new folder's entries in `listing`.
std::unique_ptr<rio_dir> RebuildFolder(rio_dir& parent, const CvXMLParser::tag& element,
                                       ScriptFolder* record = nullptr,
                                       FolderListing* listing = nullptr);

// True for a name that stays inside its folder: not empty, no separator, drive or "..".
bool IsPlainName(std::u16string_view name);

class InstallDriversScriptBase : public Processor::PairProcessor {
 public:
  Processor::ScriptResult Process(const CvXMLParser::tag& element) override;
  bool Unparse(Processor::XMLScript& writer) override;
  Processor::ScriptResult ProcessPair(const CvXMLParser::tag& element, std::string_view name,
                                      const Processor::String& value) override;

  virtual bool SetDrivers(Processor::AutoRef<DriverList> drivers) = 0;
  virtual Processor::AutoRef<DriverList> GetDrivers() = 0;
  virtual bool SetStorageList(const DriverStorageList& storages) = 0;
  // Replaces the whole option word.
  virtual void SetOptions(uint32_t options) = 0;
  // True when the list is not empty.
  virtual bool GetStorageList(DriverStorageList& storages) = 0;
  virtual uint32_t GetOptions() = 0;
  virtual bool SetDriverCallback(Processor::AutoRef<DriverCallback> callback) = 0;
  virtual Processor::AutoRef<DriverCallback> GetDriverCallback() = 0;

  // The rules of the shared elements, for the vocabularies of the scripts that hold them.
  static std::span<const Processor::ElementRule> Rules();

 protected:
  // The drivers of one rebuilt device folder, or null. The rebuilt files stay while the folder or
  // `keep` is held.
  virtual Processor::AutoRef<DriverList> EnumerateFolder(std::shared_ptr<i_dir> folder,
                                                         std::shared_ptr<ScriptFolder> keep);

 private:
  Processor::ScriptResult ProcessDrivers(const CvXMLParser::tag& element);
  Processor::AutoRef<DriverList> ProcessDevice(const CvXMLParser::tag& device);
  Processor::ScriptResult ProcessStorageList(const CvXMLParser::tag& element);
  Processor::ScriptResult ProcessOptions(const CvXMLParser::tag& element);
  bool UnparseDrivers(Processor::XMLScript& writer);
  bool UnparseStorageList(Processor::XMLScript& writer);
  void UnparseOptions(Processor::XMLScript& writer);

  std::shared_ptr<ScriptFolder> folder_;
  uint32_t next_device_ = 0;
};

}  // namespace ZazedadOzudedur
