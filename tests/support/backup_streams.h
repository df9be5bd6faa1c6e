// Sequences of backup streams in memory, and the records of a Windows backup stream.
#pragma once

#include <deque>

#include "files/layer/entry_restore.h"
#include "runtime/base/byte_writer.h"
#include "runtime/base/memory_file.h"

namespace support {

using Streams = std::deque<std::pair<BackupStreamKind, Bytes>>;

// Keeps a sequence in memory.
struct Store : file_backup_writer {
  // Holds a reference into its Store, so the Store has to outlive every stream it hands out.
  struct Stream : file_backup_stream {
    explicit Stream(Bytes& into) : bytes(into) {}
    void WriteBuffer(std::shared_ptr<raw_data> buffer) override {
      std::ranges::copy(buffer->valid(), std::back_inserter(bytes));
    }
    Bytes& bytes;
  };

  std::unique_ptr<file_backup_stream> CreateStream(BackupStreamKind kind) override {
    // A deque keeps references to its elements valid when it grows at the end, so a stream made
    // earlier still appends to its own pair after later calls. A vector would break this.
    return std::make_unique<Stream>(streams.emplace_back(kind, Bytes()).second);
  }

  Streams streams;
};

struct Replay : file_backup_reader {
  explicit Replay(Streams given) : streams(std::move(given)) {}

  std::unique_ptr<i_file> NextStream(BackupStreamKind& kind) override {
    // The end of the sequence is a null file, and then `kind` is left as it was.
    if (next == streams.size()) return nullptr;
    kind = streams[next].first;
    return NewMemoryFile(streams[next++].second);
  }

  Streams streams;
  size_t next = 0;
};

inline ErrorRef Restore(rio_dir& directory, std::u16string_view name, Streams streams,
                        backup_callback* callback = nullptr) {
  Replay reader(std::move(streams));
  return RestoreEntry(&directory, name, {&reader, callback});
}

inline Bytes Join(std::initializer_list<Bytes> parts) {
  ByteWriter writer;
  for (const Bytes& part : parts) writer.WriteBytes(part);
  return writer.Take();
}

inline Bytes Words(std::initializer_list<uint32_t> words) {
  ByteWriter writer;
  for (const uint32_t word : words) writer.Write<le32>(word);
  return writer.Take();
}

inline Bytes Record(uint32_t id, const Bytes& data, const Bytes& name = {}) {
  // A header of five little-endian 32-bit words comes before the name and the data. The size
  // counts the data alone: 3 bytes of data with a 4-byte name give 20 + 4 + 3 = 27 bytes.
  return Join({Words({id, 0, uint32_t(data.size()), 0, uint32_t(name.size())}), name, data});
}

inline Bytes SparseBlock(uint32_t offset, const Bytes& data) {
  // The 64-bit offset, low word first, is part of the data, so the record's size is 8 more than
  // that of `data`.
  return Record(9, Join({Words({offset, 0}), data}));
}

}  // namespace support
