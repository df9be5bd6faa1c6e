// Bytes that are written once, in order, and read back in any order. They are held deflated, in
// blocks of a fixed size, so that the item tree of a large backup takes a small part of the memory
// that its records would.
#pragma once

#include <optional>
#include <vector>

#include "platform/compute.h"
#include "runtime/base/bytes.h"

namespace Archive {

class PackedBytes {
 public:
  // Holds the blocks that were unpacked last. Each reader has its own, so that two walks over one
  // store do not take turns in unpacking the same blocks. The compute pool unpacks the blocks
  // after the one that a read needs, while the reader uses it.
  class Cursor {
   public:
    explicit Cursor(const PackedBytes& bytes) : bytes_(bytes) {}

    // Appends the bytes from `offset` on to `output`. The range must lie within what was written,
    // and the store must be finished.
    void Read(uint64_t offset, uint64_t length, Bytes& output);

   private:
    struct Unpacked {
      size_t block = SIZE_MAX;
      uint64_t used = 0;  // When it was used last.
      Bytes bytes;
      // Unpacking `block` into `bytes`; false where that failed. Goes before them.
      std::optional<platform::Future<bool>> job;
    };
    const Bytes& Unpack(size_t block);
    Unpacked* Find(size_t block);
    // The entry that was used longest ago but `kept`, free to take another block.
    Unpacked& Oldest(const Unpacked* kept);
    void Start(Unpacked& entry, size_t block);

    const PackedBytes& bytes_;
    std::vector<Unpacked> unpacked_;
    uint64_t uses_ = 0;
  };

  uint64_t size() const { return sealed_size() + open_.size(); }
  // What the store holds in memory.
  uint64_t HeldBytes() const;

  // Throws std::bad_alloc.
  void Append(ConstByteSpan bytes);
  // Waits for the blocks that are still being deflated, which reading needs.
  void Finish();

 private:
  uint64_t sealed_size() const;
  void Seal();
  void TakePacked();

  std::vector<Bytes> blocks_;  // Deflated; all but the open one are of the same size unpacked.
  // Full blocks are deflated on the compute pool, a few at a time, and kept in order.
  platform::OrderedResults<Bytes> packing_{platform::ComputeThreadCount() + 2};
  Bytes open_;
  uint64_t held_ = 0;
};

}  // namespace Archive
