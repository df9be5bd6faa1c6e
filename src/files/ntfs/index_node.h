// The nodes of an index, between their stored form and one that is easy to change.

#pragma once

#include <optional>

#include "files/ntfs_format/records.h"
#include "runtime/base/uninitialized_bytes.h"

namespace ntfs {

// An entry as a leaf would store it. An item of a node read from the medium lies in the node's
// copy of its bytes; it takes a copy of its own when copied, or when a change of the node begins
// (see Own). Only items that hold their bytes leave their node.
class IndexItem {
 public:
  // For a directory.
  static IndexItem ForFile(const FileReference& file, ConstByteSpan key);
  // For the other indexes, which keep data behind the key. `padding` follows the data.
  static IndexItem ForData(ConstByteSpan key, ConstByteSpan data, ConstByteSpan padding = {});

  explicit IndexItem(ConstByteSpan stored);
  IndexItem(const IndexItem& other) : IndexItem(other.bytes()) {}
  IndexItem& operator=(const IndexItem& other);
  IndexItem(IndexItem&& other) noexcept;
  IndexItem& operator=(IndexItem&& other) noexcept;
  ~IndexItem() = default;

  ConstByteSpan bytes() const { return bytes_; }
  ConstByteSpan key() const;
  FileReference file() const;
  ConstByteSpan data() const;

  // Holds its bytes itself from now on.
  void Own();

 private:
  friend struct IndexNode;
  struct InPlace {};
  // Within the bytes of its node, which it adjusts as the constructor above adjusts its copy.
  IndexItem(InPlace, ByteSpan stored);

  Bytes owned_;  // Empty while the item lies in its node's bytes.
  ConstByteSpan bytes_;
};

struct IndexNode {
  // `stored` begins with the node header.
  static IndexNode Parse(ConstByteSpan stored);
  static IndexNode ParseBlock(UninitializedBytes block, uint64_t vcn);
  // How many bytes of entries a block holds.
  static size_t BlockCapacity(uint32_t block_size);

  bool is_leaf() const { return children.empty(); }
  size_t StoredSizeOf(const IndexItem& item) const;
  // Of all entries, the end entry included.
  size_t StoredSize() const;

  // `root` gives the fields before the node header.
  Bytes SerializeRoot(IndexRoot root) const;
  Bytes SerializeBlock(uint64_t vcn, uint32_t block_size);

  std::vector<IndexItem> items;
  // None, or the VCN of the node before each item and of the one behind the last.
  std::vector<uint64_t> children;
  uint16_t update_number = 1;
  // Of a node read from the medium, where its items lie.
  UninitializedBytes stored;

 private:
  static IndexNode ParseEntries(UninitializedBytes stored, size_t offset);
};

}  // namespace ntfs
