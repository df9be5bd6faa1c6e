#include "imaging/archive/tree_spool.h"

#include <cassert>

namespace Archive {

namespace {

// Bytes of a folder that are gathered before they go to the store.
constexpr size_t kGathered = 64 * kKiB;

}  // namespace

void TreeSpool::Store(Slot& folder) {
  StoredFolder stored{.start = bytes_.size()};
  ByteWriter writer;
  writer.Write<le32>(static_cast<uint32_t>(folder.children.size()));
  for (const auto& child : folder.children) {
    if (const auto below = waiting_.extract(child.get())) {
      assert(child->children.empty());
      stored.nested.push_back({stored.length + writer.size(), below.mapped()});
    } else {
      child->Write(writer);  // Such as the chunks of a split file.
    }
    WriteItemFields(*child, writer);
    if (writer.size() >= kGathered) {
      bytes_.Append(writer.bytes());
      stored.length += writer.size();
      writer = {};
    }
  }
  bytes_.Append(writer.bytes());
  stored.length += writer.size();
  folder.children.clear();
  folders_.push_back(std::move(stored));
  waiting_.emplace(&folder, static_cast<uint32_t>(folders_.size() - 1));
}

void TreeSpool::Emit(const Slot& folder, const Sink& sink) {
  const auto stored = waiting_.extract(&folder);
  if (stored.empty()) {
    ByteWriter writer;
    folder.Write(writer);
    sink(writer.bytes());
    return;
  }
  bytes_.Finish();
  PackedBytes::Cursor cursor(bytes_);
  EmitStored(stored.mapped(), cursor, sink);
}

// A folder's bytes are read whole before the folders below it, which lie before them in the
// store, so that each block is unpacked about once.
void TreeSpool::EmitStored(uint32_t index, PackedBytes::Cursor& cursor, const Sink& sink) {
  const StoredFolder stored = std::move(folders_[index]);
  Bytes bytes;
  cursor.Read(stored.start, stored.length, bytes);
  const ConstByteSpan all(bytes);
  uint64_t done = 0;
  for (const Nested& nested : stored.nested) {
    sink(all.subspan(done, nested.offset - done));
    done = nested.offset;
    EmitStored(nested.folder, cursor, sink);
  }
  sink(all.subspan(done));
}

}  // namespace Archive
