// Backup places: partitions that hold nothing but archives. The one kind is the Keepvault, which
// has no drive letter and is known by its partition type and its label.
#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "framework/object/browser.h"
#include "operations/model/framework_names.h"
#include "operations/model/keepvault_label.h"
#include "runtime/base/directory.h"

namespace DaProcessor {

struct PlaceSizes {
  uint64_t size_bytes = 0;
  uint64_t free_bytes = 0;
};

class BackupPlace : public Iface<BackupPlace, 0x9D248210, Processor::BrowserItem> {
 public:
  // `partition` is the engine's id. Without `sizes` the engine is asked each time.
  explicit BackupPlace(uint32_t partition, std::optional<PlaceSizes> sizes = {})
      : partition_(partition), sizes_(sizes) {}

  // A clone shares the open directory.
  AutoRef<Processor::BrowserItem> Clone() override;
  Processor::TreeRelation GetRelation(Processor::CompareTree* other) override;

  uint32_t GetPartition() const { return partition_; }
  // Makes the partition the engine's selection.
  void Select() const;
  uint64_t GetSizeBytes() const;
  uint64_t GetFreeBytes() const;
  String GetStrId() const;

  // The partition's root, which then stays open and keeps the partition from being locked. Null
  // while it has no usable file system.
  rio_dir* GetDir();

 private:
  struct PlaceDir {
    std::unique_ptr<rio_dir> root;
  };

  uint32_t partition_;
  std::optional<PlaceSizes> sizes_;
  std::shared_ptr<PlaceDir> directory_ = std::make_shared<PlaceDir>();
};

// Looks at the disks once, when it is first asked; only a new browser sees later changes.
class PlaceBrowser : public Implements<Processor::Browser> {
 public:
  // 0 is the local computer.
  explicit PlaceBrowser(uint32_t computer = 0) : computer_(computer) {}

  bool HasPlaces() { return !GetPlaces().empty(); }
  const std::vector<AutoRef<BackupPlace>>& GetPlaces();
  // Walks a copy of the list. Null when there is no place.
  std::unique_ptr<Iterator> CreatePlaceIterator();

  void AddPlace(uint32_t partition, std::optional<PlaceSizes> sizes = {});
  void RemovePlace(Processor::BrowserItem* item);

 private:
  void ScanPlaces();

  uint32_t computer_;
  bool scanned_ = false;
  std::vector<AutoRef<BackupPlace>> places_;
};

// 0 is the local computer.
AutoRef<BackupPlace> FindKeepvaultPlace(uint32_t computer = 0);
inline bool HasKeepvault(uint32_t computer = 0) {
  return static_cast<bool>(FindKeepvaultPlace(computer));
}

}  // namespace DaProcessor
