#include "operations/commit/step_objects.h"

#include <atomic>

#include "disks/holders/holder.h"
#include "disks/holders/lookups.h"
#include "disks/holders/volume_assignment.h"
#include "engine/core/da_api.h"
#include "framework/text/format_message.h"
#include "operations/model/object_texts.h"

namespace DaProcessor {
namespace {

// Read by the thread that describes the steps, set by the one that starts the run.
std::atomic<bool> next_start_letters = false;

// The letter by which the step names the partition.
char LetterOfObject(bool in_archive) {
  const char letter = GetDriveLetter();
  if (!next_start_letters || in_archive) return letter;
  const uint32_t id = da_api_get(DaId::id);
  const disks::holder* planned = id ? disks::FindHolderByIdInChains(id) : nullptr;
  return planned && planned->IsPartition() ? disks::NextStartLetter(*planned) : letter;
}

String NumberText(uint32_t number) { return Processor::format_message("{0}", number); }

// It leaves another disk selected.
String DiskNumbersText() {
  if (!da_api_get(DaId::id)) return NumberText(da_api_get(DaId::disk_num));
  String text;
  for (const DaLocation& location : da_api_get(DaId::vol_locations).Locations()) {
    da_api_set(DaId::cur_disk, location.disk);
    uint32_t number = da_api_get(DaId::disk_num);
    if (number == 0) number = location.disk_number;
    if (!text.isEmpty()) text += String(", ");
    text += number ? NumberText(number) : String("?");
  }
  return text.isEmpty() ? String("*") : text;
}

void ReadExtent(StepObject& object) {
  const uint64_t sector_size = da_api_get(DaId::sector_size);
  const uint32_t cylinder = (da_api_get(DaId::max_head) + 1) * da_api_get(DaId::max_sect);
  const uint32_t begin = da_api_get(DaId::begin);
  const uint32_t size = da_api_get(DaId::size);
  object.size_bytes = size * sector_size;
  object.cylinder_bytes = cylinder * sector_size;
  object.block_bytes = da_api_get(DaId::block) * sector_size;
  if (cylinder == 0) return;
  object.first_cylinder = begin / cylinder;
  object.last_cylinder = (begin + size - 1) / cylinder;
}

StepObject ReadObject() {
  StepObject object;
  object.disk = da_api_get(DaId::disk);
  da_api_set(DaId::cur_disk, object.disk);
  object.in_archive = da_api_get(DaId::computer_archive) != 0;
  object.is_volume = da_api_get(DaId::easy_vol_disk) != 0;
  object.uses_device_names = UsesDeviceNames();

  object.type = da_api_get(DaId::type).As<uint8_t>();
  object.primary = da_api_get(DaId::primary) != 0;
  object.hidden = da_api_get(DaId::hidden);
  if (const char letter = LetterOfObject(object.in_archive); letter >= 'C') object.letter = letter;
  object.linux_name = ObjectName(NameStyle::kLinux);
  ReadExtent(object);

  object.fs = da_api_get(DaId::fs).As<resizer::FsType>();
  if (object.fs == resizer::FsType::kFat16) object.fat_bits = da_api_get(DaId::fat_type);
  object.label = GetVolumeLabel();
  object.fats = da_api_get(DaId::fats);
  object.inode_bytes = da_api_get(DaId::inode_bytes);
  object.root_entries = da_api_get(DaId::root_entries);
  object.disk_text = DiskNumbersText();
  return object;
}

}  // namespace

StepObjects ReadStepObjects() {
  StepObjects step;
  step.op_code = da_api_get(DaId::op_code).As<DaId>();
  step.parameter = da_api_get(DaId::parameter);

  da_api_set(DaId::op_merge, false);
  da_api_set(DaId::op_part, false);
  step.before = ReadObject();
  da_api_set(DaId::op_part, true);
  step.after = ReadObject();
  da_api_set(DaId::op_merge, true);
  if (da_api_get(DaId::is_partition)) step.other = ReadObject();
  da_api_set(DaId::op_merge, false);
  return step;
}

NamingByNextStartLetters::NamingByNextStartLetters() : before_(next_start_letters.exchange(true)) {}

NamingByNextStartLetters::~NamingByNextStartLetters() { next_start_letters = before_; }

}  // namespace DaProcessor
