// Gets a file's bytes out of the two kinds of data stream. Every callback may be null.
#pragma once

#include "files/layer/backup_stream.h"

// Copies a kData stream into the file. Nothing passes the largest file of `limits`: the bytes that
// would are refused (CheckFileFits) before they are written. A file longer than that largest file
// is refused for its length, which the rest of the stream gives, even where the volume has filled
// before its data reached the limit.
ErrorRef CopyStreamData(i_file& stream, o_file& file, backup_callback* callback,
                        const VolumeLimitsRequest& limits = {});

// A named data stream of a kWindowsData stream, by its name without the ':' and ":$DATA" around it.
// The bytes of one larger than kLargestNamedStreamKept are not kept.
struct NamedStream {
  std::u16string name;
  Bytes data;
  bool too_large = false;
};
inline constexpr uint64_t kLargestNamedStreamKept = 64 * kKiB;  // The largest ext block.

// Writes the unnamed data of a kWindowsData stream into an empty file, seeking over its holes. A
// range of it that would pass the largest file of `limits` is refused before it is written, and the
// refusal, as that of CopyStreamData, names the file's length: that of its last range. The
// named data streams go into `named` where it is given, and are passed over where it is not.
ErrorRef RestoreNTBackupData(i_file& stream, ro_file& file, backup_callback* callback,
                             const VolumeLimitsRequest& limits = {},
                             std::vector<NamedStream>* named = nullptr);

// The named data streams of a kWindowsData stream alone, as a folder has them: any unnamed data is
// passed over.
ErrorRef ReadNamedStreams(i_file& stream, backup_callback* callback,
                          std::vector<NamedStream>& named);

// The unnamed data of a kWindowsData stream, as a file. It has no holes to give: one reads as
// kDamaged.
class NTBackupStreamData final : public i_file {
 public:
  explicit NTBackupStreamData(std::unique_ptr<i_file> stream, backup_callback* callback = nullptr)
      : stream_(std::move(stream)), callback_(callback) {}

  size_t Read(ByteSpan buffer) override;

 private:
  // False at the end of the data.
  bool FindMoreData();

  const std::unique_ptr<i_file> stream_;
  backup_callback* const callback_;
  uint64_t left_in_block_ = 0;
  uint64_t position_ = 0;
};

// The file data of the reader's sequence. Null, with kEndOfFile in `error`, if it has none.
std::unique_ptr<i_file> OpenBackedUpData(file_backup_reader& reader, ErrorRef& error);
