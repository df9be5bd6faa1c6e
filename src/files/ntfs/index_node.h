// The nodes of an index, between their stored form and one that is easy to change.

#pragma once

#include <map>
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

  // Stands in a node read from the medium for an entry that cannot be told (see IndexNode::flaws).
  static IndexItem Flawed() { return IndexItem(); }

  explicit IndexItem(ConstByteSpan stored);
  IndexItem(const IndexItem& other) : IndexItem(other.bytes()) {}
  IndexItem& operator=(const IndexItem& other);
  IndexItem(IndexItem&& other) noexcept;
  IndexItem& operator=(IndexItem&& other) noexcept;
  ~IndexItem() = default;

  // Has no key, nor anything else: it only holds the place of a damaged entry.
  bool flawed() const { return bytes_.empty(); }
  ConstByteSpan bytes() const { return bytes_; }
  ConstByteSpan key() const;
  FileReference file() const;
  ConstByteSpan data() const;

  // Holds its bytes itself from now on.
  void Own();

 private:
  friend struct IndexNode;
  IndexItem() = default;
  struct InPlace {};
  // Within the bytes of its node, which it adjusts as the constructor above adjusts its copy.
  IndexItem(InPlace, ByteSpan stored);

  Bytes owned_;  // Empty while the item lies in its node's bytes.
  ConstByteSpan bytes_;
};

// An entry of a node read from the medium that cannot be told: its length holds, and the entries
// after it are known, but its key is no key or lies out of order; or the chain of lengths breaks
// there, and nothing of the node from it on is known, nor what lies below.
struct IndexFlaw {
  enum class Kind { kEntry, kRest };
  Kind kind;
  uint32_t byte;  // Where it begins, in the node's stored bytes.
  // Of an entry whose header reads whole but whose key does not: the reference that the header
  // gives, which only a directory's index takes for a file.
  std::optional<FileReference> file = std::nullopt;
};

struct IndexNode {
  // In place of a child that is lost with the rest of its node: a VCN that no block has.
  static constexpr uint64_t kLostChild = UINT64_MAX;

  // `stored` begins with the node header. A root whose header does not hold its entries is one
  // flaw of the rest, from the header on.
  static IndexNode Parse(ConstByteSpan stored);
  // A node of which nothing can be told, from its start.
  static IndexNode LostWhole(UninitializedBytes stored);
  static IndexNode ParseBlock(UninitializedBytes block, uint64_t vcn);
  // How many bytes of entries a block holds.
  static size_t BlockCapacity(uint32_t block_size);

  bool is_leaf() const { return children.empty(); }
  // The item at `position` stands for a damaged entry, which `flaws` tells of.
  void MarkFlawed(size_t position, IndexFlaw::Kind kind,
                  std::optional<FileReference> file = std::nullopt);
  // Whether the child before the item at `position` is lost with the rest of the node.
  bool ChildLost(size_t position) const {
    return !flaws.empty() && flaws.rbegin()->second.kind == IndexFlaw::Kind::kRest &&
           position >= flaws.rbegin()->first;
  }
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
  // Of such a node: where each entry begins in `stored`, the end entry last where it was read.
  std::vector<uint32_t> offsets;
  // By the position of the flawed item that stands for each; a flaw of the rest comes last. A node
  // with flaws is listed, and looked up where the flaws cannot hold what is sought, but not
  // changed.
  std::map<size_t, IndexFlaw> flaws;

 private:
  static bool HeaderHolds(ConstByteSpan bytes);
  static IndexNode ParseEntries(UninitializedBytes stored, size_t offset);
};

}  // namespace ntfs
