// What the engine tells of the partitions in one pending operation.
#pragma once

#include <optional>

#include "engine/core/da_id.h"
#include "imaging/volume/fs_type.h"
#include "operations/model/framework_names.h"

namespace DaProcessor {

struct StepObject {
  uint32_t disk = 0;
  String disk_text;  // The numbers of the disks that hold it.
  bool in_archive = false;
  bool is_volume = false;  // Of a dynamic disk.
  bool uses_device_names = false;

  uint8_t type = 0;
  bool primary = false;
  uint32_t hidden = 0;
  char letter = 0;
  String linux_name;

  uint64_t size_bytes = 0;
  uint64_t cylinder_bytes = 0;
  uint32_t first_cylinder = 0;
  uint32_t last_cylinder = 0;

  resizer::FsType fs = resizer::FsType::kNone;
  uint32_t fat_bits = 16;  // tells FAT12 from FAT16
  String label;
  uint64_t block_bytes = 0;
  uint32_t fats = 0;
  uint32_t inode_bytes = 0;
  uint32_t root_entries = 0;
};

struct StepObjects {
  DaId op_code = DaId::unknown;
  uint32_t parameter = 0;
  StepObject before;
  StepObject after;
  // The second partition that a merge takes, or that a split makes.
  std::optional<StepObject> other;
};

// Of the engine's current pending operation. It moves the selection.
StepObjects ReadStepObjects();

// While it lives, a partition of the attached disks is named by the letter that it gets when the
// program next starts with the same disks: the letter that its volume holds meanwhile may be
// another, where a volume of a later disk held the one that it would get. A run after which the
// program ends, as a script's does, holds one; the window, which goes on with this run's letters,
// none. The naming goes with the run that asked for it.
class NamingByNextStartLetters {
 public:
  NamingByNextStartLetters();
  NamingByNextStartLetters(const NamingByNextStartLetters&) = delete;
  NamingByNextStartLetters& operator=(const NamingByNextStartLetters&) = delete;
  ~NamingByNextStartLetters();

 private:
  bool before_;
};

// Empty for a command without a title.
String StepTitle(const StepObjects& step);
// The rows of rich text that stand below the title.
String StepDetails(StepObjects step);

}  // namespace DaProcessor
