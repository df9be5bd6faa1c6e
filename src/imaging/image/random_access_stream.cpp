/*
 * Serves a stream whose chunks can be replaced one by one, kept in storage blocks or extents that
 * an index tree finds. Writes gather in a single unpacked chunk, the open one, which is packed and
 * stored when another chunk is opened, on a commit, or before the stored chunks are listed or read
 * in runs. Plain reads take the stored data and lay the open chunk over it. Opening on writable
 * storage appends a new header, and a commit writes the index and the free list before it flushes
 * the storage.
 */
#include "imaging/image/random_access_stream.h"

#include "imaging/image/record_ids.h"
#include "runtime/base/byte_writer.h"

namespace resizer {
namespace {

// Enough for a chunk that does not compress, or for an extent.
uint32_t SlotsPerChunk(const ChunkFormat& format, uint32_t block_size) {
  // A chunk in blocks starts with a four-byte count of its padding. If the largest stored size is
  // 65536 and a block has 4096 bytes, that count makes it 17 blocks instead of 16.
  const uint32_t blocks = DivideRoundingUp(sizeof(le32) + format.max_stored_size(), block_size);
  return std::max(blocks, IndexTree::kExtentSlots);
}

}  // namespace

RandomAccessStream::RandomAccessStream(BlockStorage storage, StreamMetadata header,
                                       uint64_t sector_count, FreeBlockList* free_blocks)
    : ImageStream(std::move(header), sector_count),
      storage_(storage),
      free_blocks_(free_blocks),
      index_(storage_, free_blocks, layout()) {
  // The slot count may come from an image's header. Up to twice the computed need is accepted;
  // more is taken for damage, before a new header is written.
  if (layout().slots_per_chunk > 2 * SlotsPerChunk(format(), storage_.block_size())) {
    ThrowImageCorrupted();
  }
  if (storage_.writable()) WriteHeader();
}

std::unique_ptr<RandomAccessStream> RandomAccessStream::ConvertFromSequential(
    BlockStorage storage, StreamMetadata sequential, uint64_t sector_count,
    FreeBlockList* free_blocks) {
  // Taken out before `sequential` is moved into the new stream. The chunks' data stays where it
  // is: the index just refers to the old extents, and a chunk moves into blocks when it is next
  // stored.
  const ChunkMap chunks = std::move(sequential.chunks);
  sequential.random_access = {
      .chunk_count = static_cast<uint32_t>(chunks.size()),
      .slots_per_chunk = SlotsPerChunk(sequential.format, storage.block_size()),
      .sectors_per_storage_block = storage.block_size() / sequential.format.sector_size};
  auto stream = std::make_unique<RandomAccessStream>(storage, std::move(sequential), sector_count,
                                                     free_blocks);
  for (uint32_t chunk = 0; chunk < chunks.size(); ++chunk) {
    if (!chunks[chunk].empty()) stream->index_.Store(chunk, {.extent = chunks[chunk]});
  }
  stream->index_.Flush();
  return stream;
}

void RandomAccessStream::WriteHeader() {
  RecordWriter records = MakeHeaderRecords(stream_, layout().chunk_count);
  records.PutU32(record::kSlotsPerChunk, layout().slots_per_chunk);
  records.PutU32(record::kSectorsPerStorageBlock, layout().sectors_per_storage_block);
  records.PutFlag(record::kRandomAccess);

  // A new root goes behind the header: the length byte and a root record of up to three value
  // bytes, so at the block that (file size + records + B + 6) / B names. Only a root number of
  // four bytes may need the next one.
  std::optional<uint32_t> root = free_blocks_ ? free_blocks_->Take() : std::nullopt;
  if (!root) {
    // With blocks of 4096 bytes and records that end at 12281, (12281 + 4096 + 6) / 4096 is 3: the
    // header takes seven more bytes and ends at 12288, just where block 3 begins. Records that end
    // at 12282 give block 4.
    const uint64_t block_size = storage_.block_size();
    const uint64_t records_end = storage_.file().Size() + records.size();
    uint64_t block = (records_end + block_size + 6) / block_size;
    constexpr uint64_t kFourByteNumbers = uint64_t{1} << 24;
    if (block >= kFourByteNumbers && block * block_size < records_end + 1 + 3 + sizeof(le32)) {
      ++block;
    }
    if (block >= kNoValue - 1)
      Throw(ErrorCode::kDiskFull);  // The numbers from there on are markers.
    root = static_cast<uint32_t>(block);
  }
  // The root's number is part of the header, so it must be settled before the header is appended,
  // although the root itself lies behind it.
  records.PutU32(record::kIndexRoot, *root, Keep::kYes);

  header_extent_ = storage_.AppendBytes(FrameHeader(records));
  storage_.PadTo(*root);
  index_.MoveRoot(*root);
  stream_.random_access->root = *root;
}

ErrorRef RandomAccessStream::IoOp(Fdisk::IoCode code, uint64_t first_sector, void* buffer,
                                  uint64_t count) {
  return CatchErrors([&] {
    switch (code) {
      case Fdisk::IoCode::kRead:
        return ReadNewest(first_sector, buffer, count);
      case Fdisk::IoCode::kWrite:
        return WriteSectors(first_sector, buffer, count);
      case Fdisk::IoCode::kFlush:
        return Commit();
      default:
        ThrowInternal("invalid disk operation");
    }
  });
}

ErrorRef RandomAccessStream::ReadRuns(std::span<const Fdisk::SectorRun> runs,
                                      const Fdisk::SectorPieces& take) {
  // The runs are read from the storage, so the open chunk has to be there first.
  if (const ErrorRef error = CatchErrors([&] { WriteBack(); })) return error;
  return ImageStream::ReadRuns(runs, take);
}

uint32_t RandomAccessStream::GetChunkSize(uint32_t chunk) {
  const IndexTree::ChunkPlace place = index_.Find(chunk);
  if (place.extent) return place.extent->size;
  if (place.blocks.empty()) return 0;

  le32 padding;
  storage_.ReadBlock(IndexTree::BlockOf(place.blocks.front()), WritableBytesOf(padding));
  const uint64_t room = place.blocks.size() * storage_.block_size() - sizeof padding;
  // Keeps the subtraction below from wrapping; a chunk with no bytes left is refused as well.
  // Three blocks of 4096 bytes have room for 12284, and with a padding of 284 the chunk has 12000
  // bytes.
  if (padding >= room) ThrowImageCorrupted();
  return room - padding;
}

void RandomAccessStream::ReadStoredChunk(uint32_t chunk, ByteSpan destination) {
  const IndexTree::ChunkPlace place = index_.Find(chunk);
  if (place.extent) return storage_.file().ReadAt(place.extent->offset, destination);
  // Only the first block begins with the padding count. The exchange below clears `skipped` while
  // that block is read, so the following blocks are read from their start.
  size_t skipped = sizeof(le32);
  for (const uint32_t entry : place.blocks) {
    const Extent block = storage_.ExtentOf(IndexTree::BlockOf(entry));
    const size_t count = std::min(destination.size(), block.size - skipped);
    storage_.file().ReadAt(block.offset + std::exchange(skipped, 0), destination.first(count));
    destination = destination.subspan(count);
  }
}

std::vector<uint32_t> RandomAccessStream::ListStoredChunks() {
  // Otherwise a chunk that has been written but not stored yet would be missing from the list.
  WriteBack();
  std::vector<uint32_t> chunks;
  for (uint32_t chunk = 0; (chunk = index_.NextStored(chunk)) < GetChunkCount(); ++chunk) {
    chunks.push_back(chunk);
  }
  return chunks;
}

void RandomAccessStream::PreloadChunks() {
  for (const uint32_t chunk : ListStoredChunks()) {
    const IndexTree::ChunkPlace place = index_.Find(chunk);
    // The first refusal ends the preloading as a whole, not just for this chunk.
    if (place.extent && !storage_.file().Preload(*place.extent)) return;
    for (const uint32_t entry : place.blocks) {
      if (!storage_.file().Preload(storage_.ExtentOf(IndexTree::BlockOf(entry)))) return;
    }
  }
}

void RandomAccessStream::ReadNewest(uint64_t first_sector, void* buffer, uint64_t count) {
  ReadSectors(first_sector, buffer, count);
  if (!open_ || buffer == nullptr) return;

  // The open chunk is newer than what the storage holds.
  const uint64_t position = first_sector + stream_.start_offset;
  const uint64_t chunk_start = open_->index * format().sectors_per_chunk();
  // The part of the read that falls into the open chunk. If that chunk covers sectors 256 to 383,
  // a read of 20 sectors from 250 gets sectors 256 to 269 replaced, from the seventh sector of the
  // buffer on.
  const uint64_t begin = std::max(position, chunk_start);
  const uint64_t end = std::min(position + count, chunk_start + format().sectors_per_chunk());
  if (begin >= end) return;
  std::copy_n(open_->sectors.begin() + (begin - chunk_start) * sector_size_,
              (end - begin) * sector_size_,
              static_cast<uint8_t*>(buffer) + (begin - position) * sector_size_);
}

void RandomAccessStream::WriteSectors(uint64_t first_sector, const void* buffer, uint64_t count) {
  if (count == 0) return;
  CheckRange(first_sector, count);
  if (!storage_.writable()) ThrowFileError(make_error(FileError::kReadOnly), ErrorCode::kWrite);

  const uint64_t chunk_sectors = format().sectors_per_chunk();
  const uint32_t block_sectors = format().sectors_per_block;
  ConstByteSpan data(static_cast<const uint8_t*>(buffer), count * sector_size_);
  // Cuts the data at chunk borders. With 128 sectors to a chunk, 20 sectors from position 120 put
  // 8 into the first chunk and 12 into the next, and opening the next one stores the first.
  for (uint64_t position = first_sector + stream_.start_offset; !data.empty();) {
    const uint64_t chunk = position / chunk_sectors;
    if (chunk >= GetChunkCount()) ThrowInternal("attempt to write outside RandomAccessStream");
    Open(chunk);

    const uint64_t first = position % chunk_sectors;
    const uint64_t sectors = std::min<uint64_t>(data.size() / sector_size_, chunk_sectors - first);
    const ConstByteSpan piece = data.first(sectors * sector_size_);
    std::copy(piece.begin(), piece.end(), open_->sectors.begin() + first * sector_size_);
    // Presence is kept by block, so a block that is written in part counts as present as a whole.
    open_->present.SetRange(first / block_sectors,
                            DivideRoundingUp(first + sectors, block_sectors));
    data = data.subspan(sectors * sector_size_);
    position += sectors;
  }
}

void RandomAccessStream::Open(uint32_t chunk) {
  if (open_ && open_->index == chunk) return;
  WriteBack();
  // Filled apart from open_, so that a chunk that cannot be loaded does not become the open one.
  // Loading what is stored first lets a write change some sectors and keep the others.
  OpenChunk opened = {chunk, Bitmap(format().blocks_per_chunk), Bytes(format().max_data_size())};
  if (const ChunkDecoder* stored = LoadChunk(chunk)) {
    const auto spread = [&](uint64_t first, ConstByteSpan sectors) {
      std::copy(sectors.begin(), sectors.end(), opened.sectors.begin() + first * sector_size_);
      const uint64_t block = first / format().sectors_per_block;
      opened.present.SetRange(block, block + sectors.size() / format().block_size());
    };
    stored->ForEachSectorRun(0, format().sectors_per_chunk(), spread);
  }
  open_ = std::move(opened);
}

void RandomAccessStream::WriteBack() {
  if (!open_) return;
  const size_t block_size = format().block_size();
  encoder_.Begin(format(), open_->index);
  ForEachSetRun(open_->present, 0, open_->present.size(), [&](uint64_t first, uint64_t end) {
    const auto run =
        std::span(open_->sectors).subspan(first * block_size, (end - first) * block_size);
    encoder_.MarkPresent(first, end);
    std::copy(run.begin(), run.end(), encoder_.Extend(run.size()).begin());
  });
  encoder_.Process();
  // A decoded copy of this chunk would be out of date once the new form is stored.
  ForgetLoadedChunk();
  StoreChunk(open_->index, encoder_.stored());
  // Comes last: if storing throws, the chunk stays open and its data is still seen by ReadNewest.
  open_.reset();
}

void RandomAccessStream::StoreChunk(uint32_t chunk, ConstByteSpan stored) {
  const size_t block_size = storage_.block_size();
  const size_t unpadded = sizeof(le32) + stored.size();
  const size_t block_count = DivideRoundingUp(unpadded, block_size);
  if (block_count > layout().slots_per_chunk) {
    ThrowInternal("attempt to write outside RandomAccessStream");
  }
  ByteWriter form;
  // For 12000 stored bytes and blocks of 4096, 12004 bytes need three blocks, and the padding is
  // 12288 - 12004 = 284. GetChunkSize computes the size back from this.
  form.Write<le32>(block_count * block_size - unpadded);
  form.WriteBytes(stored);
  form.PadToMultipleOf(block_size);

  std::vector<uint32_t> own = index_.Find(chunk).blocks;
  // Shared blocks must not be overwritten, so they do not count as the chunk's own and new blocks
  // take their place.
  std::erase_if(own, [](uint32_t entry) { return (entry & IndexTree::kShared) != 0; });
  std::vector<uint32_t> blocks;
  for (size_t index = 0; index < block_count; ++index) {
    const ConstByteSpan data = form.bytes().subspan(index * block_size, block_size);
    // The chunk's own blocks are reused in order; new ones are taken just for what does not fit
    // into them.
    if (index < own.size()) storage_.WriteBlock(own[index], data);
    blocks.push_back(index < own.size() ? own[index]
                                        : StoreInNewBlock(storage_, free_blocks_, data));
  }
  index_.Store(chunk, {std::move(blocks)});
  // Surplus blocks are given back after the index has stopped naming them, so a block is not both
  // free and in use.
  for (size_t index = block_count; free_blocks_ && index < own.size(); ++index) {
    free_blocks_->Give(own[index]);
  }
}

void RandomAccessStream::Commit() {
  // Read-only storage has nothing to commit, since WriteSectors refuses it; a flush then simply
  // succeeds.
  if (!storage_.writable()) return;
  // The order matters: storing the open chunk changes the index and the free list, and the index
  // itself works with the free list, which is therefore written after it.
  WriteBack();
  index_.Flush();
  if (free_blocks_) free_blocks_->Flush();
  storage_.Flush();
}

std::unique_ptr<ImageStream> OpenImageStream(ImageFile& file, const ImageList& list,
                                             const PartitionItem& item) {
  StreamMetadata stream = ReadPartitionMetadata(file, item.extents.stream);
  const uint32_t sectors = item.partition.fs_sectors;
  // fs_sectors is used as the stream's length, so the item and the stream must agree on the size
  // of a sector.
  if (stream.format.sector_size != item.partition.sector_size || sectors == 0) {
    ThrowImageCorrupted();
  }
  if (!stream.random_access) {
    return std::make_unique<SequentialImageStream>(file, std::move(stream), sectors);
  }
  return std::make_unique<RandomAccessStream>(BlockStorage(file, list.storage_block_size),
                                              std::move(stream), sectors);
}

}  // namespace resizer
