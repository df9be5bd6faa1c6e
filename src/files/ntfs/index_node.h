// The nodes of an index, between their stored form and one that is easy to change.

#pragma once

#include <optional>

#include "files/ntfs_format/records.h"

namespace ntfs {

// An entry as a leaf would store it.
class IndexItem {
 public:
  // For a directory.
  static IndexItem ForFile(const FileReference& file, ConstByteSpan key);
  // For the other indexes, which keep data behind the key. `padding` follows the data.
  static IndexItem ForData(ConstByteSpan key, ConstByteSpan data, ConstByteSpan padding = {});

  explicit IndexItem(ConstByteSpan stored);

  ConstByteSpan bytes() const { return bytes_; }
  ConstByteSpan key() const;
  FileReference file() const;
  ConstByteSpan data() const;

 private:
  Bytes bytes_;
};

struct IndexNode {
  // `stored` begins with the node header.
  static IndexNode Parse(ConstByteSpan stored);
  static IndexNode ParseBlock(Bytes block, uint64_t vcn);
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
};

}  // namespace ntfs
