// Where the files of one driver come from: a record per file with the source disk that holds it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/base/string.h"

class i_dir;

namespace ZazedadOzudedur {

class Inf;
class Section;

struct SourceFileRecord {
  Processor::String file_name;
  uint32_t word0 = 0;  // the file's size in bytes, low and high half; 0 when not known
  uint32_t word1 = 0;
  Processor::String sub_folder;  // below the source disk; never leaves it
  Processor::String disk_description;
  Processor::String disk_tag_file;
  Processor::String disk_path;
  // The platform suffix of the section that listed the file; empty when undecorated.
  Processor::String platform;
};

class DriverSources {
 public:
  virtual ~DriverSources() = default;
  virtual size_t GetCount() const = 0;
  // Null unless `index` is below the count.
  virtual const SourceFileRecord* GetSource(size_t index) const = 0;
  // Appends the other set's records that are not present yet. A set that cannot merge throws.
  virtual void Merge(const DriverSources& other) = 0;
  virtual std::unique_ptr<DriverSources> Clone() const = 0;
  // The names of files that the lists name but that would act as paths, as "..\\x.sys": no record
  // stands for them.
  virtual std::vector<std::u16string> GetRefusedNames() const { return {}; }
};

// The sources of one driver of a txtsetup.oem: the files of "Files.scsi.<driver id>" and the OEM
// file itself. Null when no file is listed.
std::unique_ptr<DriverSources> CreateOemSources(const Inf& oem, std::u16string_view driver_id,
                                                std::u16string_view oem_file_name);

// The sources of one install section of an INF, from its own and its layout INF's
// "SourceDisksNames" and "SourceDisksFiles". Null on failure, with a reason in `text` when given.
std::unique_ptr<DriverSources> CreateDriverSources(i_dir& source_folder, const Inf* layout,
                                                   const Section& install,
                                                   std::u16string* text = nullptr);
// The same for a driver package: the INF file itself and its catalog lead the list. An INF whose
// lists cannot be used throws Common::Error 0x1D019A.
std::unique_ptr<DriverSources> CreateDriverSources(i_dir& source_folder, const Inf* layout,
                                                   const Section& install,
                                                   std::u16string_view inf_file_name);

// The size of a record, which its two words hold.
inline uint64_t SourceFileSize(const SourceFileRecord& record) {
  return uint64_t{record.word1} << 32 | record.word0;
}

}  // namespace ZazedadOzudedur
