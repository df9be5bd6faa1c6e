// From the paths to move, the table of objects and then their move, one mover at a time. Sources
// whose copies are complete wait in a batch, and go only after a flush of the target.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/merge/movers.h"
#include "engine/merge/object_table.h"
#include "runtime/base/folder_visits.h"

namespace parter_operation {

// Operation states.
namespace operation_state {
inline constexpr uint32_t kReady = 0;
inline constexpr uint32_t kNew = 1;
inline constexpr uint32_t kContentRefused = 2;
inline constexpr uint32_t kTargetFull = 3;
inline constexpr uint32_t kNoRoom = 4;
inline constexpr uint32_t kLockFailed = 5;
inline constexpr uint32_t kAllMoved = 6;
inline constexpr uint32_t kNotAllMoved = 7;
inline constexpr uint32_t kHalfShort = 10;
inline constexpr uint32_t kQuarterShort = 11;
inline constexpr uint32_t kShort = 12;
inline constexpr uint32_t kTargetTooSmall = 13;
inline constexpr uint32_t kGeometryFailed = 15;
inline constexpr uint32_t kChangeRefused = 16;
inline constexpr uint32_t kListingFailed = 17;
}  // namespace operation_state

struct ListFlags {
  bool count_logical_sizes = false;
  bool keep_hard_links = false;
  bool same_file_system = false;
};

// The table, the current mover and the counts of one listing.
class SimpleMoverList {
 public:
  SimpleMoverList(MoveContext& context, const ListFlags& flags, bool target_takes_nodes);

  ObjectTable& table() { return table_; }
  uint64_t listed_total() const { return listed_total_; }
  void AddListed(uint64_t bytes) { listed_total_ += bytes; }

  uint64_t AllocatedTotal();
  uint64_t NeededTotal();
  uint64_t UnfreedTotal();
  uint64_t UnfreedNeededTotal();
  uint64_t DoneBytes() const { return done_ + current_done_; }

  // One step of the move. False when the list has ended, with the state 6 or 7.
  bool Step();
  uint32_t state() const { return state_; }
  // Deletes the sources that wait for a flush of the target. False when the flush failed: then
  // they stay, and count as not moved.
  bool CarryDeletions();
  // Ends the mover that is still at work when the move stops short, as not moved.
  void Abandon();
  // Files whose parts lie on both volumes, for the failure report.
  const std::vector<std::u16string>& split_files() const { return split_files_; }

 private:
  MoverObjectBase* CurrentMover();
  std::unique_ptr<MoverObjectBase> CreateMover(const ObjectEntry& entry);
  std::unique_ptr<MoverObjectBase> CreatePlainMover(const ObjectEntry& entry, ObjectPlace place);
  // Gives a source that stays after its copy was done the read-only bit that the move cleared.
  void RestoreAttributes(const SourceDeletion& source);
  void FinishStep();
  void Release(uint32_t status);

  struct Deletion {
    SourceDeletion source;
    size_t entry;
  };

  MoveContext& context_;
  const ListFlags& flags_;
  const bool target_takes_nodes_;
  ObjectTable table_;
  std::optional<size_t> cursor_;
  std::unique_ptr<MoverObjectBase> mover_;
  uint32_t mover_state_ = 0;
  bool goes_on_ = true;
  uint32_t state_ = operation_state::kReady;
  uint64_t done_ = 0;
  uint64_t current_done_ = 0;
  uint64_t listed_total_ = 0;
  std::map<uint64_t, std::u16string> first_links_;  // by file id: where its first link went
  std::vector<Deletion> deletions_;
  uint64_t deletion_bytes_ = 0;
  std::vector<std::u16string> split_files_;
};

// The list base of a merge or split: Start lists the objects, Step moves them.
class MoverListImpl : public Mover {
 public:
  MoverListImpl(Mounter& source, Mounter& target);

  double GetWeight() const override { return 3.0; }
  void SetWeight(double) override {}
  bool Start() override;
  bool Step() override;
  // In 512-byte units.
  uint64_t GetTotal() const override;
  uint64_t GetDone() const override;

  void AddPath(std::u16string path) { paths_.push_back(std::move(path)); }
  void AddExcludedName(std::u16string name) { excluded_.push_back(std::move(name)); }
  uint32_t GetState() const { return state_; }
  virtual bool MovesWholeVolume() const { return false; }
  void SetTargetPath(std::u16string path) { target_path_ = std::move(path); }
  void CreateObjectList();

 protected:
  SimpleMoverList* list() { return list_.get(); }
  // Lists the root folder of the source once more: true when nothing but the excluded names is
  // left in it.
  bool SourceRootIsEmpty();

  uint32_t state_ = operation_state::kNew;
  Mounter& source_mounter_;
  Mounter& target_mounter_;
  ListFlags flags_;
  CopyBuffers buffers_;
  MoveContext context_;
  bool target_takes_nodes_ = false;
  // Root entries of the source's own file system that never move, beside the usual ones.
  std::vector<std::u16string> own_root_names_;

 private:
  bool ListWholeVolume();
  bool ListGivenPath(std::u16string path);
  // `folder` ends with the separator, or is empty for the root.
  // Whether the listing may go into the folder: one that it has been in already may not.
  bool Enter(rio_dir& folder);
  bool ListFolder(rio_dir& directory, const std::u16string& folder,
                  const std::u16string& target_folder, int depth);
  void AddObject(rio_dir& directory, i_dir::iterator& entry, const std::u16string& folder,
                 const std::u16string& name, const std::u16string& target_folder);
  bool IsExcluded(const std::u16string& path) const;

  std::unique_ptr<SimpleMoverList> list_;
  std::vector<std::u16string> paths_;
  std::vector<std::u16string> excluded_;
  // The folders that the listing has gone into, each once.
  FolderVisits visits_;
  std::u16string target_path_;
  bool plain_source_ = true;
};

}  // namespace parter_operation
