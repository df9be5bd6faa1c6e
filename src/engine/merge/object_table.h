// Every object that a merge or split will move: one entry for each file, folder, link or device,
// with the counts and byte totals that the free-space test and the report need, the grouping of
// hard links, and the order of the move. Folder paths are kept once each, by the path itself.
//
// Moving order: compressed objects, the others, hard links, folders. The list adds a folder after
// its contents, so folders move after everything else.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/base/directory.h"

namespace parter_operation {

// Object types.
namespace object_type {
inline constexpr uint32_t kFile = 0x01;
inline constexpr uint32_t kCharacterDevice = 0x02;
inline constexpr uint32_t kBlockDevice = 0x04;
inline constexpr uint32_t kOther = 0x08;  // FIFOs, sockets and what no kind describes
inline constexpr uint32_t kLink = 0x10;   // symbolic links and reparse points
inline constexpr uint32_t kFolder = 0x80;
}  // namespace object_type

// Object flags.
namespace object_flag {
inline constexpr uint32_t kUnreadable = 0x01;
inline constexpr uint32_t kListed = 0x20;
inline constexpr uint32_t kSparse = 0x200;
inline constexpr uint32_t kCompressed = 0x800;
inline constexpr uint32_t kEncrypted = 0x4000;
}  // namespace object_flag

// Entry status.
namespace entry_status {
inline constexpr uint32_t kListed = 0;
inline constexpr uint32_t kMoved = 1;
inline constexpr uint32_t kFailed = 4;
inline constexpr uint32_t kLinkFailed = 5;
inline constexpr uint32_t kNoMover = 6;
inline constexpr uint32_t kNoRoom = 7;
inline constexpr uint32_t kSourceMissing = 8;
inline constexpr uint32_t kTargetFailed = 9;
inline constexpr uint32_t kMoving = 11;
}  // namespace entry_status

struct ObjectRecord {
  uint64_t needed = 0;     // bytes on the target
  uint64_t allocated = 0;  // bytes on the source
  uint64_t file_id = 0;    // 0 when the file system has none
  uint32_t links = 0;
  uint32_t type = object_type::kFile;
  uint32_t flags = 0;
  EntryKind kind = EntryKind::kFile;
};

struct ObjectEntry {
  uint32_t source_folder = 0;  // path indexes
  uint32_t target_folder = 0;
  std::u16string name;
  ObjectRecord record;
  uint32_t status = entry_status::kListed;

  // A folder's link count tells of its subfolders, not of other names.
  bool HasSeveralNames() const { return record.type != object_type::kFolder && record.links != 1; }
  bool IsHardLink() const { return HasSeveralNames() && record.file_id != 0; }
};

// The five ways of adding sizes up.
struct SizeSums {
  uint64_t all = 0;
  uint64_t not_hard_links = 0;
  uint64_t hard_linked_once = 0;  // each hard-linked file once
  uint64_t multi_link_without_id = 0;
  uint64_t linked_outside = 0;  // hard-linked files that keep links outside the table
};

class ObjectTable;

// A filtered view of the table, in moving order, for the user's report.
class ObjectsList {
 public:
  virtual ~ObjectsList() = default;
  // Files and folders need a matching type and a matching flag; devices, other objects and links
  // need only their type. The high half of the mask holds types, the low half flags.
  virtual void SetFilter(uint32_t mask) = 0;
  virtual uint32_t Count() const = 0;
  virtual std::u16string GetFolder(uint32_t index) const = 0;
  virtual std::u16string GetName(uint32_t index) const = 0;
  virtual std::u16string GetPath(uint32_t index) const = 0;
  virtual uint32_t GetFlags(uint32_t index) const = 0;
};

class MoverContainerObjectsList final : public ObjectsList {
 public:
  explicit MoverContainerObjectsList(const ObjectTable& table) : table_(table) {}

  void SetFilter(uint32_t mask) override;
  uint32_t Count() const override { return selected_.size(); }
  std::u16string GetFolder(uint32_t index) const override;
  std::u16string GetName(uint32_t index) const override;
  std::u16string GetPath(uint32_t index) const override;
  uint32_t GetFlags(uint32_t index) const override;

 private:
  const ObjectTable& table_;
  uint32_t mask_ = 0;
  std::vector<uint32_t> selected_;
};

class ObjectTable {
 public:
  ObjectTable() = default;
  ObjectTable(const ObjectTable&) = delete;
  ObjectTable& operator=(const ObjectTable&) = delete;

  void Add(const ObjectRecord& record, std::u16string_view source_folder, std::u16string_view name,
           std::u16string_view target_folder, uint32_t result);

  uint32_t PathIndex(std::u16string_view path);
  const std::u16string& Path(uint32_t index) const { return paths_[index]; }

  // In moving order.
  size_t size() const { return entry_count_; }
  ObjectEntry& At(size_t index);
  const ObjectEntry& At(size_t index) const;

  // The next entry, from the cursor on, that is listed or being moved; the cursor stays on it.
  std::optional<size_t> NextSelectable();
  void SetStatus(size_t index, uint32_t status);

  const SizeSums& allocated() { return Sums().first; }
  const SizeSums& needed() { return Sums().second; }

  uint32_t sparse_count() const { return sparse_count_; }
  uint32_t link_count() const { return link_count_; }
  uint32_t encrypted_count() const { return encrypted_count_; }
  uint32_t compressed_count() const { return compressed_count_; }
  uint32_t unreadable_count() const { return unreadable_count_; }
  uint32_t problem_count() const { return problem_count_; }
  uint32_t finished_count() const { return finished_count_; }

  ObjectsList& View();

 private:
  static bool IsProblem(uint32_t status) { return status >= 2 && status <= 10; }
  static bool IsFinished(uint32_t status) {
    return status == entry_status::kMoved || (status >= 3 && status <= 9);
  }
  std::pair<const SizeSums&, const SizeSums&> Sums();
  void RecomputeHardLinkSums();

  struct LinkCount {
    uint32_t seen = 0;
    uint32_t links = 0;
  };

  std::map<uint64_t, LinkCount> hard_link_map_;
  std::map<std::u16string, uint32_t, std::less<>> path_map_;
  std::vector<std::u16string> paths_;
  // The four groups, in moving order.
  std::array<std::vector<ObjectEntry>, 4> groups_;
  uint32_t sparse_count_ = 0;
  uint32_t link_count_ = 0;
  uint32_t encrypted_count_ = 0;
  uint32_t compressed_count_ = 0;
  uint32_t unreadable_count_ = 0;
  bool dirty_ = false;
  uint32_t problem_count_ = 0;
  uint32_t finished_count_ = 0;
  size_t entry_count_ = 0;
  SizeSums allocated_;
  SizeSums needed_;
  size_t cursor_ = 0;
  std::unique_ptr<MoverContainerObjectsList> view_;
};

}  // namespace parter_operation
