// One member of a ZIP archive, stored or deflated.
#pragma once

#include <zlib.h>

#include "files/layer/zip_format.h"
#include "runtime/base/file.h"

namespace zip {

// False, with the reason left in `archive`, unless all of `buffer` was read.
bool ReadAt(ri_file& archive, uint64_t position, ByteSpan buffer);

}  // namespace zip

// Can be read once, from start to end. The read that would deliver the last byte fails with
// kDamaged if the checksum is wrong. Members of one archive may be read in turns.
class file_in_zip final : public si_file {
 public:
  // The member must lie between `header_position` and `limit`. Test ok() afterwards.
  file_in_zip(ri_file& archive, const zip::Description& member, uint64_t header_position,
              uint64_t limit);
  ~file_in_zip() override;

  size_t Read(ByteSpan buffer) override;
  uint64_t GetSize() override { return member_.size; }
  uint64_t Rewind() override;

 private:
  void FindData(uint64_t header_position, uint64_t limit);
  void StartInflating();
  // These give fewer bytes than asked for when the data ends early or is damaged.
  size_t ReadPacked(ByteSpan buffer);
  size_t Inflate(ByteSpan buffer);

  ri_file& archive_;
  const zip::Description member_;
  uint64_t read_position_ = 0;
  uint32_t packed_left_;
  uint32_t unpacked_left_;
  uint32_t crc_ = 0;
  z_stream inflater_{};
  Bytes input_;
};
