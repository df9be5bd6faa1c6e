// What the engine knows about a partition: the analysis of what lies on the disk or in the archive,
// and on top of it what the plan will make of that.
#pragma once

#include <array>
#include <memory>
#include <optional>

#include "disks/holders/holder.h"
#include "engine/core/da_value.h"
#include "imaging/volume/partition_parameters.h"

namespace engine {

// One file system as it is now. Analyses outlive the holders, so an undo reads nothing again.
struct FsAnalysis {
  enum class Depth { kUnread, kSuperblock, kQuick, kChecked };

  resizer::PartitionParameters information;
  Depth depth = Depth::kUnread;
  bool reported = false;  // The error hook has heard of its damage.
  uint8_t partition_type = 0;

  // In an archive: the computer's handle and the item.
  uint32_t archive = 0;
  uint32_t item = 0;
  // On a disk: whose write counter `information.change_stamp` is.
  std::weak_ptr<disks::vol_handler> volume;
};

// A holder's properties at one moment.
struct HolderFacts {
  static HolderFacts Of(const disks::holder& item);

  uint64_t end() const { return uint64_t{begin} + size; }

  uint32_t id = 0;
  uint32_t disk = 0;
  uint32_t begin = 0;
  uint32_t size = 0;
  uint32_t table_sector = 0;  // Of the table that holds its entry.
  uint8_t index = 0;
  uint8_t type = 0;
  bool type_present = false;
  bool primary = false;
  bool active = false;
  bool easy_volume = false;
  disks::EntryHiding hiding = disks::EntryHiding::kVisible;
  char assigned_letter = 0;
  std::array<char, disks::kLetterSchemes + 1> letters{};
  std::array<disks::LetterFlag, disks::kLetterSchemes + 1> letter_flags{};
  std::array<uint32_t, disks::kNumberSchemes> numbers{};
  DaLocations locations;
};

class virt_fs : public disks::user_holder_data {
 public:
  std::unique_ptr<user_holder_data> Clone() const override;
  Bytes SerialNumber() const override;
  bool IsFat12() const override;

  // The file system as the plan leaves it, on a partition at that place.
  resizer::PartitionParameters Information(uint32_t begin, uint32_t size) const;
  bool InArchive() const { return analysis && analysis->archive != 0; }

  // Where the contents come from; null for a partition that is yet to be formatted.
  std::shared_ptr<FsAnalysis> analysis;
  // Set once the plan lays the file system out anew.
  std::optional<resizer::PartitionParameters> planned;
  std::optional<resizer::LabelBytes> planned_label;
  HolderFacts original;  // The holder of the contents before the plan.

  uint32_t user_value = 0;
  std::u16string merge_dir;
  bool unusable = false;      // A failed step has left it half rewritten.
  bool moving_files = false;  // A planned merge or split moves files into or out of it.
  bool advanced_boot = false;
  bool big_end = false;
  bool large_clusters = false;
  bool no_fit = false;
};

// Null for anything but a partition.
virt_fs* FsOf(const disks::holder& item);

// A holder together with its file system, kept while the model moves on.
struct Region : HolderFacts {
  static Region Of(const disks::holder& item);
  static Region OfDisk(const disks::stddisk& disk);

  resizer::PartitionParameters Information() const { return fs.Information(begin, size); }

  virt_fs fs;
};

}  // namespace engine
