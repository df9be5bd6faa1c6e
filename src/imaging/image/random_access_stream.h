// A partition's stream whose chunks can be rewritten. Each lies in whole blocks of the storage,
//
//   le32 length of the padding | the stored chunk | padding
//
// or still where a sequential stream put it, and is found through an IndexTree.

#pragma once

#include "imaging/image/image_stream.h"
#include "imaging/image/index_tree.h"

namespace resizer {

// On writable storage, opening begins a new state with a header of its own; the earlier state stays
// readable through its old header. What is written counts only after a flush.
class RandomAccessStream final : public ImageStream {
 public:
  // Without `free_blocks`, new blocks are appended and released ones are dropped.
  RandomAccessStream(BlockStorage storage, StreamMetadata header, uint64_t sector_count,
                     FreeBlockList* free_blocks = nullptr);

  // The chunks stay where they are until they are rewritten. The storage must be writable.
  static std::unique_ptr<RandomAccessStream> ConvertFromSequential(
      BlockStorage storage, StreamMetadata sequential, uint64_t sector_count,
      FreeBlockList* free_blocks = nullptr);

  ErrorRef IoOp(Fdisk::IoCode code, uint64_t first_sector, void* buffer, uint64_t count) override;
  // The chunk being changed is stored first.
  ErrorRef ReadRuns(std::span<const Fdisk::SectorRun> runs,
                    const Fdisk::SectorPieces& take) override;

  uint32_t GetChunkCount() const override { return layout().chunk_count; }
  uint32_t GetChunkSize(uint32_t chunk) override;
  void ReadStoredChunk(uint32_t chunk, ByteSpan destination) override;
  void PreloadChunks() override;

  const RandomAccessLayout& layout() const { return *stream_.random_access; }
  IndexTree& index() { return index_; }
  // For the item table: where the new state's header lies.
  const Extent& header_extent() const { return header_extent_; }

 private:
  // The chunk that is being changed, with every block at its own place.
  struct OpenChunk {
    uint32_t index;
    Bitmap present;
    Bytes sectors;
  };

  std::vector<uint32_t> ListStoredChunks() override;
  void WriteHeader();
  void ReadNewest(uint64_t first_sector, void* buffer, uint64_t count);
  void WriteSectors(uint64_t first_sector, const void* buffer, uint64_t count);
  void Open(uint32_t chunk);
  void WriteBack();
  void StoreChunk(uint32_t chunk, ConstByteSpan stored);
  void Commit();

  BlockStorage storage_;
  FreeBlockList* free_blocks_;
  IndexTree index_;
  Extent header_extent_;
  std::optional<OpenChunk> open_;
  ChunkEncoder encoder_;
};

// Opens a partition's stream, of either form, for reading.
std::unique_ptr<ImageStream> OpenImageStream(ImageFile& file, const ImageList& list,
                                             const PartitionItem& item);

}  // namespace resizer
