// A B-tree in three attributes of one name: the root, the blocks, and a bitmap of the blocks. The
// last two appear when the root first overflows. Nodes are never merged, only freed when empty.
//
// A change is worked out in memory and then written in full, or fails and leaves the index as it
// was. It must not run inside another change of the same file.

#pragma once

#include <functional>
#include <map>
#include <set>
#include <tuple>

#include "files/ntfs/attribute.h"
#include "files/ntfs/bit_allocator.h"
#include "files/ntfs/file_record_cache.h"
#include "files/ntfs/index_node.h"

namespace ntfs {

enum class Collation : uint32_t {
  kFileName = IndexRoot::kFileNameCollation,
  kNumber = 0x10,
  kSecurityHash = 0x12,
  kNumbers = 0x13,
};

class Index {
  // A place in a node: at an item, or at the child before it.
  struct Step {
    uint64_t vcn;
    size_t position;
  };
  using Path = std::vector<Step>;

 public:
  // Tells whether a stored key lies before (negative), at or behind what is looked for.
  using Probe = std::function<int(ConstByteSpan key)>;

  // Where a walk through the items in order stands. While the index is unchanged, the walk goes
  // from the item to the next one within the nodes; after a change, it goes down from the root to
  // the item that follows the key that it stood on, so a change invalidates nothing here either.
  class Cursor {
   public:
    // Before the first item.
    Cursor() = default;
    // On the item of that key, which need not be there.
    explicit Cursor(ConstByteSpan key) : key_(key.begin(), key.end()), placed_(true) {}

   private:
    friend class Index;
    Path path_;  // To the item, while the index is as it was when the walk came to it.
    uint64_t changes_ = 0;
    Bytes key_;
    bool placed_ = false;
    // A listing has passed over the child before the item that path_ ends at, which the next step
    // gives (see NextListed).
    bool passed_child_ = false;
    // The blocks that the walk has gone into since it last went down from the root: a link to one
    // of them again goes round. At most as many as the index has.
    std::set<uint64_t> entered_;
    // The damaged places that a listing has given (see NextListed): the node and position where
    // it met each, and whether that is the link to a child. At most as many as the index has.
    using Place = std::tuple<uint64_t, size_t, bool>;
    std::set<Place> given_;
  };

  // Inside a change: gives a new file its empty index of names.
  static void CreateDirectoryIndex(BaseFileRecord& record);

  // kDamaged unless the file has such an index. Only one object may change an index.
  Index(RecordPtr record, std::u16string_view name, Collation collation);
  Index(const Index&) = delete;
  Index& operator=(const Index&) = delete;

  // Items are copies, and a walk goes on from a key, so changes never invalidate anything.
  std::optional<IndexItem> Find(ConstByteSpan key);
  std::optional<IndexItem> First();
  std::optional<IndexItem> After(ConstByteSpan key);
  std::optional<IndexItem> Last();
  // The first item that does not lie before what is looked for.
  std::optional<IndexItem> LowerBound(const Probe& probe);
  // The same where it lies, good until the next call on the index; null for none.
  const IndexItem* FindLowerBound(const Probe& probe);
  // Moves the cursor on to the next item, which is returned; null at the end. The item is good
  // until the next call on the index.
  const IndexItem* Next(Cursor& cursor);
  // What a listing passes over: a node below the root that it could not read, or whose items do
  // not lie where its parent puts them, with all that lies below it; a flawed entry of a node that
  // it reads (see IndexFlaw); or a link to a child that the walk has already entered, or to the
  // root, by which the tree would go round.
  struct NodeDamage {
    enum class Kind { kBlock, kEntry, kRest, kLoop };
    static constexpr uint64_t kInRoot = UINT64_MAX;
    // Among the index's blocks, from 0, or kInRoot; a kBlock in the root is a root whose header
    // does not hold.
    uint64_t block;
    ErrorRef error;
    Kind kind = Kind::kBlock;
    // Of all but kBlock: where the entry begins, in its block or in the root's attribute.
    uint32_t byte = 0;
    // Of a kEntry of a directory whose key is no whole name: the file that the entry's header
    // names, which its record may confirm.
    std::optional<FileReference> file = std::nullopt;
  };
  // As Next, where the walk meets damage: that is given in `damage` in place of an item, and null
  // is returned; the next call goes on behind it. Each is given once in a listing, also where the
  // index changes meanwhile and the walk goes down from the root again.
  const IndexItem* NextListed(Cursor& cursor, std::optional<NodeDamage>& damage);
  // For a retry of the damaged node that NextListed has just given: reads it again and, where it
  // reads now, has the next step go into it. Whether it does.
  bool ReadPassedAgain(Cursor& cursor);
  // Whether nothing has changed since the cursor came to its item, which is then there as it was.
  // How often the tree changed, or a change was tried.
  uint64_t changes() const { return changes_; }
  bool Holds(const Cursor& cursor) const {
    return !cursor.path_.empty() && cursor.changes_ == changes_;
  }

