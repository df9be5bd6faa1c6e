// The operation context: one resize, move, copy, format or creation of a partition while its
// parameters are being chosen. Each parameter computes the layout anew.
#pragma once

#include <optional>

#include "engine/core/da_id.h"
#include "engine/core/selection.h"
#include "engine/core/virt_fs.h"
#include "imaging/volume/format_parameters.h"

namespace engine {

// What the caller has asked for. A begin or size of 0 leaves the choice to the engine.
struct Wishes {
  uint32_t disk = 0;
  uint32_t begin = 0;
  uint32_t size = 0;
  bool primary = true;
  bool active = false;
  disks::EntryHiding hiding = disks::EntryHiding::kVisible;
  std::optional<uint8_t> index;
  std::optional<uint8_t> type;
  std::optional<char> letter;

  bool operator==(const Wishes&) const = default;
};

struct FreeRegion {
  uint64_t end() const { return uint64_t{begin} + size; }
  bool LeavesNoChoice() const { return !takes_primary || !takes_logical; }

  uint32_t begin = 0;
  uint32_t size = 0;
  bool takes_primary = false;
  bool takes_logical = false;
};

// Like full_begin and full_size, these count the track of the partition's table as its own.
struct SizeLimits {
  uint32_t minimum = 0;
  uint32_t maximum = 0;
};

struct Placement {
  uint32_t full_begin() const { return begin - table_gap; }
  uint32_t full_size() const { return size + table_gap; }

  uint32_t begin = 0;
  uint32_t size = 0;
  uint32_t table_gap = 0;
  bool keeps_entry = false;  // It takes over an existing entry with its extent.
};

// The computation fills these in order, as far as it gets.
struct Layout {
  std::optional<FreeRegion> free;
  std::optional<SizeLimits> limits;
  std::optional<Placement> placement;
  // Of a merge of NTFS volumes: the one with the larger clusters, converted to the smaller ones.
  std::optional<Region> converted;
  std::optional<Region> result;
};

struct OpContext {
  // Whether the result takes the place of the source.
  bool InPlace() const { return kind == DaId::context || kind == DaId::format; }
  // Whether the result gets a new file system.
  bool Formats() const { return kind != DaId::context && kind != DaId::copy; }
  DaId OperationKind() const { return undelete ? DaId::undelete : kind; }
  bool IsFilled() const { return layout.result.has_value(); }
  // The partition whose extent is wanted unless the caller says otherwise.
  const Region* Replaced() const;
  // The partitions that give way to the result.
  std::vector<uint32_t> VacatedIds() const;
  // Whether any sector of the contents is written.
  bool WritesContents() const;
  bool ChangesAnything() const;

  // 0 for a trial of a new partition.
  uint32_t ResultId() const;
  bool IsSelected(const Selection& selection) const;
  // Whether parameters and edits are meant for this context.
  bool Takes(const Selection& selection) const;
  void Select(Selection& selection) const;

  DaId kind = DaId::context;  // Or copy, copy_create, create, format.
  uint32_t id = 0;
  uint32_t serial = 0;  // Of the command that opened it.
  std::optional<Region> source;
  std::optional<Region> target;   // It is overwritten.
  std::optional<Region> partner;  // It is merged into the result,
  bool partner_stays = false;     // and deleted unless this is set.

  Wishes wishes;
  Wishes wishes_before_target;
  resizer::FormatParameters format;
  bool clone = false;
  bool big_end = false;  // The partition may be much larger than its file system.
  bool undelete = false;

  Layout layout;
  DaError error = DaError::kNone;  // Why it is not filled.

  bool flushed = false;  // By a flush under `tmp`; the history gets that before its next command.
  bool rebuilt = false;  // A replay left it open, so the caller may not know of it.
};

// Fills in the layout, or the error. The model ends up as it was.
void ComputeLayout(OpContext& context);

// The parameters that turn an NTFS volume into `converted`.
resizer::FormatParameters ConversionParameters(uint32_t block_size);

}  // namespace engine
