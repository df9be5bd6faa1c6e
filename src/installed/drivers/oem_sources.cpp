// The sources of one driver of a driver disk's txtsetup.oem:
//
//   [Disks]
//   d1 = "Disk 1", \disk1, \            description, tag file, path
//   [Files.scsi.<driver id>]
//   driver = d1, drv.sys, drv           disk id, file name
//
// The OEM file itself comes last, so that it is copied with the driver.

#include "framework/text/format_message.h"
#include "installed/drivers/driver_sources.h"
#include "installed/drivers/inf.h"
#include "installed/drivers/inf_processor.h"
#include "runtime/base/error.h"

namespace ZazedadOzudedur {
namespace {

class DriverSourcesOemImpl final : public DriverSources {
 public:
  size_t GetCount() const override { return records_.size(); }
  const SourceFileRecord* GetSource(size_t index) const override {
    return index < records_.size() ? &records_[index] : nullptr;
  }
  // OEM sources name no platform, so there is nothing to tell records apart by.
  void Merge(const DriverSources&) override {
    throw Common::Error(kInfStopped, "Invalid usage, oem files doesn't specify platform");
  }
  std::unique_ptr<DriverSources> Clone() const override {
    return std::make_unique<DriverSourcesOemImpl>(*this);
  }

  std::vector<SourceFileRecord>& records() { return records_; }

 private:
  std::vector<SourceFileRecord> records_;
};

Processor::String ValueOf(const SectionEntry& entry, size_t index) {
  const std::u16string* value = entry.GetValue(index);
  return value ? Processor::String(*value) : Processor::String();
}

}  // namespace

std::unique_ptr<DriverSources> CreateOemSources(const Inf& oem, std::u16string_view driver_id,
                                                std::u16string_view oem_file_name) {
  const Processor::String list_name =
      Processor::format_message(Processor::String(u"Files.scsi.{0}"), Processor::String(driver_id));
  const std::u16string list_text(list_name.getBuffer(), list_name.length());
  const Section* files = oem.FindSection(list_text);
  if (!files || oem_file_name.empty()) return nullptr;
  const Section* disks = oem.FindSection(u"Disks");
  auto sources = std::make_unique<DriverSourcesOemImpl>();
  for (size_t i = 0; i < files->GetEntryCount(); ++i) {
    const SectionEntry& entry = *files->GetEntry(i);
    const std::u16string* file_name = entry.GetValue(1);
    if (!file_name || file_name->empty()) continue;
    SourceFileRecord record;
    record.file_name = *file_name;
    const std::u16string* disk_id = entry.GetValue(0);
    if (const SectionEntry* disk = disks && disk_id ? disks->FindEntry(*disk_id) : nullptr) {
      record.disk_description = ValueOf(*disk, 0);
      record.disk_tag_file = ValueOf(*disk, 1);
      record.disk_path = ValueOf(*disk, 2);
    }
    sources->records().push_back(std::move(record));
  }
  if (sources->records().empty()) return nullptr;
  SourceFileRecord own;
  own.file_name = Processor::String(oem_file_name);
  sources->records().push_back(std::move(own));
  return sources;
}

}  // namespace ZazedadOzudedur
