// The cells of an open hive.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>

#include "installed/registry/hive_format.h"
#include "runtime/base/byte_reader.h"
#include "runtime/base/file.h"

namespace hive {

// Changes stay in memory until Commit, so the file never refers to a cell that it does not hold.
// New cells go into new bins; freed cells are only marked. Everything throws Common::Error when
// the hive is damaged or its file fails.
class HiveFile {
 public:
  static std::unique_ptr<HiveFile> Open(std::unique_ptr<rio_file> file);
  // Such a hive takes changes too, but never stores them.
  static std::unique_ptr<HiveFile> OpenReadOnly(std::unique_ptr<ri_file> file);
  static uint32_t Checksum(const HiveBaseBlock& block);

  CellOffset root_key() const { return base_.root_key; }
  // From minor version 4 on, lists carry hashes and Windows splits large data over several cells.
  bool is_modern() const { return base_.minor_version >= 4; }

  // The room for a record in a cell that is in use. Reads and writes are confined to it.
  uint32_t CellSize(CellOffset cell);
  Bytes Read(CellOffset cell, uint64_t position, uint64_t size);
  void Write(CellOffset cell, uint64_t position, ConstByteSpan bytes);

  template <StoredRecord T>
  T Read(CellOffset cell, uint64_t position = 0) {
    return LoadRecord<T>(Read(cell, position, sizeof(T)));
  }

  // A new cell that holds `record`.
  CellOffset AllocateCell(ConstByteSpan record);
  void FreeCell(CellOffset cell);

  void Commit();

 private:
  // The bin that takes new cells.
  struct OpenBin {
    uint32_t offset;
    BinHeader header;
  };

  HiveFile(std::unique_ptr<ri_file> file, rio_file* writable);

  void Validate();
  bool HasRoomFor(uint64_t record_size) const;
  void AddBin(uint64_t record_size);
  void ReopenLastBin();
  void NewBin(uint32_t size);

  // Offsets count from the first bin.
  Bytes& Page(uint32_t number);
  Bytes ReadBins(uint64_t offset, uint64_t size);
  void WriteBins(uint64_t offset, ConstByteSpan bytes);

  void ReadFile(uint64_t position, ByteSpan buffer);
  void WriteFile(uint64_t position, ConstByteSpan bytes);
  void FlushFile();

  std::unique_ptr<ri_file> file_;
  rio_file* writable_;  // The same file, or null.
  HiveBaseBlock base_{};
  uint32_t bins_size_ = 0;  // With the bins that the file does not hold yet.
  std::map<uint32_t, Bytes> pages_;
  std::set<uint32_t> changed_pages_;
  std::optional<OpenBin> open_bin_;
};

}  // namespace hive
