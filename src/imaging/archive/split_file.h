// A split item's own data region holds only its identifier. Its backup streams are one sequence,
//
//   stream:  kind byte | le32 length, bytes | ... | le32 0 | le32 0
//
// which is cut, without regard to that structure, into chunks. Each chunk is stored as a small
// file and is a child of the item, named by its number: "00000001" and so on.
#pragma once

#include "imaging/archive/item_data.h"
#include "imaging/archive/writer.h"

namespace Archive {

// Replaces the item's children by the chunks of what it is given.
class BackupDataSplitter final : public DataWriter {
 public:
  BackupDataSplitter(Writer& writer, Item& item, uint32_t depth);

 private:
  void BeginStream(BackupStreamKind kind) override { WriteChunked(BytesOf(kind)); }
  void WriteToStream(ConstByteSpan bytes) override;
  // Each chunk's check is worked out from the bytes here.
  bool TakesLaterReads() override { return false; }
  // And its chunks are cut here.
  std::shared_ptr<const backup_stream_packer> Packer() override { return nullptr; }
  void EndStream() override;

  void WriteChunked(ConstByteSpan bytes);
  Item& CurrentChunk();

  Item& item_;
  const uint32_t depth_;
};

// Puts the streams together again, straight from the archive.
class SplitFileReader final : public DataReader {
 public:
  SplitFileReader(Reader& reader, const Item& item);

 private:
  std::optional<BackupStreamKind> OpenStream() override;
  size_t ReadStream(ByteSpan buffer) override;

  bool NextBlock();
  void OpenChunk(const Item& chunk);
  size_t ReadSequence(ByteSpan buffer);
  void ReadSequenceExact(ByteSpan buffer);

  std::vector<const Item*> chunks_;  // Those still to be opened, the next one last.
  bool in_stream_ = false;
  uint32_t left_in_block_ = 0;
};

}  // namespace Archive
