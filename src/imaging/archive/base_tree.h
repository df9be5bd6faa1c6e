// The item tree of the point that a new one is compared with. It is read from the archive once,
// in one pass, and kept deflated folder by folder, so that a walk can take the items of one folder
// as it enters it and a large tree never stands whole in memory.
//
//   folder:  child ...
//   child:   le32 folder of its children, or kNoFolder | the item's fields
//
// This is a form of the running backup's alone; it is never stored.
#pragma once

#include <functional>
#include <memory>
#include <unordered_map>

#include "imaging/archive/header.h"
#include "imaging/archive/packed_bytes.h"
#include "imaging/archive/tree_walk.h"

namespace Archive {

class BaseTree {
 public:
  using FolderId = uint32_t;
  static constexpr FolderId kNoFolder = UINT32_MAX;
  // A run of a folder's records in the bytes.
  struct Extent {
    uint64_t start;
    uint64_t length;
  };

  // Reads the point's tree. Throws what is wrong with the archive.
  static std::unique_ptr<const BaseTree> Read(ri_file& archive, const PitRecord& record);
  // For a tree that is in memory already.
  static std::unique_ptr<const BaseTree> Of(const Slot& tree);

  FolderId root() const { return root_; }
  uint64_t HeldBytes() const;
  // The sizes of all items below the folder that exist, as `Slot::TotalSize` counts them.
  uint64_t TotalSize(FolderId folder) const;

  // Makes a tree from the bottom up, so that only the folders on the way to the one at hand stand
  // in memory: a folder is added once the folders below its items are.
  class Maker {
   public:
    Maker();
    ~Maker();

    // The items of a folder that is not added yet. Those of a large one go to the tree as they
    // come, between the folders below them, so that it never stands whole in memory.
    class Folder {
     private:
      friend class Maker;
      ByteWriter bytes_;
      uint64_t total_size_ = 0;
      std::vector<Extent> extents_;  // Of what went to the tree.
    };
    // `below` is the folder of the item's children, added before, or kNoFolder.
    void Add(Folder& folder, FolderId below, const ItemFields& item);
    // Answers kNoFolder for a folder without items, as the stored tree has it.
    FolderId AddFolder(Folder& folder);
    // Adds what lies below `slot`, as it is.
    FolderId Copy(const Slot& slot);
    // The tree whose root is `root`. The maker is done with.
    std::unique_ptr<const BaseTree> Finish(FolderId root);

   private:
    void Spill(Folder& folder);

    std::unique_ptr<BaseTree> tree_;
  };

  // Reads the tree's folders one at a time. Each walk has one of its own.
  class FolderReader {
   public:
    explicit FolderReader(const BaseTree& tree) : tree_(tree), cursor_(tree.bytes_) {}

    // Adds the items of `folder` to `slot` as they were stored, each with all that lies below it
    // unless it is a folder, such as a split file's chunks. Answers the folder below each added
    // item, or kNoFolder where nothing lies below it or it was read along.
    std::vector<FolderId> Read(FolderId folder, Slot& slot);
    // Hands the items of `folder` to `visit` one at a time, as Read would add them, with the
    // folder below each, so that no more of a large folder stands unpacked than one item. `visit`
    // may read other folders meanwhile.
    using Visit = std::function<void(std::unique_ptr<Item> item, FolderId below)>;
    void ForEach(FolderId folder, const Visit& visit);
    // As ForEach, with where each item's record starts in the tree's bytes.
    using VisitRecord =
        std::function<void(uint64_t record, std::unique_ptr<Item> item, FolderId below)>;
    void ForEachRecord(FolderId folder, const VisitRecord& visit);
    // The item whose record starts there, as ForEach hands it.
    std::unique_ptr<Item> ReadAt(uint64_t record);

    // Reads a folder's records in order, one at a time, as far as its owner wants, a window of
    // them at a time. The reader must outlive it.
    class Records {
     public:
      Records(FolderReader& reader, FolderId folder);
      // False at the end. `item` holds what lies below it unless it is a folder, and `below` is
      // then kNoFolder.
      bool Next(uint64_t& record, std::unique_ptr<Item>& item, FolderId& below);

     private:
      FolderReader& reader_;
      std::vector<Extent> extents_;
      size_t extent_ = 0;
      Bytes window_;
      uint64_t window_start_ = 0;  // Where the window's first byte lies in the tree's bytes.
      size_t start_ = 0;
    };

   private:
    const BaseTree& tree_;
    PackedBytes::Cursor cursor_;
  };

  // Lends copies of the items, folder by folder. Each walk has one of its own.
  class Lender : public FolderLender {
   public:
    // Lends `root` the base tree's `folder` first. Without a base tree it lends nothing.
    Lender(const BaseTree* base, FolderId folder, const Slot& root);

    void Lend(Slot& folder) override;
    // Holds 8 bytes an item until the walk comes to it.
    std::unique_ptr<LentItems> LendInTurn(Slot& folder) override;
    void TakeBack(Slot& folder) override;
    void TakeBackPassed(Slot& folder, std::vector<std::unique_ptr<Item>> passed) override;

    // The base folder that an item not yet entered would be lent.
    FolderId Below(const Slot& item) const;

   protected:
    // Forgets what the items would have been lent.
    void Forget(std::span<const std::unique_ptr<Item>> items);

   private:
    class InTurn;

    // Makes the item as a copy is lent.
    void Lent(Item& copy, FolderId below);

    std::optional<FolderReader> folders_;
    std::unordered_map<const Slot*, FolderId> waiting_;  // Of the copies not yet entered.
  };

 private:
  struct Folder {
    Extent first;
    uint64_t total_size;  // Of what exists below it.
  };

  PackedBytes bytes_;
  std::vector<Folder> folders_;
  // The rest of the folders that did not fit into one run of the bytes.
  std::unordered_map<FolderId, std::vector<Extent>> continued_;
  FolderId root_ = kNoFolder;
};

}  // namespace Archive
