// The item tree of a point that is being written, stored folder by folder as the walk finishes
// each one, and handed on whole, in the order of the format, once the point's data is written.
//
// In the format an item's children come before its own fields, and a folder's count before its
// children. So a folder is stored as its own bytes, its count and its children's fields, with the
// places where each child's stored folder goes in between.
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
  // Hands the stored folder's slot to `sink`, with all that is below it, and forgets them. An
  // empty slot for a folder that was never stored.
  void Emit(const Slot& folder, const Sink& sink);

  uint64_t HeldBytes() const { return bytes_.HeldBytes(); }

 private:
  struct Nested {
    uint64_t offset;  // In the folder's bytes.
    uint32_t folder;
  };
  struct StoredFolder {
    uint64_t start = 0;
    uint64_t length = 0;
    std::vector<Nested> nested;
  };

  // The walk that stored the folders was no deeper than a tree may be, and neither is this.
  void EmitStored(uint32_t index, PackedBytes::Cursor& cursor, const Sink& sink);

  PackedBytes bytes_;
  std::vector<StoredFolder> folders_;
  // The stored folders that their parents have not yet taken.
  std::unordered_map<const Slot*, uint32_t> waiting_;
};

}  // namespace Archive
