// The item tree of a point that is being written, stored folder by folder as the walk finishes
// each one, and handed on whole, in the order of the format, once the point's data is written.
//
// In the format an item's children come before its own fields, and a folder's count before its
// children. So a folder is stored as its children's fields, with the places where each child's
// stored folder goes in between, and its count is kept aside until it is handed on. A large folder
// may be stored in runs of its first children while the walk is still in it, so its bytes can lie
// in several pieces, between those of the folders below it.
#pragma once

#include <functional>
#include <unordered_map>

#include "imaging/archive/item.h"
#include "imaging/archive/packed_bytes.h"

namespace Archive {

class TreeSpool {
 public:
  using Sink = std::function<void(ConstByteSpan bytes)>;

  // Takes the folder's children, whose fields must not change any more, and leaves it empty. The
  // stored folders among them go with them. Throws std::bad_alloc.
  void Store(Slot& folder);
  // Stores the items as the next children of the folder, which is stored whole later.
  void StoreRun(const Slot& folder, std::span<const std::unique_ptr<Item>> items);
  // Hands the stored folder's slot to `sink`, with all that is below it, and forgets them. An
  // empty slot for a folder that was never stored.
  void Emit(const Slot& folder, const Sink& sink);

  uint64_t HeldBytes() const { return bytes_.HeldBytes(); }

 private:
  struct Nested {
    uint64_t offset;  // In the folder's bytes, as if its pieces were one.
    uint32_t folder;
  };
  struct Piece {
    uint64_t start;
    uint64_t length;
  };
  struct StoredFolder {
    uint32_t count = 0;
    uint64_t length = 0;
    std::vector<Piece> pieces;
    std::vector<Nested> nested;
  };

  StoredFolder& Open(const Slot& folder);
  void Append(StoredFolder& stored, std::span<const std::unique_ptr<Item>> items);
  // The walk that stored the folders was no deeper than a tree may be, and neither is this.
  void EmitStored(uint32_t index, PackedBytes::Cursor& cursor, const Sink& sink);

  PackedBytes bytes_;
  // The items' bytes on their way to `bytes_`, its room kept from folder to folder.
  Bytes gathered_;
  std::vector<StoredFolder> folders_;
  // The folders that have stored runs, and are not yet stored whole.
  std::unordered_map<const Slot*, uint32_t> open_;
  // The stored folders that their parents have not yet taken.
  std::unordered_map<const Slot*, uint32_t> waiting_;
};

}  // namespace Archive