  // An equal key is kAlreadyExists, a missing one kNotFound.
  void Insert(const IndexItem& item) { Exchange({}, {item}); }
  void Remove(ConstByteSpan key) { Exchange({Bytes(key.begin(), key.end())}, {}); }
  // Both as one change; the removals come first.
  void Exchange(const std::vector<Bytes>& removed_keys, const std::vector<IndexItem>& inserted);
  // Overwrites the item that has an equal key.
  void ReplaceEntry(const IndexItem& item);

 private:
  static constexpr uint64_t kRootVcn = UINT64_MAX;

  struct PendingChange {
    std::set<uint64_t> edited;
    std::vector<uint64_t> allocated;
    std::vector<uint64_t> freed;
  };

  int Compare(ConstByteSpan a, ConstByteSpan b) const;
  Probe ProbeFor(ConstByteSpan key) const;
  AttributeKey KeyOf(AttributeType type) const { return {type, name_}; }
  uint64_t OffsetOf(uint64_t vcn) const;

  IndexNode& Node(uint64_t vcn);
  IndexNode& EditNode(uint64_t vcn);
  IndexNode LoadNode(uint64_t vcn) const;
  void TrimCache();
  void DropNode(uint64_t vcn);
  void DropNodes();
  const IndexItem* ItemAt(const Step& step);
  Path Descend(const Probe& probe);
  // The same into `path`, whose room it reuses. True where a listing stopped above a child that
  // it passed over as damaged (see Enter): the path ends at the item that follows that child.
  // A walk that seeks its place, and so has met every flaw that lies ahead of it, stops at the
  // first that may lie behind it; a lookup or a change is refused where a flaw may hold what it
  // seeks.
  bool Descend(const Probe& probe, Path& path, bool seeking = false);
  // The position in the node that a descent takes (see Descend); `upper` is the item of a parent
  // that the node lies before.
  size_t PlaceIn(const IndexNode& node, const Probe& probe, bool seeking,
                 const IndexItem* upper) const;
  // Where an entry of a node read from the medium is not what its neighbours demand, it is
  // flawed; kDamaged where the others are still out of order.
  void CheckOrder(IndexNode& node) const;
  // Flawed are the entries of a directory whose keys are no names.
  void CheckKeys(IndexNode& node) const;
  // What NextListed gives for the flawed item at the step, or for the link to the child before it.
  NodeDamage FlawAt(const Step& step);
  NodeDamage LoopAt(const Step& step);
  NodeDamage PlaceOf(uint64_t vcn, uint32_t byte) const;
  // Gives the damage to the listing, which then goes on behind it, or fails with it outside one.
  const IndexItem* Met(NodeDamage damage);
  bool GoDown(Cursor& cursor);
  // The node, which lies below the root, with the order that the items of its parent between
  // `lower` and `upper` demand of it. During NextListed one that is damaged is noted and null.
  const IndexNode* Enter(uint64_t vcn, const IndexItem* lower, const IndexItem* upper);
  Path PathToItem(ConstByteSpan key);
  const IndexItem* Seek(Cursor& cursor);
  const IndexItem* StepOn(Cursor& cursor);

  void Change(const std::function<void()>& action);
  void CopyStoredBlocks();
  bool BitmapLiesApart();
  void MatchBitmapToTree();
  void MoveBitmap();
  void MoveRootItemsDown();
  void FreeBlocks(const std::vector<uint64_t>& vcns);
  uint64_t AllocateBlock(IndexNode node);
  void InsertItem(IndexItem item);
  void RemoveItem(ConstByteSpan key);
  void RemoveFromLeaf(Path path);
  void OverwriteItem(ConstByteSpan key, IndexItem item);
  void RelieveOverflow(Path path);
  bool RootMustMoveDown();
  void SplitBlock(uint64_t vcn, const Step& parent);

  const RecordPtr record_;
  const std::u16string name_;
  const Collation collation_;
  const IndexRoot root_header_;
  std::map<uint64_t, IndexNode> nodes_;
  // The node that was found last, while nodes_ holds it: a step asks for the same one often.
  uint64_t last_vcn_ = 0;
  IndexNode* last_node_ = nullptr;
  Path lookup_path_;                          // The room of a lookup's way down.
  std::optional<NodeDamage>* met_ = nullptr;  // During NextListed: where a damaged node goes.
  PendingChange change_;
  // The root's header does not hold: its node is read as lost from its start.
  bool root_lost_ = false;
  bool bitmap_matched_ = false;
  uint64_t changes_ = 1;  // Of the tree, each made or tried.
};

}  // namespace ntfs
