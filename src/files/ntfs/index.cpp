#include "files/ntfs/index.h"

#include <climits>
#include <functional>
#include <ranges>

#include "files/driver/record_reads.h"
#include "files/ntfs/bit_allocator.h"
#include "files/ntfs/damage.h"
#include "files/ntfs/file_link.h"
#include "files/ntfs/nonres_attribute.h"
#include "files/ntfs/ntfs_driver.h"
#include "files/ntfs_format/fixups.h"
#include "files/ntfs_format/name_order.h"
#include "runtime/base/byte_reader.h"
#include "runtime/base/scope_exit.h"

namespace ntfs {
namespace {

constexpr size_t kDeepestTree = 64;
constexpr size_t kKeptNodes = 1024;
constexpr uint64_t kLargestBlock = 64 * kKiB;
// Of the blocks of one index: 4 GiB of them at 4 KiB each.
constexpr size_t kLargestBitmap = 128 * kKiB;

bool BlockSizeHolds(uint64_t size) {
  return std::has_single_bit(size) && size >= kFixupStride && size <= kLargestBlock;
}

void CheckBlockSize(uint64_t size) { RequireSound(BlockSizeHolds(size)); }

const IndexItem* FirstSound(const IndexNode& node) {
  const auto found = std::ranges::find_if(node.items, std::not_fn(&IndexItem::flawed));
  return found == node.items.end() ? nullptr : &*found;
}

const IndexItem* LastSound(const IndexNode& node) {
  const auto found =
      std::ranges::find_if(node.items | std::views::reverse, std::not_fn(&IndexItem::flawed));
  return found == (node.items | std::views::reverse).end() ? nullptr : &*found;
}

// As rows of unsigned 32-bit numbers.
int CompareNumbers(ConstByteSpan a, ConstByteSpan b) {
  RequireSound(a.size() == b.size());
  for (ByteReader left(a), right(b); !left.AtEnd();) {
    const uint32_t own = left.Read<le32>();
    const uint32_t other = right.Read<le32>();
    if (own != other) return own < other ? -1 : 1;
  }
  return 0;
}

}  // namespace

void Index::CreateDirectoryIndex(BaseFileRecord& record) {
  const VolumeGeometry& geometry = record.driver().geometry();
  const uint64_t block_size = geometry.index_block_size;
  CheckBlockSize(block_size);
  IndexRoot root{};
  root.indexed_type = AttributeType::kFileName;
  root.collation_rule = static_cast<uint32_t>(Collation::kFileName);
  root.block_bytes = block_size;
  root.vcns_per_block =
      block_size / (block_size >= geometry.cluster_size ? geometry.cluster_size : kFixupStride);
  const AttributeKey key{AttributeType::kIndexRoot, std::u16string(kDirectoryIndexName)};
  Attribute::FindOrCreate(record, key).Replace(IndexNode().SerializeRoot(root));
  record.EditHeader().flags |= FileRecordHeader::kDirectory;
}

Index::Index(RecordPtr record, std::u16string_view name, Collation collation)
    : record_(std::move(record)),
      name_(name),
      collation_(collation),
      root_header_(LoadRecord<IndexRoot>(
          Attribute::Require(*record_, KeyOf(AttributeType::kIndexRoot)).entry().value())) {
  const bool header_holds = root_header_.collation_rule == static_cast<uint32_t>(collation) &&
                            BlockSizeHolds(root_header_.block_bytes) &&
                            std::has_single_bit(root_header_.vcns_per_block);
  // A folder whose root tells nothing true is still a folder: its files are found by their
  // records, as those of a damaged block are.
  RequireSound(header_holds || collation == Collation::kFileName);
  root_lost_ = !header_holds;
  RequireSound(!record_->Find(KeyOf(AttributeType::kIndexAllocation)) ==
               !record_->Find(KeyOf(AttributeType::kBitmap)));
}

int Index::Compare(ConstByteSpan a, ConstByteSpan b) const {
  if (collation_ != Collation::kFileName) return CompareNumbers(a, b);
  return record_->driver().upcase().CollateStored(StoredNameInKey(a), StoredNameInKey(b));
}

Index::Probe Index::ProbeFor(ConstByteSpan key) const {
  return [this, key](ConstByteSpan stored) { return Compare(stored, key); };
}

uint64_t Index::OffsetOf(uint64_t vcn) const {
  RequireSound(vcn % root_header_.vcns_per_block == 0 &&
               vcn / root_header_.vcns_per_block < UINT32_MAX);
  return vcn / root_header_.vcns_per_block * root_header_.block_bytes;
}

IndexNode Index::LoadNode(uint64_t vcn) const {
  if (vcn == kRootVcn) {
    const Attribute root = Attribute::Require(*record_, KeyOf(AttributeType::kIndexRoot));
    const ConstByteSpan stored = root.entry().value().subspan(offsetof(IndexRoot, node));
    if (!root_lost_) return IndexNode::Parse(stored);
    UninitializedBytes copy(stored.size());
    std::ranges::copy(stored, copy.begin());
    return IndexNode::LostWhole(std::move(copy));
  }
  const Attribute blocks = Attribute::Require(*record_, KeyOf(AttributeType::kIndexAllocation));
  UninitializedBytes block(root_header_.block_bytes);
  RequireSound(OffsetOf(vcn) + block.size() <= blocks.GetDataSize());
  blocks.ReadStructure(OffsetOf(vcn), block);
  try {
    return IndexNode::ParseBlock(std::move(block), vcn);
  } catch (const Common::Error& error) {
    // The zeros that a Skip put in place of sectors that could not be read make no block: it is
    // one that could not be read, not a damaged one. Where the user passed them over at the disk's
    // question, that answer stands for the block.
    ClusterIo& io = record_->driver().io();
    const ClusterMap& map = record_->MapOf(KeyOf(AttributeType::kIndexAllocation));
    if (!error.Is(FileError::kDamaged) ||
        !io.ReadFailedAt(map, OffsetOf(vcn), root_header_.block_bytes)) {
      throw;
    }
    const ErrorRef unread = make_error(FileError::kRead);
    throw Common::Error(io.PassedOverAt(map, OffsetOf(vcn), root_header_.block_bytes)
                            ? PassedOverAtItsQuestion(unread)
                            : unread);
  }
}

IndexNode& Index::Node(uint64_t vcn) {
  if (last_node_ && last_vcn_ == vcn) return *last_node_;
  auto known = nodes_.find(vcn);
  if (known == nodes_.end()) {
    IndexNode node = LoadNode(vcn);
    CheckKeys(node);
    // A search would pass over items that are out of order, and a listing would silently lack
    // them.
    CheckOrder(node);
    known = nodes_.emplace(vcn, std::move(node)).first;
  }
  last_vcn_ = vcn;
  last_node_ = &known->second;
  return known->second;
}

IndexNode& Index::EditNode(uint64_t vcn) {
  IndexNode& node = Node(vcn);
  // Its flaws may hold the names that a change would add, or items that it would move.
  RequireSound(node.flaws.empty());
  change_.edited.insert(vcn);
  // Its items move between nodes from now on.
  for (IndexItem& item : node.items) item.Own();
  return node;
}

void Index::CheckKeys(IndexNode& node) const {
  if (collation_ != Collation::kFileName) return;
  for (size_t position = 0; position < node.items.size(); ++position) {
    if (node.items[position].flawed()) continue;
    const ConstByteSpan key = node.items[position].key();
    const size_t units = key.size() >= sizeof(FileName) ? LoadRecord<FileName>(key).name_length : 0;
    if (units == 0 || sizeof(FileName) + units * sizeof(char16_t) > key.size()) {
      node.MarkFlawed(position, IndexFlaw::Kind::kEntry, node.items[position].file());
    }
  }
}

// An item that does not lie between its neighbours, where they lie in order, is the one out of
// place: a key of garbage that still reads as a name.
void Index::CheckOrder(IndexNode& node) const {
  std::vector<size_t> sound;
  for (size_t position = 0; position < node.items.size(); ++position) {
    if (!node.items[position].flawed()) sound.push_back(position);
  }
  const std::optional<std::vector<size_t>> odd =
      KeysOutOfPlace(sound.size(), [&](size_t a, size_t b) {
        return Compare(node.items[sound[a]].key(), node.items[sound[b]].key()) < 0;
      });
  RequireSound(odd.has_value());
  for (const size_t at : *odd) node.MarkFlawed(sound[at], IndexFlaw::Kind::kEntry);
}

void Index::TrimCache() {
  if (nodes_.size() > kKeptNodes) DropNodes();
}

void Index::DropNode(uint64_t vcn) {
  if (last_vcn_ == vcn) last_node_ = nullptr;
  nodes_.erase(vcn);
}

void Index::DropNodes() {
  last_node_ = nullptr;
  nodes_.clear();
}

const IndexItem* Index::ItemAt(const Step& step) {
  const IndexNode& node = Node(step.vcn);
  return step.position < node.items.size() ? &node.items[step.position] : nullptr;
}

// Down to a leaf; each step is at the node's first item that does not lie before the sought one.
Index::Path Index::Descend(const Probe& probe) {
  Path path;
  Descend(probe, path);
  return path;
}

bool Index::Descend(const Probe& probe, Path& path, bool seeking) {
  path.clear();
  const IndexItem* lower = nullptr;
  const IndexItem* upper = nullptr;
  for (uint64_t vcn = kRootVcn;;) {
    const IndexNode* const found = vcn == kRootVcn ? &Node(vcn) : Enter(vcn, lower, upper);
    if (!found) return true;
    const IndexNode& node = *found;
    const size_t position = PlaceIn(node, probe, seeking, upper);
    path.push_back({vcn, position});
    if (node.is_leaf()) return false;
    // Only a walk that seeks its place stops at a flaw of the rest, which it then meets.
    if (node.ChildLost(position)) {
      RequireSound(seeking);
      return false;
    }

    for (size_t at = position; at-- > 0;) {
      if (!node.items[at].flawed()) {
        lower = &node.items[at];
        break;
      }
    }
    for (size_t at = position; at < node.items.size(); ++at) {
      if (!node.items[at].flawed()) {
        upper = &node.items[at];
        break;
      }
    }
    vcn = node.children[position];
    // A listing that seeks its place passes over a link to the root, as its steps do.
    if (vcn == kRootVcn && seeking && met_) {
      *met_ = LoopAt(path.back());
      return true;
    }
    RequireSound(vcn != kRootVcn && path.size() < kDeepestTree);
  }
}

size_t Index::PlaceIn(const IndexNode& node, const Probe& probe, bool seeking,
                      const IndexItem* upper) const {
  if (node.flaws.empty()) {
    return std::ranges::partition_point(
               node.items, [&](const IndexItem& item) { return probe(item.key()) < 0; }) -
           node.items.begin();
  }
  // The flaws that lie between the last item before what is sought and the first that is not.
  size_t place = node.items.size();
  size_t gap = 0;
  for (size_t position = 0; position < node.items.size(); ++position) {
    if (node.items[position].flawed()) continue;
    if (probe(node.items[position].key()) >= 0) {
      place = position;
      break;
    }
    gap = position + 1;
  }
  const auto flaw = node.flaws.lower_bound(gap);
  if (flaw == node.flaws.end() || flaw->first >= place) return place;
  if (seeking) return flaw->first;
  // What is sought is there, ahead of the flaws, or above them in the parent: they lie before it.
  const IndexItem* const next = place < node.items.size() ? &node.items[place] : upper;
  if (next && probe(next->key()) == 0) return place;
  throw Common::Error(FileError::kDamaged);
}

const IndexNode* Index::Enter(uint64_t vcn, const IndexItem* lower, const IndexItem* upper) {
  try {
    const IndexNode& node = Node(vcn);
    if (const IndexItem* first = FirstSound(node)) {
      RequireSound(!lower || Compare(lower->key(), first->key()) < 0);
      RequireSound(!upper || Compare(LastSound(node)->key(), upper->key()) < 0);
    }
    return &node;
  } catch (const Common::Error& error) {
    if (!met_ || !(error.Is(FileError::kRead) || error.Is(FileError::kDamaged))) throw;
    *met_ = NodeDamage{vcn / root_header_.vcns_per_block, error};
    return nullptr;
  }
}

Index::NodeDamage Index::FlawAt(const Step& step) {
  const IndexFlaw& flaw = Node(step.vcn).flaws.at(step.position);
  // Only a root whose header does not hold loses its entries from the header on.
  if (step.vcn == kRootVcn && flaw.kind == IndexFlaw::Kind::kRest && flaw.byte == 0)
    return {NodeDamage::kInRoot, make_error(FileError::kDamaged), NodeDamage::Kind::kBlock};
  NodeDamage damage = PlaceOf(step.vcn, flaw.byte);
  damage.kind =
      flaw.kind == IndexFlaw::Kind::kEntry ? NodeDamage::Kind::kEntry : NodeDamage::Kind::kRest;
  if (collation_ == Collation::kFileName) damage.file = flaw.file;
  return damage;
}

Index::NodeDamage Index::LoopAt(const Step& step) {
  NodeDamage damage = PlaceOf(step.vcn, Node(step.vcn).offsets.at(step.position));
  damage.kind = NodeDamage::Kind::kLoop;
  return damage;
}

// The place of an entry in its node's stored bytes, as the user is told of it.
Index::NodeDamage Index::PlaceOf(uint64_t vcn, uint32_t byte) const {
  if (vcn == kRootVcn) {
    return {NodeDamage::kInRoot, make_error(FileError::kDamaged), NodeDamage::Kind::kEntry,
            static_cast<uint32_t>(byte + offsetof(IndexRoot, node))};
  }
  return {vcn / root_header_.vcns_per_block, make_error(FileError::kDamaged),
          NodeDamage::Kind::kEntry, byte};
}

const IndexItem* Index::Met(NodeDamage damage) {
  if (!met_) throw Common::Error(damage.error);
  *met_ = std::move(damage);
  return nullptr;
}

Index::Path Index::PathToItem(ConstByteSpan key) {
  Path path = Descend(ProbeFor(key));
  while (!path.empty() && !ItemAt(path.back())) path.pop_back();
  if (path.empty() || Compare(ItemAt(path.back())->key(), key) != 0) throw FileNotFound();
  return path;
}

std::optional<IndexItem> Index::LowerBound(const Probe& probe) {
  const IndexItem* item = FindLowerBound(probe);
  return item ? std::optional<IndexItem>(*item) : std::nullopt;
}

const IndexItem* Index::FindLowerBound(const Probe& probe) {
  TrimCache();
  std::optional<NodeDamage> damage;
  met_ = &damage;
  const ScopeExit done([this] { met_ = nullptr; });
  const bool passed = Descend(probe, lookup_path_);
  met_ = nullptr;
  if (passed) {
    // A way down ends at the item that is sought, if it is there, or above the node that would
    // hold it: only the first is known where that node is damaged.
    const IndexItem* item = ItemAt(lookup_path_.back());
    if (item && probe(item->key()) == 0) return item;
    throw Common::Error(damage->error);
  }
  for (; !lookup_path_.empty(); lookup_path_.pop_back()) {
    if (const IndexItem* item = ItemAt(lookup_path_.back())) return item;
  }
  return nullptr;
}

const IndexItem* Index::NextListed(Cursor& cursor, std::optional<NodeDamage>& damage) {
  met_ = &damage;
  const ScopeExit done([this] { met_ = nullptr; });
  // A walk that goes down from the root again after a change meets the damage that it stood on,
  // or passed, once more: it goes on behind it. Each step passes a place, so this ends within as
  // many steps as the listing has given places.
  for (size_t again = 0;; ++again) {
    damage.reset();
    const IndexItem* item = Next(cursor);
    if (!damage || cursor.path_.empty()) return item;
    // Known by where the walk meets it, which a walk down to it again tells alike: a link to a
    // child passed over, or a flawed entry.
    const Step& at = cursor.path_.back();
    const Cursor::Place place{at.vcn, at.position, cursor.passed_child_};
    if (cursor.given_.insert(place).second || again > cursor.given_.size()) return item;
  }
}

bool Index::ReadPassedAgain(Cursor& cursor) {
  if (!cursor.passed_child_ || !Holds(cursor)) return false;
  Step& step = cursor.path_.back();
  const IndexNode& node = Node(step.vcn);
  RequireSound(!node.is_leaf() && step.position < node.children.size());
  try {
    Node(node.children[step.position]);
  } catch (const Common::Error& error) {
    if (error.Is(FileError::kCancelled)) throw;
    return false;
  }
  // The step's move on to the child brings the position back to it; at the first child this
  // wraps round and back.
  --step.position;
  cursor.passed_child_ = false;
  return true;
}

const IndexItem* Index::Next(Cursor& cursor) {
  TrimCache();
  const IndexItem* item = nullptr;
  try {
    item = Holds(cursor) ? StepOn(cursor) : Seek(cursor);
  } catch (const Common::Error&) {
    cursor.path_.clear();  // The next call goes down from the root again, and meets it there.
    throw;
  }
  // The cursor stays on it, and keeps the key of the item before.
  if (item && item->flawed()) return Met(FlawAt(cursor.path_.back()));
  if (item) {
    const ConstByteSpan key = item->key();
    cursor.key_.assign(key.begin(), key.end());
    cursor.placed_ = true;
  }
  return item;
}

// Down from the root to the item after the cursor's key.
const IndexItem* Index::Seek(Cursor& cursor) {
  const Probe after = [&](ConstByteSpan stored) {
    return Compare(stored, cursor.key_) <= 0 ? -1 : 1;
  };
  const bool passed = cursor.placed_ ? Descend(after, cursor.path_, true)
                                     : Descend([](ConstByteSpan) { return 1; }, cursor.path_, true);
  cursor.changes_ = changes_;
  cursor.passed_child_ = passed;
  cursor.entered_.clear();
  for (const Step& step : cursor.path_) cursor.entered_.insert(step.vcn);
  if (passed) return nullptr;
  while (!cursor.path_.empty() && !ItemAt(cursor.path_.back())) cursor.path_.pop_back();
  return cursor.path_.empty() ? nullptr : ItemAt(cursor.path_.back());
}

// From the item to the next: in a leaf the one beside it, else the first of the subtree behind it,
// or where the node ends, the item of a parent that follows the child. The items of one node are
// known to be in order (see Node); where the walk passes from one node to another, the next item
// must lie behind the last, as a descent demands of the nodes on its way, which also keeps a walk
// through blocks that name each other from going round.
const IndexItem* Index::StepOn(Cursor& cursor) {
  Path& path = cursor.path_;
  bool crossed = false;
  if (std::exchange(cursor.passed_child_, false)) {
    // On to the item behind the child that was passed over.
    crossed = true;
  } else {
    const IndexNode& node = Node(path.back().vcn);
    const size_t position = ++path.back().position;
    // Most steps go on within a leaf.
    if (node.is_leaf() && position < node.items.size()) return &node.items[position];
    if (!node.is_leaf()) {
      RequireSound(position < node.children.size());
      if (!node.ChildLost(position) && !GoDown(cursor)) return nullptr;
      crossed = true;
    }
  }
  while (!path.empty() && !ItemAt(path.back())) {
    path.pop_back();
    crossed = true;
  }
  if (path.empty()) return nullptr;
  const IndexItem* item = ItemAt(path.back());
  // A walk that passed over the first node of all, and then read it again, has no key yet.
  RequireSound(item->flawed() || !crossed || !cursor.placed_ ||
               Compare(cursor.key_, item->key()) < 0);
  return item;
}

// Down from the child before the item that the path ends at to the first item below it, which the
// path then ends at. A link to a block that the walk has entered already, or to the root, would go
// round: the walk passes over it, as over a child that it cannot enter, and says so.
bool Index::GoDown(Cursor& cursor) {
  Path& path = cursor.path_;
  for (;;) {
    const Step step = path.back();
    const uint64_t vcn = Node(step.vcn).children[step.position];
    if (vcn == kRootVcn || cursor.entered_.contains(vcn)) {
      cursor.passed_child_ = true;
      Met(LoopAt(step));
      return false;
    }
    RequireSound(path.size() < kDeepestTree);
    path.push_back({vcn, 0});
    const IndexNode* const child = Enter(vcn, nullptr, nullptr);
    if (!child) {
      path.pop_back();
      cursor.passed_child_ = true;
      return false;
    }
    cursor.entered_.insert(vcn);
    if (child->is_leaf() || child->ChildLost(0)) return true;
  }
}

std::optional<IndexItem> Index::Find(ConstByteSpan key) {
  std::optional<IndexItem> item = LowerBound(ProbeFor(key));
  if (item && Compare(item->key(), key) != 0) return std::nullopt;
  return item;
}

std::optional<IndexItem> Index::First() {
  return LowerBound([](ConstByteSpan) { return 1; });
}

std::optional<IndexItem> Index::After(ConstByteSpan key) {
  return LowerBound([&](ConstByteSpan stored) { return Compare(stored, key) <= 0 ? -1 : 1; });
}

std::optional<IndexItem> Index::Last() {
  for (Path path = Descend([](ConstByteSpan) { return -1; }); !path.empty(); path.pop_back()) {
    const IndexNode& node = Node(path.back().vcn);
    RequireSound(node.flaws.empty());
    if (!node.items.empty()) return node.items.back();
  }
  return std::nullopt;
}

void Index::Exchange(const std::vector<Bytes>& removed_keys,
                     const std::vector<IndexItem>& inserted) {
  // What only takes names out goes behind what gives names, and ahead of the records that lose
  // them.
  const BlockCache::OrderScope scope(record_->driver().cache(), inserted.empty()
                                                                    ? StructureOrder::kDroppedNames
                                                                    : StructureOrder::kNames);
  Change([&] {
    for (const Bytes& key : removed_keys) RemoveItem(key);
    for (const IndexItem& item : inserted) InsertItem(item);
  });
}

void Index::ReplaceEntry(const IndexItem& item) {
  const BlockCache::OrderScope scope(record_->driver().cache(), StructureOrder::kNames);
  Change([&] { OverwriteItem(item.key(), item); });
}

void Index::Change(const std::function<void()>& action) {
  ++changes_;
  TrimCache();
  change_ = {};
  NTFSDriver& driver = record_->driver();
  // The record that names the new blocks reaches the cache before they do.
  const BlockCache::WriteBackHold hold(driver.cache());
  ScopeExit undo([&] {
    DropNodes();
    driver.KeepingErrors([&] { FreeBlocks(change_.allocated); });
  });
  // All that needs room comes first: the blocks cannot be taken back once written.
  std::map<uint64_t, Bytes> blocks;
  const bool apart = BitmapLiesApart();
  record_->Change([&] {
    if (apart && !bitmap_matched_) MatchBitmapToTree();
    action();
    if (apart) MoveRootItemsDown();
    CopyStoredBlocks();
    for (const uint64_t vcn : change_.edited) {
      if (vcn != kRootVcn) {
        blocks[vcn] = Node(vcn).SerializeBlock(vcn, root_header_.block_bytes);
      } else {
        Attribute::Require(*record_, KeyOf(AttributeType::kIndexRoot))
            .Replace(Node(vcn).SerializeRoot(root_header_));
      }
    }
    if (apart) MoveBitmap();
  });
  undo.Dismiss();

  driver.WithoutWayBack([&] {
    NTFSDriver::UnsettledBlocks& unsettled = driver.UnsettledIndexBlocks(*record_, name_);
    unsettled.taken.insert(change_.allocated.begin(), change_.allocated.end());
    // The blocks go ahead of the root that names them.
    const BlockCache::OrderScope ahead(driver.cache(), StructureOrder::kSpaceMaps);
    for (const auto& [vcn, block] : blocks) {
      Attribute::Require(*record_, KeyOf(AttributeType::kIndexAllocation))
          .WriteStructure(OffsetOf(vcn), block);
    }
    if (!apart) FreeBlocks(change_.freed);
    for (const uint64_t vcn : change_.freed) {
      unsettled.taken.erase(vcn);
      unsettled.given_up.insert(vcn);
    }
  });
}

// No block that the medium holds is overwritten: each that the change edits is copied into a new
// block, and so is each node on the way from it to the root, which then names the copies. The
// record that holds the root stores the whole change in one write, with the bitmap of the blocks
// where it lies there, or the runs of its new clusters where it lies apart (see MoveBitmap), which
// takes the new blocks and gives up the old ones at that same write: a
// write-back that stops anywhere leaves the old tree or the new one, and a reader that lists the
// blocks as the bitmap gives them never meets one that no node names. Blocks taken since the cache
// last settled are named by no node on the medium, and change in place.
void Index::CopyStoredBlocks() {
  const NTFSDriver::UnsettledBlocks& unsettled =
      record_->driver().UnsettledIndexBlocks(*record_, name_);
  const auto is_stored = [&](uint64_t vcn) {
    return vcn != kRootVcn && !unsettled.taken.contains(vcn) &&
           std::ranges::find(change_.allocated, vcn) == change_.allocated.end();
  };
  for (auto stored = std::ranges::find_if(change_.edited, is_stored);
       stored != change_.edited.end(); stored = std::ranges::find_if(change_.edited, is_stored)) {
    const uint64_t vcn = *stored;
    // Every node on the way to an edited one is known, as the change went down to it.
    uint64_t parent = kRootVcn;
    int parents = 0;
    for (const auto& [known, node] : nodes_) {
      if (std::ranges::find(node.children, vcn) != node.children.end()) {
        parent = known;
        ++parents;
      }
    }
    RequireSound(parents == 1);
    IndexNode node = std::move(nodes_.at(vcn));
    DropNode(vcn);
    change_.edited.erase(vcn);
    change_.freed.push_back(vcn);
    const uint64_t copy = AllocateBlock(std::move(node));
    std::vector<uint64_t>& children = EditNode(parent).children;
    *std::ranges::find(children, vcn) = copy;
  }
}

// A bitmap that lies in clusters is written apart from the record that holds the root, and a
// reader that walks the blocks as the bitmap gives them lists the items of the root beside them:
// the root, the bitmap and the blocks that it gives must change at one write. So each change writes
// the bitmap anew into clusters that nothing names, ahead of the record, whose runs of the bitmap
// then name them, and gives up the old ones as the change's other clusters: a write-back that
// stops anywhere, or tears the bitmap, leaves each reader the old root with the old bitmap or the
// new with the new. The root holds no items there, but names one block.
bool Index::BitmapLiesApart() {
  const auto bitmap = Attribute::Find(*record_, KeyOf(AttributeType::kBitmap));
  return bitmap && !bitmap->IsResident();
}

// Inside the change, once all its blocks are taken: the bitmap, with the blocks that it gives up
// cleared, moves to clusters of its own. Its old clusters, which the change set bits in within the
// cache, are never written: the record gives them up, and so the cache forgets what waits there.
void Index::MoveBitmap() {
  const AttributeKey key = KeyOf(AttributeType::kBitmap);
  Bytes bits = Attribute::Require(*record_, key).ReadAll(kLargestBitmap);
  for (const uint64_t vcn : change_.freed) {
    const uint64_t bit = vcn / root_header_.vcns_per_block;
    RequireSound(bit / CHAR_BIT < bits.size());
    bits[bit / CHAR_BIT] &= static_cast<uint8_t>(~(1U << bit % CHAR_BIT));
  }
  NonresAttribute moved(*record_, key);
  moved.SetSize(0);
  const BlockCache::OrderScope ahead(record_->driver().cache(), StructureOrder::kSpaceMaps);
  if (moved.Write(0, bits) != bits.size()) throw Common::Error(FileError::kDiskFull);
}

// A cut of an older build, which wrote the bitmap apart from the record, may have left it with the
// blocks of the other tree. Its bits are set for the blocks that the tree names and for no others
// before the first change, so that no block in use is taken and no other reader lists one that the
// tree gave up.
void Index::MatchBitmapToTree() {
  const Attribute bitmap = Attribute::Require(*record_, KeyOf(AttributeType::kBitmap));
  const Bytes stored = bitmap.ReadAll(kLargestBitmap);
  Bytes named(stored.size());
  std::vector<std::pair<uint64_t, size_t>> pending{{kRootVcn, 0}};
  while (!pending.empty()) {
    const auto [vcn, depth] = pending.back();
    pending.pop_back();
    RequireSound(depth < kDeepestTree);
    const auto known = nodes_.find(vcn);
    const IndexNode node = known != nodes_.end() ? known->second : LoadNode(vcn);
    RequireSound(node.flaws.empty());
    for (const uint64_t child : node.children) {
      RequireSound(child != kRootVcn && child % root_header_.vcns_per_block == 0);
      const uint64_t bit = child / root_header_.vcns_per_block;
      RequireSound(bit / CHAR_BIT < named.size() &&
                   (named[bit / CHAR_BIT] >> bit % CHAR_BIT & 1) == 0);
      named[bit / CHAR_BIT] |= static_cast<uint8_t>(1U << bit % CHAR_BIT);
      pending.emplace_back(child, depth + 1);
    }
  }
  // The change that follows carries it to the bitmap's new clusters.
  if (named != stored) bitmap.WriteExact(0, named);
  bitmap_matched_ = true;
}

// With the bitmap apart, a root that names blocks holds no items. The change that moves down
// items that another system left in such a root, or those of a root that was a leaf, stores the
// root without them at the same write as the bitmap that gives their block.
void Index::MoveRootItemsDown() {
  for (;;) {
    const IndexNode& root = Node(kRootVcn);
    if (root.is_leaf() || root.items.empty()) return;
    const uint64_t block = AllocateBlock(root);
    EditNode(kRootVcn) = {.items = {}, .children = {block}};
    RelieveOverflow({{kRootVcn, 0}, {block, 0}});
  }
}

void Index::FreeBlocks(const std::vector<uint64_t>& vcns) {
  const auto bitmap = Attribute::Find(*record_, KeyOf(AttributeType::kBitmap));
  if (!bitmap) return;
  for (const uint64_t vcn : vcns) BitAllocator(*bitmap).Free(vcn / root_header_.vcns_per_block, 1);
}

uint64_t Index::AllocateBlock(IndexNode node) {
  const Attribute blocks = Attribute::FindOrCreate(*record_, KeyOf(AttributeType::kIndexAllocation),
                                                   Attribute::Form::kNonResident);
  const std::set<uint64_t>& given_up =
      record_->driver().UnsettledIndexBlocks(*record_, name_).given_up;
  BitAllocator bitmap(Attribute::FindOrCreate(*record_, KeyOf(AttributeType::kBitmap)));
  std::vector<uint32_t> passed;
  uint32_t bit = bitmap.AllocateOne();
  for (; given_up.contains(uint64_t{bit} * root_header_.vcns_per_block);
       bit = bitmap.AllocateOne()) {
    passed.push_back(bit);
  }
  for (const uint32_t waiting : passed) bitmap.Free(waiting, 1);
  const uint64_t vcn = uint64_t{bit} * root_header_.vcns_per_block;
  RequireSound(!nodes_.contains(vcn));
  change_.allocated.push_back(vcn);

  // Its place in the cache is the one that its writes take.
  const uint64_t end = OffsetOf(vcn) + root_header_.block_bytes;
  if (blocks.GetDataSize() < end) {
    blocks.WriteStructure(OffsetOf(vcn), Bytes(root_header_.block_bytes));
  }
  nodes_[vcn] = std::move(node);
  change_.edited.insert(vcn);
  return vcn;
}

void Index::InsertItem(IndexItem item) {
  const Path path = Descend(ProbeFor(item.key()));
  for (const Step& step : path) {
    const IndexItem* next = ItemAt(step);
    if (next && Compare(next->key(), item.key()) == 0) {
      throw Common::Error(FileError::kAlreadyExists);
    }
  }
  auto& items = EditNode(path.back().vcn).items;
  items.insert(items.begin() + path.back().position, std::move(item));
  RelieveOverflow(path);
}

void Index::OverwriteItem(ConstByteSpan key, IndexItem item) {
  const Path path = PathToItem(key);
  EditNode(path.back().vcn).items[path.back().position] = std::move(item);
  RelieveOverflow(path);
}

// An item of an inner node gives its place to its predecessor, which lies in a leaf.
void Index::RemoveItem(ConstByteSpan key) {
  const Path path = PathToItem(key);
  if (Node(path.back().vcn).is_leaf()) return RemoveFromLeaf(path);

  Path to_predecessor = Descend(ProbeFor(key));
  RequireSound(to_predecessor.back().position != 0);
  --to_predecessor.back().position;
  IndexItem predecessor = *ItemAt(to_predecessor.back());
  RemoveFromLeaf(std::move(to_predecessor));
  OverwriteItem(key, std::move(predecessor));
}

// A node that becomes empty is freed. Its parent then has an item too many for its children, and
// that item goes down into a leaf.
void Index::RemoveFromLeaf(Path path) {
  auto& items = EditNode(path.back().vcn).items;
  items.erase(items.begin() + path.back().position);
  if (!items.empty() || path.size() == 1) return;
  do {
    const uint64_t vcn = path.back().vcn;
    DropNode(vcn);
    change_.edited.erase(vcn);
    change_.freed.push_back(vcn);
    path.pop_back();
  } while (path.size() > 1 && Node(path.back().vcn).items.empty());

  IndexNode& parent = EditNode(path.back().vcn);
  parent.children.erase(parent.children.begin() + path.back().position);
  if (parent.items.empty()) return;
  const auto spare = parent.items.begin() + std::min(path.back().position, parent.items.size() - 1);
  IndexItem item = std::move(*spare);
  parent.items.erase(spare);
  InsertItem(std::move(item));
}

// The last node of the path has grown.
void Index::RelieveOverflow(Path path) {
  const size_t capacity = IndexNode::BlockCapacity(root_header_.block_bytes);
  for (;;) {
    const uint64_t vcn = path.back().vcn;
    if (vcn == kRootVcn) {
      if (!RootMustMoveDown()) return;
      const uint64_t block = AllocateBlock(Node(kRootVcn));
      EditNode(kRootVcn) = {.items = {}, .children = {block}};
      path = {{kRootVcn, 0}, {block, 0}};
    } else {
      if (Node(vcn).StoredSize() <= capacity) return;
      path.pop_back();
      SplitBlock(vcn, path.back());
    }
  }
}

// A small root stays, and the record makes room for it by moving something else.
bool Index::RootMustMoveDown() {
  const AttributeEntry& stored = *record_->Find(KeyOf(AttributeType::kIndexRoot));
  const IndexNode& root = Node(kRootVcn);
  const size_t size = stored.SizeWithValue(sizeof(IndexRoot) + root.StoredSize());
  if (root.items.empty() || size <= stored.size()) return false;
  if (size > record_->MaxAttributeSpace()) return true;
  const auto growth = static_cast<int64_t>(size - stored.size());
  return growth > record_->RoomBeside(stored) && record_->IsMovable(stored);
}

// The left half stays, the median goes up, and the right half gets a new block.
void Index::SplitBlock(uint64_t vcn, const Step& parent_step) {
  IndexNode& left = EditNode(vcn);
  if (left.items.size() < 3) throw Common::Error(FileError::kDiskFull);
  size_t median = 1;
  size_t end = left.StoredSizeOf(left.items[0]) + left.StoredSizeOf(left.items[1]);
  while (end < root_header_.block_bytes / 2 && median + 2 < left.items.size()) {
    end += left.StoredSizeOf(left.items[++median]);
  }

  IndexNode right;
  right.items.assign(left.items.begin() + median + 1, left.items.end());
  if (!left.is_leaf()) {
    right.children.assign(left.children.begin() + median + 1, left.children.end());
    left.children.resize(median + 1);
  }
  const uint64_t right_vcn = AllocateBlock(std::move(right));

  IndexNode& parent = EditNode(parent_step.vcn);
  parent.items.insert(parent.items.begin() + parent_step.position, std::move(left.items[median]));
  parent.children.insert(parent.children.begin() + parent_step.position + 1, right_vcn);
  left.items.erase(left.items.begin() + median, left.items.end());
}

}  // namespace ntfs
