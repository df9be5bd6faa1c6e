#include "imaging/archive/tree_spool.h"

#include <cassert>

namespace Archive {

namespace {

// Bytes of a folder that are gathered before they go to the store.
constexpr size_t kGathered = 64 * kKiB;
// Room beyond it for the item that reaches it, but for the longest names.
constexpr size_t kGatheredSlack = 4 * kKiB;
// Bytes of a stored folder that are read at a time as it is handed on.
constexpr uint64_t kWindow = 256 * kKiB;

}  // namespace

void TreeSpool::Store(Slot& folder) {
  Append(Open(folder), folder.children);
  folder.children.clear();
  waiting_.emplace(&folder, open_.extract(&folder).mapped());
}

void TreeSpool::StoreRun(const Slot& folder, std::span<const std::unique_ptr<Item>> items) {
  Append(Open(folder), items);
}

TreeSpool::StoredFolder& TreeSpool::Open(const Slot& folder) {
  const auto [opened, is_new] = open_.emplace(&folder, static_cast<uint32_t>(folders_.size()));
  if (is_new) folders_.emplace_back();
  return folders_[opened->second];
}

void TreeSpool::Append(StoredFolder& stored, std::span<const std::unique_ptr<Item>> items) {
  Bytes& gathered = gathered_;
  gathered.clear();
  gathered.reserve(kGathered + kGatheredSlack);
  const auto flush = [&] {
    const uint64_t start = bytes_.size();
    bytes_.Append(gathered);
    if (!stored.pieces.empty() &&
        stored.pieces.back().start + stored.pieces.back().length == start) {
      stored.pieces.back().length += gathered.size();
    } else {
      stored.pieces.push_back({start, gathered.size()});
    }
    stored.length += gathered.size();
    gathered.clear();
  };
  for (const auto& child : items) {
    if (const auto below = waiting_.extract(child.get())) {
      assert(child->children.empty());
      stored.nested.push_back({stored.length + gathered.size(), below.mapped()});
    } else if (child->children.empty()) {
      gathered.resize(gathered.size() + sizeof(le32));  // A count of none.
    } else {
      ByteWriter writer;
      child->Write(writer);  // Such as the chunks of a split file.
      gathered.insert(gathered.end(), writer.bytes().begin(), writer.bytes().end());
    }
    AppendItemFields(*child, gathered);
    if (gathered.size() >= kGathered) flush();
  }
  if (!gathered.empty()) flush();
  stored.count += static_cast<uint32_t>(items.size());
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

// A folder's bytes are read a window at a time, and the folders below it, which lie before them in
// the store, are handed on between them. A window holds many small folders' places, so that each
// block is unpacked about once.
void TreeSpool::EmitStored(uint32_t index, PackedBytes::Cursor& cursor, const Sink& sink) {
  const StoredFolder stored = std::move(folders_[index]);
  const le32 count = stored.count;
  sink(BytesOf(count));
  uint64_t done = 0;  // Of the folder's bytes.
  size_t next_nested = 0;
  const auto emit_nested = [&] {
    for (; next_nested < stored.nested.size() && stored.nested[next_nested].offset == done;
         ++next_nested) {
      EmitStored(stored.nested[next_nested].folder, cursor, sink);
    }
  };
  emit_nested();
  Bytes window;
  for (const Piece& piece : stored.pieces) {
    for (uint64_t read = 0; read < piece.length;) {
      window.clear();
      const uint64_t length = std::min<uint64_t>(piece.length - read, kWindow);
      cursor.Read(piece.start + read, length, window);
      const ConstByteSpan all(window);
      const uint64_t window_start = done;
      for (uint64_t at = 0; at < length;) {
        uint64_t part = length - at;
        if (next_nested < stored.nested.size()) {
          part = std::min(part, stored.nested[next_nested].offset - done);
        }
        sink(all.subspan(at, part));
        at += part;
        done = window_start + at;
        emit_nested();
      }
      read += length;
    }
  }
}

}  // namespace Archive
